// The routing engine's tick: records queued for COM0 move to the queue of the port that the
// first matching number prefix (or the default port) names.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_fd.h"
#include "engine/engine_state.h"

namespace tolvo::engine {

enum class RoutingOutcome {
    Continue,
    FlagGone,  // the routing engine's own start flag file is missing: end
};

// The routing engine's run state. Its flag checks run at every tick; the routing queue is
// listed and its records read again only when something changed that can change where they
// go: a record came or went (inotify on the queue), or a port's queue folder appeared (inotify
// on Msgs and Msgs/PortCOMn). Rules are loaded once at start, so they cannot change meanwhile.
// Records that stay without a route are said once, and again only when new ones join them.
class Router {
  public:
    using AlertSink = std::function<void(std::string_view)>;
    Router(const EngineState& state, AlertSink alert);

    // One tick. An error (a record that cannot be moved or deleted) ends the routing engine.
    Result<RoutingOutcome> Tick();

  private:
    // True when the pass went through the whole listing.
    Result<bool> Pass();
    // The existing queue folder of `port`, or empty; looked up once per pass and port.
    const std::string& TargetOf(const std::string& port);
    void Watch();
    void TakeEvents();
    void TakeEvent(int watch, uint32_t mask, std::string_view name);
    void SayWaiting();

    const EngineState& state_;
    AlertSink alert_;
    UniqueFd inotify_;
    int queueWatch_ = -1;
    int msgsWatch_ = -1;
    bool due_ = true;  // the first tick reads everything
    bool rewatch_ = true;
    // Records of the last pass that found no route: name -> chosen port key ("" for none).
    std::map<std::string, std::string> waiting_;
    std::set<std::string> said_;                  // the waiting records the last alert covered
    std::map<std::string, std::string> targets_;  // of the current pass
};

// The queue folder for a routed record, or empty when `portKey` is not COM1 to COM24.
std::string RoutedQueueFolder(const std::string& dataFolder, std::string_view portKey);

}  // namespace tolvo::engine
