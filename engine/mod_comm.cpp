#include "engine/mod_comm.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/serial_ports.h"
#include "common/text.h"

namespace tolvo::engine {
namespace {

constexpr int kBufferSize = 1024;
constexpr int kTimeoutMs = 1000;

// Line error flags as the error record shows them (the classic COMM error bits).
constexpr unsigned kFlagBufferOverrun = 0x01;
constexpr unsigned kFlagOverrun = 0x02;
constexpr unsigned kFlagParity = 0x04;
constexpr unsigned kFlagFrame = 0x08;
constexpr unsigned kFlagBreak = 0x10;

using Clock = std::chrono::steady_clock;

std::string SystemText(int code) {
    return Trim(SystemErrorText(code));
}

bool ParseWhole(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return true;
}

int UnexpectedCode() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EFAULT;
    }
}

}  // namespace

std::string CommErrorText(const CommError& error) {
    return "Error (" + std::to_string(error.code) + "): " + error.source + " - " + error.message;
}

Result<std::string> ResolveComDevice(const std::string& deviceName) {
    const std::string lower = AsciiLower(deviceName);
    int number = 0;
    if (lower.rfind("com", 0) != 0 || !ParseWhole(lower.substr(3), number) || number < 1)
        return Error{"\"" + deviceName + "\" is not a port key such as COM3"};
    return SerialDevicePath(InstallFolder(), number);
}

CommPorts::CommPorts(DevicePathResolver resolver) : resolver_(std::move(resolver)) {}

CommPorts::~CommPorts() {
    for (auto& [port, entry] : ports_)
        if (entry.open) CommClose(port);
}

bool CommPorts::IsOpen(int port) const {
    const auto it = ports_.find(port);
    return it != ports_.end() && it->second.open;
}

int CommPorts::RecordSystemError(int code, const std::string& source) {
    error_ = CommError{code, source, SystemText(code)};
    return code;
}

int CommPorts::RecordLineError(int code, const std::string& source, Entry& entry) {
    RecordSystemError(code, source);
    char flags[16];
    std::snprintf(flags, sizeof flags, "%X", TakeErrorFlags(entry));
    error_.message += std::string("  COMM Error Flags = ") + flags;
    return code;
}

// The line errors counted since the last look (ClearCommError's flags). Devices without
// counters (pseudo-terminals, many USB adapters) report none.
unsigned CommPorts::TakeErrorFlags(Entry& entry) {
    const std::optional<LineErrorCounts> counts = entry.line.ErrorCounts();
    if (!counts) return 0;
    const LineErrorCounts& last = entry.counts;
    unsigned flags = 0;
    if (counts->frame != last.frame) flags |= kFlagFrame;
    if (counts->overrun != last.overrun) flags |= kFlagOverrun;
    if (counts->parity != last.parity) flags |= kFlagParity;
    if (counts->brk != last.brk) flags |= kFlagBreak;
    if (counts->bufferOverrun != last.bufferOverrun) flags |= kFlagBufferOverrun;
    entry.counts = *counts;
    return flags;
}

// CreateFile: open(2) without creating, exclusively (flock(2) and TIOCEXCL), so no other
// process can use the line meanwhile.
int CommPorts::OpenDevice(Entry& entry, const std::string& deviceName) {
    const std::string source = "CommOpen (CreateFile)";
    Result<std::string> path = resolver_(deviceName);
    if (!path) return RecordSystemError(ENOENT, source);
    entry = Entry{};
    if (const int code = entry.line.Open(*path); code != 0) return RecordSystemError(code, source);
    entry.open = true;
    return 0;
}

// SetupComm: the Linux drivers size their own queues (4 KiB and more); the 1024-byte limit is
// kept by the read buffer of CommRead. SetCommTimeouts: the line is non-blocking and every
// read and write is timed by poll(2), so there is nothing to set.
int CommPorts::ApplySettings(Entry& entry, const std::string& settings) {
    if (const int code = entry.line.Discard(); code != 0)
        return RecordSystemError(code, "CommOpen (PurgeComm)");
    // GetCommState, BuildCommDCB and SetCommState: tcgetattr(3), the settings text, then
    // tcsetattr(3) (and termios2 for a speed without a constant).
    Result<LineSettings> parsed = ParseLineSettings(settings);
    if (!parsed) return RecordSystemError(EINVAL, "CommOpen (BuildCommDCB)");
    if (const auto failed = entry.line.Configure(*parsed)) {
        const bool reading = failed->step == ConfigureFailure::Step::ReadSettings;
        return RecordSystemError(failed->code,
                                 reading ? "CommOpen (GetCommState)" : "CommOpen (SetCommState)");
    }
    entry.settings = *parsed;
    return 0;
}

int CommPorts::CommOpen(int port, const std::string& deviceName, const std::string& settings) {
    try {
        if (IsOpen(port)) {
            error_ = CommError{-1, "CommOpen", "Port in use."};
            return -1;
        }
        Entry& entry = ports_[port];
        if (const int code = OpenDevice(entry, deviceName); code != 0) return code;
        return ApplySettings(entry, settings);
    } catch (...) {
        return RecordSystemError(UnexpectedCode(), "CommOpen");
    }
}

CommPorts::Entry* CommPorts::OpenEntry(int port, const std::string& operation) {
    const auto it = ports_.find(port);
    if (it == ports_.end() || !it->second.open) {
        RecordSystemError(EBADF, operation);
        return nullptr;
    }
    return &it->second;
}

// EscapeCommFunction: the break state, DTR or RTS.
int CommPorts::CommSetLine(int port, CommLine line, bool state) {
    const std::string source = "CommSetLine (EscapeCommFunction)";
    try {
        Entry* entry = OpenEntry(port, source);
        if (!entry) return error_.code;
        ControlLine control = ControlLine::Break;
        switch (line) {
            case CommLine::Break:
                break;
            case CommLine::Dtr:
                control = ControlLine::Dtr;
                break;
            case CommLine::Rts:
                control = ControlLine::Rts;
                break;
        }
        if (const int code = entry->line.SetControlLine(control, state); code != 0)
            return RecordSystemError(code, source);
        return 0;
    } catch (...) {
        return RecordSystemError(UnexpectedCode(), "CommSetLine");
    }
}

// WriteFile: write(2), the text as its bytes (AT commands are ASCII), within 1000 ms in all.
// A failure before the first byte went out is a failure at once (-1); one later, or a line
// that took too little in time, gives the count written (GetOverlappedResult).
int CommPorts::CommWrite(int port, const std::string& text) {
    try {
        Entry* entry = OpenEntry(port, "CommWrite (WriteFile)");
        if (!entry) return -1;
        const LineOutcome written =
            entry->line.Write(text, Clock::now() + std::chrono::milliseconds(kTimeoutMs));
        switch (written.status) {
            case LineStatus::Done:
                break;
            case LineStatus::Timeout:
                RecordLineError(ETIMEDOUT, "CommWrite (GetOverlappedResult)", *entry);
                break;
            case LineStatus::HangUp:
            case LineStatus::Failed:
                if (written.count == 0) {
                    RecordLineError(written.error, "CommWrite (WriteFile)", *entry);
                    return -1;
                }
                RecordLineError(written.error, "CommWrite (GetOverlappedResult)", *entry);
                break;
        }
        return static_cast<int>(written.count);
    } catch (...) {
        RecordSystemError(UnexpectedCode(), "CommWrite");
        return -1;
    }
}

// ReadFile: read(2) until `wanted` bytes or 1000 ms; what stays beyond the 1024-byte buffer
// is read by the next call. GetOverlappedResult: the waits between two reads. A hang-up ends
// the read at once, whatever came before it: the modem that sent those bytes is gone.
int CommPorts::ReadUpTo(Entry& entry, int wanted, std::string& text) {
    char buffer[kBufferSize];
    std::size_t got = 0;
    const std::size_t size = static_cast<std::size_t>(wanted);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (bool waiting = true; waiting && got < size;) {
        const LineOutcome read = entry.line.Read(buffer + got, size - got, deadline);
        switch (read.status) {
            case LineStatus::Done:
                got += read.count;
                break;
            case LineStatus::Timeout:
                waiting = false;
                break;
            case LineStatus::HangUp:
                RecordLineError(read.error, "CommRead (ReadFile)", entry);
                return -1;
            case LineStatus::Failed:
                RecordLineError(read.error,
                                got == 0 ? "CommRead (ReadFile)" : "CommRead (GetOverlappedResult)",
                                entry);
                return -1;
        }
    }
    text.assign(buffer, got);
    return static_cast<int>(got);
}

int CommPorts::CommRead(int port, int count, std::string& text) {
    text.clear();
    try {
        // ClearCommError: FIONREAD for the bytes waiting, TIOCGICOUNT for the error flags.
        Entry* entry = OpenEntry(port, "CommRead (ClearCommError)");
        if (!entry) return -1;
        const LineOutcome waiting = entry->line.BytesWaiting();
        if (waiting.status == LineStatus::HangUp) {
            RecordLineError(waiting.error, "CommRead (ReadFile)", *entry);
            return -1;
        }
        if (waiting.status != LineStatus::Done) {
            RecordLineError(waiting.error, "CommRead (ClearCommError)", *entry);
            return -1;
        }
        TakeErrorFlags(*entry);
        if (waiting.count == 0) return 0;
        const int bytes = static_cast<int>(std::min<std::size_t>(waiting.count, kBufferSize));
        return ReadUpTo(*entry, std::min(std::max(count, bytes), kBufferSize), text);
    } catch (...) {
        RecordSystemError(UnexpectedCode(), "CommRead");
        return -1;
    }
}

// CloseHandle: TIOCNXCL so the next opener is not refused, then close(2), which also drops
// the lock.
int CommPorts::CommClose(int port) {
    try {
        const auto it = ports_.find(port);
        if (it == ports_.end() || !it->second.open) return 0;
        Entry& entry = it->second;
        entry.open = false;
        if (const int code = entry.line.Close(); code != 0)
            return RecordSystemError(code, "CommClose (CloseHandle)");
        return 0;
    } catch (...) {
        return RecordSystemError(UnexpectedCode(), "CommClose");
    }
}

}  // namespace tolvo::engine
