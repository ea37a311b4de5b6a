// What an engine loads once at start: keyword list, invalid-keyword settings, ignore flag,
// routing rules, script hosts. Each loader leaves what it could not read empty and says why.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::engine {

// InRules/*.xml: keyword (file name without ".xml", upper-cased) to the file's own name.
struct KeywordList {
    std::map<std::string, std::string> files;
    bool Contains(std::string_view keyword) const { return files.count(std::string(keyword)); }
};
KeywordList LoadINRules(const std::string& installFolder, std::string& error);

// IKeySettings/InvalidKeySettings.xml.
struct InvalidKeySettings {
    std::string deleteSetting;  // IKSettDM: "DM" (any case) means only log
    std::string replySetting;   // IKSettSR: "SR" (any case) means reply
    std::string replyText;      // IKRes, trimmed and unescaped
    bool OnlyLog() const;
    bool Reply() const;
};
InvalidKeySettings LoadInvalidKeySett(const std::string& installFolder, std::string& error);

// Security.xml: the trimmed text of the first IgnoreMsg.
std::string LoadSecurity(const std::string& installFolder, std::string& error);

// RoutingRules.xml: ten prefixes and ports, and the default port.
struct RoutingRules {
    std::string prefixes[10];
    std::string ports[10];
    std::string defaultPort;  // DCOM
    bool Present() const;     // some prefix is set; the default port alone does not count
    // The port key for a destination: the first rule whose prefix starts it, else DCOM;
    // empty when there is none.
    std::string ChoosePort(std::string_view destination) const;
};
RoutingRules LoadRoutingRules(const std::string& installFolder, std::string& error);

}  // namespace tolvo::engine
