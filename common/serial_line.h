// The serial line: the one termios set-up of the system, used by the engine's own line (modCOMM)
// and by the SMS modem component. A line is opened exclusively (flock plus TIOCEXCL), set to
// every setting of the port, and read and written with deadlines on a non-blocking descriptor.
//
// A modem that goes away (a USB adapter unplugged, the simulator's pty closed) is a hang-up:
// read(2) or write(2) says EIO, or poll(2) says POLLHUP and read(2) then gives 0 bytes. Every
// operation reports it at once as LineStatus::HangUp; none waits for its deadline on a line
// that cannot answer any more.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"

struct termios;

namespace tolvo {

// The settings of a port as its settings text gives them: "baud=19200 parity=N data=8 stop=1".
struct LineSettings {
    int baud = 19200;
    char parity = 'N';           // N, O, E, M (mark) or S (space)
    int dataBits = 8;            // 5 to 8 can be applied
    std::string stopBits = "1";  // "1" or "2" can be applied; "1.5" is read but cannot
};

// Reads the settings text (keys and values without regard to case, in any order, separated by
// blanks). Keys other than baud, parity, data and stop are refused, so a typing error in the
// port settings is reported rather than silently ignored. The values are read as written
// (data=4 and stop=1.5 too); CheckLineSettings says whether Linux can apply them.
Result<LineSettings> ParseLineSettings(const std::string& text);

// Why the line cannot be set as asked ("4 data bits cannot be set"), or Ok.
Status CheckLineSettings(const LineSettings& settings);

// Test-only: the raw-mode termios that Configure applies for checked `settings`, built over
// `tio` (a pseudo-terminal does not keep data bits or PARENB, so tests read them here).
void BuildLineTermios(const LineSettings& settings, termios& tio);

// Why `path` could not be opened with the error `code`, as an operator can act on it: the
// system's text, for EACCES followed by the group to join ("Permission denied: add the user to
// dialout"), for EBUSY by who holds the device ("Device or resource busy: used by pid 1234
// (ModemManager)") when that can be found.
std::string DeviceOpenProblem(const std::string& path, int code);

using LineDeadline = std::chrono::steady_clock::time_point;

enum class LineStatus {
    Done,     // write: every byte went out; read: some bytes arrived
    Timeout,  // the deadline passed first
    HangUp,   // the other end has gone; `error` is EIO
    Failed,   // any other failure; `error` is its errno
};

struct LineOutcome {
    LineStatus status = LineStatus::Done;
    std::size_t count = 0;  // bytes written or read (also before a failure), or bytes waiting
    int error = 0;          // errno unless Done or Timeout
};

// Counters of line errors since the device was opened by anyone (TIOCGICOUNT).
struct LineErrorCounts {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int brk = 0;
    int bufferOverrun = 0;
};

enum class ControlLine { Break, Dtr, Rts };

// Which step of Configure failed, and its errno (EINVAL for settings Linux cannot apply).
struct ConfigureFailure {
    enum class Step { ReadSettings, ApplySettings };
    Step step = Step::ApplySettings;
    int code = 0;
};

class SerialLine {
  public:
    SerialLine() = default;  // closed
    SerialLine(SerialLine&& other) noexcept;
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;
    ~SerialLine();

    // Opens `path` (never creating it) exclusively: 0 or the errno (EBUSY while another process
    // holds the line). The line is not yet configured. Closes a line that was open before.
    int Open(const std::string& path);
    // Open, Configure and Discard in one, for a caller that needs no step names. Errors are the
    // system's text ("Device or resource busy", "No such file or directory") or say which
    // setting could not be applied.
    static Result<SerialLine> OpenWith(const std::string& path, const LineSettings& settings);

    // Raw bytes with the speed, parity, data bits and stop bits of `settings`; no flow control,
    // no modem-status wait (CLOCAL). A speed without a termios constant (14400) is set through
    // termios2.
    std::optional<ConfigureFailure> Configure(const LineSettings& settings);
    // Drops what waits in either direction: an answer left from someone else's dialogue is not
    // ours. 0 or the errno.
    int Discard();

    // All of `bytes` before the deadline. HangUp and Failed tell how many went out first.
    LineOutcome Write(std::string_view bytes, LineDeadline deadline);
    // What has arrived, up to `size` bytes into `buffer`, waiting until the deadline for the
    // first byte. Done with a count of 0 only when `size` is 0.
    LineOutcome Read(char* buffer, std::size_t size, LineDeadline deadline);
    // The bytes in the input queue, at once (count; Done also for 0).
    LineOutcome BytesWaiting() const;

    // Sets or clears the break state, DTR or RTS: 0 or the errno. A device without modem-control
    // lines (a pseudo-terminal) has nothing to set and succeeds.
    int SetControlLine(ControlLine line, bool on);
    // The line's error counters; none for devices without them (ptys, many USB adapters).
    std::optional<LineErrorCounts> ErrorCounts() const;

    bool IsOpen() const { return fd_.valid(); }
    // The descriptor, for a poll(2) that waits on the line among others; -1 when closed.
    int Descriptor() const { return fd_.get(); }
    // 0 or the errno of close(2). Clears TIOCEXCL first when this line set it, so the next
    // opener is not refused; a refused opener never set it and so never clears the holder's.
    int Close();

  private:
    UniqueFd fd_;
    bool exclusive_ = false;  // true once this line set TIOCEXCL
};

}  // namespace tolvo
