#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

// Runs `work` in a child process; the child's exit status is 0 when it returned true.
pid_t RunInChild(const std::function<bool()>& work) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    return pid;
}

bool ChildSucceeded(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WriteFileAtomic, ReplacesOrKeepsAsAsked) {
    const TempFolder folder;
    const std::string path = folder / "a.xml";
    EXPECT_EQ(*WriteFileAtomic(path, "one", Durability::Flushed, Existing::Keep),
              WriteOutcome::Written);
    EXPECT_EQ(*WriteFileAtomic(path, "two", Durability::Unflushed, Existing::Keep),
              WriteOutcome::NameTaken);
    EXPECT_EQ(FileText(path), "one");
    EXPECT_EQ(*WriteFileAtomic(path, "three", Durability::Unflushed, Existing::Replace),
              WriteOutcome::Written);
    EXPECT_EQ(FileText(path), "three");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WriteFileAtomic, AFlushedFileIsOnDiskBeforeItsNameAppears) {
    const struct {
        Existing existing;
        Durability durability;
        std::vector<std::string> flushes;  // what each flush saw: its target, the name present
    } cases[] = {
        {Existing::Keep, Durability::Flushed, {"file whole, no name", "folder, name"}},
        {Existing::Replace, Durability::Flushed, {"file whole, no name", "folder, name"}},
        {Existing::Keep, Durability::Unflushed, {}},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        const std::string path = folder / "202612240001.xml";
        std::vector<std::string> seen;
        const FlushStep observe = [&](int fd, FlushTarget target) {
            std::string text = target == FlushTarget::File ? "file" : "folder";
            struct stat info {};
            if (target == FlushTarget::File)
                text += fstat(fd, &info) == 0 && info.st_size == 6 ? " whole" : " partial";
            seen.push_back(text + (PathExists(path) ? ", name" : ", no name"));
            return 0;
        };
        ASSERT_TRUE(
            WriteFileAtomicFlushedBy(path, "record", c.durability, c.existing, observe).ok());
        EXPECT_EQ(seen, c.flushes) << static_cast<int>(c.existing);
        EXPECT_EQ(FileText(path), "record");
    }
}

TEST(WriteFileAtomic, AFailedFlushLeavesNoName) {
    const TempFolder folder;
    const std::string path = folder / "a.xml";
    for (const Existing existing : {Existing::Keep, Existing::Replace}) {
        const Result<WriteOutcome> written = WriteFileAtomicFlushedBy(
            path, "x", Durability::Flushed, existing,
            [](int, FlushTarget target) { return target == FlushTarget::File ? EIO : 0; });
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find("cannot flush " + path), std::string::npos)
            << written.error();
        EXPECT_FALSE(PathExists(path));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(MoveFileNoReplace, NeverReplacesAFileAtTheTarget) {
    const TempFolder folder;
    const std::string from = folder.Write("a/1.xml", "one");
    const std::string taken = folder.Write("b/1.xml", "other");
    const Status refused = MoveFileNoReplace(from, taken);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("File exists"), std::string::npos) << refused.error();
    EXPECT_EQ(FileText(taken), "other");
    ASSERT_TRUE(MoveFileNoReplace(from, folder / "c.xml").ok());
    EXPECT_EQ(FileText(folder / "c.xml"), "one");
    EXPECT_FALSE(PathExists(from));
}

TEST(FileLock, GivesUpAfterItsTimeout) {
    const TempFolder folder;
    const std::string path = folder.Write("s.xml", "<S/>");
    const FileLock held(path);
    ASSERT_TRUE(held.ok());
    const pid_t child = RunInChild([&] {
        const FileLock second(path, 50);
        return !second.ok() && second.error().find("s.xml") != std::string::npos;
    });
    EXPECT_TRUE(ChildSucceeded(child));
}

// Two processes each add one to their own element a thousand times.
TEST(UpdateXmlFile, TwoWritersLoseNoChange) {
    const TempFolder folder;
    const std::string path = folder.Write("PortCOM1.xml", "<Settings><A>0</A><B>0</B></Settings>");
    const auto countUp = [&](const char* element) {
        return [&path, element] {
            for (int i = 0; i < 1000; ++i) {
                const Status updated = UpdateXmlFile(path, [element](pugi::xml_node root) {
                    const pugi::xml_node node = root.child(element);
                    node.text().set(node.text().as_int() + 1);
                });
                if (!updated.ok()) return false;
            }
            return true;
        };
    };
    const pid_t first = RunInChild(countUp("A"));
    const pid_t second = RunInChild(countUp("B"));
    EXPECT_TRUE(ChildSucceeded(first));
    EXPECT_TRUE(ChildSucceeded(second));
    EXPECT_EQ(FileText(path), "<Settings><A>1000</A><B>1000</B></Settings>");
}

// A consumer lists the queue while a producer writes; every record it meets is whole.
TEST(WriteRecord, AReaderNeverMeetsAPartialRecord) {
    constexpr int kRecords = 10000;
    const TempFolder folder;
    const std::string queue = folder.MakeFolder("Msgs/PortCOM1/OUT");
    const std::string text(300, 'x');  // long enough that a torn write would show
    const pid_t producer = RunInChild([&] {
        for (int i = 0; i < kRecords; ++i) {
            const Result<WriteOutcome> written =
                WriteRecord(queue, std::to_string(i) + ".xml", RecordKind::Queued,
                            {"+" + std::to_string(i), text, "2026-12-13 09:05:03"});
            if (!written.ok() || *written != WriteOutcome::Written) return false;
        }
        return true;
    });
    std::set<std::string> seen;
    int broken = 0;
    for (bool producing = true; producing || seen.size() < kRecords;) {
        producing = waitpid(producer, nullptr, WNOHANG) == 0;
        for (const std::string& name : ListXmlFiles(queue)) {
            if (!seen.insert(name).second) continue;
            const QueuedRecord record = ReadQueuedRecord(queue + "/" + name);
            const std::string number = name.substr(0, name.size() - 4);
            if (record.state != ReadState::Ok || record.dest != "+" + number ||
                record.text != text) {
                ++broken;
            }
        }
        if (!producing && seen.size() < kRecords) break;
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kRecords));
}

}  // namespace
}  // namespace tolvo
