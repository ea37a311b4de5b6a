#include "common/program_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tolvo {
namespace {

TEST(AnswerLeadingOption, AnswersOrRefusesOnlyAFirstArgumentStartingWithADash) {
    const ProgramTexts texts{"prog", "usage: prog FILE\n\nMore about it.\n", "prog 1.0\n"};
    const struct {
        std::vector<std::string> arguments;
        int status;  // -1: the program's own command line
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "usage: prog FILE\n\nMore about it.\n", ""},
        {{"-h"}, 0, "usage: prog FILE\n\nMore about it.\n", ""},
        {{"--version"}, 0, "prog 1.0\n", ""},
        {{"-V"}, 0, "prog 1.0\n", ""},
        {{"-h", "file"}, 0, "usage: prog FILE\n\nMore about it.\n", ""},
        // Misspelt, foreign, abbreviated or with a value: no option of every program.
        {{"--verison"}, 2, "", "prog: unknown option \"--verison\"\nusage: prog FILE\n"},
        {{"--status=json"}, 2, "", "prog: unknown option \"--status=json\"\nusage: prog FILE\n"},
        {{"--help=yes"}, 2, "", "prog: unknown option \"--help=yes\"\nusage: prog FILE\n"},
        {{"--he"}, 2, "", "prog: unknown option \"--he\"\nusage: prog FILE\n"},
        {{"-v"}, 2, "", "prog: unknown option \"-v\"\nusage: prog FILE\n"},
        {{"-"}, 2, "", "prog: unknown option \"-\"\nusage: prog FILE\n"},
        {{"-\x1b[2J"}, 2, "", "prog: unknown option \"-?[2J\"\nusage: prog FILE\n"},
        {{}, -1, "", ""},
        {{"file", "--help"}, -1, "", ""},
        {{""}, -1, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        const std::optional<int> status = AnswerLeadingOption(c.arguments, texts, out, err);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(status.value_or(-1), c.status) << shown;
        EXPECT_EQ(out.str(), c.out) << shown;
        EXPECT_EQ(err.str(), c.err) << shown;
    }
}

TEST(UsageOf, IsTheFirstParagraphOfTheHelp) {
    EXPECT_EQ(UsageOf("usage: a\n       a -h\n\nText.\n"), "usage: a\n       a -h\n");
    EXPECT_EQ(UsageOf("usage: a\nText.\n"), "usage: a\nText.\n");
    std::ostringstream err;
    EXPECT_EQ(RefuseCommandLine("no port argument", {"a", "usage: a\n\nx\n", "a 1\n"}, err), 2);
    EXPECT_EQ(err.str(), "a: no port argument\nusage: a\n");
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

// The variables a desktop session sets, put back as they were after each case.
class SessionVariables {
  public:
    SessionVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~SessionVariables() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    SessionVariables(const SessionVariables&) = delete;
    SessionVariables& operator=(const SessionVariables&) = delete;

    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

  private:
    std::vector<std::optional<std::string>> saved_;
};

TEST(RefuseWithoutDesktop, SaysSoInOneLineAndExits1OnlyWithoutASession) {
    const struct {
        const char* name;
        const char* value;  // nullptr: no variable set at all
        bool refused;
    } cases[] = {
        {"DISPLAY", nullptr, true},
        {"DISPLAY", "", true},
        {"DISPLAY", ":0", false},
        {"WAYLAND_DISPLAY", "wayland-0", false},
        {"QT_QPA_PLATFORM", "offscreen", false},
    };
    for (const auto& c : cases) {
        const SessionVariables clean;
        if (c.value) setenv(c.name, c.value, 1);
        std::ostringstream err;
        const std::optional<int> status = RefuseWithoutDesktop("TolvoSMSLog", err);
        const std::string label = std::string(c.name) + "=" + (c.value ? c.value : "(unset)");
        if (c.refused) {
            EXPECT_EQ(status, 1) << label;
            EXPECT_EQ(err.str(),
                      "TolvoSMSLog: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is "
                      "set)\n")
                << label;
        } else {
            EXPECT_EQ(status, std::nullopt) << label;
            EXPECT_EQ(err.str(), "") << label;
        }
    }
}

}  // namespace
}  // namespace tolvo
