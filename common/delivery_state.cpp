#include "common/delivery_state.h"

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {

std::optional<std::string> ReadDeliveryState(const std::string& path) {
    const Result<std::string> bytes = ReadRegularFile(path, kMaxRecordBytes);
    if (!bytes) return std::nullopt;
    const Result<XmlDocument> document = ParseXml(*bytes);
    if (!document) return std::nullopt;
    const pugi::xml_node state = document->root().child("DlvState");
    if (!state) return std::nullopt;
    return Trim(state.text().get());
}

std::optional<std::string> DeliveryStateOf(const std::string& dataFolder, std::string_view portKey,
                                           const std::string& recordName) {
    if (recordName.empty() || recordName.find('/') != std::string::npos || recordName == "." ||
        recordName == "..") {
        return std::nullopt;
    }
    const std::string folder = PortFolderPath(dataFolder, portKey, PortFolder::DeliveryReportLog);
    return ReadDeliveryState(ResolvePath(folder, recordName));
}

}  // namespace tolvo
