#include "script_editor/script_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/paths.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tolvo::script_editor {

std::string_view TypeName(ScriptType type) {
    switch (type) {
        case ScriptType::VBScript:
            return "VBScript";
        case ScriptType::Javascript:
            return "Javascript";
        case ScriptType::Perl:
            return "Perl";
    }
    return {};
}

std::string_view ExtensionOf(ScriptType type) {
    switch (type) {
        case ScriptType::VBScript:
            return ".VBS";
        case ScriptType::Javascript:
            return ".JS";
        case ScriptType::Perl:
            return ".PL";
    }
    return {};
}

std::string ScriptsFolder(const std::string& installFolder) {
    return ResolvePath(installFolder, "Scripts");
}

std::string CheckScriptName(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return "a script name cannot hold \"/\"";
    if (name.find('\0') != std::string_view::npos) return "a script name cannot hold NUL";
    return {};
}

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Names of the regular files (or links to them) in `folder` ending in `extension` in any case,
// without it, in case-insensitive order. Only the extension at the end is taken off: a name
// listed must open the file it came from.
Status ListType(const std::string& folder, std::string_view extension,
                std::vector<std::string>& names) {
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return Error{"cannot list " + folder + ": " + SystemErrorText(errno)};
    std::vector<std::string> found;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (EndsWithIgnoreCase(name, extension) && IsRegularFile(folder + "/" + name)) {
            found.push_back(name.substr(0, name.size() - extension.size()));
        }
        errno = 0;
    }
    const int code = errno;
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return CompareIgnoreCase(a, b) < 0;
    });
    names.insert(names.end(), found.begin(), found.end());
    if (code != 0) return Error{"cannot list " + folder + ": " + SystemErrorText(code)};
    return Ok();
}

}  // namespace

ScriptStore::ScriptStore(std::string installFolder) : installFolder_(std::move(installFolder)) {}

ScriptStore::ScriptStore(std::string installFolder, FlushStep flush)
    : installFolder_(std::move(installFolder)), flush_(std::move(flush)) {}

std::string ScriptStore::Folder() const {
    return ScriptsFolder(installFolder_);
}

ScriptList ScriptStore::ListNames() const {
    ScriptList list;
    const std::string folder = Folder();
    if (!IsDirectory(folder)) return list;
    for (const ScriptType type : kScriptTypes) {
        if (Status listed = ListType(folder, ExtensionOf(type), list.names); !listed) {
            list.error = listed.error();
            break;
        }
    }
    return list;
}

Result<ChosenScript> ScriptStore::Choose(const std::string& name) const {
    if (std::string why = CheckScriptName(name); !why.empty()) return Error{why};
    ChosenScript chosen;
    const std::string folder = Folder();
    if (!IsDirectory(folder)) return chosen;
    for (const ScriptType type : kScriptTypes) {
        const std::string file = FindName(folder, name + std::string(ExtensionOf(type)));
        if (file.empty()) continue;
        const std::string path = folder + "/" + file;
        // A FIFO or device in the folder must not block the window.
        if (!IsRegularFile(path)) return Error{"cannot read " + path + ": not a regular file"};
        Result<std::string> content = ReadWholeFile(path);
        if (!content) return Error{content.error()};
        chosen.found = true;
        chosen.text = ToUtf8(*content);
        if (!chosen.text.empty()) chosen.type = type;
    }
    return chosen;
}

Result<WriteOutcome> ScriptStore::Write(const std::string& path, std::string_view text,
                                        Existing existing) const {
    const std::string trimmed = Trim(text);
    if (flush_) {
        return WriteFileAtomicFlushedBy(path, trimmed, Durability::Flushed, existing, flush_);
    }
    return WriteFileAtomic(path, trimmed, Durability::Flushed, existing);
}

Result<SaveOutcome> ScriptStore::SaveNew(const std::string& name, ScriptType type,
                                         std::string_view text) const {
    if (std::string why = CheckScriptName(name); !why.empty()) return Error{why};
    const std::string folder = Folder();
    if (!IsDirectory(folder)) return Error{"the folder " + folder + " does not exist"};
    const std::string file = name + std::string(ExtensionOf(type));
    if (!FindName(folder, file).empty()) return SaveOutcome::NameTaken;
    Result<WriteOutcome> written = Write(folder + "/" + file, text, Existing::Keep);
    if (!written) return Error{written.error()};
    return *written == WriteOutcome::NameTaken ? SaveOutcome::NameTaken : SaveOutcome::Saved;
}

Result<SaveOutcome> ScriptStore::SaveEdited(const std::string& name, ScriptType type,
                                            std::string_view text) const {
    if (std::string why = CheckScriptName(name); !why.empty()) return Error{why};
    const std::string folder = Folder();
    const std::string file = name + std::string(ExtensionOf(type));
    const std::string existing = IsDirectory(folder) ? FindName(folder, file) : std::string();
    if (existing.empty()) return SaveOutcome::NotFound;
    Result<WriteOutcome> written = Write(folder + "/" + file, text, Existing::Replace);
    if (!written) return Error{written.error()};
    // The old spelling goes only once the new file is in place, so the script is never lost.
    if (existing != file && unlink((folder + "/" + existing).c_str()) != 0) {
        return Error{"the script was saved as " + file + ", but the old file " + existing +
                     " could not be removed: " + SystemErrorText(errno)};
    }
    return SaveOutcome::Saved;
}

}  // namespace tolvo::script_editor
