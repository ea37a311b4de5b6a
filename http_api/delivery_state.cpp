#include "http_api/delivery_state.h"

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::http_api {

std::optional<std::string> DeliveryStateOf(const std::string& dataFolder,
                                           const std::string& portKey,
                                           const std::string& recordName) {
    const std::string path = ResolvePath(dataFolder, "gLogs/Port" + portKey + "/Rpt/" + recordName);
    const Result<std::string> bytes = ReadRegularFile(path, kMaxRecordBytes);
    if (!bytes) return std::nullopt;
    const Result<XmlDocument> document = ParseXml(*bytes);
    if (!document) return std::nullopt;
    const pugi::xml_node state = document->root().child("DlvState");
    if (!state) return std::nullopt;
    return Trim(state.text().get());
}

}  // namespace tolvo::http_api
