#include "common/alert.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/paths.h"
#include "common/process.h"
#include "common/program_info.h"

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

bool DesktopAlertsWanted() {
    const char* alerts = std::getenv("TOLVOSMS_ALERTS");
    if (alerts != nullptr && std::string_view(alerts) == "stderr") return false;
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

// A program finds the dialog beside its installation's programs; a script library loaded into a
// Perl or Node.js host of a source build finds it in the console's folder.
std::string AlertDialogPath() {
    for (const std::string& folder :
         {ProgramFolderOf(InstallFolder()), InstallFolderForLibrary()}) {
        if (folder.empty()) continue;
        std::string path = folder + "/tolvoSMSAlert";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

void ShowOnDesktop(std::string_view program, std::string_view text) {
    const std::vector<std::string> command = AlertDialogCommand(program, text);
    // Never waited for: the caller goes on while the operator reads. A dialog that cannot be
    // started changes nothing, the text is on standard error and in syslog already.
    if (!command.empty()) (void)StartProcess(command, ReapChildren::No);
}

}  // namespace

std::vector<std::string> AlertDialogCommand(std::string_view program, std::string_view text) {
    if (!DesktopAlertsWanted()) return {};
    std::string dialog = AlertDialogPath();
    if (dialog.empty()) return {};
    return {std::move(dialog), std::string(program), std::string(text)};
}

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
    ShowOnDesktop(program, text);
}

}  // namespace tolvo
