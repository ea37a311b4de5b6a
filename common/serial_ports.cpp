#include "common/serial_ports.h"

#include <optional>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

// The parsed file, or nothing when it is missing. The error names the file's path.
Result<std::optional<XmlDocument>> LoadSerialPorts(const std::string& installFolder) {
    const std::string path = ResolvePath(installFolder, "SerialPorts.xml");
    if (!PathExists(path)) return std::optional<XmlDocument>();
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    return std::optional<XmlDocument>(std::move(*document));
}

}  // namespace

Result<std::string> SerialDevicePath(const std::string& installFolder, int port) {
    const std::string fallback = "/dev/ttyS" + std::to_string(port - 1);
    const Result<std::optional<XmlDocument>> file = LoadSerialPorts(installFolder);
    if (!file) return Error{file.error()};
    if (!file->has_value()) return fallback;
    std::string device;
    const std::string key = PortKey(port);
    for (const pugi::xml_node child : (*file)->root().children()) {
        if (EqualsIgnoreCase(child.name(), key)) device = Trim(child.text().get());
    }
    return device.empty() ? fallback : device;
}

Status CheckSerialPorts(const std::string& installFolder) {
    const Result<std::optional<XmlDocument>> file = LoadSerialPorts(installFolder);
    if (!file) return Error{file.error()};
    return Ok();
}

}  // namespace tolvo
