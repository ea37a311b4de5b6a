// The script host's own syntax check of a script's text (perl -c, node --check), run on a
// copy in a temporary folder, bounded in time.
#pragma once

#include <QString>
#include <string>

#include "script_editor/script_files.h"

namespace tolvo::script_editor {

enum class CheckVerdict {
    Passed,      // the host found no error
    Failed,      // the host found errors (its answer says which)
    NotChecked,  // no check for this type, or the host could not be run or did not finish
};

struct CheckAnswer {
    CheckVerdict verdict = CheckVerdict::NotChecked;
    QString text;  // what to show: the host's answer, or why there is none
};

struct CheckRequest {
    std::string installFolder;  // where ScriptHosts.xml names the interpreters
    ScriptType type = ScriptType::Perl;
    QString scriptName;  // for the host's messages; a name that cannot be a file becomes "script"
    QString text;        // checked as it would be saved (blanks at both ends removed)
    int timeoutMs = 10000;
};

// The interpreter of ScriptHosts.xml (or the default) is started directly with the check
// option and the copy's path, never through a shell, with no standard input. It is stopped
// when it has not answered within the time. Checking runs what the host runs at compile time
// (a Perl BEGIN block, for one): it is the operator's own script, checked at their request.
CheckAnswer CheckSyntax(const CheckRequest& request);

}  // namespace tolvo::script_editor
