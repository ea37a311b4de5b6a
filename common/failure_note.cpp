#include "common/failure_note.h"

#include "common/atomic_file.h"

namespace tolvo {

namespace {
// A reason is one line of a modem's answer; anything longer is no reason.
constexpr size_t kMaxReasonBytes = 4096;
}  // namespace

std::string FailureNotePath(const std::string& errFolder, const std::string& copyName) {
    return errFolder + "/." + copyName + ".why";
}

Status NoteFailureReason(const std::string& errFolder, const std::string& copyName,
                         const std::string& reason) {
    const Result<WriteOutcome> written =
        WriteFileAtomic(FailureNotePath(errFolder, copyName), reason.substr(0, kMaxReasonBytes),
                        Durability::Unflushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

std::optional<std::string> ReadFailureReason(const std::string& errFolder,
                                             const std::string& copyName) {
    const Result<std::string> text =
        ReadRegularFile(FailureNotePath(errFolder, copyName), kMaxReasonBytes);
    if (!text) return std::nullopt;
    return *text;
}

}  // namespace tolvo
