#include "common/serial_line.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <utility>

#include "common/atomic_file.h"
#include "common/line_speed.h"
#include "common/process.h"
#include "common/text.h"

namespace tolvo {
namespace {

constexpr int kHighestSpeed = 4000000;

bool ParseSmallNumber(const std::string& text, int& value) {
    long number = 0;
    if (text.empty() || text.size() > 9 || text[0] == '-' || !ParseWholeNumber(text, number))
        return false;
    value = static_cast<int>(number);
    return true;
}

Status ApplyLineSetting(LineSettings& settings, const std::string& key, const std::string& value) {
    if (key == "baud") {
        if (!ParseSmallNumber(value, settings.baud))
            return Error{"baud=" + value + " is not a number"};
    } else if (key == "parity") {
        const std::string upper = AsciiUpper(value);
        if (upper.size() != 1 || std::string_view("NOEMS").find(upper[0]) == std::string::npos)
            return Error{"parity=" + value + " is not one of N, O, E, M, S"};
        settings.parity = upper[0];
    } else if (key == "data") {
        if (!ParseSmallNumber(value, settings.dataBits) || settings.dataBits < 4 ||
            settings.dataBits > 8)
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

tcflag_t ParityFlags(char parity) {
    switch (parity) {
        case 'O':
            return PARENB | PARODD;
        case 'E':
            return PARENB;
        case 'M':
            return PARENB | CMSPAR | PARODD;
        case 'S':
            return PARENB | CMSPAR;
        default:
            return 0;  // 'N'; CheckLineSettings refused anything else
    }
}

}  // namespace

// Raw mode with the checked settings. A speed without its own constant is set through termios2
// after the rest; B38400 holds its place meanwhile.
void BuildLineTermios(const LineSettings& settings, termios& tio) {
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
    tio.c_cflag |= ParityFlags(settings.parity);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads are timed by poll(2) here, never by the driver.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

namespace {

int RemainingMs(LineDeadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

LineOutcome Outcome(LineStatus status, std::size_t count, int error = 0) {
    return {status, count, error};
}

}  // namespace

Result<LineSettings> ParseLineSettings(const std::string& text) {
    LineSettings settings;
    settings.baud = 0;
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

Status CheckLineSettings(const LineSettings& settings) {
    if (settings.baud <= 0 || settings.baud > kHighestSpeed)
        return Error{"the line speed " + std::to_string(settings.baud) + " is not supported"};
    if (std::string_view("NOEMS").find(settings.parity) == std::string_view::npos)
        return Error{"the parity must be one of N, O, E, M, S"};
    if (settings.dataBits < 5 || settings.dataBits > 8)
        return Error{std::to_string(settings.dataBits) + " data bits cannot be set"};
    if (settings.stopBits != "1" && settings.stopBits != "2")
        return Error{settings.stopBits + " stop bits cannot be set"};
    return Ok();
}

SerialLine::SerialLine(SerialLine&& other) noexcept
    : fd_(std::move(other.fd_)), exclusive_(std::exchange(other.exclusive_, false)) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::move(other.fd_);
        exclusive_ = std::exchange(other.exclusive_, false);
    }
    return *this;
}

SerialLine::~SerialLine() {
    Close();
}

std::string DeviceOpenProblem(const std::string& path, int code) {
    std::string text = SystemErrorText(code);
    if (code == EACCES) {
        struct stat info;
        const group* owner = stat(path.c_str(), &info) == 0 ? getgrgid(info.st_gid) : nullptr;
        if (owner != nullptr && std::string_view(owner->gr_name) != "root") {
            text += std::string(": add the user to ") + owner->gr_name;
        }
    } else if (code == EBUSY) {
        std::string holders;
        for (const RunningProgram& program : ProgramsHoldingFile(path)) {
            holders += (holders.empty() ? "" : ", ") + ("pid " + std::to_string(program.pid)) +
                       " (" + program.name + ")";
        }
        if (!holders.empty()) text += ": used by " + holders;
    }
    return text;
}

// O_NOCTTY so a modem never becomes our controlling terminal. TIOCEXCL alone does not stop a
// privileged opener; the lock does, and it goes with the descriptor.
int SerialLine::Open(const std::string& path) {
    Close();
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return errno;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    bool exclusive = false;
    if (ioctl(fd.get(), TIOCEXCL) == 0) {
        exclusive = true;
    } else if (errno != ENOTTY) {
        return errno;
    }
    fd_ = std::move(fd);
    exclusive_ = exclusive;
    return 0;
}

Result<SerialLine> SerialLine::OpenWith(const std::string& path, const LineSettings& settings) {
    SerialLine line;
    if (const int code = line.Open(path); code != 0) return Error{SystemErrorText(code)};
    if (Status checked = CheckLineSettings(settings); !checked) return Error{checked.error()};
    if (const auto failed = line.Configure(settings)) {
        if (failed->step == ConfigureFailure::Step::ReadSettings)
            return Error{"not a serial device: " + SystemErrorText(failed->code)};
        return Error{"the line settings cannot be set: " + SystemErrorText(failed->code)};
    }
    if (const int code = line.Discard(); code != 0) return Error{SystemErrorText(code)};
    return line;
}

std::optional<ConfigureFailure> SerialLine::Configure(const LineSettings& settings) {
    using Step = ConfigureFailure::Step;
    termios tio{};
    if (tcgetattr(fd_.get(), &tio) != 0) return ConfigureFailure{Step::ReadSettings, errno};
    if (!CheckLineSettings(settings)) return ConfigureFailure{Step::ApplySettings, EINVAL};
    BuildLineTermios(settings, tio);
    if (tcsetattr(fd_.get(), TCSANOW, &tio) != 0)
        return ConfigureFailure{Step::ApplySettings, errno};
    if (SpeedCode(settings.baud) == B0) {
        if (const int code = SetAnyLineSpeed(fd_.get(), settings.baud); code != 0)
            return ConfigureFailure{Step::ApplySettings, code};
    }
    return std::nullopt;
}

int SerialLine::Discard() {
    return tcflush(fd_.get(), TCIOFLUSH) == 0 ? 0 : errno;
}

LineOutcome SerialLine::Write(std::string_view bytes, LineDeadline deadline) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd_.get(), bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) return Outcome(LineStatus::HangUp, written, EIO);
        if (n < 0 && errno != EAGAIN) return Outcome(LineStatus::Failed, written, errno);
        pollfd p{fd_.get(), POLLOUT, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return Outcome(LineStatus::Timeout, written);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Outcome(LineStatus::Failed, written, errno);
        if (p.revents & POLLNVAL) return Outcome(LineStatus::Failed, written, EBADF);
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT))
            return Outcome(LineStatus::HangUp, written, EIO);
    }
    return Outcome(LineStatus::Done, written);
}

// Without VMIN and VTIME a terminal reads 0 bytes when nothing is there yet, and a hung-up one
// reads 0 bytes for ever while poll(2) calls it readable: a read of 0 after poll said readable
// is the hang-up, never a reason to poll again.
LineOutcome SerialLine::Read(char* buffer, std::size_t size, LineDeadline deadline) {
    if (size == 0) return Outcome(LineStatus::Done, 0);
    bool polledReadable = false;
    for (;;) {
        const ssize_t n = read(fd_.get(), buffer, size);
        if (n > 0) return Outcome(LineStatus::Done, static_cast<std::size_t>(n));
        if (n < 0 && errno == EINTR) continue;
        // A pseudo-terminal whose master has closed reads EIO.
        if (n < 0 && errno == EIO) return Outcome(LineStatus::HangUp, 0, EIO);
        if (n < 0 && errno != EAGAIN) return Outcome(LineStatus::Failed, 0, errno);
        if (polledReadable) return Outcome(LineStatus::HangUp, 0, EIO);
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return Outcome(LineStatus::Timeout, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Outcome(LineStatus::Failed, 0, errno);
        if (p.revents & POLLNVAL) return Outcome(LineStatus::Failed, 0, EBADF);
        polledReadable = true;  // bytes, a hang-up or an error: the next read tells which
    }
}

// A hung-up terminal answers FIONREAD with EIO; one whose other end is closing may still say
// 0 bytes, and poll(2) then already says POLLHUP.
LineOutcome SerialLine::BytesWaiting() const {
    int waiting = 0;
    if (ioctl(fd_.get(), FIONREAD, &waiting) != 0) {
        const int code = errno;
        return Outcome(code == EIO ? LineStatus::HangUp : LineStatus::Failed, 0, code);
    }
    if (waiting > 0) return Outcome(LineStatus::Done, static_cast<std::size_t>(waiting));
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)))
        return Outcome(LineStatus::HangUp, 0, EIO);
    return Outcome(LineStatus::Done, 0);
}

// TIOCSBRK/TIOCCBRK for the break state, TIOCMBIS/TIOCMBIC for DTR and RTS.
int SerialLine::SetControlLine(ControlLine line, bool on) {
    int result = 0;
    switch (line) {
        case ControlLine::Break:
            result = ioctl(fd_.get(), on ? TIOCSBRK : TIOCCBRK);
            break;
        case ControlLine::Dtr:
        case ControlLine::Rts: {
            const int bit = line == ControlLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
            result = ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &bit);
            break;
        }
    }
    if (result == 0 || errno == ENOTTY || errno == EINVAL) return 0;
    return errno;
}

std::optional<LineErrorCounts> SerialLine::ErrorCounts() const {
    serial_icounter_struct counts{};
    if (ioctl(fd_.get(), TIOCGICOUNT, &counts) != 0) return std::nullopt;
    return LineErrorCounts{counts.frame, counts.overrun, counts.parity, counts.brk,
                           counts.buf_overrun};
}

int SerialLine::Close() {
    if (!fd_.valid()) return 0;
    if (exclusive_) ioctl(fd_.get(), TIOCNXCL);
    exclusive_ = false;
    return close(fd_.Release()) == 0 ? 0 : errno;
}

}  // namespace tolvo
