// tolvoGSM: the port engine (tolvoGSM portCOM3) and the routing engine (tolvoGSM PORTCOM0).
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/paths.h"
#include "engine/engine_options.h"
#include "engine/gate_gsm.h"

int main(int argc, char** argv) {
    if (const std::optional<int> exitStatus = tolvo::engine::RunEngineOption(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
            tolvo::InstallFolder(), tolvo::SystemClock(), std::cout, std::cerr)) {
        return *exitStatus;
    }
    // The port argument is the whole command line, trimmed.
    std::string argument;
    for (int i = 1; i < argc; ++i)
        argument += (i > 1 ? " " : "") + std::string(argv[i]);

    // Ending signals are blocked and taken where the engine can stop cleanly: in every wait and
    // between queued records, so an AT command in hand always finishes.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&endSignals, signal);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const tolvo::SystemClock clock;
    tolvo::engine::GateGsm engine(tolvo::InstallFolder(), argument, clock);
    return engine.Run();
}
