// Which serial device a port key stands for.
#pragma once

#include <string>

#include "common/result.h"

namespace tolvo {

// The device of COMn: the text of element COMn in SerialPorts.xml of the installation folder
// (root SerialPorts, children COM1 to COM24, e.g. /dev/ttyUSB0 or a /dev/serial/by-id link);
// /dev/ttyS(n-1) for a port without an entry or when the file is missing. A file that is there
// but cannot be read or parsed is an error naming the file and why, never a guess: AT
// commands sent to /dev/ttyS0 could reach whatever device that is.
Result<std::string> SerialDevicePath(const std::string& installFolder, int port);

// Ok when SerialPorts.xml is missing or readable; otherwise the error SerialDevicePath gives.
Status CheckSerialPorts(const std::string& installFolder);

}  // namespace tolvo
