#include "engine/service_journal.h"

#include <syslog.h>
#include <systemd/sd-daemon.h>

namespace tolvo::engine {
namespace {

bool IsServiceChange(std::string_view status) {
    return status == "Started" || status.starts_with("Not Started") ||
           status.starts_with("Waiting for the modem");
}

bool IsMessageStatus(std::string_view status) {
    return status.starts_with("Sending message to ") || status.starts_with("Processing message ");
}

void Log(int priority, std::string_view text) {
    const std::string line = OneLine(text);
    syslog(priority, "%s", line.c_str());
}

void Notify(std::string_view assignments) {
    // Without NOTIFY_SOCKET (not started by systemd) this does nothing.
    sd_notify(0, std::string(assignments).c_str());
}

}  // namespace

bool StatusLogFilter::ShouldLog(std::string_view status) {
    if (status == last_) return false;
    last_ = status;
    if (IsServiceChange(status) || IsMessageStatus(status)) return true;
    if (logged_.contains(status)) return false;
    if (logged_.size() < kMaxRemembered) logged_.emplace(status);
    return true;
}

void ServiceJournal::Open(std::string_view portKey) {
    ident_ = "tolvoGSM-" + std::string(portKey);
    openlog(ident_.c_str(), LOG_PID, LOG_DAEMON);
}

void ServiceJournal::Status(std::string_view text) {
    // A failed start says why ("Not Started [GSM modem not found]") and then "Not Started":
    // systemctl status keeps showing the reason.
    const bool reasonShown = text == "Not Started" && shown_.starts_with("Not Started [");
    if (!reasonShown) {
        shown_ = OneLine(text);
        Notify("STATUS=" + shown_);
    }
    if (filter_.ShouldLog(text)) {
        Log(IsServiceChange(text) ? LOG_NOTICE : LOG_INFO, "status: " + std::string(text));
    }
}

void ServiceJournal::Ready(std::string_view note) {
    if (note.empty()) {
        Notify("READY=1");
        return;
    }
    Notify("READY=1\nSTATUS=" + OneLine(note));
    Log(LOG_NOTICE, note);
}

void ServiceJournal::Stopping() {
    Notify("STOPPING=1");
}

void ServiceJournal::Error(std::string_view text) {
    Log(LOG_ERR, text);
}

void ServiceJournal::Notice(std::string_view text) {
    Log(LOG_NOTICE, text);
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += c == '\r' || c == '\n' ? ' ' : c;
    }
    return line;
}

}  // namespace tolvo::engine
