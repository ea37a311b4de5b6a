// The routing engine's tick: records queued for COM0 move to the queue of the port that the
// first matching number prefix (or the default port) names.
#pragma once

#include "common/result.h"
#include "engine/engine_state.h"

namespace tolvo::engine {

enum class RoutingOutcome {
    Continue,
    FlagGone,  // the routing engine's own start flag file is missing: end
};

// One tick. An error (a record that cannot be moved or deleted) ends the routing engine.
Result<RoutingOutcome> RoutingTick(const EngineState& state);

// The queue folder for a routed record, or empty when `portKey` is not COM1 to COM24.
std::string RoutedQueueFolder(const std::string& dataFolder, std::string_view portKey);

}  // namespace tolvo::engine
