// What QuiboSMS says on a terminal and what it keeps to itself for scripts, on pseudo-terminals;
// and its --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/program_run.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

class Terminal : public ::testing::Test {
  protected:
    Terminal() {
        home.Write("SetPath.xml", "<SetPath><IOPath>" + home / "data/" + "</IOPath></SetPath>");
        home.MakeFolder("data");
    }
    ProgramRun Run(const std::vector<std::string>& arguments, OutputTo out, OutputTo err) {
        std::vector<std::string> argv = {QUIBOSMS_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProgram(argv, {"TOLVOSMS_HOME=" + home.path(), "TOLVOSMS_ALERTS=stderr"}, out,
                          err);
    }
    void WritePhoneBook(const std::string& name, size_t count) {
        std::string book;
        for (size_t i = 0; i < count; ++i)
            book += "+49" + std::to_string(1000000 + i) + "\r\n";
        home.Write("PhoneBook/" + name, book);
    }
    size_t Queued() const {
        return ListXmlFiles(ResolvePath(home / "data/", "Msgs/PortCOM3/OUT")).size();
    }

    TempFolder home;
    // COM3's engine runs (this process holds its lock): nothing to say about a waiting queue.
    const EngineLock com3Engine = EngineLock::Take(home.path(), "portCOM3");
};

constexpr OutputTo kFile = OutputTo::File;
constexpr OutputTo kTerminal = OutputTo::Terminal;

TEST_F(Terminal, SaysWhatItQueuedOnlyToATerminal) {
    // A terminal ends lines with CR LF.
    ProgramRun run = Run({"3", "+1,+2", "Hi"}, kTerminal, kTerminal);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "queued 2 messages for COM3\r\n");
    EXPECT_EQ(run.err, "");
    run = Run({"3", "+1", "Hi"}, kFile, kTerminal);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Queued(), 3u);
    // Refusals go to standard error whatever it is, and nothing is said on standard output.
    run = Run({"3", "friends", "Hi"}, kTerminal, kTerminal);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("QuiboSMS: ERROR: Invalid destination: friends")) << run.err;
    EXPECT_EQ(Queued(), 3u);
}

TEST_F(Terminal, ShowsAProgressBarForALargePhoneBookOnAnErrorTerminalOnly) {
    WritePhoneBook("large.txt", 1001);
    WritePhoneBook("small.txt", 1000);
    ProgramRun run = Run({"3", "large.txt", "Hi"}, kTerminal, kTerminal);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("\r[")) << run.err.substr(0, 80);
    EXPECT_TRUE(
        run.err.ends_with("\r[########################################] 100%  "
                          "1,001/1,001\r\n"))
        << run.err.substr(run.err.size() > 80 ? run.err.size() - 80 : 0);
    EXPECT_EQ(run.out, "queued 1,001 messages for COM3\r\n");

    run = Run({"3", "small.txt", "Hi"}, kTerminal, kTerminal);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "queued 1,000 messages for COM3\r\n");

    run = Run({"3", "large.txt", "Hi"}, kFile, kFile);  // a script: silent
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Queued(), 3002u);
}

TEST_F(Terminal, HelpAndVersionComeBeforeTheArgumentRules) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* out;  // start of standard output
        const char* err;  // start of standard error
    } cases[] = {
        {{"--help"}, 0, "usage: QuiboSMS PORT DESTINATION WORD [WORD ...]\n", ""},
        {{"--version"}, 0, "QuiboSMS (tolvoSMS) ", ""},
        {{"-h"}, 0, "usage: QuiboSMS PORT DESTINATION WORD [WORD ...]\n", ""},
        {{"-V"}, 0, "QuiboSMS (tolvoSMS) ", ""},
        // First, they answer whatever follows, as in every program.
        {{"--help", "+1"}, 0, "usage: QuiboSMS PORT DESTINATION WORD [WORD ...]\n", ""},
        {{"--version", "+1", "Hi"}, 0, "QuiboSMS (tolvoSMS) ", ""},
        // Further on they are no options: the sender's own rules answer.
        {{"3", "--help", "Hi"}, 2, "", "QuiboSMS: ERROR: Invalid destination: --help"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Run(c.arguments, kFile, kFile);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    }
    const std::string help = Run({"--help"}, kFile, kFile).out;
    for (const char* part : {"Exit status:", "TOLVOSMS_HOME", "TOLVOSMS_ALERTS", "SetPath.xml",
                             "PhoneBook", "Msgs/PortCOM<n>/OUT"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(Queued(), 0u);
}

}  // namespace
}  // namespace tolvo
