// A pseudo-terminal whose slave side is reachable through a symlink, like a serial device.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tolvo::modem_sim {

class PtyLink {
  public:
    // Opens a pty in raw mode and points linkPath at its slave. An existing symlink into
    // /dev/pts (left by a killed run) is replaced; any other existing file is an error.
    static Result<std::unique_ptr<PtyLink>> Create(const std::string& linkPath);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    int fd() const { return master_.get(); }
    bool IsOpen() const { return master_.valid(); }
    const std::string& linkPath() const { return linkPath_; }
    const std::string& slavePath() const { return slavePath_; }

    // True while some client holds the slave open.
    bool ClientConnected() const;
    // Bytes the modem wrote that the client has not read yet.
    int UnreadByClient() const;
    // Forgets bytes still queued for a client that left, as a serial port does on close.
    void DropQueuedOutput();
    // Hang up: the master closes (clients see EIO / POLLHUP) and the link goes.
    void Close();

  private:
    PtyLink(UniqueFd master, std::string linkPath, std::string slavePath);
    void RemoveLink();

    UniqueFd master_;
    std::string linkPath_;
    std::string slavePath_;
};

}  // namespace tolvo::modem_sim
