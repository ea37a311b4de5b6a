#include "console/ports/run_control.h"

#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/text.h"

namespace tolvo::console {

std::optional<int> PortNumberOf(std::string_view portKey) {
    if (portKey.size() < 4 || portKey.size() > 5 ||
        !EqualsIgnoreCase(portKey.substr(0, 3), "COM")) {
        return {};
    }
    int number = 0;
    for (const char digit : portKey.substr(3)) {
        if (digit < '0' || digit > '9') return {};
        number = number * 10 + (digit - '0');
    }
    if (number < 1 || number > kMaxPort) return {};
    return number;
}

Status CheckPortKey(std::string_view portKey) {
    if (PortNumberOf(portKey)) return Ok();
    return Error{"\"" + std::string(portKey) + "\" is no port from COM1 to COM24"};
}

std::string EngineArgument(int port) {
    return "port" + PortKey(port);
}

std::string EnginePath(const std::string& installFolder) {
    // Never from a folder the engines and operators can write, when the programs lie apart.
    const std::string programs = ProgramFolderOf(installFolder);
    std::string path = programs + "/tolvoGSM";
    if (!PathExists(path)) {  // the exact name first: /usr/bin is a long folder to read
        const std::string name = FindName(programs, "tolvoGSM");
        if (name.empty()) return {};
        path = programs + "/" + name;
    }
    return IsDirectory(path) ? std::string() : path;
}

Status StartEngine(const std::string& installFolder, std::string_view argument) {
    const std::string path = EnginePath(installFolder);
    if (path.empty()) return Error{"tolvoGSM is not in " + ProgramFolderOf(installFolder)};
    const Result<pid_t> started = StartProcess({path, std::string(argument)});
    if (!started) return Error{started.error()};
    return Ok();
}

bool PortFlagExists(const std::string& installFolder, int port) {
    return StartFlagExists(installFolder,
                           port == 0 ? std::string(kRoutingArgument) : EngineArgument(port));
}

bool EngineRuns(const std::string& installFolder, int port) {
    switch (ProbeEngineOfPort(installFolder, port).state) {
        case Liveness::NotRunning:
            return false;
        case Liveness::Running:
            return true;
        case Liveness::Unknown:
            break;
    }
    return PortFlagExists(installFolder, port);
}

bool AnyPortFlagLeft(const std::string& installFolder) {
    for (int port = 1; port <= kMaxPort; ++port) {
        if (PortFlagExists(installFolder, port)) return true;
    }
    return false;
}

Status DeleteFlag(const std::string& installFolder, std::string_view argument) {
    if (DeleteStartFlag(installFolder, argument)) return Ok();
    return Error{"cannot delete " + StartFlagPath(installFolder, argument) + ": " +
                 SystemErrorText(errno)};
}

Status DeleteModemInfo(const std::string& installFolder, std::string_view portKey) {
    if (const Status key = CheckPortKey(portKey); !key) return key;
    const std::string path =
        ResolvePath(installFolder, "ModemInfo/M" + std::string(portKey) + ".xml");
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return Ok();
    return Error{"cannot delete " + path + ": " + SystemErrorText(errno)};
}

bool CheckExeFile() {
    for (const RunningProgram& program : ListRunningPrograms("")) {
        if (AsciiLower(program.name).find("tolvogsm") != std::string::npos) return true;
    }
    return false;
}

void WaitWithEvents(std::chrono::milliseconds wait) {
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tolvo::console
