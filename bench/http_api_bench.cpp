// Messages queued per second over HTTP (POST /v1/messages to tolvoHTTP) with 1, 16 and 64
// connections, the p50 and p99 of one POST, beside the message API's own Send rate measured
// in the same run, in the same installation on the same disk. Both are bound by the flushes of
// each record to disk; the target at 16 connections is at least 0.8 of the Send rate.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "common/process.h"
#include "common/program_info.h"
#include "common/testing/temp_folder.h"
#include "message_api/tolvo_message.h"

namespace {

using Clock = std::chrono::steady_clock;

int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

double SendRate(double seconds) {
    tolvoOutgoingMessage* message = tolvoOutgoingMessage_New();
    tolvoOutgoingMessage_SettolvoSMSport(message, "COM1", 4);
    tolvoOutgoingMessage_SetDestinationMobile(message, "+491701234567", 13);
    const std::string text = "Your parcel arrives today between 10 and 12.";
    tolvoOutgoingMessage_SetMessageText(message, text.data(), text.size());
    const auto start = Clock::now();
    long sent = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (tolvoOutgoingMessage_Send(message) == 1) ++sent;
    }
    tolvoOutgoingMessage_Free(message);
    return sent / std::chrono::duration<double>(Clock::now() - start).count();
}

struct HttpFigures {
    double rate = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    long failed = 0;
};

HttpFigures PostRate(int port, const std::string& token, int connections, double seconds) {
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<long> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < connections; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
            const std::string body =
                "{\"to\":\"+491701234567\",\"text\":\"Your parcel arrives today between 10 and "
                "12.\",\"port\":\"COM1\"}";
            while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
                const auto began = Clock::now();
                const auto result = client.Post("/v1/messages", headers, body, "application/json");
                if (!result || result->status != 202) {
                    if (failed++ == 0) {
                        std::fprintf(stderr, "  a POST failed: %s\n",
                                     result ? std::to_string(result->status).c_str()
                                            : httplib::to_string(result.error()).c_str());
                    }
                    continue;
                }
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& each : latencies)
        all.insert(all.end(), each.begin(), each.end());
    std::sort(all.begin(), all.end());
    HttpFigures figures;
    figures.failed = failed;
    if (all.empty()) return figures;
    figures.rate = all.size() / elapsed;
    figures.p50Ms = all[all.size() / 2];
    figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return figures;
}

constexpr char kHelp[] =
    "usage: http_api_bench [SECONDS]\n"
    "\n"
    "Prints messages queued per second through tolvoHTTP with 1, 16 and 64 connections, the\n"
    "p50 and p99 of one POST /v1/messages, and the message API's Send rate in the same\n"
    "installation (under TMPDIR), SECONDS each (default 3). tolvoHTTP is taken from the folder\n"
    "of this program.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered =
            tolvo::AnswerInfoRequest(argc, argv, "http_api_bench", kHelp)) {
        return *answered;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const tolvo::TempFolder install;
    install.MakeFolder("data");
    install.Write("SetPath.xml",
                  "<SetPath><IOPath>" + install.path() + "/data/</IOPath></SetPath>");
    install.Write("Settings/PortCOM1.xml", "<Settings><ComPort>COM1</ComPort></Settings>");
    const int port = FreePort();
    install.Write("HttpApi.xml", "<HttpApi><Port>" + std::to_string(port) +
                                     "</Port><Threads>80</Threads><RatePerMinute>10000000"
                                     "</RatePerMinute></HttpApi>");
    setenv("TOLVOSMS_HOME", install.path().c_str(), 1);
    setenv("TOLVOSMS_ALERTS", "stderr", 1);
    const std::string program = tolvo::ProgramFolder() + "/tolvoHTTP";
    const auto made = tolvo::RunProgram({program, "add-token"}, "", 30000);
    if (!made || made->exitStatus != 0) {
        std::fprintf(stderr, "http_api_bench: cannot make a token\n");
        return 1;
    }
    std::string token = made->out;
    while (!token.empty() && token.back() == '\n')
        token.pop_back();
    const auto server = tolvo::StartProcess({program});
    if (!server) {
        std::fprintf(stderr, "http_api_bench: cannot start %s\n", program.c_str());
        return 1;
    }
    httplib::Client probe("127.0.0.1", port);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        up = static_cast<bool>(probe.Get("/healthz"));
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!up) {
        kill(*server, SIGTERM);
        std::fprintf(stderr, "http_api_bench: tolvoHTTP does not answer\n");
        return 1;
    }
    std::printf(
        "Queued records per second (%s, %.0f s each; target: HTTP at 16 connections at "
        "least 0.8 of Send)\n",
        install.path().c_str(), seconds);
    const double send = SendRate(seconds);
    std::printf("  message API Send, one connection-less caller %9.0f records/s\n", send);
    double at16 = 0;
    for (const int connections : {1, 16, 64}) {
        const HttpFigures figures = PostRate(port, token, connections, seconds);
        if (connections == 16) at16 = figures.rate;
        std::printf("  HTTP POST, %2d connections %22.0f records/s  p50 %6.2f ms  p99 %6.2f ms%s\n",
                    connections, figures.rate, figures.p50Ms, figures.p99Ms, "");
        if (figures.failed) std::printf("  (%ld POSTs failed)\n", figures.failed);
    }
    const double again = SendRate(seconds);
    std::printf("  message API Send again                      %9.0f records/s\n", again);
    std::printf("  HTTP at 16 connections / Send (mean of both) %8.2f\n",
                at16 / ((send + again) / 2));
    kill(*server, SIGTERM);
    waitpid(*server, nullptr, 0);
    return 0;
}
