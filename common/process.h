// Starting programs and finding running ones.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo {

// Whether StartProcess first collects every child that has ended. Code that may run inside
// someone else's process (an alert raised by a script library in a Perl or Node.js host) must
// leave its host's children alone, or the host never learns that they ended.
enum class ReapChildren { Yes, No };

// Starts argv[0] with the given arguments, directly (never through a shell), in a new session,
// with standard streams on /dev/null, and does not wait for it. argv[0] without a "/" is looked
// up on PATH. Children that have ended are reaped at the next call (or by ReapEndedChildren).
Result<pid_t> StartProcess(const std::vector<std::string>& argv,
                           ReapChildren reap = ReapChildren::Yes);

// Collects the exit status of every child that has ended, without waiting.
void ReapEndedChildren();

struct RunningProgram {
    pid_t pid;
    std::string name;  // the executable's file name
};

// Processes whose executable name contains `nameContains` (case-sensitive), from /proc.
std::vector<RunningProgram> ListRunningPrograms(std::string_view nameContains);

}  // namespace tolvo
