#include "engine/mod_comm.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/serial_ports.h"
#include "common/text.h"
#include "sms_modem/at/line_speed.h"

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

Status ApplyLineSetting(LineSettings& settings, const std::string& key, const std::string& value) {
    if (key == "baud") {
        if (!ParseWhole(value, settings.baud)) return Error{"baud=" + value + " is not a number"};
    } else if (key == "parity") {
        const std::string v = AsciiLower(value);
        if (v.size() != 1 || std::string("noems").find(v[0]) == std::string::npos)
            return Error{"parity=" + value + " is not one of N, O, E, M, S"};
        settings.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    } else if (key == "data") {
        if (!ParseWhole(value, settings.dataBits) || settings.dataBits < 4 || settings.dataBits > 8)
            return Error{"data=" + value + " is not 4 to 8"};
    } else if (key == "stop") {
        if (value != "1" && value != "1.5" && value != "2")
            return Error{"stop=" + value + " is not 1, 1.5 or 2"};
        settings.stopBits = value;
    } else {
        return Error{"unknown setting " + key};
    }
    return Ok();
}

speed_t SpeedCode(int baud) {
    static const std::pair<int, speed_t> kSpeeds[] = {
        {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& [value, code] : kSpeeds)
        if (value == baud) return code;
    return B0;
}

// The settings Linux can apply, into `tio`; false for those it cannot (4 data bits, 1.5 stop
// bits, a speed without a termios code).
bool BuildTermios(const LineSettings& settings, termios& tio) {
    if (settings.baud <= 0 || settings.baud > 4000000 || settings.dataBits < 5 ||
        settings.stopBits == "1.5")
        return false;
    // A speed without its own constant (14400) is set through termios2 after the rest.
    const speed_t code = SpeedCode(settings.baud);
    const speed_t speed = code == B0 ? B38400 : code;
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[settings.dataBits - 5];
    if (settings.stopBits == "2") tio.c_cflag |= CSTOPB;
    switch (settings.parity) {
        case 'O':
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 'E':
            tio.c_cflag |= PARENB;
            break;
        case 'M':
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 'S':
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;  // 'N'
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads are timed by poll(2) here, never by the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return true;
}

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for `events` or the deadline passes: 1 ready, 0 timed out, -1 error.
int WaitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        if ((p.revents & events) == 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP))) {
            errno = EIO;
            return -1;
        }
        return 1;
    }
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

Result<LineSettings> ParseLineSettings(const std::string& text) {
    LineSettings settings;
    std::istringstream words(text);
    std::string word;
    bool any = false;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
            return Error{"\"" + word + "\" is not key=value"};
        Status applied =
            ApplyLineSetting(settings, AsciiLower(word.substr(0, eq)), word.substr(eq + 1));
        if (!applied) return Error{applied.error()};
        any = true;
    }
    if (!any) return Error{"no line settings"};
    if (settings.baud == 0) return Error{"no baud rate"};
    return settings;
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
    serial_icounter_struct counts{};
    if (ioctl(entry.fd, TIOCGICOUNT, &counts) != 0) return 0;
    unsigned flags = 0;
    if (counts.frame != entry.frame) flags |= kFlagFrame;
    if (counts.overrun != entry.overrun) flags |= kFlagOverrun;
    if (counts.parity != entry.parity) flags |= kFlagParity;
    if (counts.brk != entry.brk) flags |= kFlagBreak;
    if (counts.buf_overrun != entry.bufferOverrun) flags |= kFlagBufferOverrun;
    entry.frame = counts.frame;
    entry.overrun = counts.overrun;
    entry.parity = counts.parity;
    entry.brk = counts.brk;
    entry.bufferOverrun = counts.buf_overrun;
    return flags;
}

// CreateFile: open(2) without creating, O_NOCTTY so a modem never becomes our controlling
// terminal, then flock(2) and TIOCEXCL so no other process can use the line meanwhile.
int CommPorts::OpenDevice(Entry& entry, const std::string& deviceName) {
    const std::string source = "CommOpen (CreateFile)";
    Result<std::string> path = resolver_(deviceName);
    if (!path) return RecordSystemError(ENOENT, source);
    const int fd = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return RecordSystemError(errno, source);
    // TIOCEXCL alone does not stop a privileged opener; the lock does.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        return RecordSystemError(code, source);
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const int code = errno;
        close(fd);
        return RecordSystemError(code, source);
    }
    entry = Entry{};
    entry.fd = fd;
    entry.open = true;
    return 0;
}

int CommPorts::ApplySettings(Entry& entry, const std::string& settings) {
    // SetupComm: the Linux drivers size their own queues (4 KiB and more); the 1024-byte
    // limit is kept by the read buffer of CommRead.
    // PurgeComm: tcflush(3).
    if (tcflush(entry.fd, TCIOFLUSH) != 0) return RecordSystemError(errno, "CommOpen (PurgeComm)");
    // SetCommTimeouts: reads and writes are timed by poll(2) on a non-blocking descriptor.
    const int flags = fcntl(entry.fd, F_GETFL);
    if (flags < 0 || fcntl(entry.fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return RecordSystemError(errno, "CommOpen (SetCommTimeouts)");
    termios tio{};
    if (tcgetattr(entry.fd, &tio) != 0) return RecordSystemError(errno, "CommOpen (GetCommState)");
    Result<LineSettings> parsed = ParseLineSettings(settings);
    if (!parsed) return RecordSystemError(EINVAL, "CommOpen (BuildCommDCB)");
    if (!BuildTermios(*parsed, tio)) return RecordSystemError(EINVAL, "CommOpen (SetCommState)");
    if (tcsetattr(entry.fd, TCSANOW, &tio) != 0)
        return RecordSystemError(errno, "CommOpen (SetCommState)");
    if (SpeedCode(parsed->baud) == B0) {
        if (const int error = at::SetAnyLineSpeed(entry.fd, parsed->baud); error != 0)
            return RecordSystemError(error, "CommOpen (SetCommState)");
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

// EscapeCommFunction: TIOCSBRK/TIOCCBRK for the break state, TIOCMBIS/TIOCMBIC for DTR, RTS.
int CommPorts::CommSetLine(int port, CommLine line, bool state) {
    const std::string source = "CommSetLine (EscapeCommFunction)";
    try {
        Entry* entry = OpenEntry(port, source);
        if (!entry) return error_.code;
        int result = 0;
        switch (line) {
            case CommLine::Break:
                result = ioctl(entry->fd, state ? TIOCSBRK : TIOCCBRK);
                break;
            case CommLine::Dtr:
            case CommLine::Rts: {
                const int bit = line == CommLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
                result = ioctl(entry->fd, state ? TIOCMBIS : TIOCMBIC, &bit);
                break;
            }
        }
        // A pseudo-terminal has no modem-control lines; there is nothing to set.
        if (result != 0 && errno != ENOTTY && errno != EINVAL)
            return RecordSystemError(errno, source);
        return 0;
    } catch (...) {
        return RecordSystemError(UnexpectedCode(), "CommSetLine");
    }
}

// The rest of a write that the driver did not take at once (GetOverlappedResult): waits up
// to 1000 ms in all and returns the count written, recording the error when it falls short.
int CommPorts::WaitForWrite(Entry& entry, const std::string& text, int written) {
    const std::string source = "CommWrite (GetOverlappedResult)";
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (written < static_cast<int>(text.size())) {
        const int ready = WaitReady(entry.fd, POLLOUT, deadline);
        if (ready == 0) {
            RecordLineError(ETIMEDOUT, source, entry);
            return written;
        }
        if (ready < 0) {
            RecordLineError(errno, source, entry);
            return written;
        }
        const ssize_t n = write(entry.fd, text.data() + written, text.size() - written);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) {
            RecordLineError(errno, source, entry);
            return written;
        }
        written += static_cast<int>(n);
    }
    return written;
}

// WriteFile: write(2). The text is sent as its bytes; AT commands are ASCII.
int CommPorts::CommWrite(int port, const std::string& text) {
    const std::string source = "CommWrite (WriteFile)";
    try {
        Entry* entry = OpenEntry(port, source);
        if (!entry) return -1;
        ssize_t n = 0;
        do {
            n = write(entry->fd, text.data(), text.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN) {
            RecordLineError(errno, source, *entry);
            return -1;
        }
        return WaitForWrite(*entry, text, n < 0 ? 0 : static_cast<int>(n));
    } catch (...) {
        RecordSystemError(UnexpectedCode(), "CommWrite");
        return -1;
    }
}

// ReadFile: read(2) until `wanted` bytes or 1000 ms; what stays beyond the 1024-byte buffer
// is read by the next call. GetOverlappedResult: the waits between two reads.
int CommPorts::ReadUpTo(Entry& entry, int wanted, std::string& text) {
    char buffer[kBufferSize];
    int got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (got < wanted) {
        const ssize_t n = read(entry.fd, buffer + got, wanted - got);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        // Without VMIN and VTIME a terminal reads 0 when nothing is there yet.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            RecordLineError(
                errno, got == 0 ? "CommRead (ReadFile)" : "CommRead (GetOverlappedResult)", entry);
            return -1;
        }
        const int ready = WaitReady(entry.fd, POLLIN, deadline);
        if (ready == 0) break;
        if (ready < 0) {
            RecordLineError(errno, "CommRead (GetOverlappedResult)", entry);
            return -1;
        }
    }
    text.assign(buffer, got);
    return got;
}

int CommPorts::CommRead(int port, int count, std::string& text) {
    text.clear();
    try {
        // ClearCommError: FIONREAD for the bytes waiting, TIOCGICOUNT for the error flags.
        Entry* entry = OpenEntry(port, "CommRead (ClearCommError)");
        if (!entry) return -1;
        int waiting = 0;
        if (ioctl(entry->fd, FIONREAD, &waiting) != 0) {
            RecordLineError(errno, "CommRead (ClearCommError)", *entry);
            return -1;
        }
        TakeErrorFlags(*entry);
        if (waiting <= 0) return 0;
        return ReadUpTo(*entry, std::min(std::max(count, waiting), kBufferSize), text);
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
        ioctl(entry.fd, TIOCNXCL);
        const int fd = entry.fd;
        entry.fd = -1;
        entry.open = false;
        if (close(fd) != 0) return RecordSystemError(errno, "CommClose (CloseHandle)");
        return 0;
    } catch (...) {
        return RecordSystemError(UnexpectedCode(), "CommClose");
    }
}

}  // namespace tolvo::engine
