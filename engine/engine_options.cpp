#include "engine/engine_options.h"

#include "common/program_info.h"
#include "common/text.h"
#include "engine/status_report.h"

namespace tolvo::engine {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool AsksForStatus(const std::vector<std::string>& arguments) {
    return !arguments.empty() &&
           (arguments[0] == "--status" ||
            (arguments.size() == 2 && arguments[0] == "--json" && arguments[1] == "--status"));
}

int RunStatus(const std::vector<std::string>& arguments, const std::string& installFolder,
              const Clock& clock, std::ostream& out, std::ostream& err) {
    const bool json =
        arguments.size() == 2 && (arguments[0] == "--json" || arguments[1] == "--json");
    if (arguments.size() > 2 || (arguments.size() == 2 && !json)) {
        err << "tolvoGSM: --status takes only --json\nusage: tolvoGSM --status [--json]\n";
        return kExitUsage;
    }
    const Result<StatusReport> report = ReadStatusReport(installFolder, clock.Now());
    if (!report) {
        err << "tolvoGSM: " << report.error() << "\n";
        return kExitFailed;
    }
    out << (json ? FormatStatusJson(*report) : FormatStatusText(*report));
    return 0;
}

}  // namespace

std::string EngineHelpText() {
    return "usage: tolvoGSM portCOM<n>       serve the modem of port COM<n> (n = 1 to 24)\n"
           "       tolvoGSM PORTCOM0         route the COM0 queue to the ports by number prefix\n"
           "       tolvoGSM --status [--json]  what every configured port is doing\n"
           "       tolvoGSM -h | --help | -V | --version\n"
           "\n"
           "The port engine creates its start flag Start<argument>.sch in the installation\n"
           "folder, brings the modem up, and then every 2 seconds sends what is queued for its\n"
           "port and reads what arrived. It ends within a tick when its start flag is deleted, or\n"
           "on SIGTERM, SIGINT or SIGHUP, writing the status \"Not Started\". The routing engine\n"
           "runs only when RoutingRules.xml exists and ends when no port's start flag remains.\n"
           "The port argument is the whole command line, trimmed; its case does not matter.\n"
           "A first argument starting with \"-\" is an option: one that is none of these is\n"
           "refused, and so is an empty command line; nothing is created then.\n"
           "\n"
           "--status reads the files only and can be used while engines run: one line per port\n"
           "with a settings file (status, signal, modem, records queued, records sent, failed\n"
           "and received today by the date of their log files, the newest system log record)\n"
           "and one for the routing engine (its start flag, the COM0 queue). Whether an engine\n"
           "runs, with its pid and start time, is asked of its lock (never taken): a killed\n"
           "engine's port reads \"not running\". --json prints the same as one JSON object.\n"
           "\n"
           "Exit status:\n"
           "  0  the engine ended as asked (flag deleted or signal), or no routing rules\n"
           "  1  it refused to start (the reason is alerted and logged) or the modem failed;\n"
           "     --status: no readable data folder\n"
           "  2  no port argument, an unknown option, or a bad --status command line\n"
           "\n"
           "Files of the installation folder (TOLVOSMS_HOME, else the folder that\n"
           "/etc/tolvoSMS/app-path names for an installed program, else the program's folder):\n"
           "  SetPath.xml                 read: the data folder (IOPath)\n"
           "  SerialPorts.xml             read: COM<n> to serial device; without an entry\n"
           "                              /dev/ttyS<n-1>\n"
           "  Settings/PortCOM<n>.xml     read: the port's settings; written: its Status\n"
           "  SettingsFS/FSportCOM<n>.xml written: the signal strength in percent (FS)\n"
           "  ModemInfo/MCOM<n>.xml       written: the modem's maker, model, revision, IMEI,\n"
           "                              network\n"
           "  ReadWriteTime.xml           read: the modem dialogue's waits RD1 and RD2 (ms)\n"
           "  InRules/<keyword>.xml       read: keyword rules\n"
           "  IKeySettings/InvalidKeySettings.xml  read: what to do with other messages\n"
           "  RoutingRules.xml            read: number prefixes to ports (routing engine)\n"
           "  ScriptHosts.xml             read: interpreters of rule scripts (VBS, JS, PL)\n"
           "  Security.xml                read: the character filter flag\n"
           "  Start<argument>.sch         created at start; the engine ends when it goes\n"
           "  tolvoGSM-<ARGUMENT>.lock    locked for the engine's life; a second engine of the\n"
           "                              port finds it held and exits 1\n"
           "Files of the data folder (named by SetPath.xml):\n"
           "  Msgs/PortCOM<n>/OUT/*.xml   read and deleted: the port's queue\n"
           "  Msgs/PortCOM<n>/IN/*.xml    written: received messages\n"
           "  Msgs/PortCOM0/OUT/*.xml     moved to the ports' queues (routing engine)\n"
           "  gLogs/PortCOM<n>/OUT        written: sent log records\n"
           "  gLogs/PortCOM<n>/Err        written: copies of records that failed\n"
           "  gLogs/PortCOM<n>/IN         written: received log records\n"
           "  gLogs/PortCOM<n>/SYS        written: system log records (errors)\n"
           "\n" +
           EnvironmentHelp();
}

std::optional<int> RunEngineOption(const std::vector<std::string>& arguments,
                                   const std::string& installFolder, const Clock& clock,
                                   std::ostream& out, std::ostream& err) {
    const ProgramTexts texts{"tolvoGSM", EngineHelpText(), VersionText("tolvoGSM")};
    // The port argument is the whole command line, trimmed, so blanks before an option word
    // do not make it a port name, and nothing at all is no port.
    std::vector<std::string> words = arguments;
    if (!words.empty()) words[0] = Trim(words[0]);
    std::string line;
    for (const std::string& word : words)
        line += word;
    if (Trim(line).empty()) return RefuseCommandLine("no port argument", texts, err);
    if (AsksForStatus(words)) return RunStatus(words, installFolder, clock, out, err);
    return AnswerLeadingOption(words, texts, out, err);
}

}  // namespace tolvo::engine
