#include "sender/quibo_sms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/error_report.h"
#include "common/paths.h"
#include "common/program_info.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"

namespace tolvo::sender {
namespace {

constexpr std::string_view kProgram = "QuiboSMS";
constexpr std::string_view kExpected = "ERROR: Command line parameter(s) expected!";
constexpr std::string_view kInsufficient = "ERROR: Insufficient command line parameter(s)!";
constexpr std::string_view kInvalid = "ERROR: Invalid command line parameter(s)!";
// The one message of the program with its own title.
constexpr std::string_view kNoFolderTitle = "SendSMS";
constexpr std::string_view kNoFolder = "ERROR: Cannot read message folder definition!";

// The classic error numbers the reports of the whole system use.
constexpr long kFileNotFound = 53;
constexpr long kInputPastEnd = 62;
constexpr long kPathFileAccess = 75;
constexpr long kPathNotFound = 76;

// The highest port the console offers; 0 is the routing engine's queue.
constexpr long kLastPort = 24;
// TP-DA holds at most 20 digits; anything longer can never be sent.
constexpr size_t kMaxNumberLength = 20;

std::string Report(long number, std::string_view description, std::string_view operation) {
    return ErrorReportText(number, description, SourceTag(kProgram, operation));
}

std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const size_t at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// Digits only: the port key goes into folder names, so "3/../../x", "-1" or "3.0" never do.
// Leading zeros are dropped ("03" is COM3), since no engine reads a folder PortCOM03.
bool ParsePortNumber(std::string_view text, int& port) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    long value = 0;
    if (!ParseWholeNumber(text, value) || value > kLastPort) return false;
    port = static_cast<int>(value);
    return true;
}

bool IsPhoneBookName(std::string_view destination) {
    return destination.size() >= 4 && EndsWithIgnoreCase(destination, ".TXT");
}

// Outside input as it may be shown in a message.
std::string Shown(std::string_view text, size_t length = 24) {
    return ShownText(text, length);
}

constexpr size_t kShownPath = 160;

// One comma-separated destination; a single piece is taken whole, empty pieces of a list are
// skipped.
std::vector<std::string> SplitDestinationList(std::string_view destination) {
    std::vector<std::string> pieces = SplitAt(Trim(destination), ',');
    if (pieces.size() == 1) return pieces;
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    return pieces;
}

Status CheckDestinations(const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers) {
        if (Status checked = CheckDestination(number); !checked) return checked;
    }
    return Ok();
}

// A destination typed on the command line is a number, a list of numbers or a phone book:
// "friends" (a phone book without .txt, say) is refused now, not failed by the engine later.
Status CheckCommandLineNumbers(const std::vector<std::string>& numbers) {
    if (Status checked = CheckDestinations(numbers); !checked) return checked;
    for (const std::string& number : numbers) {
        if (!IsNumber(number)) {
            return Error{"ERROR: Invalid destination: " + Shown(number) +
                         " (a number is digits with or without a leading +; a phone book name "
                         "ends in .txt)!"};
        }
    }
    return Ok();
}

// The port's queue and its four logs, found in any letter case or made in their one spelling.
Status PreparePortFolders(const RunState& state, const std::vector<PortFolder>& folders,
                          std::string_view operation) {
    Status created = tolvo::CreatePortFolders(state.dataFolder, state.portKey, folders);
    if (created) return Ok();
    // A folder that cannot be made below a data folder that exists is no access; without the
    // data folder the path is not found.
    const long number = IsDirectory(state.dataFolder) ? kPathFileAccess : kPathNotFound;
    return Error{Report(number, created.error(), operation)};
}

const std::vector<PortFolder> kLogFolders = {PortFolder::FailedLog, PortFolder::ReceivedLog,
                                             PortFolder::SentLog, PortFolder::SystemLog};

void AlertAndLog(RunState& state, const Environment& env, std::string error) {
    state.errorText = std::move(error);
    env.alert(kProgram, state.errorText);
    CreateSysLog(state, env);
}

long RecordErrorNumber(const RunState& state) {
    return IsDirectory(state.outFolder) ? kPathFileAccess : kPathNotFound;
}

// Names of the run's records: the counter goes up for every name tried. A name already taken
// (by another run in the same second) would silently lose the message; the next counter value
// gives a new name of the same form instead.
RecordBatch::NextName RecordNames(RunState& state, const Clock& clock) {
    return [&state, &clock] { return CounterRecordName(++state.recordCounter, clock.Now()); };
}

Result<std::vector<std::string>> LoadPhoneBook(const std::string& installFolder,
                                               const std::string& name) {
    const Result<std::string> text = ReadFileAll(ResolvePath(installFolder, "PhoneBook/" + name));
    if (!text) return Error{text.error()};
    std::vector<std::string> numbers = SplitPhoneBook(*text);
    if (numbers.empty()) {
        return Error{Report(kInputPastEnd, "no number in phone book " + name, "ReadFileAll")};
    }
    return numbers;
}

}  // namespace

// Exit status 0 says that every record is queued and flushed.
ExitStatus QueueRecords(RunState& state, const Environment& env) {
    const size_t total = state.numbers.size();
    const bool watched = env.progress && !state.phoneBook.empty() && total > kProgressAbove;
    size_t lastPercent = 0;
    RecordBatch batch(state.outFolder, RecordNames(state, *env.clock));
    for (size_t done = 0; done < total; ++done) {
        if (Status queued = CreateOUTMsg(state, state.numbers[done], *env.clock, batch); !queued) {
            AlertAndLog(state, env, queued.error());
            return ExitStatus::Failed;
        }
        // 100% waits for the last batch: a record is queued only once it is linked in.
        const size_t percent = (done + 1) * 100 / total;
        if (watched && percent != lastPercent && done + 1 < total) {
            env.progress(done + 1, total);
            lastPercent = percent;
        }
    }
    if (Status committed = batch.Commit(); !committed) {
        AlertAndLog(state, env,
                    Report(RecordErrorNumber(state), committed.error(), "CreateOUTMsg"));
        return ExitStatus::Failed;
    }
    if (watched) env.progress(total, total);
    return ExitStatus::Queued;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += arguments[i];
    }
    return line;
}

Status ParseCommandLine(std::string_view commandLine, RunState& state) {
    const std::string line = Trim(commandLine);
    if (line.empty()) return Error{std::string(kExpected)};
    // Every single blank splits, so two blanks in a row make an empty argument.
    const std::vector<std::string> pieces = SplitAt(line, ' ');
    if (pieces.size() < 3 || Trim(pieces[0]).empty()) return Error{std::string(kInsufficient)};
    if (!ParsePortNumber(pieces[0], state.port)) return Error{std::string(kInvalid)};
    state.portKey = PortKey(state.port);
    if (Trim(pieces[1]).empty()) return Error{std::string(kInsufficient)};
    state.destination = pieces[1];
    state.messageText.clear();
    for (size_t i = 2; i < pieces.size(); ++i) {
        state.messageText += ' ';
        state.messageText += pieces[i];
    }
    if (Trim(state.messageText).empty()) return Error{std::string(kInsufficient)};
    if (IsPhoneBookName(state.destination)) {
        // One name inside PhoneBook, never a path: "../../etc/x.txt" must not be read.
        if (state.destination.find('/') != std::string::npos) {
            return Error{"ERROR: Invalid phone book name: " + Shown(state.destination) + "!"};
        }
        state.phoneBook = state.destination;
        return Ok();
    }
    state.numbers = SplitDestinationList(state.destination);
    // ",,," names no number: queuing nothing is no success.
    if (state.numbers.empty()) return Error{std::string(kInsufficient)};
    return CheckCommandLineNumbers(state.numbers);
}

// The check of every number, the phone book's too: refused is what a record cannot hold
// faithfully (control characters: a NUL would cut the number) and what can never be an SMS
// address. A phone book's lines are otherwise queued as given (the engine reports what it cannot
// send); the command line takes numbers only (CheckCommandLineNumbers).
Status CheckDestination(std::string_view number) {
    for (const char c : number) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return Error{"ERROR: Invalid destination number: " + Shown(number) +
                         " (control character)!"};
        }
    }
    const std::string_view digits = number.starts_with('+') ? number.substr(1) : number;
    if (digits.size() > kMaxNumberLength) {
        return Error{"ERROR: Invalid destination number: " + Shown(number) + " (more than " +
                     std::to_string(kMaxNumberLength) + " characters)!"};
    }
    return Ok();
}

bool IsNumber(std::string_view text) {
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CountText(size_t count) {
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string ProgressBarText(size_t done, size_t total) {
    constexpr size_t kWidth = 40;
    const size_t shown = total == 0 ? 0 : std::min(done, total);
    const size_t filled = total == 0 ? kWidth : shown * kWidth / total;
    const size_t percent = total == 0 ? 100 : shown * 100 / total;
    std::string bar = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] ";
    const std::string percentText = std::to_string(percent) + "%";
    bar += std::string(4 - std::min<size_t>(4, percentText.size()), ' ') + percentText;
    return bar + "  " + CountText(shown) + "/" + CountText(total);
}

Status LoadPath(const std::string& installFolder, RunState& state) {
    // Without SetPath.xml the sender has no data folder (and says so); it does not fall back
    // to its own folder as the engine does.
    const DataFolder data =
        LoadDataFolder(installFolder, IOPathChoice::Last, MissingSetPath::UseEmpty);
    if (!data.error.empty()) return Error{Report(kPathFileAccess, data.error, "LoadPath")};
    state.dataFolder = data.folder;
    return Ok();
}

Status CreateFolders(RunState& state) {
    std::vector<PortFolder> folders = {PortFolder::Queue};
    folders.insert(folders.end(), kLogFolders.begin(), kLogFolders.end());
    if (Status created = PreparePortFolders(state, folders, "CreateFolders"); !created) {
        return created;
    }
    state.outFolder = PortFolderPath(state.dataFolder, state.portKey, PortFolder::Queue);
    return Ok();
}

Result<std::string> ReadFileAll(const std::string& path) {
    const std::string shown = Shown(path, kShownPath);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int code = errno;
        const long number = code == ENOENT ? kFileNotFound : kPathFileAccess;
        return Error{
            Report(number, "cannot open " + shown + ": " + SystemErrorText(code), "ReadFileAll")};
    }
    // A FIFO or a device would block the batch job for ever.
    if (!S_ISREG(info.st_mode)) {
        return Error{Report(kPathFileAccess, shown + " is not a file", "ReadFileAll")};
    }
    Result<std::string> content = ReadWholeFile(path);
    if (!content) return Error{Report(kPathFileAccess, content.error(), "ReadFileAll")};
    if (content->empty()) {
        return Error{Report(kInputPastEnd, "Input past end of file: " + shown, "ReadFileAll")};
    }
    // Editors that save UTF-8 with a byte-order mark would put it before the first number.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (content->starts_with(kByteOrderMark)) content->erase(0, kByteOrderMark.size());
    return ToUtf8(*content);
}

// Lines may end in CR LF, LF or CR: a phone book saved on Linux (LF only) must not run all
// its numbers together into one.
std::vector<std::string> SplitPhoneBook(std::string_view text) {
    std::vector<std::string> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        const std::string number = Trim(text.substr(start, end - start));
        if (!number.empty()) numbers.push_back(number);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return numbers;
}

Status CreateOUTMsg(RunState& state, const std::string& number, const Clock& clock,
                    RecordBatch& batch) {
    RecordFields fields;
    fields.dest = !number.empty() && number[0] != '+' ? "+" + number : number;
    fields.text = state.messageText;  // escaped once here, once more by the XML writer
    fields.time = GeneralDateTime(clock.Now());
    const Status added = batch.Add(SerializeRecord(RecordKind::Queued, fields));
    if (!added) return Error{Report(RecordErrorNumber(state), added.error(), "CreateOUTMsg")};
    return Ok();
}

void CreateSysLog(RunState& state, const Environment& env) {
    const std::string text = std::move(state.errorText);
    state.errorText.clear();
    // With no data folder the record would land below the current folder, outside the tree.
    if (state.dataFolder.empty() || state.portKey.empty()) return;
    if (Status created = PreparePortFolders(state, kLogFolders, "CreateSysLog"); !created) {
        env.alert(kProgram, created.error());
        return;
    }
    const LocalTime now = env.clock->Now();
    const std::string folder =
        PortFolderPath(state.dataFolder, state.portKey, PortFolder::SystemLog);
    const Result<WriteOutcome> written = WriteRecord(
        folder, SystemLogName(now), RecordKind::SystemLog, {"", text, GeneralDateTime(now)});
    if (!written) env.alert(kProgram, Report(kPathFileAccess, written.error(), "CreateSysLog"));
}

// Queuing for a stopped port is no failure (the records wait for the engine), but the caller
// should know that nothing sends them yet.
std::string EngineStoppedNotice(const std::string& installFolder, int port, size_t count) {
    if (ProbeEngineOfPort(installFolder, port).state != Liveness::NotRunning) return {};
    const std::string engine =
        port == 0 ? "the routing engine (COM0)" : "the engine of " + PortKey(port);
    const std::string records = count == 1 ? "the queued message waits"
                                           : "the " + CountText(count) + " queued messages wait";
    return engine + " is not running: " + records + " until it starts";
}

ExitStatus Run(const std::vector<std::string>& arguments, const Environment& env) {
    RunState state;
    // Arguments in another encoding are read as Windows-1252: every file written is UTF-8.
    if (Status parsed = ParseCommandLine(ToUtf8(JoinArguments(arguments)), state); !parsed) {
        env.alert(kProgram, parsed.error());
        return ExitStatus::Refused;
    }
    if (Status loaded = LoadPath(env.installFolder, state); !loaded) {
        AlertAndLog(state, env, loaded.error());
        return ExitStatus::Failed;
    }
    if (Trim(state.dataFolder).empty()) {
        env.alert(kNoFolderTitle, kNoFolder);
        return ExitStatus::Failed;
    }
    if (Status created = CreateFolders(state); !created) {
        AlertAndLog(state, env, created.error());
        return ExitStatus::Failed;
    }
    if (!state.phoneBook.empty()) {
        Result<std::vector<std::string>> numbers =
            LoadPhoneBook(env.installFolder, state.phoneBook);
        // The caller learns of a missing phone book too, not only the log.
        if (!numbers) {
            AlertAndLog(state, env, numbers.error());
            return ExitStatus::Failed;
        }
        // Checked before the first record, so a bad line queues nothing and a second run
        // after the fix sends no number twice.
        if (Status checked = CheckDestinations(*numbers); !checked) {
            env.alert(kProgram, checked.error() + " (phone book " + state.phoneBook + ")");
            return ExitStatus::Refused;
        }
        state.numbers = std::move(*numbers);
    }
    const ExitStatus queued = QueueRecords(state, env);
    if (queued == ExitStatus::Queued && env.notice) {
        const std::string notice =
            EngineStoppedNotice(env.installFolder, state.port, state.numbers.size());
        if (!notice.empty()) env.notice(notice);
    }
    if (queued == ExitStatus::Queued && env.say) {
        const size_t count = state.numbers.size();
        env.say("queued " + CountText(count) + (count == 1 ? " message" : " messages") + " for " +
                state.portKey + (state.port == 0 ? " (routing)" : ""));
    }
    return queued;
}

std::optional<int> AnswerOption(const std::vector<std::string>& arguments, std::ostream& out,
                                std::ostream& err) {
    // The first word as ParseCommandLine takes it: of the whole line, trimmed.
    const std::string line = Trim(JoinArguments(arguments));
    const std::string first = line.substr(0, line.find(' '));
    if (first.size() > 1 && first[0] == '-' &&
        std::all_of(first.begin() + 1, first.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;  // a port number, refused as not numeric
    }
    const ProgramTexts texts{kProgram, HelpText(), VersionText(kProgram)};
    return AnswerLeadingOption({first}, texts, out, err);
}

std::string HelpText() {
    return "usage: QuiboSMS PORT DESTINATION WORD [WORD ...]\n"
           "       QuiboSMS -h | --help | -V | --version\n"
           "\n"
           "Queues one text message for the engine of port COM<PORT> and ends. When that engine\n"
           "is not running, the message is queued all the same and a line on standard error\n"
           "says that it waits until the engine starts (the exit status stays 0).\n"
           "  PORT         the port number without COM: 1 to 24, or 0 for the routing engine's\n"
           "               queue (the message goes to the port whose number prefix matches)\n"
           "  DESTINATION  a number (digits, with or without a leading +; one is put in front\n"
           "               when missing), several numbers joined by \",\" without blanks, or the\n"
           "               name of a phone-book file ending in .txt in the PhoneBook folder of\n"
           "               the installation folder (one number a line; blank lines skipped)\n"
           "  WORD ...     the message text: the words joined by single blanks\n"
           "A first argument starting with \"-\" is an option (a negative PORT is refused as\n"
           "not numeric); words after it are never options: \"QuiboSMS 3 +4917 -5 degrees\"\n"
           "sends \"-5 degrees\".\n"
           "\n"
           "One message record is written per number. Every number is checked before the first\n"
           "record, so a refused command line or phone book queues nothing. On a terminal it\n"
           "says what it queued (\"queued 3 messages for COM3\"), and a phone book of more than\n"
           "1,000 numbers shows a progress bar on standard error; otherwise it is silent on\n"
           "success. Problems go to standard error and syslog, and errors of the work also into\n"
           "the port's system log.\n"
           "\n"
           "Exit status:\n"
           "  0  every record was queued\n"
           "  1  the work failed: no data folder (SetPath.xml), a phone book that cannot be read\n"
           "     or holds no number, a folder or record that cannot be written\n"
           "  2  the command line (an unknown option too) or a number of the phone book was\n"
           "     refused; nothing was queued\n"
           "\n"
           "Files:\n"
           "  <installation>/SetPath.xml            read: the data folder (IOPath)\n"
           "  <installation>/PhoneBook/<name>.txt   read: a phone book\n"
           "  <installation>/tolvoGSM-PORTCOM<n>.lock  asked, never locked: whether the engine\n"
           "                                        runs\n"
           "  <data>/Msgs/PortCOM<n>/OUT/*_.XML     written: one record per number\n"
           "  <data>/gLogs/PortCOM<n>/SYS/*.xml     written: a record of each error\n"
           "  The port's missing Msgs and gLogs folders are created.\n"
           "\n" +
           EnvironmentHelp();
}

}  // namespace tolvo::sender
