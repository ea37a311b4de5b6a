// The parts of long messages that left the modem memory without the rest of their message. They
// wait in the port's data folder (Msgs/PortCOMn/.incomplete), one file per message, until the
// missing parts come (in a later listing, or after a restart) or the wait ends. Each file is
// replaced whole and flushed before the caller deletes the part from the modem, so a kill at
// any point loses no part; a part held twice (the modem listed it again after a kill) is held
// once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "sms_modem/sms/message_join.h"

namespace tolvo::engine {

// How long the parts of a message wait for the rest: from the moment its first part was held,
// by the computer's clock (a service centre's time stamp may be far off).
inline constexpr std::int64_t kIncompleteWaitSeconds = 3600;

// One long message as far as it came.
struct HeldMessage {
    std::string file;  // its file in the folder
    std::string sender;
    int reference = -1;
    bool reference16 = false;
    int count = 0;                     // parts it has
    std::int64_t firstHeld = 0;        // seconds since 1970 UTC when its first part was held
    std::map<int, std::string> texts;  // part number (1 to count) to text
    std::string smscTime;              // the first held part's SMSC time stamp; may be empty

    bool Complete() const { return static_cast<int>(texts.size()) == count; }
    // The part numbers that did not come.
    std::vector<int> Missing() const;
    // The texts in part order; each missing part as "[part k of n missing]".
    std::string Text() const;
    // Waited out at `nowUtc`: the wait has passed, or the clock was put back by more than it.
    bool Overdue(std::int64_t nowUtc) const;
};

enum class HoldOutcome {
    Held,      // written and flushed
    Repeat,    // already held with this text: nothing written
    Conflict,  // the part number is held with another text: the reference came round again
               // while an older message of it waited; nothing written
};

class PartStore {
  public:
    explicit PartStore(std::string folder) : folder_(std::move(folder)) {}

    // Keeps one part (its Concatenated() set and number) from `sender`, creating the folder
    // when missing. The first part of a message records `nowUtc` as its start of waiting.
    Result<HoldOutcome> Hold(const std::string& sender, const sms::Concatenation& part,
                             const std::string& text, std::int64_t nowUtc,
                             const std::string& smscTime = {});
    // The message a part belongs to, when any of it is held.
    std::optional<HeldMessage> Find(const std::string& sender,
                                    const sms::Concatenation& part) const;

    struct Listing {
        std::vector<HeldMessage> messages;  // in file name order
        // Files that are no held message (changed by hand, say): renamed to <name>.unreadable
        // so they are said once; each "<name> (<why>): set aside as <name>.unreadable".
        std::vector<std::string> unreadable;
    };
    // Every held message; an empty listing when the folder is missing.
    Listing List() const;
    // Removes a message that was handled.
    Status Remove(const HeldMessage& message) const;

    const std::string& folder() const { return folder_; }

  private:
    std::string FileOf(const std::string& sender, const sms::Concatenation& part) const;

    std::string folder_;
};

}  // namespace tolvo::engine
