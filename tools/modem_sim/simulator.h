// The running simulator: one modem per link, served from one thread with poll(2).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"
#include "tools/modem_sim/inject_folder.h"
#include "tools/modem_sim/modem.h"
#include "tools/modem_sim/pty_link.h"
#include "tools/modem_sim/sent_log.h"
#include "tools/modem_sim/sim_config.h"

namespace tolvo::modem_sim {

class Simulator {
  public:
    // Creates every link; on failure the links made so far are removed again.
    static Result<std::unique_ptr<Simulator>> Create(const SimConfig& config);

    // Serves the modems until stopFd (a signalfd or a pipe) becomes readable.
    void Run(int stopFd);

    std::vector<std::string> Describe() const;  // "LINK -> /dev/pts/N" per link

  private:
    struct Line {
        LinkConfig config;
        std::unique_ptr<PtyLink> pty;
        Modem modem;
        bool connected = false;
        std::string unwritten;              // output the client has not taken yet
        int nextReference = 0;              // concatenation reference of injected texts
        std::optional<TimePoint> hangUpBy;  // when the last answer was out
    };

    Simulator() = default;
    int PollTimeout(TimePoint now) const;
    void ServiceLine(Line& line, short events, TimePoint now);
    void ReadClient(Line& line, TimePoint now);
    void WriteClient(Line& line, TimePoint now);
    void Disconnect(Line& line);
    void HangUpWhenDone(Line& line, TimePoint now);
    void ScanInjectFolder(TimePoint now);
    void InjectFile(Line& line, const std::string& path, modem_sim::InjectFile::Kind kind,
                    TimePoint now);
    // The message parts a .txt (text), .pdu or .raw file holds.
    static Result<std::vector<StoredMessage>> MessagesOf(Line& line, const std::string& content,
                                                         modem_sim::InjectFile::Kind kind);
    void Warn(const std::string& key, const std::string& message);
    void WatchOpens();
    void DrainOpenEvents();

    std::vector<std::unique_ptr<Line>> lines_;
    SentLog log_;
    SentLog commandLog_;
    std::string injectDir_;
    TimePoint nextScan_{};
    std::set<std::string> warned_;  // each waiting file is reported once
    UniqueFd opens_;                // inotify: a client opened a slave
};

}  // namespace tolvo::modem_sim
