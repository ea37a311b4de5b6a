// modem_sim: GSM modems on pseudo-terminals. See README.md.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/program_info.h"
#include "common/unique_fd.h"
#include "tools/modem_sim/sim_config.h"
#include "tools/modem_sim/simulator.h"

namespace {

// Stop signals arrive as readable bytes, so the poll loop ends cleanly and links are removed.
int BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvo::modem_sim;
    std::vector<std::string> args(argv + 1, argv + argc);
    tolvo::Result<SimConfig> config = ParseCommandLine(args);
    if (!config) {
        std::fprintf(stderr, "modem_sim: %s\n%s", config.error().c_str(), UsageText().c_str());
        return 2;
    }
    if (config->help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (config->version) {
        std::fputs(tolvo::VersionText("modem_sim").c_str(), stdout);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);
    tolvo::UniqueFd stopFd(BlockStopSignals());
    if (!stopFd.valid()) {
        std::perror("modem_sim: signalfd");
        return 1;
    }
    tolvo::Result<std::unique_ptr<Simulator>> simulator = Simulator::Create(*config);
    if (!simulator) {
        std::fprintf(stderr, "modem_sim: %s\n", simulator.error().c_str());
        return 1;
    }
    for (const std::string& line : (*simulator)->Describe()) {
        std::fprintf(stderr, "modem_sim: %s\n", line.c_str());
    }
    (*simulator)->Run(stopFd.get());
    return 0;
}
