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

// As StartProcess, with `folder` as the program's working folder (it is not started when the
// folder cannot be entered).
Result<pid_t> StartProcessIn(const std::vector<std::string>& argv, const std::string& folder);

struct ProgramOutput {
    int exitStatus = 0;  // the program's exit status
    std::string out;     // what it wrote to standard output
    std::string err;     // and to standard error
};

// Runs argv[0] directly (never through a shell) with `input` on its standard input, and waits
// for it to end, at most `timeoutMs`: a program still running then is killed and reported as
// an error, so a caller never hangs. An error too when it cannot start or ends by a signal.
Result<ProgramOutput> RunProgram(const std::vector<std::string>& argv, std::string_view input,
                                 int timeoutMs);

// Collects the exit status of every child that has ended, without waiting.
void ReapEndedChildren();

struct RunningProgram {
    pid_t pid;
    std::string name;  // the executable's file name
};

// Processes whose executable name contains `nameContains` (case-sensitive), from /proc.
std::vector<RunningProgram> ListRunningPrograms(std::string_view nameContains);

// Processes that hold `path` (a device, after its links): those holding an flock(2) lock on it
// (/proc/locks), else those with a descriptor open on it (/proc/<pid>/fd). Processes of other
// users are found only when ours to look at; an empty list means none could be found.
std::vector<RunningProgram> ProgramsHoldingFile(const std::string& path);

}  // namespace tolvo
