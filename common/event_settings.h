// The installation folder's EventPrograms.xml: the program run on each event of a message.
// <EventPrograms><Sent>path</Sent><Failed/><Received/><Report/></EventPrograms>; a missing
// file or element, or an empty one, runs no program for that event.
#pragma once

#include <string>

#include "common/result.h"

namespace tolvo {

inline constexpr const char* kEventProgramsFile = "EventPrograms.xml";

struct EventProgramSettings {
    std::string sent;      // a message was sent
    std::string failed;    // a message could not be sent
    std::string received;  // a message was received (stored or logged)
    std::string report;    // a delivery report came

    bool Any() const {
        return !sent.empty() || !failed.empty() || !received.empty() || !report.empty();
    }
};

// The settings of `installFolder`; no programs when the file is missing. An error for a file
// that is there but cannot be read (it names the file and why).
Result<EventProgramSettings> ReadEventPrograms(const std::string& installFolder);

// Writes the whole file (atomically, flushed), blanks trimmed from each path.
Status WriteEventPrograms(const std::string& installFolder, const EventProgramSettings& settings);

}  // namespace tolvo
