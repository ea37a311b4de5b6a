#include "common/event_settings.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

struct Field {
    const char* name;
    std::string EventProgramSettings::*member;
};

constexpr Field kFields[] = {
    {"Sent", &EventProgramSettings::sent},
    {"Failed", &EventProgramSettings::failed},
    {"Received", &EventProgramSettings::received},
    {"Report", &EventProgramSettings::report},
};

}  // namespace

Result<EventProgramSettings> ReadEventPrograms(const std::string& installFolder) {
    EventProgramSettings settings;
    const std::string path = ResolvePath(installFolder, kEventProgramsFile);
    if (!PathExists(path)) return settings;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{path + ": " + document.error()};
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        for (const Field& field : kFields) {
            if (EqualsIgnoreCase(child.name(), field.name))
                settings.*field.member = Trim(child.text().get());
        }
    }
    return settings;
}

Status WriteEventPrograms(const std::string& installFolder, const EventProgramSettings& settings) {
    XmlDocument document = NewXmlDocument("EventPrograms");
    for (const Field& field : kFields)
        document.root().append_child(field.name).text().set(Trim(settings.*field.member).c_str());
    const std::string path = ResolvePath(installFolder, kEventProgramsFile);
    const Result<WriteOutcome> written = WriteXmlFile(path, document.root(), Durability::Flushed);
    if (!written) return Error{written.error()};
    return Ok();
}

}  // namespace tolvo
