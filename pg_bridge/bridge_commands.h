// The bridge's command line: run (no argument), --schema, --release MACHINE, --help, --version.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pg_bridge/bridge_config.h"
#include "pg_bridge/pg_connection.h"

namespace tolvo::bridge {

std::string BridgeHelpText();

enum class BridgeCommand { Run, Schema, Release };

struct BridgeCommandLine {
    BridgeCommand command = BridgeCommand::Run;
    std::string machine;  // of --release
};

// The command, or the exit status when the command line was answered (help, version) or
// refused.
struct ParsedCommandLine {
    std::optional<BridgeCommandLine> line;
    int exitStatus = 0;
};
ParsedCommandLine ParseBridgeCommandLine(const std::vector<std::string>& arguments,
                                         std::ostream& out, std::ostream& err);

// Gives the rows that `machine` claimed back to every machine, and names each on `out`: its
// message may already have been sent. Refused while a bridge of that machine is connected.
// The exit status.
int ReleaseMachine(PgConnection& db, const std::string& machine, std::ostream& out,
                   std::ostream& err);

}  // namespace tolvo::bridge
