// The tables of the shared queue, made and brought up to date by the bridge itself: each step
// runs in a transaction of its own under an advisory lock, so bridges starting together never
// apply a step twice, and the version table says which steps are in.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "pg_bridge/pg_connection.h"

namespace tolvo::bridge {

// The statements of each step, in order; step i brings the schema to version i + 1.
const std::vector<std::vector<std::string>>& SchemaSteps();
int LatestSchemaVersion();

// Applies the steps the database lacks; the version it is at. A database newer than this
// program is refused (an older bridge must not write to tables it does not know).
Result<int> UpgradeSchema(PgConnection& db);

}  // namespace tolvo::bridge
