#include "engine/event_programs.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

using namespace std::chrono_literals;

// A program that writes each argument and each TOLVO_ variable it got into a file of its own
// in `out`, then marks itself done; exact bytes, so line breaks and quotes show.
constexpr const char* kRecorder = R"(#!/bin/sh
out="$(dirname "$0")/out"
mkdir -p "$out"
n=0
for a in "$@"; do n=$((n+1)); printf '%s' "$a" > "$out/arg$n"; done
printf '%s' "$#" > "$out/argc"
for v in TOLVO_EVENT TOLVO_PORT TOLVO_NUMBER TOLVO_RECORD TOLVO_TEXT TOLVO_TIME \
         TOLVO_ORIGINAL_TEXT TOLVO_SMSC_TIME TOLVO_DETAIL; do
  eval "printf '%s' \"\$$v\"" > "$out/$v"
done
touch "$out/done"
)";

std::string Program(const TempFolder& folder, const std::string& name, const std::string& body) {
    const std::string path = folder.Write(name, body);
    chmod(path.c_str(), 0755);
    return path;
}

class EventProgramsTest : public ::testing::Test {
  protected:
    EventProgramsTest() : reporter_(install_.path(), clock_) {
        reporter_.SetLogSetting("2");  // errors go into the system log folder
        reporter_.SetSystemLogFolder(install_.MakeFolder("SYS"));
    }

    // Polls until `done` or a generous deadline; false when it never came.
    template <typename Done>
    static bool PollUntil(EventPrograms& programs, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            programs.Poll();
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Every system log text so far, joined by line breaks.
    std::string SystemLog() const {
        std::string texts;
        for (const std::string& name : ListXmlFiles(install_ / "SYS")) {
            const Result<MessageRecord> record = ReadMessageRecord(install_ / ("SYS/" + name));
            if (record) texts += record->text + "\n";
        }
        return texts;
    }

    TempFolder install_;
    FixedClock clock_{{2026, 12, 25, 10, 0, 0}};
    EngineReporter reporter_;
};

TEST_F(EventProgramsTest, EachEventRunsItsProgramWithItsArgumentsAndEnvironment) {
    struct Case {
        MessageEvent event;
        const char* name;
        EventRecord record;
    };
    const Case cases[] = {
        {MessageEvent::Sent,
         "sent",
         {MessageEvent::Sent, "COM1", "+4915100", "/d/gLogs/PortCOM1/OUT/a.xml", "Hello", "t1", "",
          "", ""}},
        {MessageEvent::Failed,
         "failed",
         {MessageEvent::Failed, "COM2", "0049", "", "Gone", "t2", "", "", "+CMS ERROR: 38"}},
        {MessageEvent::Received,
         "received",
         {MessageEvent::Received, "COM3", "+4917", "/d/Msgs/PortCOM3/IN/b.xml", "GRÜßE", "t3",
          "Grüße", "2026-12-25T09:59:58+01:00", ""}},
        {MessageEvent::Report,
         "report",
         {MessageEvent::Report, "COM4", "+4918", "/d/gLogs/PortCOM4/Rpt/c.xml", "Hi", "t4", "",
          "2026-12-25T10:00:00+00:00", "Delivered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        EventProgramSettings settings;
        const std::string program = Program(folder, "recorder.sh", kRecorder);
        // Only this event has a program: the others run nothing.
        (c.event == MessageEvent::Sent       ? settings.sent
         : c.event == MessageEvent::Failed   ? settings.failed
         : c.event == MessageEvent::Received ? settings.received
                                             : settings.report) = program;
        EventPrograms programs(settings, reporter_);
        for (MessageEvent other : {MessageEvent::Sent, MessageEvent::Failed, MessageEvent::Received,
                                   MessageEvent::Report}) {
            if (other == c.event) continue;
            EventRecord record = c.record;
            record.event = other;
            programs.Raise(record);
            EXPECT_EQ(programs.Running(), 0u);
        }
        programs.Raise(c.record);
        const std::string out = folder / "out/";
        ASSERT_TRUE(PollUntil(programs, [&] { return programs.Running() == 0; }));
        ASSERT_TRUE(PathExists(out + "done"));
        EXPECT_EQ(FileText(out + "argc"), "4");
        EXPECT_EQ(FileText(out + "arg1"), c.name);
        EXPECT_EQ(FileText(out + "arg2"), c.record.port);
        EXPECT_EQ(FileText(out + "arg3"), c.record.number);
        EXPECT_EQ(FileText(out + "arg4"), c.record.recordPath);
        EXPECT_EQ(FileText(out + "TOLVO_EVENT"), c.name);
        EXPECT_EQ(FileText(out + "TOLVO_PORT"), c.record.port);
        EXPECT_EQ(FileText(out + "TOLVO_NUMBER"), c.record.number);
        EXPECT_EQ(FileText(out + "TOLVO_RECORD"), c.record.recordPath);
        EXPECT_EQ(FileText(out + "TOLVO_TEXT"), c.record.text);
        EXPECT_EQ(FileText(out + "TOLVO_TIME"), c.record.time);
        EXPECT_EQ(FileText(out + "TOLVO_ORIGINAL_TEXT"), c.record.originalText);
        EXPECT_EQ(FileText(out + "TOLVO_SMSC_TIME"), c.record.smscTime);
        EXPECT_EQ(FileText(out + "TOLVO_DETAIL"), c.record.detail);
    }
    // A start is said; a program that ended well is not said again.
    EXPECT_NE(SystemLog().find("the report event program"), std::string::npos) << SystemLog();
    EXPECT_EQ(SystemLog().find(" failed:"), std::string::npos) << SystemLog();
}

TEST_F(EventProgramsTest, TheTextReachesTheProgramAsDataNeverThroughAShell) {
    const TempFolder folder;
    const std::string marker = folder / "ran";
    EventProgramSettings settings;
    settings.received = Program(folder, "recorder.sh", kRecorder);
    EventPrograms programs(settings, reporter_);
    EventRecord record;
    record.event = MessageEvent::Received;
    record.port = "COM1";
    record.number = "+49 $(touch " + marker + ")";
    record.text = "SAY \"HI\" 'THERE' $(touch " + marker + ") `touch " + marker + "`; EXIT";
    record.originalText = "line one\nline \"two\"\r\n$(touch " + marker + ")\n";
    programs.Raise(record);
    ASSERT_TRUE(PollUntil(programs, [&] { return programs.Running() == 0; }));
    const std::string out = folder / "out/";
    EXPECT_EQ(FileText(out + "arg3"), record.number);
    EXPECT_EQ(FileText(out + "TOLVO_NUMBER"), record.number);
    EXPECT_EQ(FileText(out + "TOLVO_TEXT"), record.text);
    EXPECT_EQ(FileText(out + "TOLVO_ORIGINAL_TEXT"), record.originalText);
    EXPECT_FALSE(PathExists(marker));
}

TEST_F(EventProgramsTest, AProgramThatHangsIsStoppedEvenWhenItIgnoresTerm) {
    const TempFolder folder;
    EventProgramSettings settings;
    settings.sent =
        Program(folder, "hang.sh", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n");
    EventLimits limits;
    limits.runTime = 200ms;
    limits.stopGrace = 200ms;
    EventPrograms programs(settings, reporter_, limits);
    const auto raised = std::chrono::steady_clock::now();
    programs.Raise({MessageEvent::Sent, "COM1", "+49", "", "", "", "", "", ""});
    // Raising never waits for the program.
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 10s);
    EXPECT_EQ(programs.Running(), 1u);
    ASSERT_TRUE(PollUntil(programs, [&] { return programs.Running() == 0; }));
    EXPECT_NE(SystemLog().find("was stopped after 200 ms (signal 9"), std::string::npos)
        << SystemLog();
}

TEST_F(EventProgramsTest, FailuresAreSaidWithTheirExitStatusSignalOrReason) {
    const TempFolder folder;
    const struct {
        std::string program;
        std::string said;
    } cases[] = {
        {Program(folder, "three.sh", "#!/bin/sh\nexit 3\n"), "failed: exit status 3"},
        {Program(folder, "killed.sh", "#!/bin/sh\nkill -9 $$\n"), "failed: signal 9"},
        {folder / "missing", "did not start: cannot start " + (folder / "missing") + ": No such"},
        {folder.Write("plain.txt", "not a program"),
         "did not start: cannot start " + (folder / "plain.txt") + ": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EventProgramSettings settings;
        settings.failed = c.program;
        EventPrograms programs(settings, reporter_);
        programs.Raise({MessageEvent::Failed, "COM1", "+49", "", "", "", "", "", "refused"});
        ASSERT_TRUE(PollUntil(programs, [&] { return programs.Running() == 0; }));
        EXPECT_NE(SystemLog().find(c.said), std::string::npos) << SystemLog();
    }
}

TEST_F(EventProgramsTest, AFewRunAtOnceAFewWaitAndOneBeyondIsDroppedAndSaid) {
    const TempFolder folder;
    const std::string go = folder / "go";
    EventProgramSettings settings;
    // Waits for the test's word, then counts itself.
    settings.received =
        Program(folder, "slow.sh",
                "#!/bin/sh\nwhile [ ! -e '" + go +
                    "' ]; do sleep 0.05; done\n"
                    "mkdir -p '" +
                    (folder / "ran") + "'\ntouch '" + (folder / "ran/") + "'\"$3\"\n");
    EventLimits limits;
    limits.running = 2;
    limits.waiting = 1;
    EventPrograms programs(settings, reporter_, limits);
    for (const char* number : {"1", "2", "3", "4"})
        programs.Raise({MessageEvent::Received, "COM1", number, "", "", "", "", "", ""});
    EXPECT_EQ(programs.Running(), 2u);
    EXPECT_EQ(programs.Waiting(), 1u);
    EXPECT_NE(SystemLog().find("for 4 not run: 2 programs run and 1 events wait already"),
              std::string::npos)
        << SystemLog();
    folder.Write("go", "");
    ASSERT_TRUE(
        PollUntil(programs, [&] { return programs.Running() == 0 && programs.Waiting() == 0; }));
    for (const char* number : {"1", "2", "3"})
        EXPECT_TRUE(PathExists(folder / ("ran/" + std::string(number)))) << number;
    EXPECT_FALSE(PathExists(folder / "ran/4"));
}

TEST_F(EventProgramsTest, EventsStillWaitingWhenTheEngineEndsAreSaid) {
    const TempFolder folder;
    EventProgramSettings settings;
    settings.sent = Program(folder, "hang.sh", "#!/bin/sh\nwhile :; do sleep 1; done\n");
    EventLimits limits;
    limits.running = 1;
    {
        EventPrograms programs(settings, reporter_, limits);
        for (const char* number : {"+491", "+492"})
            programs.Raise({MessageEvent::Sent, "COM1", number, "", "", "", "", "", ""});
        EXPECT_EQ(programs.Running(), 1u);
        EXPECT_EQ(programs.Waiting(), 1u);
    }
    EXPECT_NE(SystemLog().find("for +491] killed: the engine ends"), std::string::npos)
        << SystemLog();
    EXPECT_NE(SystemLog().find("for +492 not run: the engine ends"), std::string::npos)
        << SystemLog();
}

}  // namespace
}  // namespace tolvo::engine
