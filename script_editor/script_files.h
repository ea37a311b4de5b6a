// The scripts of the installation's Scripts folder, as the script editor lists, reads and
// writes them. No widgets here: the window only maps its controls to these calls.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/result.h"

namespace tolvo::script_editor {

enum class ScriptType { VBScript, Javascript, Perl };

// In the order both type lists offer them and a script's files are looked for.
inline constexpr std::array<ScriptType, 3> kScriptTypes = {
    ScriptType::VBScript, ScriptType::Javascript, ScriptType::Perl};

// "VBScript", "Javascript", "Perl".
std::string_view TypeName(ScriptType type);
// The extension the editor writes: ".VBS", ".JS", ".PL".
std::string_view ExtensionOf(ScriptType type);

// The Scripts folder below the installation folder, found without regard to case.
std::string ScriptsFolder(const std::string& installFolder);

// Whether a typed name can name a file of the Scripts folder: no "/" (it would reach another
// folder) and no NUL. Empty when it can; otherwise why not.
std::string CheckScriptName(std::string_view name);

// The script names of the folder without their extension: the VBScript files, then the
// Javascript files, then the Perl files, each group in case-insensitive name order. A name of
// two types is listed twice. A folder that cannot be listed leaves `error` set and the names
// as far as they got.
struct ScriptList {
    std::vector<std::string> names;
    std::string error;
};

// What choosing a name shows: each type's file is read in the order of kScriptTypes and the
// last one found wins; an empty file empties the text but leaves the type as it was.
struct ChosenScript {
    bool found = false;
    std::string text;
    std::optional<ScriptType> type;
};

enum class SaveOutcome {
    Saved,
    NameTaken,  // a new script whose file exists already (in any case)
    NotFound,   // an edited script with no file of the chosen type
};

class ScriptStore {
  public:
    explicit ScriptStore(std::string installFolder);
    // Test-only: every flush of a written script done by `flush`, so a test can make the disk
    // fail at the moment it would.
    ScriptStore(std::string installFolder, FlushStep flush);

    ScriptList ListNames() const;
    Result<ChosenScript> Choose(const std::string& name) const;

    // A new file named exactly as typed plus the type's extension, never replacing one; the
    // text is written with its leading and trailing blanks removed (line breaks stay).
    Result<SaveOutcome> SaveNew(const std::string& name, ScriptType type,
                                std::string_view text) const;
    // Replaces the file of the chosen name and type whole: the new text is written beside it
    // and renamed over it, so a failure leaves the old script as it was. The extension ends
    // up in upper case.
    Result<SaveOutcome> SaveEdited(const std::string& name, ScriptType type,
                                   std::string_view text) const;

  private:
    std::string Folder() const;
    Result<WriteOutcome> Write(const std::string& path, std::string_view text,
                               Existing existing) const;

    std::string installFolder_;
    FlushStep flush_;
};

}  // namespace tolvo::script_editor
