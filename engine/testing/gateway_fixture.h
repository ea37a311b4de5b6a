// Test-only: a temporary installation with simulated modems and real engine processes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/testing/temp_folder.h"

namespace tolvo::engine {

class GatewayFixture {
  public:
    GatewayFixture();
    ~GatewayFixture();
    GatewayFixture(const GatewayFixture&) = delete;
    GatewayFixture& operator=(const GatewayFixture&) = delete;

    const std::string& install() const { return install_; }
    const std::string& data() const { return data_; }  // ends in "/"
    std::string Install(std::string_view relative) const {
        return install_ + "/" + std::string(relative);
    }
    std::string Data(std::string_view relative) const { return data_ + std::string(relative); }

    // Simulated modems COM<n> for each port, with extra simulator options: one simulator
    // process, beside those started before. Sent messages of all go to one log.
    void StartSimulator(const std::vector<int>& ports,
                        const std::vector<std::string>& options = {});
    // Ends the simulator that serves `port` (and its other ports): the modem is gone and its
    // link removed, as a USB modem unplugged. StartSimulator brings it back, memory empty.
    void StopSimulator(int port);
    // Port n's settings file (overrides by element name; names the console does not write are
    // added), signal file and folders.
    void AddPort(int port, const std::map<std::string, std::string>& overrides = {});
    bool QueueRecord(int port, const std::string& name, const std::string& dest,
                     const std::string& text);
    // A message arriving at the modem of COM<port>.
    void Inject(int port, const std::string& sender, const std::string& text);
    // A PDU landing in that modem's memory as written, unchecked (a broken one, say).
    void InjectRawPdu(int port, const std::string& hex);
    // A file of the simulator's inject folder by its extension ("pdu", "raw", "sent", "txt").
    void InjectFile(int port, const std::string& extension, const std::string& content);
    // Inject files the simulator has not taken yet.
    size_t InjectWaiting() const;

    // `environment`: NAME=value entries beyond the fixture's own (TOLVOSMS_HOME and the like).
    pid_t StartEngine(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});
    // The exit status, or -1 when it did not end within `limit`.
    int WaitForExit(pid_t pid, std::chrono::milliseconds limit);
    void Kill(pid_t pid, int signal);

    // Polls `condition` until it holds or `limit` passes.
    static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

    std::vector<std::string> SentLog() const;  // the simulator's JSON lines
    std::string Status(int port) const;
    std::string EngineOutput() const;

  private:
    TempFolder root_;
    std::string install_;
    std::string data_;
    void EndSimulator(pid_t pid);

    std::vector<pid_t> simulators_;
    std::map<int, pid_t> simulatorOf_;  // port -> its simulator
    std::set<int> linked_;              // every port SerialPorts.xml names
    std::vector<pid_t> engines_;
    int injected_ = 0;
};

// A folder that takes no change (no new name, no deletion), as on a file system turned
// read-only. Modes stop a user but not root, whom the immutable flag stops instead (modes and
// the flag are both undone when the object goes).
class FrozenFolder {
  public:
    explicit FrozenFolder(std::string path);
    ~FrozenFolder() { Thaw(); }
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    void Thaw();
    bool frozen() const { return frozen_; }
    const std::string& error() const { return error_; }

  private:
    bool SetImmutable(bool on) const;

    std::string path_;
    bool frozen_ = false;
    std::string error_;
};

// One JSON string field of a line, unescaped for plain texts.
std::string JsonField(const std::string& line, const std::string& field);

// The text of each record of a folder in name order; a record that cannot be read gives why.
std::vector<std::string> RecordTexts(const std::string& folder);

}  // namespace tolvo::engine
