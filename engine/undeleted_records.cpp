#include "engine/undeleted_records.h"

#include <algorithm>

#include "common/atomic_file.h"

namespace tolvo::engine {
namespace {

// A name the note may hold: one plain file name, never a path that leads out of the queue.
bool IsPlainRecordName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\r\n") == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::string UndeletedRecords::Load(const std::string& notePath) {
    if (loaded_) return {};
    notePath_ = notePath;
    const Result<std::string> note = ReadRegularFile(notePath);
    if (!note) {
        if (!PathExists(notePath)) {
            loaded_ = true;
            return {};
        }
        return note.error();
    }
    loaded_ = true;
    size_t start = 0;
    while (start < note->size()) {
        size_t end = note->find('\n', start);
        if (end == std::string::npos) end = note->size();
        const std::string name = note->substr(start, end - start);
        // Anything else in the note was not written by an engine: it names no record here.
        if (IsPlainRecordName(name) &&
            std::find(names_.begin(), names_.end(), name) == names_.end()) {
            names_.push_back(name);
        }
        start = end + 1;
    }
    return {};
}

std::string UndeletedRecords::Add(const std::string& name) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
    return Save();
}

std::string UndeletedRecords::Remove(const std::string& name) {
    std::erase(names_, name);
    return Save();
}

std::string UndeletedRecords::Save() const {
    if (notePath_.empty()) return "no note file";
    std::string text;
    for (const std::string& name : names_)
        text += name + "\n";
    return SaveNoteFile(notePath_, text);
}

}  // namespace tolvo::engine
