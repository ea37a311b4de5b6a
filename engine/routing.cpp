#include "engine/routing.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"

namespace tolvo::engine {

std::string RoutedQueueFolder(const std::string& dataFolder, std::string_view port) {
    const std::string portKey = AsciiUpper(port);
    long number = 0;
    // Rule ports come from a file; only a real port key may become part of a path.
    if (portKey.size() < 4 || !portKey.starts_with("COM") ||
        !ParseWholeNumber(portKey.substr(3), number) || number < 1 || number > 24 ||
        portKey.substr(3) != std::to_string(number)) {
        return {};
    }
    return PortQueueFolder(dataFolder, static_cast<int>(number));
}

// Producers name records per folder, so the target may hold the name already (two senders in
// the same second); the record then moves under the first free variant name-1.xml, name-2.xml.
Status MoveUnderFreeName(const std::string& path, const std::string& folder,
                         const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int variant = 0; variant <= 1000; ++variant) {
        const std::string candidate =
            variant == 0 ? name : stem + "-" + std::to_string(variant) + extension;
        if (PathExists(folder + "/" + candidate)) continue;
        return MoveFileNoReplace(path, folder + "/" + candidate);
    }
    return Error{"no free name for " + name + " in " + folder};
}

namespace {

constexpr uint32_t kQueueEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE |
                                  IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kWatchGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

Router::Router(const EngineState& state, AlertSink alert)
    : state_(state), alert_(std::move(alert)), inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!inotify_.valid()) {
        alert_("cannot watch the routing queue (" + SystemErrorText(errno) +
               "): it is read again at every tick");
    }
}

Result<RoutingOutcome> Router::Tick() {
    if (!StartFlagExists(state_.installFolder, state_.portArgument)) {
        return RoutingOutcome::FlagGone;
    }
    bool portRuns = false;
    for (int n = 1; n <= 24 && !portRuns; ++n) {
        portRuns = PathExists(StartFlagPathForPort(state_.installFolder, n));
    }
    if (!portRuns) DeleteStartFlag(state_.installFolder, "portCOM0");  // ends at the next tick

    if (inotify_.valid()) {
        TakeEvents();
        if (rewatch_) Watch();
    } else {
        waiting_.clear();  // nothing tells when a record changed: read them all
        due_ = true;
    }
    if (!due_) return RoutingOutcome::Continue;
    const Result<bool> finished = Pass();
    if (!finished) return Error{finished.error()};
    due_ = !*finished;  // the rest waits for the next tick
    if (*finished) SayWaiting();
    return RoutingOutcome::Continue;
}

Result<bool> Router::Pass() {
    const std::string& queue = state_.folders.queue;
    targets_.clear();
    if (!IsDirectory(queue)) {
        waiting_.clear();
        return true;
    }
    std::map<std::string, std::string> waiting;
    for (const std::string& name : ListXmlFiles(queue)) {
        const std::string path = queue + "/" + name;
        std::string port;
        if (const auto known = waiting_.find(name); known != waiting_.end()) {
            port = known->second;  // unchanged since it was read
        } else {
            const QueuedRecord record = ReadQueuedRecord(path);
            if (record.state == ReadState::Missing) continue;
            if (record.dest.empty()) {
                if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                    return Error{"cannot delete " + path + ": " + SystemErrorText(errno)};
                }
                // The routing engine has no log folders: an unreadable record is said here.
                if (record.state != ReadState::Ok) {
                    alert_("deleted " + path + " from the routing queue: " + record.error);
                }
                waiting_.merge(waiting);
                return false;
            }
            port = state_.routing.ChoosePort(record.dest);
        }
        const std::string& target = TargetOf(port);
        if (target.empty()) {
            waiting.emplace(name, port);  // stays in the routing queue
            continue;
        }
        const Status moved = MoveUnderFreeName(path, target, name);
        if (!moved.ok()) return Error{moved.error()};
    }
    waiting_ = std::move(waiting);
    return true;
}

const std::string& Router::TargetOf(const std::string& port) {
    const auto known = targets_.find(port);
    if (known != targets_.end()) return known->second;
    std::string target = RoutedQueueFolder(state_.dataFolder, port);
    if (!target.empty() && !IsDirectory(target)) target.clear();
    return targets_.emplace(port, std::move(target)).first->second;
}

// The queue, Msgs (where a port's folder may appear) and each Msgs/PortCOMn (where its OUT may
// appear). Watching a watched folder again only renews its watch.
void Router::Watch() {
    const int fd = inotify_.get();
    queueWatch_ = inotify_add_watch(fd, state_.folders.queue.c_str(), kQueueEvents);
    const std::string msgs = ResolvePath(state_.dataFolder, "Msgs");
    msgsWatch_ = inotify_add_watch(fd, msgs.c_str(), kFolderEvents);
    for (int n = 1; n <= 24 && msgsWatch_ >= 0; ++n) {
        const std::string port = ResolvePath(state_.dataFolder, "Msgs/Port" + PortKey(n));
        if (IsDirectory(port)) inotify_add_watch(fd, port.c_str(), kFolderEvents);
    }
    // A queue that is not there yet is looked for at every tick.
    rewatch_ = queueWatch_ < 0 || msgsWatch_ < 0;
}

void Router::TakeEvents() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(inotify_.get(), buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            TakeEvent(event->wd, event->mask, event->len > 0 ? event->name : "");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void Router::TakeEvent(int watch, uint32_t mask, std::string_view name) {
    due_ = true;
    if ((mask & IN_Q_OVERFLOW) != 0) {
        waiting_.clear();  // names were lost: read every record again
        rewatch_ = true;
    } else if (watch == queueWatch_) {
        waiting_.erase(std::string(name));
        if ((mask & kWatchGone) != 0) {
            waiting_.clear();
            queueWatch_ = -1;
            rewatch_ = true;
        }
    } else if (watch == msgsWatch_) {
        if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) rewatch_ = true;  // a new Msgs/PortCOMn
        if ((mask & kWatchGone) != 0) {
            msgsWatch_ = -1;
            rewatch_ = true;
        }
    }
}

void Router::SayWaiting() {
    bool fresh = false;
    std::set<std::string> names;
    std::map<std::string, size_t> perPort;
    for (const auto& [name, port] : waiting_) {
        fresh = fresh || !said_.contains(name);
        names.insert(name);
        ++perPort[port];
    }
    said_ = std::move(names);
    if (!fresh) return;
    std::string text = Plural(waiting_.size(), "record waits", "records wait") + " in " +
                       state_.folders.queue + " without a route:";
    const char* separator = " ";
    for (const auto& [port, count] : perPort) {
        text += separator;
        separator = "; ";
        if (port.empty()) {
            text +=
                Plural(count, "matches", "match") + " no routing rule, and no default port is set";
        } else if (RoutedQueueFolder(state_.dataFolder, port).empty()) {
            text += std::to_string(count) + " for \"" + port + "\", which is not COM1 to COM24";
        } else {
            text += std::to_string(count) + " for " + port + ", whose queue folder " +
                    RoutedQueueFolder(state_.dataFolder, port) + " does not exist";
        }
    }
    alert_(text);
}

}  // namespace tolvo::engine
