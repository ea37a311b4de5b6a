#include "pg_bridge/bridge_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo::bridge {
namespace {

Status ReadBound(pugi::xml_node root, const char* name, long low, long high, long& value) {
    const pugi::xml_node child = root.child(name);
    if (!child) return Ok();
    const std::string text = Trim(child.text().as_string());
    long read = 0;
    if (!ParseWholeNumber(text, read) || read < low || read > high) {
        return Error{std::string(name) + " \"" + ShownText(text, 40) +
                     "\" is not a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high)};
    }
    value = read;
    return Ok();
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    std::string host = name;
    if (const size_t dot = host.find('.'); dot != std::string::npos) host.resize(dot);
    return host;
}

}  // namespace

std::string BridgeConfigPath(const std::string& installFolder) {
    return ResolvePath(installFolder, "PGBridge.xml");
}

bool IsMachineName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    for (unsigned char c : name) {
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_')) return false;
    }
    return true;
}

Result<BridgeConfig> LoadBridgeConfig(const std::string& installFolder) {
    const std::string path = BridgeConfigPath(installFolder);
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{"cannot read " + path + ": " + document.error()};
    const pugi::xml_node root = document->root();
    BridgeConfig config;
    config.connection = Trim(root.child("Connection").text().as_string());
    if (config.connection.empty()) return Error{path + " names no Connection"};
    config.machine = Trim(root.child("Machine").text().as_string());
    if (config.machine.empty()) config.machine = HostName();
    if (!IsMachineName(config.machine)) {
        return Error{path + ": Machine \"" + ShownText(config.machine, 40) +
                     "\" is no machine name (1 to 63 letters, digits, \".\", \"-\", \"_\")"};
    }
    for (const Status& read :
         {ReadBound(root, "QueueBound", 1, 10000, config.queueBound),
          ReadBound(root, "PollSeconds", 1, 3600, config.pollSeconds),
          ReadBound(root, "RetryCapSeconds", 1, 3600, config.retryCapSeconds)}) {
        if (!read) return Error{path + ": " + read.error()};
    }
    if (const pugi::xml_node keep = root.child("KeepReceived"))
        config.keepReceived = Trim(keep.text().as_string()) != "0";
    // A password belongs in the password file or the service file; in this file it is only
    // tolerated while no one but the owner can read it.
    struct stat info {};
    if (AsciiLower(config.connection).find("password") != std::string::npos &&
        stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO))) {
        return Error{path +
                     " holds a password and others can read it: make it 0600 or put the "
                     "password in a password file (passfile, ~/.pgpass)"};
    }
    return config;
}

}  // namespace tolvo::bridge
