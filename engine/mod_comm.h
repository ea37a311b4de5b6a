// modCOMM: the engine's numbered ports, used for the modem start-up dialogue and the signal
// check, over the system's one serial line (common/serial_line.h, which the SMS modem component
// uses too). A port is opened, used for one short dialogue and closed again, so the SMS modem
// component can open the same device between two uses (both open it exclusively).
//
// Every operation returns 0 (or a byte count) on success and otherwise fills the error
// record; none throws. The step names in the error record ("CommOpen (CreateFile)") are the
// names operators and logs know; each maps onto the Linux call noted beside it in the source.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "common/result.h"
#include "common/serial_line.h"

namespace tolvo::engine {

// Modem-control lines of CommSetLine, numbered as the engine passes them.
enum class CommLine { Break = 1, Dtr = 2, Rts = 3 };

// The last failure of any serial operation.
struct CommError {
    int code = 0;        // errno, or -1 when the port was already open
    std::string source;  // operation and failing step: "CommOpen (CreateFile)"
    std::string message;
};

// "Error (" + code + "): " + source + " - " + message
std::string CommErrorText(const CommError& error);

// Maps a device name (the port key "COM3") to the device path to open, or an error text.
using DevicePathResolver = std::function<Result<std::string>(const std::string& deviceName)>;

// COMn through SerialPorts.xml in the installation folder (default /dev/ttyS<n-1>).
Result<std::string> ResolveComDevice(const std::string& deviceName);

// The port table and the error record: the run state of one engine process.
class CommPorts {
  public:
    explicit CommPorts(DevicePathResolver resolver = ResolveComDevice);
    ~CommPorts();
    CommPorts(const CommPorts&) = delete;
    CommPorts& operator=(const CommPorts&) = delete;

    // 0, or the error code (-1 when the port number is already open). A failure after the
    // device was opened leaves it open and marked open; the caller closes it.
    int CommOpen(int port, const std::string& deviceName, const std::string& settings);
    int CommSetLine(int port, CommLine line, bool state);
    // Bytes written; -1 when the write failed at once. A result other than the text's
    // length is a failed write.
    int CommWrite(int port, const std::string& text);
    // Bytes read into `text` (0 at once when nothing has arrived; then up to `count`, or all
    // that was waiting when more was, within 1000 ms in all, at most 1024); -1 on failure.
    // A modem that hung up fails the read at once (EIO, source "CommRead (ReadFile)").
    int CommRead(int port, int count, std::string& text);
    // 0 or the error code; closing a port that is not open does nothing.
    int CommClose(int port);

    bool IsOpen(int port) const;
    // The device a name stands for, as CommOpen resolves it.
    Result<std::string> DevicePath(const std::string& deviceName) const {
        return resolver_(deviceName);
    }
    const CommError& LastError() const { return error_; }
    std::string ErrorText() const { return CommErrorText(error_); }

  private:
    struct Entry {
        SerialLine line;
        bool open = false;
        LineSettings settings;
        // Line error counters at the last look, so each read reports only new errors.
        LineErrorCounts counts;
    };

    int OpenDevice(Entry& entry, const std::string& deviceName);
    int ApplySettings(Entry& entry, const std::string& settings);
    int RecordSystemError(int code, const std::string& source);
    int RecordLineError(int code, const std::string& source, Entry& entry);
    unsigned TakeErrorFlags(Entry& entry);
    int ReadUpTo(Entry& entry, int wanted, std::string& text);
    Entry* OpenEntry(int port, const std::string& operation);

    DevicePathResolver resolver_;
    std::map<int, Entry> ports_;
    CommError error_;
};

}  // namespace tolvo::engine
