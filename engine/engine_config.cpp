#include "engine/engine_config.h"

#include "common/escape.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::engine {
namespace {

// A document when the file exists; `error` says why one that exists could not be read.
std::optional<XmlDocument> ReadIfPresent(const std::string& path, std::string& error) {
    if (!PathExists(path)) return std::nullopt;
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) {
        error = document.error();
        return std::nullopt;
    }
    return std::move(document).value();
}

std::string ChildText(pugi::xml_node parent, const char* name) {
    return parent.child(name).text().get();
}

}  // namespace

KeywordList LoadINRules(const std::string& installFolder, std::string& error) {
    KeywordList list;
    const std::string folder = ResolvePath(installFolder, "InRules");
    if (!IsDirectory(folder)) return list;
    for (const std::string& name : ListXmlFiles(folder)) {
        list.files.emplace(UpperCase(name.substr(0, name.size() - 4)), name);
    }
    (void)error;  // a folder listing has nothing to report
    return list;
}

bool InvalidKeySettings::OnlyLog() const {
    return AsciiUpper(deleteSetting) == "DM";
}
bool InvalidKeySettings::Reply() const {
    return AsciiUpper(replySetting) == "SR";
}

InvalidKeySettings LoadInvalidKeySett(const std::string& installFolder, std::string& error) {
    InvalidKeySettings settings;
    const auto document =
        ReadIfPresent(ResolvePath(installFolder, "IKeySettings/InvalidKeySettings.xml"), error);
    if (!document) return settings;
    for (const pugi::xml_node child : document->root().children()) {
        const std::string_view name = child.name();
        const std::string text = Trim(child.text().get());
        if (name == "IKSettDM" && !text.empty()) settings.deleteSetting = text;
        if (name == "IKSettSR" && !text.empty()) settings.replySetting = text;
        if (name == "IKRes") settings.replyText = Unescape(text);
    }
    return settings;
}

std::string LoadSecurity(const std::string& installFolder, std::string& error) {
    const auto document = ReadIfPresent(ResolvePath(installFolder, "Security.xml"), error);
    if (!document) return {};
    return Trim(ChildText(document->root(), "IgnoreMsg"));
}

bool RoutingRules::Present() const {
    std::string joined;
    for (const std::string& prefix : prefixes)
        joined += prefix;
    return !Trim(joined).empty();
}

std::string RoutingRules::ChoosePort(std::string_view destination) const {
    for (int k = 0; k < 10; ++k) {
        if (!prefixes[k].empty() && !ports[k].empty() && destination.starts_with(prefixes[k])) {
            return ports[k];
        }
    }
    return defaultPort;
}

RoutingRules LoadRoutingRules(const std::string& installFolder, std::string& error) {
    RoutingRules rules;
    const auto document = ReadIfPresent(ResolvePath(installFolder, "RoutingRules.xml"), error);
    if (!document) return rules;
    const pugi::xml_node root = document->root();
    for (int k = 0; k < 10; ++k) {
        const std::string number = std::to_string(k + 1);
        rules.prefixes[k] = ChildText(root, ("NR" + number).c_str());
        rules.ports[k] = ChildText(root, ("PR" + number).c_str());
    }
    rules.prefixes[0] = Trim(rules.prefixes[0]);
    rules.defaultPort = Trim(ChildText(root, "DCOM"));
    return rules;
}

}  // namespace tolvo::engine
