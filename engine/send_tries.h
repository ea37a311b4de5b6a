// Queued records the network refused for a passing reason (sms/refusal.h), kept for another
// try: how many tries each had and when the next may be. The engine keeps them in the port's
// note (SendTriesPath, in the installation folder) so that a restarted engine goes on counting
// instead of starting again, and forgets a record once it is sent, in Err or gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/port_files.h"

namespace tolvo::engine {

// SendRetries of the port settings: the tries after the first. Missing, empty or not a whole
// number: kDefaultSendRetries; more than kMaxSendRetries: that many.
constexpr long kDefaultSendRetries = 2;
constexpr long kMaxSendRetries = 10;
long SendRetriesOf(const PortSettings& settings);

// The pause after the nth refused try (n >= 1): the first pause, doubled at each further try,
// at most an hour. The first pause is 30 s; tests shorten it through
// TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS (milliseconds, 10 to 30000); nothing else sets it.
std::chrono::milliseconds RetryPause(int tries);

// Milliseconds since 1970-01-01 UTC, the time base of the note.
std::int64_t UtcMillisecondsNow();

// At most this many records are noted; a refused record beyond them goes to Err at once, as
// one refused for good, so the note stays small whatever befalls a queue.
constexpr size_t kMaxNotedTries = 10000;

class SendTries {
  public:
    // Reads the note the first time it is asked; a missing note is an empty one. A line that
    // no engine wrote is skipped; a next try further away than the longest pause (a clock set
    // back) is brought forward to now plus that pause. The error of a note that is there but
    // cannot be read: then the records are tried as if none had been refused.
    std::string Load(const std::string& notePath, std::int64_t nowMs);
    bool loaded() const { return loaded_; }
    const std::string& path() const { return notePath_; }
    bool empty() const { return entries_.empty(); }
    bool full() const { return entries_.size() >= kMaxNotedTries; }

    // The refused tries of a record so far (0 when none was noted).
    int Tries(const std::string& name) const;
    // True while a record's pause has not run out: it is not tried now.
    bool Waiting(const std::string& name, std::int64_t nowMs) const;
    // Notes a record's tries and the time of its next try, and rewrites the note (flushed);
    // the error of that write, empty when the note holds it.
    std::string Note(const std::string& name, int tries, std::int64_t nextTryMs);
    // Forgets a record (sent, in Err or gone); rewrites the note when it was there.
    std::string Forget(const std::string& name);
    // Forgets every record that is not among `queued` (the names of one listing of the queue).
    std::string ForgetAllBut(const std::vector<std::string>& queued);

  private:
    struct Entry {
        int tries = 0;
        std::int64_t nextTryMs = 0;
    };
    std::string Save() const;

    std::string notePath_;
    bool loaded_ = false;
    std::map<std::string, Entry> entries_;
};

}  // namespace tolvo::engine
