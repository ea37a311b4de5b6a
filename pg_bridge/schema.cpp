#include "pg_bridge/schema.h"

namespace tolvo::bridge {
namespace {

// Any number, the same in every bridge: the lock that orders schema steps.
constexpr const char* kSchemaLock = "7212309";

const char* const kVersionTable =
    "CREATE TABLE IF NOT EXISTS tolvo_schema_version ("
    " version integer PRIMARY KEY,"
    " applied_at timestamptz NOT NULL DEFAULT now())";

Status Run(PgConnection& db, const std::string& sql, const std::vector<Param>& params = {}) {
    const Result<Rows> rows = db.Exec(sql, params);
    if (!rows) return Error{rows.error()};
    return Ok();
}

Result<int> CurrentVersion(PgConnection& db) {
    const Result<Rows> rows = db.Exec("SELECT coalesce(max(version), 0) FROM tolvo_schema_version");
    if (!rows) return Error{rows.error()};
    return static_cast<int>(rows->Number(0, 0));
}

}  // namespace

const std::vector<std::vector<std::string>>& SchemaSteps() {
    static const std::vector<std::vector<std::string>> steps = {
        {
            "CREATE TABLE tolvo_outbox ("
            " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
            " dest text NOT NULL CHECK (dest <> ''),"
            " text text NOT NULL DEFAULT '',"
            " port text CHECK (port ~* '^COM([1-9]|1[0-9]|2[0-4])$'),"
            " routed boolean NOT NULL DEFAULT false,"
            " valid_until timestamptz,"
            " created_at timestamptz NOT NULL DEFAULT now(),"
            " state text NOT NULL DEFAULT 'queued'"
            "  CHECK (state IN ('queued', 'claimed', 'sent', 'failed', 'expired')),"
            " machine text,"
            " claimed_port text,"
            " claimed_at timestamptz,"
            " released_from text,"
            " sent_at timestamptz,"
            " reason text,"
            " delivery text,"
            " delivery_at timestamptz)",
            "CREATE INDEX tolvo_outbox_queued ON tolvo_outbox (id) WHERE state = 'queued'",
            "CREATE INDEX tolvo_outbox_claimed ON tolvo_outbox (machine) WHERE state = 'claimed'",
            "CREATE FUNCTION tolvo_outbox_notify() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN PERFORM pg_notify('tolvo_outbox', ''); RETURN NULL; END$$",
            "CREATE TRIGGER tolvo_outbox_inserted AFTER INSERT ON tolvo_outbox"
            " FOR EACH STATEMENT EXECUTE FUNCTION tolvo_outbox_notify()",
            "CREATE TABLE tolvo_inbox ("
            " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
            " machine text NOT NULL,"
            " port text NOT NULL,"
            " record text NOT NULL,"
            " sender text NOT NULL,"
            " text text NOT NULL,"
            " text_upper text NOT NULL,"
            " msg_time text NOT NULL,"
            " stored_at timestamptz NOT NULL DEFAULT now())",
            // An engine that starts again within a second may give a record name once more:
            // the key holds what the message says too, so only the same message is kept once.
            "CREATE UNIQUE INDEX tolvo_inbox_once ON tolvo_inbox"
            " (machine, port, record, md5(sender || E'\\n' || text))",
        },
    };
    return steps;
}

int LatestSchemaVersion() {
    return static_cast<int>(SchemaSteps().size());
}

Result<int> UpgradeSchema(PgConnection& db) {
    if (Status made = Run(db, "SELECT pg_advisory_lock($1::bigint)", {kSchemaLock}); !made)
        return Error{made.error()};
    Result<int> outcome = Error{""};
    auto upgrade = [&]() -> Result<int> {
        if (Status made = Run(db, kVersionTable); !made) return Error{made.error()};
        Result<int> version = CurrentVersion(db);
        if (!version) return version;
        if (*version > LatestSchemaVersion()) {
            return Error{"the database's schema is version " + std::to_string(*version) +
                         ", newer than this bridge's " + std::to_string(LatestSchemaVersion())};
        }
        for (int step = *version; step < LatestSchemaVersion(); ++step) {
            if (Status begun = Run(db, "BEGIN"); !begun) return Error{begun.error()};
            for (const std::string& sql : SchemaSteps()[step]) {
                if (Status done = Run(db, sql); !done) {
                    (void)Run(db, "ROLLBACK");
                    return Error{"schema step " + std::to_string(step + 1) + ": " + done.error()};
                }
            }
            const std::string next = std::to_string(step + 1);
            if (Status noted =
                    Run(db, "INSERT INTO tolvo_schema_version (version) VALUES ($1)", {next});
                !noted) {
                (void)Run(db, "ROLLBACK");
                return Error{noted.error()};
            }
            if (Status committed = Run(db, "COMMIT"); !committed) return Error{committed.error()};
        }
        return LatestSchemaVersion();
    };
    outcome = upgrade();
    (void)Run(db, "SELECT pg_advisory_unlock($1::bigint)", {kSchemaLock});
    return outcome;
}

}  // namespace tolvo::bridge
