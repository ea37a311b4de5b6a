#include "common/program_info.h"

#include <gtest/gtest.h>

#include <sstream>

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
