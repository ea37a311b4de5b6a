#include "console/ports/status_monitor.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "console/ports/run_control.h"

namespace tolvo::console {

namespace {

// One settings file's rows; a file may hold more than one ComPort.
Status AddStatusRows(const std::string& path, std::vector<StatusRow>& rows) {
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    bool haveRow = false;
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = UpperCase(child.name());
        if (name == "COMPORT") {
            rows.push_back({Trim(child.text().get()), {}});
            haveRow = true;
        } else if (name == "STATUS" && haveRow) {
            rows.back().status = Trim(child.text().get());
        }
    }
    return Ok();
}

// The engine stores the modem's answers with the line breaks that ended them; the frame shows
// one line per value.
std::string OneLine(std::string_view value) {
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

StatusList LoadStatus(const std::string& installFolder) {
    StatusList list;
    const std::string settings = ResolvePath(installFolder, "Settings");
    for (const std::string& name : ListXmlFiles(settings)) {
        const Status added = AddStatusRows(settings + "/" + name, list.rows);
        if (!added) list.errors.push_back(added.error());
    }
    return list;
}

bool EngineGone(const std::string& installFolder, const StatusRow& row) {
    if (row.status.empty() || row.status.starts_with("Not Started")) return false;
    const std::optional<int> port = PortNumberOf(row.port);
    return port && !EngineRuns(installFolder, *port);
}

std::string GoneStatusText(const std::string& lastStatus) {
    return "Not running (last status: " + lastStatus + ")";
}

Result<FieldStrength> LoadFieldStrength(const std::string& installFolder,
                                        const std::string& portKey) {
    if (const Status key = CheckPortKey(portKey); !key) return Error{key.error()};
    const std::string path = ResolvePath(installFolder, "SettingsFS/FSPort" + portKey + ".xml");
    FieldStrength strength;
    if (!PathExists(path)) return strength;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    for (const pugi::xml_node fs : document->root().children("FS")) {
        const std::string text = Trim(fs.text().get());
        if (!ParseWholeNumber(text, strength.value)) {
            return Error{path + ": FS \"" + text + "\" is not a whole number"};
        }
        strength.found = true;
    }
    return strength;
}

Result<ModemInfoFile> LoadModemInfo(const std::string& installFolder, const std::string& portKey) {
    if (const Status key = CheckPortKey(portKey); !key) return Error{key.error()};
    const std::string path = ResolvePath(installFolder, "ModemInfo/M" + portKey + ".xml");
    ModemInfoFile file;
    if (!PathExists(path)) return file;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    file.found = true;
    const std::pair<const char*, std::string ModemInfo::*> fields[] = {
        {"MNAME", &ModemInfo::name}, {"MODEL", &ModemInfo::model}, {"REV", &ModemInfo::revision},
        {"IMEI", &ModemInfo::imei},  {"NET", &ModemInfo::network},
    };
    for (const pugi::xml_node child : document->root().children()) {
        const std::string name = UpperCase(child.name());
        for (const auto& [upper, field] : fields) {
            if (name == upper) file.info.*field = Trim(child.text().get());
        }
    }
    return file;
}

std::string ModemText(const ModemInfo& info) {
    std::string text = "Manufactuer : " + OneLine(info.name) + "\r\n" +
                       "Model : " + OneLine(info.model) + "\r\n" +
                       "Firmware Rev : " + OneLine(info.revision) + "\r\n" +
                       "IMEI : " + OneLine(info.imei) + "\r\n";
    if (!OneLine(info.network).empty()) text += "Network : " + OneLine(info.network) + "\r\n";
    return text;
}

std::string ModemNotStartedText(const std::string& portKey) {
    return "Modem is not started on " + portKey;
}

SignalBar SignalBarFor(long strength) {
    constexpr Rgb kRed{255, 0, 0}, kAmber{255, 204, 0}, kGreen{0, 204, 0};
    if (strength < 0) return {0, kRed, "no signal"};
    if (strength > 100) return {0, kRed, "unknown"};
    const int value = static_cast<int>(strength);
    if (value <= 33) return {value, kRed, {}};
    if (value <= 66) return {value, kAmber, {}};
    return {value, kGreen, {}};
}

}  // namespace tolvo::console
