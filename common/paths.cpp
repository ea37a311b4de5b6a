#include "common/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat info;
    return stat(Join(folder, entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The read-only files an installed tree ships (help/, report definitions, default settings).
std::string SharedDataFolder(const std::string& programFolder) {
    const size_t slash = programFolder.rfind('/');
    const std::string prefix = slash == std::string::npos ? "." : programFolder.substr(0, slash);
    return prefix + "/share/tolvosms";
}

bool FindInstalledLayout() {
    // A packaged or cmake --install tree: the programs beside share/tolvosms, in a folder that
    // only root can change. A build tree has no share/tolvosms beside bin/.
    const std::string programs = ProgramFolder();
    struct stat info;
    if (stat(programs.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & 022) != 0) {
        return false;
    }
    return stat(SharedDataFolder(programs).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A program's own folder and layout do not change while it runs: found once.
bool IsInstalledLayout() {
    static const bool installed = FindInstalledLayout();
    return installed;
}

std::string FindProgramFolder() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    const std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ProgramFolder() {
    static const std::string folder = FindProgramFolder();
    return folder;
}

std::string InstallFolder() {
    if (const char* home = std::getenv("TOLVOSMS_HOME"); home != nullptr && *home != '\0') {
        return WithoutTrailingSlash(home);
    }
    if (IsInstalledLayout()) {
        std::string named = AppPathFolder("/etc/tolvoSMS/app-path");
        struct stat info;
        if (!named.empty() && stat(named.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return named;
        }
    }
    return ProgramFolder();
}

std::string ProgramFolderOf(const std::string& installFolder) {
    return IsInstalledLayout() ? ProgramFolder() : installFolder;
}

std::string ShippedFilePath(const std::string& installFolder, std::string_view name) {
    std::string own = ResolvePath(installFolder, name);
    if (Exists(own) || !IsInstalledLayout()) return own;
    return ResolvePath(SharedDataFolder(ProgramFolder()), name);
}

std::string AppPathFolder(const std::string& appPathFile) {
    const Result<std::string> content = ReadWholeFile(appPathFile);
    if (!content) return {};
    const std::string line = Trim(content->substr(0, content->find_first_of("\r\n")));
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos || !EqualsIgnoreCase(line.substr(slash + 1), "TolvoSMS")) {
        return {};
    }
    return slash == 0 ? "/" : line.substr(0, slash);
}

std::string InstallFolderForLibrary(const std::string& appPathFile) {
    if (const char* home = std::getenv("TOLVOSMS_HOME"); home != nullptr && *home != '\0') {
        return WithoutTrailingSlash(home);
    }
    return AppPathFolder(appPathFile);
}

std::string FindName(const std::string& folder, std::string_view name) {
    const UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return {};
    while (const dirent* entry = readdir(dir.get())) {
        if (EqualsIgnoreCase(entry->d_name, name)) return entry->d_name;
    }
    return {};
}

std::string ResolvePath(std::string_view root, std::string_view relative) {
    std::string path(root);
    bool resolving = true;
    while (!relative.empty()) {
        const size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty()) continue;
        std::string next = Join(path, part);
        if (resolving && !Exists(next)) {
            const std::string found = FindName(path, part);
            if (found.empty()) {
                resolving = false;  // nothing below a missing name can exist
            } else {
                next = Join(path, found);
            }
        }
        path = std::move(next);
    }
    return path;
}

std::vector<std::string> ListXmlFiles(const std::string& folder) {
    return ListFilesEnding(folder, ".xml");
}

std::vector<std::string> ListFilesEnding(const std::string& folder, std::string_view ending) {
    std::vector<std::string> names;
    const UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // Hidden names are temporary files and locks of writers in progress.
        if (name.empty() || name[0] == '.' || !EndsWithIgnoreCase(name, ending)) continue;
        if (IsRegularFile(folder, entry)) names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareIgnoreCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

DataFolder LoadDataFolder(const std::string& installFolder, IOPathChoice choice,
                          MissingSetPath missing) {
    const std::string file = ResolvePath(installFolder, "SetPath.xml");
    if (!PathExists(file)) {
        if (missing == MissingSetPath::UseEmpty) return {};
        return {Join(installFolder, ""), {}};
    }
    const Result<XmlDocument> document = ReadXmlFile(file);
    if (!document) return {{}, document.error()};
    DataFolder result;
    for (const pugi::xml_node child : document->root().children("IOPath")) {
        result.folder = Trim(child.text().get());
        if (choice == IOPathChoice::First) break;
    }
    // Names below the data folder are appended directly, so it must end in "/".
    if (!result.folder.empty() && result.folder.back() != '/') result.folder += '/';
    return result;
}

std::string PortKey(int port) {
    return "COM" + std::to_string(port);
}

std::string PortFolderName(std::string_view portKey, PortFolder folder) {
    const std::string port = "Port" + std::string(portKey);
    switch (folder) {
        case PortFolder::Queue:
            return "Msgs/" + port + "/OUT";
        case PortFolder::Received:
            return "Msgs/" + port + "/IN";
        case PortFolder::ReceivedLog:
            return "gLogs/" + port + "/IN";
        case PortFolder::SentLog:
            return "gLogs/" + port + "/OUT";
        case PortFolder::FailedLog:
            return "gLogs/" + port + "/Err";
        case PortFolder::SystemLog:
            return "gLogs/" + port + "/SYS";
        case PortFolder::DeliveryReportLog:
            return "gLogs/" + port + "/Rpt";
    }
    return {};
}

namespace {

// The port folders' names with their parents (Msgs or gLogs, then Port<key>), parents first,
// each once.
std::vector<std::string> WithParents(std::string_view portKey,
                                     const std::vector<PortFolder>& folders) {
    std::vector<std::string> relatives;
    for (const PortFolder folder : folders) {
        const std::string name = PortFolderName(portKey, folder);
        for (std::string part :
             {name.substr(0, name.find('/')), name.substr(0, name.rfind('/')), name}) {
            if (std::find(relatives.begin(), relatives.end(), part) == relatives.end()) {
                relatives.push_back(std::move(part));
            }
        }
    }
    return relatives;
}

}  // namespace

std::string PortFolderPath(const std::string& dataFolder, std::string_view portKey,
                           PortFolder folder) {
    return ResolvePath(dataFolder, PortFolderName(portKey, folder));
}

Status CreatePortFolders(const std::string& dataFolder, std::string_view portKey,
                         const std::vector<PortFolder>& folders) {
    return CreateFolders(dataFolder, WithParents(portKey, folders));
}

std::vector<PortFolder> AllPortFolders(int port) {
    if (port == 0) return {PortFolder::Queue};
    return {PortFolder::Received,         PortFolder::Queue,     PortFolder::ReceivedLog,
            PortFolder::SentLog,          PortFolder::FailedLog, PortFolder::SystemLog,
            PortFolder::DeliveryReportLog};
}

std::string PortQueueFolder(const std::string& dataFolder, int port) {
    return PortFolderPath(dataFolder, PortKey(port), PortFolder::Queue);
}

std::string PortReceivedFolder(const std::string& dataFolder, int port) {
    return PortFolderPath(dataFolder, PortKey(port), PortFolder::Received);
}

std::string PortIncompleteFolder(const std::string& dataFolder, int port) {
    return ResolvePath(dataFolder, "Msgs/Port" + PortKey(port) + "/.incomplete");
}

std::string RoutingQueueFolder(const std::string& dataFolder) {
    return PortQueueFolder(dataFolder, 0);
}

std::string PortLogFolder(const std::string& dataFolder, int port, LogKind kind) {
    PortFolder folder = PortFolder::SystemLog;
    switch (kind) {
        case LogKind::Received:
            folder = PortFolder::ReceivedLog;
            break;
        case LogKind::Sent:
            folder = PortFolder::SentLog;
            break;
        case LogKind::Failed:
            folder = PortFolder::FailedLog;
            break;
        case LogKind::System:
            folder = PortFolder::SystemLog;
            break;
        case LogKind::DeliveryReport:
            folder = PortFolder::DeliveryReportLog;
            break;
    }
    return PortFolderPath(dataFolder, PortKey(port), folder);
}

std::vector<std::string> PortDataFolders(int port) {
    return WithParents(PortKey(port), AllPortFolders(port));
}

Status CreateFolders(const std::string& root, const std::vector<std::string>& relatives) {
    for (const std::string& relative : relatives) {
        const std::string path = ResolvePath(root, relative);
        if (IsDirectory(path)) continue;
        const int code = mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
        if (code == EEXIST && IsDirectory(path)) continue;  // made by someone else meanwhile
        if (code != 0) return Error{"cannot create " + path + ": " + SystemErrorText(code)};
        SyncFolderOf(path);
    }
    return Ok();
}

std::string StartFlagPath(const std::string& installFolder, std::string_view portArgument) {
    return ResolvePath(installFolder, "Start" + std::string(portArgument) + ".sch");
}

std::string StartFlagPathForPort(const std::string& installFolder, int port) {
    return StartFlagPath(installFolder, "port" + PortKey(port));
}

bool StartFlagExists(const std::string& installFolder, std::string_view portArgument) {
    // Engines ask between two records: the common case, the name as written, is one stat.
    const std::string name = "Start" + std::string(portArgument) + ".sch";
    return PathExists(Join(installFolder, name)) || PathExists(ResolvePath(installFolder, name));
}

bool CreateStartFlag(const std::string& installFolder, std::string_view portArgument) {
    const std::string path = StartFlagPath(installFolder, portArgument);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string UndeletedNotePath(const std::string& installFolder, std::string_view portKey) {
    return ResolvePath(installFolder, "Undeleted" + std::string(portKey) + ".txt");
}

std::string SendTriesPath(const std::string& installFolder, std::string_view portKey) {
    return ResolvePath(installFolder, "SendTries" + std::string(portKey) + ".txt");
}

bool DeleteStartFlag(const std::string& installFolder, std::string_view portArgument) {
    const std::string path = StartFlagPath(installFolder, portArgument);
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace tolvo
