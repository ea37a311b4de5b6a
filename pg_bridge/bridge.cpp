#include "pg_bridge/bridge.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "common/atomic_file.h"
#include "common/delivery_state.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "common/record_batch.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"
#include "pg_bridge/schema.h"

namespace tolvo::bridge {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 200ms;
constexpr auto kResultsEvery = 500ms;
constexpr auto kInboxEvery = 500ms;
constexpr auto kDeliveryEvery = 5s;
constexpr auto kExpireEvery = 10s;
constexpr auto kStatusEvery = 2s;
// An engine deletes a sent record before it writes the log of it: a row found in neither is
// looked at again after this, before it is queued once more.
constexpr auto kLogGrace = 2s;
constexpr size_t kInboxBatch = 500;
constexpr auto kRequeueAfter = 5s;

std::string Number(long long n) {
    return std::to_string(n);
}

bool Due(std::chrono::steady_clock::time_point last, std::chrono::steady_clock::duration every) {
    return std::chrono::steady_clock::now() - last >= every;
}

}  // namespace

Bridge::Bridge(BridgeSetup setup) : setup_(std::move(setup)) {}

void Bridge::Say(const std::string& text) {
    std::cerr << "tolvoPGBridge: " << text << '\n' << std::flush;
}

int Bridge::Run(int endFd) {
    WriteStatus(true);
    while (true) {
        if (!db_ && Steady::now() >= nextAttempt_) TryConnect();
        if (db_) {
            InboxPass();
            if (db_) ResultPass();
            if (db_) DeliveryPass();
            if (db_) ExpirePass();
            if (db_) ClaimPass();
        }
        WriteStatus(false);
        pollfd fds[2] = {{endFd, POLLIN, 0}, {db_ ? db_->Socket() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(kTick.count()));
        if (ready > 0 && (fds[0].revents & POLLIN)) break;
        if (ready > 0 && db_ && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
            const Result<int> taken = db_->TakeNotifications();
            if (!taken) {
                Drop(taken.error());
            } else if (*taken > 0) {
                notified_ = true;
            }
        }
    }
    if (db_) roundTripsBefore_ += db_->roundTrips();
    db_.reset();
    error_.clear();
    WriteStatus(true);
    return 0;
}

void Bridge::TryConnect() {
    Result<PgConnection> connected =
        PgConnection::Connect(setup_.config.connection, "tolvoPGBridge:" + setup_.config.machine);
    if (connected) {
        db_.emplace(std::move(*connected));
        Result<int> version = UpgradeSchema(*db_);
        Status ready = version ? Status(Ok()) : Status(Error{version.error()});
        if (ready) {
            if (Result<Rows> listening = db_->Exec("LISTEN tolvo_outbox"); !listening)
                ready = Error{listening.error()};
        }
        if (ready) ready = Reconcile();
        if (ready) {
            if (!error_.empty()) Say("connected again");
            error_.clear();
            pauseSeconds_ = 1;
            notified_ = more_ = true;
            WriteStatus(true);
            return;
        }
        roundTripsBefore_ += db_->roundTrips();
        db_.reset();
        connected = Error{ready.error()};
    }
    const std::string why = "cannot connect: " + connected.error();
    if (why != error_)
        Say(why + " (trying again, the pause growing to " + Number(setup_.config.retryCapSeconds) +
            " s)");
    error_ = why;
    nextAttempt_ = Steady::now() + std::chrono::seconds(pauseSeconds_);
    pauseSeconds_ = std::min(pauseSeconds_ * 2, setup_.config.retryCapSeconds);
    WriteStatus(true);
}

void Bridge::Drop(const std::string& why) {
    error_ = "connection lost: " + why;
    Say(error_);
    if (db_) roundTripsBefore_ += db_->roundTrips();
    db_.reset();
    nextAttempt_ = Steady::now() + std::chrono::seconds(pauseSeconds_);
    WriteStatus(true);
}

bool Bridge::Failed(const std::string& what, const std::string& error) {
    if (db_ && !db_->connected()) {
        Drop(what + ": " + error);
    } else if (what + ": " + error != error_) {
        // A statement the database keeps refusing is said once, not at every pass.
        error_ = what + ": " + error;
        Say(error_);
    }
    return false;
}

// After a start or a lost connection, before any new claim: what this machine holds by the
// database and what its folders hold are brought together.
Status Bridge::Reconcile() {
    if (Status loaded = LoadClaims(); !loaded) return loaded;
    traces_.clear();
    for (const LocalPort& port : ReadLocalPorts(setup_.installFolder, setup_.dataFolder))
        SettleStaged(port.port);
    QueueMissingClaims();
    return Ok();
}

Status Bridge::LoadClaims() {
    const Result<Rows> rows = db_->Exec(
        "SELECT id, claimed_port, dest, text FROM tolvo_outbox"
        " WHERE state = 'claimed' AND machine = $1",
        {setup_.config.machine});
    if (!rows) return Error{rows.error()};
    claims_.clear();
    for (int i = 0; i < rows->count(); ++i) {
        Claim claim;
        const std::string key = AsciiUpper(rows->Text(i, 1));
        long port = 0;
        if (key.size() > 3 && ParseWholeNumber(key.substr(3), port))
            claim.port = static_cast<int>(port);
        claim.dest = rows->Text(i, 2);
        claim.text = rows->Text(i, 3);
        claims_[rows->Number(i, 0)] = claim;
    }
    const Result<Rows> sent = db_->Exec(
        "SELECT id, claimed_port FROM tolvo_outbox WHERE state = 'sent' AND machine = $1"
        " AND delivery IS NULL AND sent_at > now() - interval '3 days'",
        {setup_.config.machine});
    if (!sent) return Error{sent.error()};
    for (int i = 0; i < sent->count(); ++i) {
        long port = 0;
        const std::string key = AsciiUpper(sent->Text(i, 1));
        if (key.size() > 3 && ParseWholeNumber(key.substr(3), port)) {
            const long long id = sent->Number(i, 0);
            sent_[id] = Sent{static_cast<int>(port), OutboxRecordName(id)};
        }
    }
    return Ok();
}

// A staged record whose claim was committed goes into the queue; one whose claim was not (the
// bridge ended before the commit) is removed, since the row is free for any machine again.
void Bridge::SettleStaged(int port) {
    const std::string stage = StageFolder(setup_.dataFolder, port);
    if (!IsDirectory(stage)) return;
    const std::string queue = PortQueueFolder(setup_.dataFolder, port);
    std::error_code ec;
    for (const auto& batch : std::filesystem::directory_iterator(stage, ec)) {
        const std::string folder = batch.path().string();
        for (const auto& [id, name] : OutboxRecordsIn(folder)) {
            const std::string staged = folder + "/" + name;
            const auto claim = claims_.find(id);
            if (claim != claims_.end() && claim->second.port == port &&
                !HasLocalTrace(id, claim->second)) {
                if (Status moved = MoveFileNoReplace(staged, queue + "/" + name); moved) continue;
            }
            std::remove(staged.c_str());
        }
        std::filesystem::remove_all(folder, ec);
    }
    SyncFolderOf(queue + "/.");
}

// Listed once per port and reconciliation: the rows whose records are in its queue or its logs.
bool Bridge::HasLocalTrace(long long id, const Claim& claim) {
    auto traces = traces_.find(claim.port);
    if (traces == traces_.end()) {
        std::set<long long> ids = OutboxIdsIn(PortQueueFolder(setup_.dataFolder, claim.port));
        for (LogKind kind : {LogKind::Sent, LogKind::Failed})
            ids.merge(OutboxIdsIn(PortLogFolder(setup_.dataFolder, claim.port, kind)));
        traces = traces_.emplace(claim.port, std::move(ids)).first;
    }
    return traces->second.count(id) > 0;
}

// A claim whose record left the queue with no log of it: the engine ended between its send and
// its log. It is looked at again after a while, then queued once more, as the engine alone
// would send it again, so that no row waits for ever.
void Bridge::RequeueVanished(int port, const std::set<long long>& logged) {
    const std::set<long long> queued = OutboxIdsIn(PortQueueFolder(setup_.dataFolder, port));
    const auto now = Steady::now();
    for (const auto& [id, claim] : claims_) {
        if (claim.port != port) continue;
        if (queued.count(id) || logged.count(id)) {
            vanished_.erase(id);
            continue;
        }
        const auto [since, fresh] = vanished_.emplace(id, now);
        if (fresh || now - since->second < kRequeueAfter) continue;
        vanished_.erase(since);
        RequeueClaim(id, claim);
    }
}

void Bridge::RequeueClaim(long long id, const Claim& claim) {
    // Without sent logs the port could never say that it was sent: it would go again and again.
    const Result<PortSettings> settings =
        LoadComDetails(PortSettingsPath(setup_.installFolder, PortKey(claim.port)));
    if (!settings || (settings->log != "1" && settings->log != "3")) {
        Say("row " + Number(id) + " left the queue of " + PortKey(claim.port) +
            " with no log of it, and the port keeps no sent logs: not queued again");
        return;
    }
    const std::string queue = PortQueueFolder(setup_.dataFolder, claim.port);
    const Result<WriteOutcome> written =
        WriteRecord(queue, OutboxRecordName(id), RecordKind::Queued,
                    {claim.dest, claim.text, GeneralDateTime(setup_.clock->Now())});
    if (!written) {
        Say("row " + Number(id) + " cannot be queued again in " + queue + ": " + written.error());
    } else {
        Say("row " + Number(id) + " claimed by this machine had no record: queued again on " +
            PortKey(claim.port) + " (its message may have gone once already)");
    }
}

// A row this machine holds with no record anywhere was claimed and committed, but the bridge
// ended before its record went from the stage into the queue (the stage is settled before
// this), or the engine sent it and ended before its log reached the disk. It is queued again:
// in the second case one message goes twice, as it would for the engine alone.
void Bridge::QueueMissingClaims() {
    std::vector<long long> missing;
    for (const auto& [id, claim] : claims_) {
        if (claim.port > 0 && !HasLocalTrace(id, claim)) missing.push_back(id);
    }
    if (missing.empty()) return;
    std::this_thread::sleep_for(kLogGrace);
    traces_.clear();
    for (long long id : missing) {
        const Claim& claim = claims_[id];
        if (!HasLocalTrace(id, claim)) RequeueClaim(id, claim);
    }
}

void Bridge::ClaimPass() {
    std::map<int, long> room;
    long total = 0;
    bool low = false;
    for (const LocalPort& port : ReadLocalPorts(setup_.installFolder, setup_.dataFolder)) {
        if (!port.running || !port.logs || !port.sends) continue;
        const long target = setup_.config.queueBound;
        const long free = target - static_cast<long>(port.queued);
        if (free <= 0) continue;
        room[port.port] = free;
        total += free;
        // A queue is refilled once it is half empty, so rows come in batches.
        if (free * 2 >= target) low = true;
    }
    const bool polled = Due(lastClaim_, std::chrono::seconds(setup_.config.pollSeconds));
    if (total == 0 || !low || !(notified_ || more_ || polled)) return;
    lastClaim_ = Steady::now();
    notified_ = false;
    std::vector<std::string> keys;
    for (const auto& [port, free] : room)
        keys.push_back(PortKey(port));
    if (Result<Rows> begun = db_->Exec("BEGIN"); !begun) {
        Failed("claim", begun.error());
        return;
    }
    const Result<Rows> rows = db_->Exec(
        "SELECT id, dest, text, upper(port), routed FROM tolvo_outbox"
        " WHERE state = 'queued' AND (valid_until IS NULL OR valid_until > now())"
        " AND (port IS NULL OR upper(port) = ANY($1::text[]))"
        // No more than this machine's share of what waits, so that a burst is spread over
        // every connected bridge rather than taken whole by the first one woken.
        " ORDER BY id LIMIT least($2::bigint, (SELECT ceil(count(*)::numeric / greatest(1,"
        " (SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'tolvoPGBridge:%')))"
        " FROM tolvo_outbox WHERE state = 'queued')::bigint)"
        " FOR UPDATE SKIP LOCKED",
        {ArrayLiteral(keys), Number(total)});
    if (!rows) {
        Failed("claim", rows.error());
        if (db_) (void)db_->Exec("ROLLBACK");
        return;
    }
    const std::vector<Placed> placed = Place(*rows, room);
    // A full answer may leave more; an answer of rows that fit no port here says nothing new.
    more_ = rows->count() > 0 && !placed.empty();
    if (placed.empty()) {
        if (Result<Rows> ended = db_->Exec("ROLLBACK"); !ended) Failed("claim", ended.error());
        return;
    }
    std::map<int, std::string> batches;
    if (Status staged = Stage(placed, batches); !staged) {
        Unstage(batches);
        Failed("claim", staged.error());
        if (db_) (void)db_->Exec("ROLLBACK");
        return;
    }
    std::vector<std::string> ids, ports;
    for (const Placed& p : placed) {
        ids.push_back(Number(p.id));
        ports.push_back(PortKey(p.port));
    }
    const Result<Rows> marked = db_->Exec(
        "UPDATE tolvo_outbox SET state = 'claimed', machine = $1, claimed_port = c.port,"
        " claimed_at = now() FROM unnest($2::bigint[], $3::text[]) AS c(id, port)"
        " WHERE tolvo_outbox.id = c.id",
        {setup_.config.machine, ArrayLiteral(ids), ArrayLiteral(ports)});
    if (!marked) {
        Unstage(batches);
        Failed("claim", marked.error());
        if (db_) (void)db_->Exec("ROLLBACK");
        return;
    }
    const Result<Rows> committed = db_->Exec("COMMIT");
    if (!committed) {
        // Whether the commit reached the database is unknown: the staged records stay, and the
        // reconciliation after the next connection settles them by what the database says.
        Failed("claim", committed.error());
        if (db_) {
            Unstage(batches);
        }
        return;
    }
    Enqueue(placed, batches);
}

std::vector<Bridge::Placed> Bridge::Place(const Rows& rows, std::map<int, long>& room) {
    std::vector<Placed> placed;
    for (int i = 0; i < rows.count(); ++i) {
        int port = 0;
        const std::string named = rows.Text(i, 3);
        const std::string dest = rows.Text(i, 1);
        if (!named.empty()) {
            long n = 0;
            if (ParseWholeNumber(named.substr(3), n)) port = static_cast<int>(n);
        } else if (rows.Text(i, 4) == "t") {
            const std::string key = AsciiUpper(setup_.rules.ChoosePort(dest));
            long n = 0;
            if (key.size() > 3 && key.compare(0, 3, "COM") == 0 &&
                ParseWholeNumber(key.substr(3), n))
                port = static_cast<int>(n);
        } else {
            // Any port: the one with the most room.
            long best = 0;
            for (const auto& [p, free] : room) {
                if (free > best) best = free, port = p;
            }
        }
        const auto slot = room.find(port);
        if (slot == room.end() || slot->second <= 0) continue;  // left for another machine
        --slot->second;
        placed.push_back({rows.Number(i, 0), port, dest, rows.Text(i, 2)});
    }
    return placed;
}

// Each port's records of the claim go into a new folder of its stage, flushed together; the
// folder is new, so every name is free.
Status Bridge::Stage(const std::vector<Placed>& placed, std::map<int, std::string>& batches) {
    const std::string time = GeneralDateTime(setup_.clock->Now());
    std::map<int, std::vector<const Placed*>> byPort;
    for (const Placed& p : placed)
        byPort[p.port].push_back(&p);
    for (const auto& [port, rows] : byPort) {
        const std::string stage = StageFolder(setup_.dataFolder, port);
        const std::string folder = stage + "/" + Number(getpid()) + "-" + Number(++batch_);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return Error{"cannot create " + folder + ": " + ec.message()};
        batches[port] = folder;
        size_t next = 0;
        std::vector<std::string> names;
        for (const Placed* p : rows)
            names.push_back(OutboxRecordName(p->id));
        RecordBatch batch(folder, [&names, &next] {
            return next < names.size() ? names[next++] : std::string(".none");
        });
        for (const Placed* p : rows) {
            if (Status added =
                    batch.Add(SerializeRecord(RecordKind::Queued, {p->dest, p->text, time}));
                !added) {
                return added;
            }
        }
        if (Status committed = batch.Commit(); !committed) return committed;
        if (next != names.size()) return Error{"records of " + folder + " misnamed"};
        SyncFolderOf(folder);
    }
    return Ok();
}

void Bridge::Unstage(const std::map<int, std::string>& batches) {
    std::error_code ec;
    for (const auto& [port, folder] : batches)
        std::filesystem::remove_all(folder, ec);
}

void Bridge::Enqueue(const std::vector<Placed>& placed, const std::map<int, std::string>& batches) {
    for (const Placed& p : placed) {
        const std::string name = OutboxRecordName(p.id);
        const std::string queue = PortQueueFolder(setup_.dataFolder, p.port);
        const Status moved = MoveFileNoReplace(batches.at(p.port) + "/" + name, queue + "/" + name);
        if (!moved) Say("cannot queue row " + Number(p.id) + " in " + queue + ": " + moved.error());
        claims_[p.id] = Claim{p.port, p.dest, p.text};
    }
    std::error_code ec;
    for (const auto& [port, folder] : batches) {
        SyncFolderOf(PortQueueFolder(setup_.dataFolder, port) + "/.");
        std::filesystem::remove(folder, ec);
    }
}

void Bridge::ResultPass() {
    if (claims_.empty() || !Due(lastResults_, kResultsEvery)) return;
    lastResults_ = Steady::now();
    std::set<int> ports;
    for (const auto& [id, claim] : claims_)
        ports.insert(claim.port);
    std::vector<std::string> ids, states, times, reasons;
    std::vector<std::pair<long long, Sent>> sentNow;
    for (int port : ports) {
        const std::string sentLog = PortLogFolder(setup_.dataFolder, port, LogKind::Sent);
        std::set<long long> done;
        for (const auto& [id, name] : OutboxRecordsIn(sentLog)) {
            const auto claim = claims_.find(id);
            if (claim == claims_.end() || claim->second.port != port) continue;
            const Result<MessageRecord> record = ReadMessageRecord(sentLog + "/" + name);
            const std::optional<long long> at =
                record ? EpochOfLocalTime(Trim(record->logTime)) : std::nullopt;
            ids.push_back(Number(id));
            states.push_back("sent");
            times.push_back(at ? Number(*at) : "");
            reasons.push_back("");
            sentNow.push_back({id, Sent{port, name}});
            done.insert(id);
        }
        const std::string failedLog = PortLogFolder(setup_.dataFolder, port, LogKind::Failed);
        for (const auto& [id, name] : OutboxRecordsIn(failedLog)) {
            const auto claim = claims_.find(id);
            if (claim == claims_.end() || claim->second.port != port || done.count(id)) continue;
            ids.push_back(Number(id));
            states.push_back("failed");
            times.push_back("");
            reasons.push_back("not sent by " + PortKey(port) +
                              " (or not known to have been sent); its record is " + failedLog +
                              "/" + name + ", the reason in the port's system log");
            done.insert(id);
        }
        RequeueVanished(port, done);
    }
    if (ids.empty()) return;
    const Result<Rows> written = db_->Exec(
        "UPDATE tolvo_outbox SET state = r.state,"
        " sent_at = to_timestamp(nullif(r.at, '')::double precision),"
        " reason = nullif(r.reason, '')"
        " FROM unnest($2::bigint[], $3::text[], $4::text[], $5::text[]) AS r(id, state, at, reason)"
        " WHERE tolvo_outbox.id = r.id AND tolvo_outbox.state = 'claimed'"
        " AND tolvo_outbox.machine = $1",
        {setup_.config.machine, ArrayLiteral(ids), ArrayLiteral(states), ArrayLiteral(times),
         ArrayLiteral(reasons)});
    if (!written) {
        Failed("results", written.error());
        return;
    }
    for (const std::string& id : ids)
        claims_.erase(std::stoll(id));
    for (const auto& [id, sent] : sentNow) {
        sent_[id] = sent;
        ++rowsSent_;
    }
}

void Bridge::DeliveryPass() {
    if (sent_.empty() || !Due(lastDelivery_, kDeliveryEvery)) return;
    lastDelivery_ = Steady::now();
    std::map<int, std::set<std::string>> reports;  // per port, the names in its Rpt folder
    std::vector<std::string> ids, states;
    for (const auto& [id, sent] : sent_) {
        auto names = reports.find(sent.port);
        if (names == reports.end()) {
            std::set<std::string> found;
            for (const auto& [rid, name] :
                 OutboxRecordsIn(DeliveryFolder(setup_.dataFolder, PortKey(sent.port))))
                found.insert(AsciiLower(name));
            names = reports.emplace(sent.port, std::move(found)).first;
        }
        if (!names->second.count(AsciiLower(sent.logName))) continue;
        const std::optional<std::string> state =
            DeliveryStateOf(setup_.dataFolder, PortKey(sent.port), sent.logName);
        if (!state || *state == "Pending") continue;
        ids.push_back(Number(id));
        states.push_back(*state);
    }
    if (ids.empty()) return;
    const Result<Rows> written = db_->Exec(
        "UPDATE tolvo_outbox SET delivery = r.state, delivery_at = now()"
        " FROM unnest($1::bigint[], $2::text[]) AS r(id, state) WHERE tolvo_outbox.id = r.id",
        {ArrayLiteral(ids), ArrayLiteral(states)});
    if (!written) {
        Failed("delivery states", written.error());
        return;
    }
    for (const std::string& id : ids)
        sent_.erase(std::stoll(id));
}

void Bridge::InboxPass() {
    if (!Due(lastInbox_, kInboxEvery)) return;
    lastInbox_ = Steady::now();
    std::vector<std::string> ports, records, senders, texts, uppers, times, paths;
    std::set<std::string> stillKept;  // the kept records that are still there
    inboxPending_ = 0;
    for (const LocalPort& port : ReadLocalPorts(setup_.installFolder, setup_.dataFolder)) {
        const std::string folder = PortReceivedFolder(setup_.dataFolder, port.port);
        for (const std::string& name : ListXmlFiles(folder)) {
            const std::string path = folder + "/" + name;
            if (kept_.count(path)) {
                stillKept.insert(path);
                continue;
            }
            if (paths.size() >= kInboxBatch) {
                ++inboxPending_;
                continue;
            }
            const Result<ReceivedMessage> message = ReadReceivedMessage(path);
            if (!message) continue;  // half-written or broken: the message API says so
            ports.push_back(port.key);
            records.push_back(name);
            senders.push_back(message->sender);
            texts.push_back(message->text);
            uppers.push_back(message->upper);
            times.push_back(message->msgTime);
            paths.push_back(path);
        }
    }
    // Records the local readers took are forgotten.
    kept_ = std::move(stillKept);
    if (paths.empty()) return;
    const Result<Rows> stored = db_->Exec(
        "INSERT INTO tolvo_inbox (machine, port, record, sender, text, text_upper, msg_time)"
        " SELECT $1, r.port, r.record, r.sender, r.text, r.upper, r.at"
        " FROM unnest($2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[])"
        " AS r(port, record, sender, text, upper, at) ON CONFLICT DO NOTHING",
        {setup_.config.machine, ArrayLiteral(ports), ArrayLiteral(records), ArrayLiteral(senders),
         ArrayLiteral(texts), ArrayLiteral(uppers), ArrayLiteral(times)});
    if (!stored) {
        inboxPending_ += static_cast<long>(paths.size());
        Failed("inbox", stored.error());
        return;
    }
    for (const std::string& path : paths) {
        if (setup_.config.keepReceived) {
            kept_.insert(path);
        } else if (std::remove(path.c_str()) != 0) {
            kept_.insert(path);  // not taken again; said once
            Say("cannot delete " + path + " after it went into the inbox table");
        }
    }
}

void Bridge::ExpirePass() {
    if (!Due(lastExpire_, kExpireEvery)) return;
    lastExpire_ = Steady::now();
    const Result<Rows> expired = db_->Exec(
        "UPDATE tolvo_outbox SET state = 'expired', reason = 'its validity ended before a"
        " machine took it' WHERE state = 'queued' AND valid_until <= now()");
    if (!expired) Failed("expiry", expired.error());
}

void Bridge::WriteStatus(bool force) {
    if (!force && !Due(lastStatus_, kStatusEvery / 4)) return;
    BridgeStatus status;
    status.machine = setup_.config.machine;
    status.connected = db_.has_value();
    status.claimed = static_cast<long>(claims_.size());
    status.inboxPending = inboxPending_;
    status.roundTrips = roundTripsBefore_ + (db_ ? db_->roundTrips() : 0);
    status.rowsSent = rowsSent_;
    status.error = error_;
    // The results not yet written back: the claims whose records left the queue.
    long pending = 0;
    std::map<int, std::set<long long>> queued;
    for (const auto& [id, claim] : claims_) {
        auto ids = queued.find(claim.port);
        if (ids == queued.end())
            ids = queued
                      .emplace(claim.port,
                               OutboxIdsIn(PortQueueFolder(setup_.dataFolder, claim.port)))
                      .first;
        if (!ids->second.count(id)) ++pending;
    }
    status.resultsPending = pending;
    const std::string key = status.machine + (status.connected ? "1" : "0") +
                            Number(status.claimed) + "/" + Number(status.resultsPending) + "/" +
                            Number(status.inboxPending) + "/" + Number(status.roundTrips) + "/" +
                            status.error;
    if (!force && key == lastWritten_ && !Due(lastStatus_, kStatusEvery)) return;
    lastStatus_ = Steady::now();
    lastWritten_ = key;
    status.updated = GeneralDateTime(setup_.clock->Now());
    if (Status written = WriteBridgeStatus(setup_.installFolder, status); !written)
        Say("cannot write the status: " + written.error());
}

}  // namespace tolvo::bridge
