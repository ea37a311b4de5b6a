#include "common/alert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/temp_folder.h"
#include "common/unique_fd.h"

namespace tolvo {
namespace {

// Standard error pointed at a file for the life of the object, then given back.
class CapturedStderr {
  public:
    explicit CapturedStderr(const std::string& path)
        : saved_(dup(STDERR_FILENO)),
          file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        dup2(file_.get(), STDERR_FILENO);
    }
    ~CapturedStderr() { dup2(saved_.get(), STDERR_FILENO); }
    // JOURNAL_STREAM as systemd sets it for this file.
    std::string StreamId() const {
        struct stat info;
        fstat(file_.get(), &info);
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }

  private:
    UniqueFd saved_;
    UniqueFd file_;
};

TEST(Alert, StandardErrorIsLeftOutOnlyWhenItIsTheJournalThatSyslogReachesAnyway) {
    const TempFolder folder;
    const std::string path = folder / "stderr";
    const struct {
        const char* name;
        bool journal;        // JOURNAL_STREAM names the captured file
        const char* stream;  // otherwise this value (nullptr: unset)
        bool written;
    } cases[] = {
        {"stderr is the journal", true, nullptr, false},
        {"no JOURNAL_STREAM", false, nullptr, true},
        {"the journal is another file", false, "1:1", true},
        {"a value that is no device:inode", false, "journal", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        {
            const CapturedStderr captured(path);
            if (test.journal) {
                setenv("JOURNAL_STREAM", captured.StreamId().c_str(), 1);
            } else if (test.stream != nullptr) {
                setenv("JOURNAL_STREAM", test.stream, 1);
            } else {
                unsetenv("JOURNAL_STREAM");
            }
            Alert("tolvoGSM", "modem gone");
            unsetenv("JOURNAL_STREAM");
        }
        EXPECT_EQ(FileText(path), test.written ? "tolvoGSM: modem gone\n" : "");
    }
}

}  // namespace
}  // namespace tolvo
