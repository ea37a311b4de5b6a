#include "sms_modem/at/serial_line.h"

#include "sms_modem/at/line_speed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/atomic_file.h"

namespace tolvo::at {
namespace {

speed_t SpeedCode(int baud) {
    static const std::pair<int, speed_t> kSpeeds[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& [value, code] : kSpeeds)
        if (value == baud) return code;
    return B0;
}

int RemainingMs(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Status ConfigureLine(int fd, int baud) {
    if (baud <= 0 || baud > 4000000)
        return Error{"the line speed " + std::to_string(baud) + " is not supported"};
    const speed_t code = SpeedCode(baud);
    const speed_t speed = code == B0 ? B38400 : code;  // replaced below
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return Error{"not a serial device: " + SystemErrorText(errno)};
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return Error{SystemErrorText(errno)};
    if (code == B0) {
        if (const int error = SetAnyLineSpeed(fd, baud); error != 0)
            return Error{"the line speed " + std::to_string(baud) +
                         " cannot be set: " + SystemErrorText(error)};
    }
    // An answer left over from someone else's dialogue is not ours.
    tcflush(fd, TCIOFLUSH);
    return Ok();
}

}  // namespace

Result<SerialLine> SerialLine::Open(const std::string& path, int baud) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error{SystemErrorText(errno)};
    SerialLine line(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Error{SystemErrorText(errno == EWOULDBLOCK ? EBUSY : errno)};
    if (ioctl(fd, TIOCEXCL) == 0) {
        line.exclusive_ = true;
    } else if (errno != ENOTTY) {
        return Error{SystemErrorText(errno)};
    }
    if (Status configured = ConfigureLine(fd, baud); !configured) return Error{configured.error()};
    return line;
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

// TIOCNXCL first, so the next opener (the engine's own line) is not refused.
void SerialLine::Close() {
    if (exclusive_) ioctl(fd_.get(), TIOCNXCL);
    exclusive_ = false;
    fd_.Reset();
}

WriteOutcome SerialLine::Write(std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) return {ReadStatus::HangUp, EIO};
        if (n < 0 && errno != EAGAIN) return {ReadStatus::Failed, errno};
        pollfd p{fd_.get(), POLLOUT, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return {ReadStatus::Timeout, 0};
        if (ready < 0 && errno != EINTR) return {ReadStatus::Failed, errno};
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT))
            return {ReadStatus::HangUp, 0};
    }
    return {ReadStatus::Data, 0};
}

ReadOutcome SerialLine::Read(Deadline deadline) {
    for (;;) {
        char buffer[1024];
        const ssize_t n = read(fd_.get(), buffer, sizeof buffer);
        if (n > 0) return {ReadStatus::Data, std::string(buffer, static_cast<size_t>(n)), 0};
        // Without VMIN and VTIME a terminal reads 0 when nothing is there yet; one whose
        // other end has gone (a pseudo-terminal's master, an unplugged adapter) reads EIO.
        if (n < 0 && errno == EIO) return {ReadStatus::HangUp, "", EIO};
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {ReadStatus::Failed, "", errno};
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready == 0) return {ReadStatus::Timeout, "", 0};
        if (ready < 0 && errno != EINTR) return {ReadStatus::Failed, "", errno};
        // Nothing was read, yet the line is "ready": its other end has gone.
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR))) return {ReadStatus::HangUp, "", 0};
        if (RemainingMs(deadline) == 0 && ready <= 0) return {ReadStatus::Timeout, "", 0};
    }
}

}  // namespace tolvo::at
