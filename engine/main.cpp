// tolvoGSM: the port engine (tolvoGSM portCOM3) and the routing engine (tolvoGSM PORTCOM0).
#include <signal.h>

#include <string>

#include "common/clock.h"
#include "common/paths.h"
#include "engine/gate_gsm.h"

int main(int argc, char** argv) {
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
