#include "common/serial_ports.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {

std::string SerialDevicePath(const std::string& installFolder, int port) {
    const std::string fallback = "/dev/ttyS" + std::to_string(port - 1);
    const Result<XmlDocument> document = ReadXmlFile(ResolvePath(installFolder, "SerialPorts.xml"));
    if (!document) return fallback;
    std::string device;
    const std::string key = PortKey(port);
    for (const pugi::xml_node child : document->root().children()) {
        if (EqualsIgnoreCase(child.name(), key)) device = Trim(child.text().get());
    }
    return device.empty() ? fallback : device;
}

}  // namespace tolvo
