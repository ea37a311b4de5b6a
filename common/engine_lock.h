// Which engines run: each engine holds a lock on a file of its own in the installation folder
// for its whole life, and the kernel lets go of it when the process ends, however it ends
// (kill -9 included). Start flags and statuses only say what an engine was asked to do and
// did last; the lock says whether it is still there.
//
// The lock is an open file description lock (F_OFD_SETLK) on the whole file: it is tied to
// the descriptor, not to the process, so a second lock of the same port is refused in the
// same process too, and a probe asks with F_OFD_GETLK, which takes no lock and so can never
// make a starting engine fail. The kernel does not say who holds such a lock: the holder
// writes its pid into the file, and the probe believes it only while the lock is held and
// that process exists.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace tolvo {

// installation folder + "/tolvoGSM-" + the port argument in ASCII upper case + ".lock"
// (tolvoGSM-PORTCOM3.lock for portCOM3 and PORTcom3 alike; tolvoGSM-PORTCOM0.lock for the
// routing engine). One spelling, so two engines never lock two files for one port. The file
// stays when its engine ends: only a held lock means anything.
std::string EngineLockPath(const std::string& installFolder, std::string_view portArgument);
// The same for port n ("portCOM<n>"); 0 is the routing engine.
std::string EngineLockPathForPort(const std::string& installFolder, int port);

struct EngineProcess {
    pid_t pid = 0;        // 0 when the holder did not say (yet) or is gone
    std::string started;  // its start, "yyyy-MM-dd HH:mm:ss" local time; empty when unknown
};

enum class Liveness {
    NotRunning,  // no lock file, or no process holds its lock
    Running,     // a process holds the lock
    Unknown,     // the lock file could not be asked (see error)
};

struct EngineLiveness {
    Liveness state = Liveness::NotRunning;
    EngineProcess process;  // when Running
    std::string error;      // when Unknown
};

// Asks whether the engine of `portArgument` runs; creates, changes and locks nothing.
EngineLiveness ProbeEngine(const std::string& installFolder, std::string_view portArgument);
EngineLiveness ProbeEngineOfPort(const std::string& installFolder, int port);

// The lock of one engine, held while the object lives.
class EngineLock {
  public:
    enum class Outcome {
        Taken,
        Held,    // another engine holds it: `holder` says which
        Failed,  // the lock file could not be opened or locked: `error` says why
    };

    // Never waits: a second engine is refused at once.
    static EngineLock Take(const std::string& installFolder, std::string_view portArgument);

    Outcome outcome() const { return outcome_; }
    const EngineProcess& holder() const { return holder_; }
    const std::string& error() const { return error_; }

  private:
    EngineLock() = default;

    UniqueFd fd_;
    Outcome outcome_ = Outcome::Failed;
    EngineProcess holder_;
    std::string error_;
};

// When process `pid` started, as "yyyy-MM-dd HH:mm:ss" local time, from /proc; empty when
// there is no such process.
std::string ProcessStartTime(pid_t pid);

}  // namespace tolvo
