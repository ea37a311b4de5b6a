#include "engine/routing.h"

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

Result<RoutingOutcome> RoutingTick(const EngineState& state) {
    if (!StartFlagExists(state.installFolder, state.portArgument)) return RoutingOutcome::FlagGone;
    bool portRuns = false;
    for (int n = 1; n <= 24 && !portRuns; ++n) {
        portRuns = PathExists(StartFlagPathForPort(state.installFolder, n));
    }
    if (!portRuns) DeleteStartFlag(state.installFolder, "portCOM0");  // ends at the next tick

    const std::string& queue = state.folders.queue;
    if (!IsDirectory(queue)) return RoutingOutcome::Continue;
    for (const std::string& name : ListXmlFiles(queue)) {
        const std::string path = queue + "/" + name;
        const QueuedRecord record = ReadQueuedRecord(path);
        if (record.state == ReadState::Missing) continue;
        if (record.dest.empty()) {
            if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                return Error{"cannot delete " + path + ": " + SystemErrorText(errno)};
            }
            return RoutingOutcome::Continue;  // the rest waits for the next tick
        }
        const std::string target =
            RoutedQueueFolder(state.dataFolder, state.routing.ChoosePort(record.dest));
        if (target.empty() || !IsDirectory(target)) continue;  // stays in the routing queue
        const Status moved = MoveUnderFreeName(path, target, name);
        if (!moved.ok()) return Error{moved.error()};
    }
    return RoutingOutcome::Continue;
}

}  // namespace tolvo::engine
