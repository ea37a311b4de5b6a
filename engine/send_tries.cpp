#include "engine/send_tries.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/atomic_file.h"
#include "common/text.h"

namespace tolvo::engine {
namespace {

constexpr std::chrono::milliseconds kFirstRetryPause{30000};
constexpr std::chrono::milliseconds kLongestRetryPause{3600000};

std::chrono::milliseconds FirstRetryPause() {
    const char* text = std::getenv("TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS");
    long ms = 0;
    if (text == nullptr || !ParseWholeNumber(text, ms) || ms < 10 ||
        ms > kFirstRetryPause.count()) {
        return kFirstRetryPause;
    }
    return std::chrono::milliseconds(ms);
}

// A name the note may hold: one plain file name, never a path that leads out of the queue.
bool IsPlainRecordName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\r\n") == std::string::npos && name.find('\0') == std::string::npos;
}

// "<tries> <next try, ms since 1970 UTC> <record name>"; false for anything else.
bool ParseLine(const std::string& line, std::string& name, int& tries, std::int64_t& nextTryMs) {
    const size_t first = line.find(' ');
    if (first == std::string::npos) return false;
    const size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return false;
    long count = 0;
    long long due = 0;
    if (!ParseWholeNumber(line.substr(0, first), count) || count < 1 || count > 1000) return false;
    const std::string dueText = line.substr(first + 1, second - first - 1);
    if (dueText.empty() || dueText.find_first_not_of("0123456789") != std::string::npos ||
        dueText.size() > 15) {
        return false;
    }
    due = std::stoll(dueText);
    name = line.substr(second + 1);
    if (!IsPlainRecordName(name)) return false;
    tries = static_cast<int>(count);
    nextTryMs = due;
    return true;
}

}  // namespace

long SendRetriesOf(const PortSettings& settings) {
    long retries = 0;
    if (!ParseWholeNumber(settings.sendRetries, retries) || retries < 0) return kDefaultSendRetries;
    return std::min(retries, kMaxSendRetries);
}

std::chrono::milliseconds RetryPause(int tries) {
    std::chrono::milliseconds pause = FirstRetryPause();
    for (int i = 1; i < tries && pause < kLongestRetryPause; ++i)
        pause *= 2;
    return std::min(pause, kLongestRetryPause);
}

std::int64_t UtcMillisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string SendTries::Load(const std::string& notePath, std::int64_t nowMs) {
    if (loaded_) return {};
    notePath_ = notePath;
    loaded_ = true;
    const Result<std::string> note = ReadRegularFile(notePath);
    if (!note) return PathExists(notePath) ? note.error() : std::string();
    const std::int64_t latest = nowMs + kLongestRetryPause.count();
    size_t start = 0;
    while (start < note->size() && entries_.size() < kMaxNotedTries) {
        size_t end = note->find('\n', start);
        if (end == std::string::npos) end = note->size();
        std::string name;
        Entry entry;
        if (ParseLine(note->substr(start, end - start), name, entry.tries, entry.nextTryMs)) {
            entry.nextTryMs = std::min(entry.nextTryMs, latest);
            entries_[name] = entry;
        }
        start = end + 1;
    }
    return {};
}

int SendTries::Tries(const std::string& name) const {
    const auto found = entries_.find(name);
    return found == entries_.end() ? 0 : found->second.tries;
}

bool SendTries::Waiting(const std::string& name, std::int64_t nowMs) const {
    const auto found = entries_.find(name);
    return found != entries_.end() && nowMs < found->second.nextTryMs;
}

std::string SendTries::Note(const std::string& name, int tries, std::int64_t nextTryMs) {
    entries_[name] = Entry{tries, nextTryMs};
    return Save();
}

std::string SendTries::Forget(const std::string& name) {
    if (entries_.erase(name) == 0) return {};
    return Save();
}

std::string SendTries::ForgetAllBut(const std::vector<std::string>& queued) {
    if (entries_.empty()) return {};
    const std::set<std::string> present(queued.begin(), queued.end());
    const size_t erased =
        std::erase_if(entries_, [&](const auto& entry) { return !present.contains(entry.first); });
    return erased == 0 ? std::string() : Save();
}

std::string SendTries::Save() const {
    if (notePath_.empty()) return "no note file";
    std::string text;
    for (const auto& [name, entry] : entries_) {
        text +=
            std::to_string(entry.tries) + " " + std::to_string(entry.nextTryMs) + " " + name + "\n";
    }
    return SaveNoteFile(notePath_, text);
}

}  // namespace tolvo::engine
