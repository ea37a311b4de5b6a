#include "common/alert.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvo {
namespace {

// Under systemd standard error is often the journal itself (JOURNAL_STREAM names it as
// "device:inode"), which the syslog line below already reaches: writing both says it twice.
bool StderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat info;
    return fstat(STDERR_FILENO, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

}  // namespace

void Alert(std::string_view program, std::string_view text) {
    std::string line(program);
    line += ": ";
    line += text;
    line += '\n';
    // One write, so alerts of processes sharing a terminal do not interleave.
    if (!StderrIsJournal()) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    }
    // The facility is the program's own (openlog; LOG_USER when it opened none).
    syslog(LOG_WARNING, "%.*s: %.*s", static_cast<int>(program.size()), program.data(),
           static_cast<int>(text.size()), text.data());
}

}  // namespace tolvo
