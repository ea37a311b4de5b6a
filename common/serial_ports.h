// Which serial device a port key stands for.
#pragma once

#include <string>

namespace tolvo {

// The device of COMn: the text of element COMn in SerialPorts.xml of the installation folder
// (root SerialPorts, children COM1 to COM24, e.g. /dev/ttyUSB0 or a /dev/serial/by-id link);
// /dev/ttyS(n-1) for a port without an entry or when the file is missing or unreadable.
std::string SerialDevicePath(const std::string& installFolder, int port);

}  // namespace tolvo
