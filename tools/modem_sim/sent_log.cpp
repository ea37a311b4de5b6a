#include "tools/modem_sim/sent_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sms_modem/pdu/json.h"

namespace tolvo::modem_sim {
namespace {

std::string UdhJson(const pdu::UserDataHeader& udh) {
    std::string json = "{";
    auto add = [&json](const char* key, int value) {
        if (json.size() > 1) json += ",";
        json += "\"" + std::string(key) + "\":" + std::to_string(value);
    };
    if (udh.IsConcatenated()) {
        add("reference", udh.reference);
        add("part", udh.part);
        add("parts", udh.parts);
    }
    if (udh.sourcePort >= 0) add("source_port", udh.sourcePort);
    if (udh.destinationPort >= 0) add("destination_port", udh.destinationPort);
    return json + "}";
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(time);
    auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    if (millis < 0) millis += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<int>(millis), sign, offset / 60,
                  offset % 60);
    return text;
}

std::string FormatLogLine(const std::string& link, const AcceptedPdu& pdu,
                          std::chrono::system_clock::time_point time) {
    std::string line = "{\"link\":" + pdu::JsonQuote(link);
    line += ",\"pdu\":" + pdu::JsonQuote(pdu.pdu);
    line += ",\"to\":" + pdu::JsonQuote(pdu.to);
    line += ",\"text\":" + pdu::JsonQuote(pdu.text);
    line += ",\"coding\":" + pdu::JsonQuote(pdu::CodingName(pdu.coding));
    line += ",\"udh\":" + (pdu.udh ? UdhJson(*pdu.udh) : std::string("null"));
    line += ",\"time\":" + pdu::JsonQuote(IsoTime(time)) + "}";
    return line;
}

std::string FormatCommandLine(const std::string& link, const std::string& command,
                              std::chrono::system_clock::time_point time) {
    return "{\"link\":" + pdu::JsonQuote(link) + ",\"command\":" + pdu::JsonQuote(command) +
           ",\"time\":" + pdu::JsonQuote(IsoTime(time)) + "}";
}

Status SentLog::Open(const std::string& path) {
    fd_ = UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd_.valid()) return Error{"cannot open log " + path + ": " + std::strerror(errno)};
    return Ok();
}

Status SentLog::Append(const std::string& line) {
    if (!fd_.valid()) return Ok();
    std::string whole = line + "\n";
    std::size_t done = 0;
    while (done < whole.size()) {
        ssize_t wrote = write(fd_.get(), whole.data() + done, whole.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return Error{std::string("cannot write the log: ") + std::strerror(errno)};
        done += static_cast<std::size_t>(wrote);
    }
    return Ok();
}

}  // namespace tolvo::modem_sim
