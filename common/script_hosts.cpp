#include "common/script_hosts.h"

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

std::vector<std::string> SplitAtBlanks(const std::string& command) {
    std::vector<std::string> words;
    for (size_t start = 0; start < command.size();) {
        const size_t end = command.find(' ', start);
        const std::string word = command.substr(start, end - start);
        if (!word.empty()) words.push_back(word);
        start = end == std::string::npos ? command.size() : end + 1;
    }
    return words;
}

}  // namespace

std::vector<std::string> ScriptHostCommand(const std::string& installFolder,
                                           std::string_view extension) {
    std::string command;
    if (extension == "PL") command = "perl";
    if (extension == "JS") command = "node";
    // A file that cannot be read leaves the defaults: the hosts are a convenience, not a rule.
    const std::string path = ResolvePath(installFolder, "ScriptHosts.xml");
    if (PathExists(path)) {
        if (const Result<XmlDocument> document = ReadXmlFile(path)) {
            for (const pugi::xml_node child : document->root().children()) {
                if (EqualsIgnoreCase(child.name(), extension)) command = Trim(child.text().get());
            }
        }
    }
    return SplitAtBlanks(command);
}

}  // namespace tolvo
