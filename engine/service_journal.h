// What an engine tells the service manager and the system log, so that under systemd
// `systemctl status tolvogsm@portCOM1` shows the port's status line and
// `journalctl -u tolvogsm@portCOM1` tells the story of the port.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tolvo::engine {

// Which statuses go to the system log. The poll cycle writes "Checking incoming messages...",
// "Checking GSM signal strength..." and "Checking messages to send..." at every tick, 43,200
// times a day each; logged every time they would bury the rest. So each step is logged the first
// time it is written, while reaching or losing service ("Started", "Not Started [...]") and the
// statuses of single messages ("Sending message to +49...", "Processing message 2 of 5
// (From:...)") are logged at every change. Those of single messages are not remembered: every
// number would stay in memory for the life of the engine.
class StatusLogFilter {
  public:
    // Steps remembered at most; a step beyond them is logged at every change.
    static constexpr size_t kMaxRemembered = 64;

    bool ShouldLog(std::string_view status);
    size_t Remembered() const { return logged_.size(); }

  private:
    std::string last_;
    std::set<std::string, std::less<>> logged_;
};

class ServiceJournal {
  public:
    // From now on the system log of this process is LOG_DAEMON under "tolvoGSM-" + port key
    // (tolvoGSM-COM1), alerts included.
    void Open(std::string_view portKey);
    // A status the engine wrote: to the service manager (STATUS=, when it runs the engine),
    // except a plain "Not Started" right after one with its reason; to the system log as
    // StatusLogFilter says.
    void Status(std::string_view text);
    // Start-up is over (the modem answered, or routing runs): READY=1, and `note` as the status
    // and a log line when it is not empty.
    void Ready(std::string_view note = {});
    // The engine is ending: STOPPING=1.
    void Stopping();
    // An error the engine reports (a system log record of the port, or one its Log setting
    // leaves out): to the system log as one line.
    void Error(std::string_view text);
    // Something an operator wants to know that is no error (a lost modem answers again): to the
    // system log as one line, as a notice.
    void Notice(std::string_view text);

  private:
    std::string ident_;  // openlog keeps the pointer, not the text
    std::string shown_;  // the status the service manager shows
    StatusLogFilter filter_;
};

// `text` as one line: CR LF and lone CR or LF become one blank each. A line break in a status
// would start a new assignment of the notification (READY=1) and a new record of the log.
std::string OneLine(std::string_view text);

}  // namespace tolvo::engine
