// Why a message failed, kept beside its copy in gLogs/PortCOM<n>/Err: the system log says
// "[COMn] <reason>" but names no record, so a reader that knows the record's name (the HTTP
// API's message state) would have to guess by time. The note is a hidden file
// ".<copy name>.why" holding the reason as plain UTF-8: no "*.xml" listing shows it, so the
// log viewer and every other reader of Err see the folder as before.
#pragma once
#include <optional>
#include <string>

#include "common/result.h"

namespace tolvo {

// The note's path for the copy `copyName` in `errFolder`.
std::string FailureNotePath(const std::string& errFolder, const std::string& copyName);

// Writes the note (replacing an older one of that copy; not flushed, like the logs).
Status NoteFailureReason(const std::string& errFolder, const std::string& copyName,
                         const std::string& reason);

// The reason noted for the copy; none when no note was written.
std::optional<std::string> ReadFailureReason(const std::string& errFolder,
                                             const std::string& copyName);

}  // namespace tolvo
