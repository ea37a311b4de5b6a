#include "console/start/security_settings.h"

#include <sodium.h>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::console {

namespace {

// The text a hash is made of: what the operator typed, trimmed and upper-cased, so that the
// password is case-insensitive and blanks around it do not count.
std::string Normalised(std::string_view password) {
    return UpperCase(Trim(password));
}

const char* Flag(bool ticked) {
    return ticked ? "1" : "0";
}

Status UpdateSecurity(const std::string& installFolder,
                      const std::function<void(pugi::xml_node)>& change) {
    return UpdateXmlFile(SecurityPath(installFolder), change, Durability::Flushed,
                         FileAccess::OwnerOnly);
}

void TakeChild(pugi::xml_node child, SecuritySettings& settings) {
    const std::string name = AsciiUpper(child.name());
    const std::string text = Trim(child.text().get());
    if (name == "PWD") settings.passwordHash = text;
    if (name == "IGNOREMSG") settings.flags.ignoreMsg = text;
    if (name == "SSMS") settings.flags.ssms = text;
    if (name == "SDSMS") settings.flags.sdsms = text;
    if (name == "SCONF") settings.flags.sconf = text;
    if (name == "SSSERV") settings.flags.ssserv = text;
}

}  // namespace

std::string SecurityPath(const std::string& installFolder) {
    return ResolvePath(installFolder, "Security.xml");
}

bool SecurityFileExists(const std::string& installFolder) {
    return PathExists(SecurityPath(installFolder));
}

Result<SecuritySettings> LoadSecurity(const std::string& installFolder) {
    SecuritySettings settings;
    if (!SecurityFileExists(installFolder)) return settings;
    const Result<XmlDocument> document = ReadXmlFile(SecurityPath(installFolder));
    if (!document) return Error{document.error()};
    settings.exists = true;
    for (pugi::xml_node child : document->root().children()) {
        if (child.type() == pugi::node_element) TakeChild(child, settings);
    }
    return settings;
}

Result<std::string> LoadPassword(const std::string& installFolder) {
    if (!SecurityFileExists(installFolder)) return std::string();
    const Result<XmlDocument> document = ReadXmlFile(SecurityPath(installFolder));
    if (!document) return Error{document.error()};
    return Trim(document->root().child("Pwd").text().get());
}

Result<bool> StartsWithoutPassword(const std::string& installFolder) {
    if (!SecurityFileExists(installFolder)) return false;
    const Result<XmlDocument> document = ReadXmlFile(SecurityPath(installFolder));
    if (!document) return Error{document.error()};
    for (pugi::xml_node child : document->root().children("SSms")) {
        if (child.type() == pugi::node_element && Trim(child.text().get()) == "0") return true;
    }
    return false;
}

Status CreateSecurity(const std::string& installFolder, std::string_view password, HashCost cost) {
    const Result<std::string> hash = HashPassword(password, cost);
    if (!hash) return Error{hash.error()};
    XmlDocument document = NewXmlDocument("Login");
    pugi::xml_node root = document.root();
    const std::pair<const char*, std::string> children[] = {
        {"Pwd", *hash}, {"Enable", "D"}, {"IgnoreMsg", "0"}, {"SSms", "1"},
        {"SDSms", ""},  {"SConf", ""},   {"SSServ", ""},
    };
    for (const auto& [name, text] : children)
        root.append_child(name).text().set(text.c_str());
    const Result<WriteOutcome> written =
        WriteXmlFile(SecurityPath(installFolder), root, Durability::Flushed, Existing::Replace,
                     FileAccess::OwnerOnly);
    if (!written) return Error{written.error()};
    return Ok();
}

Status ApplyGuardFlags(const std::string& installFolder, const GuardChoice& choice) {
    return UpdateSecurity(installFolder, [&](pugi::xml_node root) {
        SetChildTexts(root, "SSms", Flag(choice.ssms), NameMatch::Exact);
        SetChildTexts(root, "SDSms", Flag(choice.sdsms), NameMatch::Exact);
        SetChildTexts(root, "SConf", Flag(choice.sconf), NameMatch::Exact);
        SetChildTexts(root, "SSServ", Flag(choice.ssserv), NameMatch::Exact);
    });
}

Status ApplyIgnoreMsg(const std::string& installFolder, bool ignore) {
    return UpdateSecurity(installFolder, [&](pugi::xml_node root) {
        SetChildTexts(root, "IgnoreMsg", Flag(ignore), NameMatch::Exact);
    });
}

Status ChangePassword(const std::string& installFolder, std::string_view password, HashCost cost) {
    const Result<std::string> hash = HashPassword(password, cost);
    if (!hash) return Error{hash.error()};
    return UpdateSecurity(installFolder, [&](pugi::xml_node root) {
        SetChildTexts(root, "Pwd", *hash, NameMatch::Exact);
    });
}

Result<std::string> HashPassword(std::string_view password, HashCost cost) {
    if (sodium_init() < 0) return Error{"the password library (libsodium) cannot start"};
    const bool minimum = cost == HashCost::Minimum;
    const unsigned long long ops =
        minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t memory = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    std::string text = Normalised(password);
    char hash[crypto_pwhash_STRBYTES];
    const int made = crypto_pwhash_str_alg(hash, text.data(), text.size(), ops, memory,
                                           crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(text.data(), text.size());
    if (made != 0) return Error{"not enough memory to hash the password"};
    return std::string(hash);
}

bool PasswordMatches(const std::string& hash, std::string_view typed) {
    if (hash.empty() || sodium_init() < 0) return false;
    std::string text = Normalised(typed);
    const bool matches = crypto_pwhash_str_verify(hash.c_str(), text.data(), text.size()) == 0;
    sodium_memzero(text.data(), text.size());
    return matches;
}

}  // namespace tolvo::console
