// Log retention killed with SIGKILL again and again while it moves 50,000 records: at every
// kill each record is in the folder or in an archive, and once the moves are done each is in
// exactly one archive, once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "common/atomic_file.h"
#include "common/log_archive.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/testing/temp_folder.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

constexpr int kRecords = 50'000;

std::string RecordName(int i) {
    return "2026" + std::to_string(100000000 + i) + ".xml";
}

// From the first of the month half a year ago, one record every 2.5 minutes: about three
// months, so several archives, all well older than the 30 days kept.
time_t ModifiedAt(int i) {
    const time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    parts.tm_mon -= 6;
    parts.tm_mday = 1;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return mktime(&parts) + i * 150;
}

void WriteRecords(const std::string& folder) {
    for (int i = 0; i < kRecords; ++i) {
        const std::string path = folder + "/" + RecordName(i);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        const std::string content = "<Msg><Dest>+4930" + std::to_string(i) + "</Dest></Msg>";
        ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        const timespec times[2] = {{ModifiedAt(i), 0}, {ModifiedAt(i), 0}};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
    }
}

// How often each record is found in the folder and in the archives together.
std::map<std::string, int> Places(const std::string& folder) {
    std::map<std::string, int> places;
    for (const std::string& name : ListXmlFiles(folder))
        ++places[name];
    for (const std::string& month : ListArchiveMonths(folder)) {
        const Status read = ReadArchive(ArchivePath(folder, month),
                                        [&](const ArchivedRecord& r) { ++places[r.name]; });
        EXPECT_TRUE(read.ok()) << read.error();
    }
    return places;
}

size_t Missing(const std::map<std::string, int>& places) {
    size_t missing = 0;
    for (int i = 0; i < kRecords; ++i)
        missing += places.count(RecordName(i)) == 0 ? 1 : 0;
    return missing;
}

// The exit status, or -signal.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(LogRetentionKill, EveryRecordIsInTheFolderOrAnArchiveOnceWhateverTheMomentOfTheKill) {
    const TempFolder logs;
    const std::string folder = logs.MakeFolder("OUT");
    WriteRecords(folder);
    std::mt19937 random(20261225);
    int kills = 0;
    for (int run = 0;; ++run) {
        ASSERT_LT(run, 500) << "the moves never finished";
        const Result<pid_t> mover =
            StartProcess({RETENTION_MOVER_PATH, folder, "30", "500"}, ReapChildren::No);
        ASSERT_TRUE(mover.ok()) << mover.error();
        // The first 40 runs are killed after 20 to 400 ms, so kills fall in every step of a
        // move; then one runs to its end.
        if (run < 40) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 380));
            kill(*mover, SIGKILL);
        }
        const int status = WaitFor(*mover);
        if (status == -SIGKILL) {
            ++kills;
            const std::map<std::string, int> places = Places(folder);
            ASSERT_EQ(Missing(places), 0u) << "after kill " << kills;
            continue;
        }
        ASSERT_EQ(status, 0) << "the mover failed";
        break;
    }
    EXPECT_GT(kills, 0);
    EXPECT_TRUE(ListXmlFiles(folder).empty());
    const std::map<std::string, int> places = Places(folder);
    EXPECT_EQ(Missing(places), 0u);
    EXPECT_EQ(places.size(), static_cast<size_t>(kRecords));
    for (const auto& [name, count] : places)
        ASSERT_EQ(count, 1) << name;
    // tar finds the same records.
    size_t untarred = 0;
    for (const std::string& month : ListArchiveMonths(folder)) {
        const Result<ProgramOutput> listed =
            RunProgram({"tar", "-tzf", ArchivePath(folder, month)}, "", 60000);
        ASSERT_TRUE(listed.ok()) << listed.error();
        ASSERT_EQ(listed->exitStatus, 0) << listed->err;
        for (const char c : listed->out)
            untarred += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(untarred, static_cast<size_t>(kRecords));
    std::set<std::string> months;
    for (int i = 0; i < kRecords; ++i)
        months.insert(ArchiveMonthOf(ModifiedAt(i)));
    EXPECT_EQ(ListArchiveMonths(folder), std::vector<std::string>(months.begin(), months.end()));
}

// The engine itself, with LogRetention.xml, moves its port's old records while it runs and says
// in its system log what in the file it could not use.
TEST(LogRetentionEngine, ARunningEngineMovesItsPortsOldRecordsAndSaysWhatItCannotUse) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}});
    std::filesystem::create_directories(gateway.Data("gLogs/PortCOM1/OUT"));
    std::filesystem::create_directories(gateway.Data("gLogs/PortCOM2/OUT"));
    const std::string sent = gateway.Data("gLogs/PortCOM1/OUT");
    const time_t old = time(nullptr) - 60 * 86400;
    for (int i = 0; i < 120; ++i) {
        for (const std::string& folder : {sent, gateway.Data("gLogs/PortCOM2/OUT")}) {
            const std::string path = folder + "/old" + std::to_string(i) + ".xml";
            std::ofstream(path) << "<Msg><Dest>+49" << i << "</Dest></Msg>";
            const timespec times[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }
    std::ofstream(sent + "/new.xml") << "<Msg><Dest>+491</Dest></Msg>";
    std::ofstream(gateway.Install("LogRetention.xml"))
        << "<LogRetention><OUT>30</OUT><a.b>3</a.b></LogRetention>";

    const pid_t engine = gateway.StartEngine({"portCOM1"});
    const std::string archive = ArchivePath(sent, ArchiveMonthOf(old));
    size_t archived = 0;
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            archived = 0;
            return ListXmlFiles(sent) == std::vector<std::string>{"new.xml"} &&
                   ReadArchive(archive, [&](const ArchivedRecord&) { ++archived; }).ok() &&
                   archived == 120;
        },
        std::chrono::seconds(60)))
        << gateway.EngineOutput() << " archived " << archived;
    // Another port's logs are its own engine's.
    EXPECT_EQ(ListXmlFiles(gateway.Data("gLogs/PortCOM2/OUT")).size(), 120u);
    const std::string systemLog = gateway.Data("gLogs/PortCOM1/SYS");
    const auto said = [&] {
        for (const std::string& name : ListXmlFiles(systemLog)) {
            const Result<std::string> text = ReadWholeFile(systemLog + "/" + name);
            if (text && text->find("Log retention: ") != std::string::npos &&
                text->find("is no log folder name") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(GatewayFixture::WaitFor(said, std::chrono::seconds(30))) << gateway.EngineOutput();
    gateway.Kill(engine, SIGTERM);
    EXPECT_EQ(gateway.WaitForExit(engine, std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace tolvo::engine
