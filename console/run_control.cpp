#include "console/run_control.h"

#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/process.h"
#include "common/text.h"

namespace tolvo::console {

std::optional<int> PortNumberOf(std::string_view portKey) {
    if (portKey.size() < 4 || !EqualsIgnoreCase(portKey.substr(0, 3), "COM")) return {};
    const std::string_view digits = portKey.substr(3, 2);
    int number = 0;
    size_t used = 0;
    while (used < digits.size() && digits[used] >= '0' && digits[used] <= '9') {
        number = number * 10 + (digits[used] - '0');
        ++used;
    }
    if (used == 0 || number < 1 || number > kMaxPort) return {};
    return number;
}

std::string EngineArgument(int port) {
    return "port" + PortKey(port);
}

std::string EnginePath(const std::string& installFolder) {
    const std::string name = FindName(installFolder, "tolvoGSM");
    if (name.empty()) return {};
    const std::string path = installFolder + "/" + name;
    return IsDirectory(path) ? std::string() : path;
}

Status StartEngine(const std::string& installFolder, std::string_view argument) {
    const std::string path = EnginePath(installFolder);
    if (path.empty()) return Error{"tolvoGSM is not in " + installFolder};
    const Result<pid_t> started = StartProcess({path, std::string(argument)});
    if (!started) return Error{started.error()};
    return Ok();
}

bool PortFlagExists(const std::string& installFolder, int port) {
    return StartFlagExists(installFolder,
                           port == 0 ? std::string(kRoutingArgument) : EngineArgument(port));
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
