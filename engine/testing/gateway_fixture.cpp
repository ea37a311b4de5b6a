#include "engine/testing/gateway_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "common/records.h"

extern char** environ;

namespace tolvo::engine {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output,
            const std::string& home, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment{"TOLVOSMS_HOME=" + home, "TOLVOSMS_ALERTS=stderr",
                                         "PATH=/usr/local/bin:/usr/bin:/bin"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // A sanitizer build's test passes its runtime on to the programs that rules start.
    for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            environment.push_back(name + ("=" + std::string(value)));
    }
    std::vector<char*> env;
    for (std::string& entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whole or not at all: engines already running read these files (SerialPorts.xml is
// rewritten as each simulator starts) and must never see one half written.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const auto written = WriteFileAtomic(path, text, Durability::Unflushed, Existing::Replace);
    if (!written) ADD_FAILURE() << "cannot write " << path << ": " << written.error();
}

}  // namespace

GatewayFixture::GatewayFixture()
    : install_(root_.MakeFolder("install")), data_(root_.MakeFolder("data") + "/") {
    for (const char* folder :
         {"Settings", "SettingsFS", "ModemInfo", "InRules", "IKeySettings", "Scripts"}) {
        root_.MakeFolder(std::string("install/") + folder);
    }
    WriteText(Install("SetPath.xml"), "<SetPath><IOPath>" + data_ + "</IOPath></SetPath>");
    // The simulator answers at once; these waits keep each dialogue step short.
    WriteText(Install("ReadWriteTime.xml"),
              "<ReadWriteTime><RD1>50</RD1><RD2>300</RD2></ReadWriteTime>");
}

GatewayFixture::~GatewayFixture() {
    for (const pid_t pid : engines_)
        Kill(pid, SIGKILL);
    for (const pid_t pid : engines_)
        waitpid(pid, nullptr, 0);
    for (const pid_t pid : simulators_)
        EndSimulator(pid);
}

void GatewayFixture::EndSimulator(pid_t pid) {
    kill(pid, SIGTERM);
    if (WaitForExit(pid, std::chrono::seconds(5)) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void GatewayFixture::StopSimulator(int port) {
    const auto serving = simulatorOf_.find(port);
    if (serving == simulatorOf_.end()) return;
    const pid_t pid = serving->second;
    EndSimulator(pid);
    std::erase(simulators_, pid);
    std::erase_if(simulatorOf_, [&](const auto& entry) { return entry.second == pid; });
    // It removes its links as it ends; a link left by a killed one goes too.
    std::filesystem::remove(root_ / ("COM" + std::to_string(port)));
}

void GatewayFixture::StartSimulator(const std::vector<int>& ports,
                                    const std::vector<std::string>& options) {
    std::vector<std::string> argv{MODEM_SIM_PATH, "--log", root_ / "sent.jsonl", "--inject",
                                  root_.MakeFolder("inject")};
    for (const int port : ports) {
        argv.insert(argv.end(), {"--link", root_ / ("COM" + std::to_string(port))});
        linked_.insert(port);
    }
    argv.insert(argv.end(), options.begin(), options.end());
    std::string serialPorts = "<SerialPorts>";
    for (const int port : linked_) {
        const std::string element = "COM" + std::to_string(port);
        serialPorts += "<" + element + ">" + (root_ / element) + "</" + element + ">";
    }
    WriteText(Install("SerialPorts.xml"), serialPorts + "</SerialPorts>");
    const pid_t simulator = Spawn(argv, root_ / "simulator.out", install_);
    simulators_.push_back(simulator);
    for (const int port : ports)
        simulatorOf_[port] = simulator;
    for (const int port : ports) {
        const std::string link = root_ / ("COM" + std::to_string(port));
        // A loaded machine (sanitizers, parallel tests) can take its time to start one.
        if (!WaitFor([&] { return PathExists(link); }, std::chrono::seconds(60)))
            ADD_FAILURE() << "the simulator made no " << link;
    }
}

void GatewayFixture::AddPort(int port, const std::map<std::string, std::string>& overrides) {
    const std::string key = "COM" + std::to_string(port);
    std::map<std::string, std::string> values{{"ComPort", key},
                                              {"Status", "Not Started"},
                                              {"Baud", "19200"},
                                              {"DataBits", "8"},
                                              {"StopBits", "1"},
                                              {"Parity", "None"},
                                              {"OwnNo", "+4917000000" + std::to_string(port)},
                                              {"SMSC", "+4917000001"},
                                              {"PIN", ""},
                                              {"OutMsgCnt", "5"},
                                              {"MsgValidity", "Maximum"},
                                              {"LongMsg", "1"},
                                              {"Func", "3"},
                                              {"Log", "3"},
                                              {"SIMPH", "SM"}};
    for (const auto& [name, text] : overrides)
        values[name] = text;
    std::string settings = "<Settings>";
    const std::vector<std::string> names{"ComPort",     "Status",  "Baud", "DataBits", "StopBits",
                                         "Parity",      "OwnNo",   "SMSC", "PIN",      "OutMsgCnt",
                                         "MsgValidity", "LongMsg", "Func", "Log",      "SIMPH"};
    for (const std::string& name : names) {
        settings += "<" + name + ">" + values[name] + "</" + name + ">";
    }
    // Elements the console does not write (ModemLost) come after its own.
    for (const auto& [name, text] : overrides) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            settings += "<" + name + ">" + text + "</" + name + ">";
        }
    }
    WriteText(Install("Settings/Port" + key + ".xml"), settings + "</Settings>");
    WriteText(Install("SettingsFS/FSPort" + key + ".xml"), "<FieldStr><FS>0</FS></FieldStr>");
    for (const char* folder : {"Msgs/Port%/IN", "Msgs/Port%/OUT", "gLogs/Port%/IN",
                               "gLogs/Port%/OUT", "gLogs/Port%/Err", "gLogs/Port%/SYS"}) {
        std::string relative = folder;
        relative.replace(relative.find('%'), 1, key);
        std::filesystem::create_directories(Data(relative));
    }
}

bool GatewayFixture::QueueRecord(int port, const std::string& name, const std::string& dest,
                                 const std::string& text) {
    const auto written = WriteRecord(PortQueueFolder(data_, port), name, RecordKind::Queued,
                                     {dest, text, "2026-12-13 09:05:03"});
    return written.ok() && *written == WriteOutcome::Written;
}

void GatewayFixture::Inject(int port, const std::string& sender, const std::string& text) {
    InjectFile(port, "txt", sender + "\n" + text);
}

void GatewayFixture::InjectRawPdu(int port, const std::string& hex) {
    InjectFile(port, "raw", hex);
}

void GatewayFixture::InjectFile(int port, const std::string& extension,
                                const std::string& content) {
    // Numbered to six digits, so the simulator takes the files in the order they came.
    char number[16];
    std::snprintf(number, sizeof number, "%06d", ++injected_);
    const std::string name = "COM" + std::to_string(port) + "." + number + "." + extension;
    const std::string temp = root_ / ("inject/." + name);
    WriteText(temp, content);
    std::filesystem::rename(temp, root_ / ("inject/" + name));
}

size_t GatewayFixture::InjectWaiting() const {
    size_t waiting = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "inject")) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".") && !name.ends_with(".rejected")) ++waiting;
    }
    return waiting;
}

pid_t GatewayFixture::StartEngine(const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment) {
    std::vector<std::string> argv{TOLVO_GSM_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = Spawn(argv, root_ / "engines.out", install_, environment);
    if (pid > 0) engines_.push_back(pid);
    return pid;
}

int GatewayFixture::WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    std::erase(engines_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void GatewayFixture::Kill(pid_t pid, int signal) {
    kill(pid, signal);
}

bool GatewayFixture::WaitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> GatewayFixture::SentLog() const {
    std::vector<std::string> lines;
    std::ifstream in(root_ / "sent.jsonl");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string GatewayFixture::Status(int port) const {
    const auto settings =
        LoadComDetails(Install("Settings/PortCOM" + std::to_string(port) + ".xml"));
    return settings.ok() ? settings->status : settings.error();
}

std::string GatewayFixture::EngineOutput() const {
    return FileText(root_ / "engines.out") + FileText(root_ / "simulator.out");
}

std::string JsonField(const std::string& line, const std::string& field) {
    const std::string key = "\"" + field + "\":\"";
    const size_t start = line.find(key);
    if (start == std::string::npos) return {};
    std::string value;
    for (size_t i = start + key.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

FrozenFolder::FrozenFolder(std::string path) : path_(std::move(path)) {
    if (geteuid() != 0) {
        frozen_ = chmod(path_.c_str(), 0555) == 0;
    } else {
        frozen_ = SetImmutable(true);
    }
    if (!frozen_) error_ = SystemErrorText(errno);
}

void FrozenFolder::Thaw() {
    if (!frozen_) return;
    frozen_ = false;
    if (geteuid() != 0) {
        chmod(path_.c_str(), 0755);
    } else {
        SetImmutable(false);
    }
}

bool FrozenFolder::SetImmutable(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int code = errno;
    close(fd);
    errno = code;
    return done;
}

std::vector<std::string> RecordTexts(const std::string& folder) {
    std::vector<std::string> texts;
    for (const std::string& name : ListXmlFiles(folder)) {
        const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + name);
        texts.push_back(record ? record->text : record.error());
    }
    return texts;
}

}  // namespace tolvo::engine
