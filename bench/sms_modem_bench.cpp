// Figures of the SMS modem component against a zero-latency simulator: messages sent,
// listed and deleted per second, first with each operation opening and closing the line on its
// own, then within one SmsSession as the engine's phases use it.
//   sms_modem_bench MODEM_SIM [SENDS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/program_info.h"
#include "sms_modem/sms/sms_modem.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The simulator for the run, stopped by its pid at the end.
class Simulator {
  public:
    Simulator(const std::string& program, const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_ / "inject");
        std::vector<std::string> args = {
            program,     "--link", Link(), "--inject", (folder_ / "inject").string(),
            "--sm-size", "1000"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 500 && pid_ > 0 && !fs::exists(Link()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return pid_ > 0 && fs::exists(Link()); }
    std::string Link() const { return (folder_ / "COM3").string(); }
    void Inject(int count) const {
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "COM3.%05d.txt", i);
            const fs::path hidden = folder_ / "inject" / (std::string(".") + name);
            std::ofstream(hidden) << "+447911000001\nIncoming message number " << i;
            fs::rename(hidden, folder_ / "inject" / name);
        }
        for (int i = 0; i < 1000 && !fs::is_empty(folder_ / "inject"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

  private:
    fs::path folder_;
    pid_t pid_ = -1;
};

bool SendMany(tolvo::sms::SmsModem& modem, int count, const std::string& text, const char* what) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!modem.SendSMS("+447900123456", text)) {
            std::fprintf(stderr, "send %d failed: %s\n", i + 1, modem.ErrorMsg().c_str());
            return false;
        }
    }
    const double seconds = SecondsSince(start);
    std::printf("%-40s %8.0f messages/s  (%d in %.2f s)\n", what, count / seconds, count, seconds);
    return true;
}

bool ReceiveMany(tolvo::sms::SmsModem& modem, const Simulator& sim, int count) {
    sim.Inject(count);
    tolvo::sms::SmsMessages& messages = modem.Messages();
    auto start = Clock::now();
    if (!messages.Reload("SM") || messages.Count() != count) {
        std::fprintf(stderr, "listing failed (%d of %d): %s\n", messages.Count(), count,
                     modem.ErrorMsg().c_str());
        return false;
    }
    const double listSeconds = SecondsSince(start);
    start = Clock::now();
    for (int i = 1; i <= count; ++i) {
        if (!messages.Delete(i)) {
            std::fprintf(stderr, "delete failed: %s\n", modem.ErrorMsg().c_str());
            return false;
        }
    }
    const double deleteSeconds = SecondsSince(start);
    std::printf("%-40s %8.0f messages/s  (%d in %.3f s)\n", "listed and decoded (one Reload)",
                count / listSeconds, count, listSeconds);
    std::printf("%-40s %8.0f messages/s  (%d in %.2f s)\n", "deleted (one Delete each)",
                count / deleteSeconds, count, deleteSeconds);
    return true;
}

}  // namespace

constexpr const char* kHelp =
    "usage: sms_modem_bench MODEM_SIM [SENDS]\n"
    "       sms_modem_bench --help | --version\n"
    "Starts the modem simulator MODEM_SIM and prints the SMS modem component's sending rate\n"
    "over SENDS messages (default 500).\n"
    "Exit status: 0 figures printed; 1 the simulator or a send failed; 2 a bad command line.\n"
    "Files: a temporary folder /tmp/sms_modem_bench.XXXXXX for the simulator's links and log.\n"
    "Environment: none is read (TOLVOSMS_HOME and TOLVOSMS_ALERTS neither).\n";

int main(int argc, char** argv) {
    if (const std::optional<int> status =
            tolvo::AnswerInfoRequest(argc, argv, "sms_modem_bench", kHelp)) {
        return *status;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: sms_modem_bench MODEM_SIM [SENDS]\n");
        return 2;
    }
    const int sends = argc > 2 ? std::atoi(argv[2]) : 500;
    if (sends <= 0) {
        std::fprintf(stderr, "SENDS must be a positive number\n");
        return 2;
    }
    char pattern[] = "/tmp/sms_modem_bench.XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    int status = 1;
    {
        Simulator sim(argv[1], folder);
        if (sim.Running()) {
            const std::string link = sim.Link();
            tolvo::sms::SmsModem modem(
                [link](const std::string&) -> tolvo::Result<std::string> { return link; });
            modem.Port("COM3");
            modem.BaudRate(115200);
            modem.Timeout(5);
            bool ok = SendMany(modem, sends, "Hello from the benchmark",
                               "sent, single part (one SendSMS each)") &&
                      SendMany(modem, sends / 5, std::string(400, 'x'),
                               "sent, 3 parts each (one SendSMS each)") &&
                      ReceiveMany(modem, sim, std::min(sends, 500));
            if (ok) {
                std::printf("within one SmsSession:\n");
                const tolvo::sms::SmsSession session(modem);
                ok = SendMany(modem, sends, "Hello from the benchmark",
                              "sent, single part (one SendSMS each)") &&
                     SendMany(modem, sends / 5, std::string(400, 'x'),
                              "sent, 3 parts each (one SendSMS each)") &&
                     ReceiveMany(modem, sim, std::min(sends, 500));
            }
            status = ok ? 0 : 1;
        } else {
            std::fprintf(stderr, "the simulator %s did not start\n", argv[1]);
        }
    }
    fs::remove_all(folder);
    return status;
}
