#include <string>
#include <vector>

#include "common/alert.h"
#include "common/clock.h"
#include "common/paths.h"
#include "sender/quibo_sms.h"

int main(int argc, char** argv) {
    const tolvo::SystemClock clock;
    tolvo::sender::Environment env;
    env.installFolder = tolvo::InstallFolder();
    env.clock = &clock;
    // Message boxes become alerts: a batch job never waits for someone to close one.
    env.alert = [](std::string_view title, std::string_view text) { tolvo::Alert(title, text); };
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return static_cast<int>(tolvo::sender::Run(arguments, env));
}
