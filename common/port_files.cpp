#include "common/port_files.h"

#include <algorithm>
#include <optional>

#include "common/paths.h"
#include "common/text.h"

namespace tolvo {
namespace {

using Field = std::string PortSettings::*;

constexpr std::pair<const char*, Field> kSettingsFields[] = {
    {"ComPort", &PortSettings::comPort},
    {"Status", &PortSettings::status},
    {"Baud", &PortSettings::baud},
    {"DataBits", &PortSettings::dataBits},
    {"StopBits", &PortSettings::stopBits},
    {"Parity", &PortSettings::parity},
    {"OwnNo", &PortSettings::ownNo},
    {"SMSC", &PortSettings::smsc},
    {"PIN", &PortSettings::pin},
    {"OutMsgCnt", &PortSettings::outMsgCnt},
    {"MsgValidity", &PortSettings::msgValidity},
    {"LongMsg", &PortSettings::longMsg},
    {"Func", &PortSettings::func},
    {"Log", &PortSettings::log},
    {"SIMPH", &PortSettings::simph},
    {"ModemLost", &PortSettings::modemLost},
    {"DlvRpt", &PortSettings::dlvRpt},
    {"ListEvery", &PortSettings::listEvery},
    {"SendRetries", &PortSettings::sendRetries},
};

constexpr std::pair<const char*, std::string ModemInfo::*> kModemInfoFields[] = {
    {"MName", &ModemInfo::name}, {"Model", &ModemInfo::model}, {"Rev", &ModemInfo::revision},
    {"IMEI", &ModemInfo::imei},  {"Net", &ModemInfo::network},
};

Result<PortSettings> LoadPortSettings(const std::string& path, NameMatch match) {
    PortSettings settings;
    if (!PathExists(path)) return settings;
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    settings.exists = true;
    for (const pugi::xml_node child : document->root().children()) {
        if (child.type() != pugi::node_element) continue;
        for (const auto& [name, field] : kSettingsFields) {
            const bool same = match == NameMatch::Exact
                                  ? std::string_view(child.name()) == name
                                  : UpperCase(child.name()) == UpperCase(name);
            if (same) settings.*field = Trim(child.text().get());
        }
    }
    long count = 0;
    if (ParseWholeNumber(settings.outMsgCnt, count)) settings.outMsgCount = count;
    return settings;
}

std::string ModemInfoPath(const std::string& installFolder, std::string_view comPort) {
    return ResolvePath(installFolder, "ModemInfo/M" + std::string(comPort) + ".xml");
}

}  // namespace

std::string PortSettingsPath(const std::string& installFolder, std::string_view portKey) {
    return ResolvePath(installFolder, "Settings/Port" + std::string(portKey) + ".xml");
}

Result<PortSettings> LoadComDetails(const std::string& path) {
    return LoadPortSettings(path, NameMatch::IgnoreCase);
}

Result<PortSettings> LoadPortSettingsExact(const std::string& path) {
    return LoadPortSettings(path, NameMatch::Exact);
}

Status UpdateStatus(const std::string& installFolder, std::string_view portKey,
                    std::string_view text, NameMatch match) {
    if (!IsDirectory(ResolvePath(installFolder, "Settings"))) return Ok();
    return UpdateXmlFile(
        PortSettingsPath(installFolder, portKey),
        [&](pugi::xml_node root) { SetChildTexts(root, "Status", text, match); },
        Durability::Unflushed);
}

Status UpdatePortSettings(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& texts,
                          NameMatch match) {
    return UpdateXmlFile(path, [&](pugi::xml_node root) {
        for (const auto& [name, text] : texts)
            SetChildTexts(root, name, text, match);
    });
}

Status SetDeliveryReports(const std::string& path, bool on) {
    return UpdateXmlFile(path, [&](pugi::xml_node root) {
        const char* value = on ? "1" : "0";
        if (SetChildTexts(root, "DlvRpt", value, NameMatch::Exact) == 0 && on)
            root.append_child("DlvRpt").text().set(value);
    });
}

Status UpdateFieldStrength(const std::string& installFolder, std::string_view portArgument,
                           long percent) {
    const std::string path =
        ResolvePath(installFolder, "SettingsFS/FS" + std::string(portArgument) + ".xml");
    if (!PathExists(path)) return Ok();
    return UpdateXmlFile(
        path,
        [&](pugi::xml_node root) {
            SetChildTexts(root, "FS", std::to_string(percent), NameMatch::Exact);
        },
        Durability::Unflushed);
}

std::optional<long> LoadFieldStrength(const std::string& installFolder,
                                      std::string_view portArgument) {
    const Result<XmlDocument> document = ReadXmlFile(
        ResolvePath(installFolder, "SettingsFS/FS" + std::string(portArgument) + ".xml"));
    if (!document) return std::nullopt;
    long percent = 0;
    if (!ParseWholeNumber(Trim(document->root().child("FS").text().get()), percent)) {
        return std::nullopt;
    }
    return percent;
}

Status UpdateModemInfo(const std::string& installFolder, std::string_view comPort,
                       const ModemInfo& info) {
    const std::string path = ModemInfoPath(installFolder, comPort);
    if (PathExists(path)) {
        return UpdateXmlFile(
            path,
            [&](pugi::xml_node root) {
                for (const auto& [name, field] : kModemInfoFields) {
                    SetChildTexts(root, name, info.*field, NameMatch::Exact);
                }
            },
            Durability::Unflushed);
    }
    XmlDocument document = NewXmlDocument("MInfo");
    for (const auto& [name, field] : kModemInfoFields) {
        document.root().append_child(name).text().set((info.*field).c_str());
    }
    const Result<WriteOutcome> written =
        WriteXmlFile(path, document.root(), Durability::Unflushed, Existing::Keep);
    if (!written) return Error{written.error()};
    if (*written == WriteOutcome::NameTaken) return UpdateModemInfo(installFolder, comPort, info);
    return Ok();
}

Result<ModemInfo> LoadModemInfo(const std::string& installFolder, std::string_view comPort) {
    const Result<XmlDocument> document = ReadXmlFile(ModemInfoPath(installFolder, comPort));
    if (!document) return Error{document.error()};
    ModemInfo info;
    for (const auto& [name, field] : kModemInfoFields) {
        info.*field = Trim(document->root().child(name).text().get());
    }
    return info;
}

namespace {

// A wait in range, or the nearer end of the range for a number outside it (also one too
// long for a long: all digits, with or without a minus).
std::optional<long> DialogueWait(const std::string& text, bool& outOfRange) {
    long value = 0;
    if (!ParseWholeNumber(text, value)) {
        const std::string_view digits = std::string_view(text).substr(text.starts_with('-'));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        value = text.starts_with('-') ? -1 : kMaxDialogueWaitMs + 1;
    }
    outOfRange = value < 0 || value > kMaxDialogueWaitMs;
    return std::clamp(value, 0L, kMaxDialogueWaitMs);
}

}  // namespace

DialogueWaits LoadReadWriteTime(const std::string& installFolder) {
    DialogueWaits waits;
    const Result<XmlDocument> document =
        ReadXmlFile(ResolvePath(installFolder, "ReadWriteTime.xml"));
    if (!document) return waits;
    for (const pugi::xml_node child : document->root().children()) {
        const std::string_view name = child.name();
        if (name != "RD1" && name != "RD2") continue;
        const std::string text = Trim(child.text().get());
        bool outOfRange = false;
        const std::optional<long> value = DialogueWait(text, outOfRange);
        if (!value) continue;
        (name == "RD1" ? waits.rd1 : waits.rd2) = *value;
        if (outOfRange) {
            waits.outOfRange += (waits.outOfRange.empty() ? "" : ", ") + std::string(name) + " " +
                                text + " ms set to " + std::to_string(*value) + " ms";
        }
    }
    return waits;
}

}  // namespace tolvo
