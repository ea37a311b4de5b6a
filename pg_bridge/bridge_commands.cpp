#include "pg_bridge/bridge_commands.h"

#include "common/program_info.h"

namespace tolvo::bridge {
namespace {

constexpr const char* kProgram = "tolvoPGBridge";

ProgramTexts Texts() {
    return {kProgram, BridgeHelpText(), VersionText(kProgram)};
}

}  // namespace

std::string BridgeHelpText() {
    return std::string(
               "usage: tolvoPGBridge                    take part in the shared queue\n"
               "       tolvoPGBridge --schema           create or upgrade the tables, then end\n"
               "       tolvoPGBridge --release MACHINE  give back the rows MACHINE claimed\n"
               "       tolvoPGBridge -h | --help | -V | --version\n"
               "\n"
               "The bridge joins this machine to a queue in PostgreSQL shared by several "
               "machines.\n"
               "It claims rows of tolvo_outbox that its running ports can take (no more than\n"
               "QueueBound records in each port's queue), queues each as Msgs/PortCOM<n>/OUT/\n"
               "DB<id>.xml, and writes back the results from the logs: sent (with its time), "
               "failed\n"
               "(with where its record is), the delivery state where reports come. Received "
               "records\n"
               "of Msgs/PortCOM<n>/IN go into tolvo_inbox once, and stay unless KeepReceived is "
               "0.\n"
               "A lost connection is tried again after 1 s, the pause doubling up to\n"
               "RetryCapSeconds; nothing waits but on the disk meanwhile. It ends on SIGTERM or\n"
               "SIGINT. Only ports whose Log setting keeps sent logs (1 or 3) take rows.\n"
               "\n"
               "--release is for a machine that will not come back: its rows are queued again for\n"
               "every machine, and each is named, since its message may already have been sent.\n"
               "It is refused while that machine's bridge is connected.\n"
               "\n"
               "Exit status:\n"
               "  0  ended as asked, or the command was done\n"
               "  1  no usable PGBridge.xml, another bridge runs here, the database refused\n"
               "  2  a bad command line\n"
               "\n"
               "Files of the installation folder (TOLVOSMS_HOME, else the folder that\n"
               "/etc/tolvoSMS/app-path names for an installed program, else the program's "
               "folder):\n"
               "  PGBridge.xml                read: Connection, Machine, QueueBound, "
               "KeepReceived,\n"
               "                              PollSeconds, RetryCapSeconds\n"
               "  PGBridgeStatus.xml          written: the bridge's state for tolvoGSM --status\n"
               "  tolvoGSM-PGBRIDGE.lock      locked for the bridge's life\n"
               "  SetPath.xml, Settings/PortCOM<n>.xml, RoutingRules.xml  read\n"
               "Files of the data folder: Msgs/PortCOM<n>/OUT (written), Msgs/PortCOM<n>/.bridge\n"
               "(records not yet committed), Msgs/PortCOM<n>/IN (read), gLogs/PortCOM<n>/OUT, Err "
               "and\n"
               "Rpt (read). The tables are described in tolvo-pgbridge(5).\n"
               "\n") +
           EnvironmentHelp();
}

ParsedCommandLine ParseBridgeCommandLine(const std::vector<std::string>& arguments,
                                         std::ostream& out, std::ostream& err) {
    ParsedCommandLine parsed;
    if (arguments.empty()) {
        parsed.line = BridgeCommandLine{};
        return parsed;
    }
    if (arguments[0] == "--schema") {
        if (arguments.size() != 1) {
            parsed.exitStatus = RefuseCommandLine("--schema takes no argument", Texts(), err);
            return parsed;
        }
        parsed.line = BridgeCommandLine{BridgeCommand::Schema, ""};
        return parsed;
    }
    if (arguments[0] == "--release") {
        if (arguments.size() != 2 || !IsMachineName(arguments[1])) {
            parsed.exitStatus = RefuseCommandLine("--release needs one machine name", Texts(), err);
            return parsed;
        }
        parsed.line = BridgeCommandLine{BridgeCommand::Release, arguments[1]};
        return parsed;
    }
    if (const std::optional<int> answered = AnswerLeadingOption(arguments, Texts(), out, err)) {
        parsed.exitStatus = *answered;
        return parsed;
    }
    parsed.exitStatus = RefuseCommandLine("no arguments but the options above", Texts(), err);
    return parsed;
}

int ReleaseMachine(PgConnection& db, const std::string& machine, std::ostream& out,
                   std::ostream& err) {
    const Result<Rows> sessions =
        db.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1",
                {"tolvoPGBridge:" + machine});
    if (!sessions) {
        err << kProgram << ": " << sessions.error() << '\n';
        return 1;
    }
    if (sessions->Number(0, 0) > 0) {
        err << kProgram << ": the bridge of " << machine
            << " is connected: its rows are not released while it can still send them\n";
        return 1;
    }
    const Result<Rows> released = db.Exec(
        "WITH old AS (SELECT id, claimed_port, claimed_at FROM tolvo_outbox"
        " WHERE state = 'claimed' AND machine = $1 FOR UPDATE)"
        " UPDATE tolvo_outbox t SET state = 'queued', released_from = t.machine, machine = NULL,"
        " claimed_port = NULL, claimed_at = NULL FROM old WHERE t.id = old.id"
        " RETURNING t.id, t.dest, old.claimed_port, old.claimed_at",
        {machine});
    if (!released) {
        err << kProgram << ": " << released.error() << '\n';
        return 1;
    }
    for (int i = 0; i < released->count(); ++i) {
        out << "row " << released->Text(i, 0) << " to " << released->Text(i, 1) << " (claimed "
            << released->Text(i, 3) << " for " << released->Text(i, 2)
            << "): queued again; its message may already have been sent by " << machine << '\n';
    }
    out << released->count() << " rows of " << machine << " released\n";
    return 0;
}

}  // namespace tolvo::bridge
