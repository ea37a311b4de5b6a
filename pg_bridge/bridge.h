// The bridge between this machine's folders and the shared queue in PostgreSQL: claims rows its
// running ports can take, queues them locally, writes their results back from the logs, puts
// received messages into the inbox table, and keeps at it through lost connections.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/bridge_status.h"
#include "common/clock.h"
#include "engine/engine_config.h"
#include "pg_bridge/bridge_config.h"
#include "pg_bridge/local_store.h"
#include "pg_bridge/pg_connection.h"

namespace tolvo::bridge {

struct BridgeSetup {
    std::string installFolder;
    std::string dataFolder;
    BridgeConfig config;
    engine::RoutingRules rules;
    const Clock* clock = nullptr;
};

class Bridge {
  public:
    explicit Bridge(BridgeSetup setup);

    // Runs until `endFd` (a signal descriptor) is readable. Returns the exit status.
    int Run(int endFd);

  private:
    using Steady = std::chrono::steady_clock;

    struct Claim {
        int port = 0;
        std::string dest, text;
    };
    struct Sent {
        int port = 0;
        std::string logName;
    };
    struct Placed {
        long long id = 0;
        int port = 0;
        std::string dest, text;
    };

    void TryConnect();
    void Drop(const std::string& why);
    // A failed statement: the connection is dropped when it is gone; false either way.
    bool Failed(const std::string& what, const std::string& error);

    Status Reconcile();
    Status LoadClaims();
    void SettleStaged(int port);
    void QueueMissingClaims();
    bool HasLocalTrace(long long id, const Claim& claim);
    void RequeueVanished(int port, const std::set<long long>& logged);
    void RequeueClaim(long long id, const Claim& claim);

    void ClaimPass();
    std::vector<Placed> Place(const Rows& rows, std::map<int, long>& room);
    Status Stage(const std::vector<Placed>& placed, std::map<int, std::string>& batches);
    void Unstage(const std::map<int, std::string>& batches);
    void Enqueue(const std::vector<Placed>& placed, const std::map<int, std::string>& batches);

    void ResultPass();
    void DeliveryPass();
    void InboxPass();
    void ExpirePass();
    void WriteStatus(bool force);
    void Say(const std::string& text);

    BridgeSetup setup_;
    std::optional<PgConnection> db_;
    long pauseSeconds_ = 1;
    Steady::time_point nextAttempt_{};
    std::map<long long, Claim> claims_;          // rows of this machine without a result
    std::map<long long, Sent> sent_;             // sent rows waiting for their delivery state
    std::set<std::string> kept_;                 // received records in the inbox table and kept
    std::map<int, std::set<long long>> traces_;  // of the reconciliation under way
    std::map<long long, Steady::time_point> vanished_;  // claims seen in no queue and no log
    long inboxPending_ = 0;
    bool notified_ = true;
    bool more_ = true;
    Steady::time_point lastClaim_{}, lastResults_{}, lastDelivery_{}, lastInbox_{}, lastExpire_{},
        lastStatus_{};
    long batch_ = 0;
    long roundTripsBefore_ = 0;  // of connections given up
    long rowsSent_ = 0;
    std::string error_;
    std::string lastWritten_;
};

}  // namespace tolvo::bridge
