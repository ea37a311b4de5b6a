#include "common/scripts.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScriptKinds = {{
    {".vbs", "(VBScript)"},
    {".js", "(Javascript)"},
    {".pl", "(Perl)"},
}};

bool IsRegularFileIn(const UniqueDir& dir, const char* name) {
    struct stat info {};
    return fstatat(dirfd(dir.get()), name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

std::string ExtensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return AsciiUpper(path.substr(dot + 1));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

std::vector<std::string> ListScriptEntries(const std::string& installFolder) {
    std::vector<std::string> entries;
    const std::string folder = ResolvePath(installFolder, "Scripts");
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        for (const auto& [extension, kind] : kScriptKinds) {
            if (name.size() > extension.size() && EndsWithIgnoreCase(name, extension) &&
                IsRegularFileIn(dir, entry->d_name)) {
                entries.push_back(std::string(name.substr(0, name.size() - extension.size())) +
                                  std::string(kind));
            }
        }
    }
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareIgnoreCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return entries;
}

std::string ScriptFileName(std::string_view scriptEntry) {
    std::string name = UpperCase(Trim(scriptEntry));
    name = ReplaceAll(name, "(VBSCRIPT)", ".VBS");
    name = ReplaceAll(name, "(JAVASCRIPT)", ".JS");
    name = ReplaceAll(name, "(PERL)", ".PL");
    // The entry comes from a rule file or a list; it may only name a file of the Scripts
    // folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return {};
    }
    return name;
}

std::vector<std::string> ScriptHost(const std::string& installFolder, std::string_view extension) {
    std::string command;
    if (extension == "PL") command = "perl";
    if (extension == "JS") command = "node";
    const std::string file = ResolvePath(installFolder, "ScriptHosts.xml");
    if (PathExists(file)) {
        if (const Result<XmlDocument> document = ReadXmlFile(file)) {
            for (const pugi::xml_node child : document->root().children()) {
                if (EqualsIgnoreCase(child.name(), extension)) command = Trim(child.text().get());
            }
        }
    }
    std::vector<std::string> argv;
    for (size_t start = 0; start < command.size();) {
        const size_t end = command.find(' ', start);
        const std::string word = command.substr(start, end - start);
        if (!word.empty()) argv.push_back(word);
        start = end == std::string::npos ? command.size() : end + 1;
    }
    return argv;
}

bool IsScriptPath(std::string_view path) {
    const std::string extension = ExtensionOf(path);
    return extension == "VBS" || extension == "JS" || extension == "PL";
}

Result<std::vector<std::string>> ScriptCommand(const std::string& installFolder,
                                               const std::string& path) {
    const std::string extension = ExtensionOf(path);
    std::vector<std::string> argv = ScriptHost(installFolder, extension);
    if (argv.empty()) {
        return Error{"Script " + NameOf(path) + " not run: no script host for ." + extension +
                     " files in ScriptHosts.xml"};
    }
    argv.push_back(path);
    return argv;
}

}  // namespace tolvo
