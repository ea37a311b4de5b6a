#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/alert.h"
#include "common/clock.h"
#include "common/paths.h"
#include "sender/quibo_sms.h"

namespace {

// The progress bar redraws one line of standard error; an alert in the middle of it starts on
// a line of its own.
struct ProgressLine {
    bool open = false;

    void Show(size_t done, size_t total) {
        std::cerr << '\r' << tolvo::sender::ProgressBarText(done, total);
        open = done < total;
        if (!open) std::cerr << '\n';
        std::cerr.flush();
    }
    void End() {
        if (open) std::cerr << '\n' << std::flush;
        open = false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const std::optional<int> answered =
            tolvo::sender::AnswerOption(arguments, std::cout, std::cerr)) {
        return *answered;
    }
    const tolvo::SystemClock clock;
    ProgressLine progress;
    tolvo::sender::Environment env;
    env.installFolder = tolvo::InstallFolder();
    env.clock = &clock;
    // Message boxes become alerts: a batch job never waits for someone to close one.
    env.alert = [&progress](std::string_view title, std::string_view text) {
        progress.End();
        tolvo::Alert(title, text);
    };
    // Queued, but nothing sends it yet: said to scripts and persons alike.
    env.notice = [&progress](std::string_view text) {
        progress.End();
        std::cerr << "QuiboSMS: " << text << '\n' << std::flush;
    };
    // A person at a terminal is told what happened; a script reads the exit status.
    if (isatty(STDOUT_FILENO)) {
        env.say = [](std::string_view text) { std::cout << text << '\n'; };
    }
    if (isatty(STDERR_FILENO)) {
        env.progress = [&progress](size_t done, size_t total) { progress.Show(done, total); };
    }
    return static_cast<int>(tolvo::sender::Run(arguments, env));
}
