// tolvoHTTP: the HTTP API server, and the commands that make and revoke its tokens and its
// webhook secret.
#include <signal.h>
#include <sodium.h>

#include <iostream>
#include <thread>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/long_options.h"
#include "common/paths.h"
#include "common/program_info.h"
#include "common/time_text.h"
#include "http_api/api_server.h"
#include "http_api/tokens.h"
#include "http_api/webhooks.h"
#include "pg_bridge/bridge_config.h"

namespace tolvo::http_api {
namespace {

constexpr char kHelp[] =
    "usage: tolvoHTTP\n"
    "       tolvoHTTP add-token [--ports COM1,COM3] [--note TEXT]\n"
    "       tolvoHTTP revoke-token ID\n"
    "       tolvoHTTP list-tokens\n"
    "       tolvoHTTP make-secret\n"
    "\n"
    "Without a command, serves the HTTP API of the installation folder as HttpApi.xml there\n"
    "says (127.0.0.1:8086 when it is missing) and posts its webhooks. With <Queue>database\n"
    "</Queue> there, messages go to the shared outbox that PGBridge.xml names.\n"
    "\n"
    "  add-token      makes a bearer token, prints it once and keeps only its hash in\n"
    "                 HttpTokens.xml; --ports limits it to those ports\n"
    "  revoke-token   removes the token with that id; a running server refuses it at once\n"
    "  list-tokens    the id, ports, time made and note of every token\n"
    "  make-secret    makes the webhook secret HttpWebhookSecret (owner-only) and prints it\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n";

int AddTokenCommand(const std::vector<std::string>& args, const ProgramTexts& texts) {
    const Result<ParsedOptions> parsed = ParseLongOptions(
        {args.begin() + 1, args.end()},
        {{"ports", LongOption::Value::Required}, {"note", LongOption::Value::Required}});
    if (!parsed) return RefuseCommandLine(parsed.error(), texts, std::cerr);
    if (!parsed->operands.empty()) {
        return RefuseCommandLine("add-token takes no operand", texts, std::cerr);
    }
    std::vector<int> ports;
    std::string note;
    for (const GivenOption& option : parsed->options) {
        if (option.name == "note") note = *option.value;
        if (option.name != "ports") continue;
        Result<std::vector<int>> list = ParsePortList(*option.value);
        if (!list) return RefuseCommandLine("--ports: " + list.error(), texts, std::cerr);
        ports = *list;
    }
    const Result<MadeToken> made =
        AddToken(InstallFolder(), ports, note, GeneralDateTime(SystemClock().Now()));
    if (!made) {
        std::cerr << "tolvoHTTP: " << made.error() << "\n";
        return 1;
    }
    std::cout << made->token << "\n";
    std::cerr << "tolvoHTTP: token " << made->entry.id
              << " made; it is shown this once and kept only as a hash\n";
    return 0;
}

int RevokeTokenCommand(const std::vector<std::string>& args, const ProgramTexts& texts) {
    if (args.size() != 2) return RefuseCommandLine("revoke-token needs one ID", texts, std::cerr);
    if (Status revoked = RevokeToken(InstallFolder(), args[1]); !revoked) {
        std::cerr << "tolvoHTTP: " << revoked.error() << "\n";
        return 1;
    }
    return 0;
}

int ListTokensCommand(const std::vector<std::string>& args, const ProgramTexts& texts) {
    if (args.size() != 1)
        return RefuseCommandLine("list-tokens takes no operand", texts, std::cerr);
    const Result<std::vector<TokenEntry>> tokens = ReadTokens(InstallFolder());
    if (!tokens) {
        std::cerr << "tolvoHTTP: " << tokens.error() << "\n";
        return 1;
    }
    for (const TokenEntry& token : *tokens) {
        std::string ports;
        for (const int port : token.ports)
            ports += (ports.empty() ? "" : ",") + PortKey(port);
        std::cout << token.id << "\t" << (ports.empty() ? "all ports" : ports) << "\t" << token.made
                  << "\t" << token.note << "\n";
    }
    return 0;
}

int MakeSecretCommand(const std::vector<std::string>& args, const ProgramTexts& texts) {
    if (args.size() != 1)
        return RefuseCommandLine("make-secret takes no operand", texts, std::cerr);
    const Result<std::string> secret = MakeWebhookSecret(InstallFolder());
    if (!secret) {
        std::cerr << "tolvoHTTP: " << secret.error() << "\n";
        return 1;
    }
    std::cout << *secret << "\n";
    return 0;
}

// The document beside the program in a build, else the shipped one.
std::string OpenApiPath(const std::string& installFolder) {
    const std::string beside = ProgramFolder() + "/tolvoHTTP.openapi.json";
    return PathExists(beside) ? beside : ShippedFilePath(installFolder, "tolvoHTTP.openapi.json");
}

int Serve() {
    const std::string installFolder = InstallFolder();
    const Result<HttpConfig> config = LoadHttpConfig(installFolder);
    if (!config) {
        std::cerr << "tolvoHTTP: " << config.error() << "\n";
        return 1;
    }
    std::string outboxConnection;
    if (config->queue == QueueKind::Database) {
        // The bridge's own settings: one place names the shared database for both.
        const Result<bridge::BridgeConfig> shared = bridge::LoadBridgeConfig(installFolder);
        if (!shared) {
            std::cerr << "tolvoHTTP: Queue is database: " << shared.error() << "\n";
            return 1;
        }
        outboxConnection = shared->connection;
    }
    // The ending signals are taken by one thread, which stops the server.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const SystemClock clock;
    ApiServer api({installFolder, *config, OpenApiPath(installFolder), outboxConnection}, clock);
    if (!api.error().empty()) {
        std::cerr << "tolvoHTTP: " << api.error() << "\n";
        return 1;
    }
    WebhookService webhooks(installFolder, *config);
    if (Status started = webhooks.Start(); !started) {
        std::cerr << "tolvoHTTP: " << started.error() << "\n";
        return 1;
    }
    httplib::Server& server = api.server();
    if (!api.Bind()) {
        std::cerr << "tolvoHTTP: cannot listen on " << config->address << ":" << config->port
                  << "\n";
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&ending, &signal);
        server.stop();
    });
    std::cerr << "tolvoHTTP: listening on " << config->address << ":" << config->port
              << (outboxConnection.empty() ? "" : ", queueing into the shared outbox") << "\n";
    const bool listened = server.listen_after_bind();
    if (stopper.joinable()) {
        // The server ended by itself: wake the signal thread.
        if (server.is_running() || !listened) pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    }
    webhooks.Stop();
    return 0;
}

int Run(const std::vector<std::string>& args) {
    const ProgramTexts texts{"tolvoHTTP", std::string(kHelp) + "\n" + EnvironmentHelp(),
                             VersionText("tolvoHTTP")};
    if (const std::optional<int> answered =
            AnswerLeadingOption(args, texts, std::cout, std::cerr)) {
        return *answered;
    }
    if (sodium_init() < 0) {
        std::cerr << "tolvoHTTP: libsodium cannot be started\n";
        return 1;
    }
    if (args.empty()) return Serve();
    if (args[0] == "add-token") return AddTokenCommand(args, texts);
    if (args[0] == "revoke-token") return RevokeTokenCommand(args, texts);
    if (args[0] == "list-tokens") return ListTokensCommand(args, texts);
    if (args[0] == "make-secret") return MakeSecretCommand(args, texts);
    return RefuseCommandLine("unknown command \"" + args[0] + "\"", texts, std::cerr);
}

}  // namespace
}  // namespace tolvo::http_api

int main(int argc, char** argv) {
    return tolvo::http_api::Run(std::vector<std::string>(argv + 1, argv + argc));
}
