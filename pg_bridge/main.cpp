// tolvoPGBridge: this machine's part in a queue shared by several machines in PostgreSQL.
#include <signal.h>
#include <sys/signalfd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/bridge_status.h"
#include "common/clock.h"
#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/unique_fd.h"
#include "engine/engine_config.h"
#include "pg_bridge/bridge.h"
#include "pg_bridge/bridge_commands.h"
#include "pg_bridge/schema.h"

namespace {

int Fail(const std::string& text) {
    std::cerr << "tolvoPGBridge: " << text << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvo;
    using namespace tolvo::bridge;
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseBridgeCommandLine(arguments, std::cout, std::cerr);
    if (!parsed.line) return parsed.exitStatus;

    const std::string install = InstallFolder();
    const Result<BridgeConfig> config = LoadBridgeConfig(install);
    if (!config) return Fail(config.error());
    if (parsed.line->command != BridgeCommand::Run) {
        Result<PgConnection> db =
            PgConnection::Connect(config->connection, "tolvoPGBridge-command");
        if (!db) return Fail("cannot connect: " + db.error());
        if (parsed.line->command == BridgeCommand::Release)
            return ReleaseMachine(*db, parsed.line->machine, std::cout, std::cerr);
        const Result<int> version = UpgradeSchema(*db);
        if (!version) return Fail(version.error());
        std::cout << "schema version " << *version << '\n';
        return 0;
    }

    const DataFolder data = LoadDataFolder(install, IOPathChoice::Last);
    if (!data.error.empty()) return Fail(data.error);
    const EngineLock lock = EngineLock::Take(install, kBridgeLockArgument);
    if (lock.outcome() == EngineLock::Outcome::Held)
        return Fail("another bridge runs here (pid " + std::to_string(lock.holder().pid) + ")");
    if (lock.outcome() == EngineLock::Outcome::Failed) return Fail(lock.error());

    std::string rulesError;
    BridgeSetup setup;
    setup.installFolder = install;
    setup.dataFolder = data.folder;
    setup.config = *config;
    setup.rules = engine::LoadRoutingRules(install, rulesError);
    if (!rulesError.empty()) return Fail(rulesError);
    const SystemClock clock;
    setup.clock = &clock;

    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&endSignals, signal);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const UniqueFd ending(signalfd(-1, &endSignals, SFD_CLOEXEC));
    if (!ending.valid()) return Fail("cannot take the ending signals");

    Bridge bridge(std::move(setup));
    return bridge.Run(ending.get());
}
