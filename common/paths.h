// The two roots and every name below them. Names are matched without regard to ASCII case:
// writers spell some names differently (StartPORTCOM0.sch, StartportCOM0.sch), and every one
// of them must reach the same file on a case-sensitive file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo {

// The folder of the running executable.
std::string ProgramFolder();

// The installation folder (settings, start flags, rules, scripts), without a trailing "/":
// TOLVOSMS_HOME when set; else, for an installed tree (programs beside share/tolvosms, in a
// folder only root can change), the folder that /etc/tolvoSMS/app-path names; else the program
// folder (a source build, where the two are one).
std::string InstallFolder();

// Where the programs of `installFolder` lie (tolvoGSM for the console, tolvoSMSAlert): the
// program folder in an installed tree, whose installation folder others can write; else the
// installation folder itself.
std::string ProgramFolderOf(const std::string& installFolder);

// A shipped read-only file or folder (help, *.rpt): the installation folder's own when it has
// one, else, in an installed tree, the one in share/tolvosms beside the programs.
std::string ShippedFilePath(const std::string& installFolder, std::string_view name);

// The folder the first line of `appPathFile` names (the console's full path, cut before the
// executable's name "TolvoSMS" found without regard to case). Empty when it names none.
std::string AppPathFolder(const std::string& appPathFile);

// The installation folder as a library loaded into someone else's process finds it:
// TOLVOSMS_HOME when set, else AppPathFolder(appPathFile). Empty when neither gives a folder.
std::string InstallFolderForLibrary(const std::string& appPathFile = "/etc/tolvoSMS/app-path");

// `relative` ("Msgs/PortCOM3/OUT") below `root`, each component matched exactly first and
// then without regard to case; components that do not exist keep the caller's spelling.
// `root` is taken as it is; an empty root means the current folder.
std::string ResolvePath(std::string_view root, std::string_view relative);

// The name in `folder` that equals `name` without regard to case; empty when there is none.
std::string FindName(const std::string& folder, std::string_view name);

// Regular files of `folder` whose names end in ".xml" in any case, in ascending
// case-insensitive order. Empty when the folder does not exist.
std::vector<std::string> ListXmlFiles(const std::string& folder);
// The same for any ending (".vbs"), matched without regard to case.
std::vector<std::string> ListFilesEnding(const std::string& folder, std::string_view ending);

enum class IOPathChoice {
    Last,   // engine, console, log viewer, command-line sender
    First,  // message API
};

enum class MissingSetPath {
    UseInstallFolder,  // the data folder is the installation folder + "/"
    UseEmpty,          // the data folder stays empty (paths relative to the current folder)
};

struct DataFolder {
    std::string folder;  // ends in "/" unless empty
    std::string error;   // why SetPath.xml could not be read; the folder is then empty
};

// The data folder named by SetPath.xml in the installation folder.
DataFolder LoadDataFolder(const std::string& installFolder, IOPathChoice choice,
                          MissingSetPath missing = MissingSetPath::UseInstallFolder);

// Port key "COM" + n; port folder name "Port" + key.
std::string PortKey(int port);

// The folders of a port below the data folder. Each has one spelling, the one the console
// creates and the documentation names: Msgs/PortCOMn/{IN,OUT},
// gLogs/PortCOMn/{IN,OUT,Err,SYS,Rpt} (Rpt: the delivery records of status reports).
enum class PortFolder {
    Queue,
    Received,
    ReceivedLog,
    SentLog,
    FailedLog,
    SystemLog,
    DeliveryReportLog
};

// "Msgs/PortCOM3/OUT" for the port key "COM3": the canonical spelling, relative to the data
// folder.
std::string PortFolderName(std::string_view portKey, PortFolder folder);

// The port folder below the data folder: an existing one found in any letter case, else the
// canonical spelling.
std::string PortFolderPath(const std::string& dataFolder, std::string_view portKey,
                           PortFolder folder);

// Creates each of `folders` of the port with its parents (Msgs or gLogs, then Port<key>) where
// missing, in order. A folder that exists in any letter case is used, a missing one gets the
// canonical spelling, so no second spelling of a folder ever appears. Every writer that makes a
// port folder makes it here. Errors as CreateFolders.
Status CreatePortFolders(const std::string& dataFolder, std::string_view portKey,
                         const std::vector<PortFolder>& folders);

// Every folder of port n: for a real port the queue, the received folder and the five logs; for
// the routing port 0 only its queue.
std::vector<PortFolder> AllPortFolders(int port);

// Folders of port n below the data folder, resolved.
std::string PortQueueFolder(const std::string& dataFolder, int port);     // Msgs/PortCOMn/OUT
std::string PortReceivedFolder(const std::string& dataFolder, int port);  // Msgs/PortCOMn/IN
std::string RoutingQueueFolder(const std::string& dataFolder);            // Msgs/PortCOM0/OUT
// Msgs/PortCOMn/.incomplete: the engine's parts of long messages still waiting for the rest
// (hidden, and no queue or received folder, so no reader of records lists it).
std::string PortIncompleteFolder(const std::string& dataFolder, int port);

enum class LogKind { Received, Sent, Failed, System, DeliveryReport };
// gLogs/PortCOMn/IN, OUT, Err, SYS or Rpt.
std::string PortLogFolder(const std::string& dataFolder, int port, LogKind kind);

// The folders of port n below the data folder, parents first, as the console creates them:
// Msgs, Msgs/PortCOMn with IN and OUT, gLogs, gLogs/PortCOMn with IN, OUT, Err and SYS. For the
// routing port 0 only Msgs, Msgs/PortCOM0 and its OUT.
std::vector<std::string> PortDataFolders(int port);

// Creates each of `relatives` below `root` that is missing, in order (parents first). Names are
// resolved without regard to case; a new one gets the caller's spelling and is flushed into its
// parent, or a power cut could take it with the records written into it. Stops at the first that
// cannot be created: "cannot create <path>: <reason>".
Status CreateFolders(const std::string& root, const std::vector<std::string>& relatives);

// Start flag files: installation folder + "/Start" + port argument + ".sch". The argument is
// "port" + port key for a port engine and "PORTCOM0" for the routing engine.
std::string StartFlagPath(const std::string& installFolder, std::string_view portArgument);
std::string StartFlagPathForPort(const std::string& installFolder, int port);  // StartportCOMn.sch
bool StartFlagExists(const std::string& installFolder, std::string_view portArgument);
bool CreateStartFlag(const std::string& installFolder, std::string_view portArgument);
// True when the file is gone afterwards (also when it was never there).
bool DeleteStartFlag(const std::string& installFolder, std::string_view portArgument);

// The port engine's note of queued records it sent (or tried) but could not delete, so that a
// restarted engine does not send them again: installation folder + "/Undeleted" + port key +
// ".txt" (UndeletedCOM3.txt), one record name a line. It lies outside the data folder, which
// may be the one that cannot be written.
std::string UndeletedNotePath(const std::string& installFolder, std::string_view portKey);

// The port engine's note of queued records refused for a passing reason and kept for another
// try: installation folder + "/SendTries" + port key + ".txt" (SendTriesCOM3.txt), one record a
// line, so that the tries counted survive a restart of the engine.
std::string SendTriesPath(const std::string& installFolder, std::string_view portKey);

}  // namespace tolvo
