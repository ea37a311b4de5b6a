// QuiboSMS: queues one text message for one port, to one number, a comma-separated list of
// numbers or every number of a phone-book file, and ends.
//
//   QuiboSMS port-number destination word [word ...]
//
// Exit status: 0 only when every record was queued, so that callers can tell; 2 when the command
// line or a number of the phone book was refused (no record written); 1 when the work failed
// (data folder, phone book, a record that could not be written). Every failure also raises its
// alert (standard error and syslog), which never blocks. On success it is silent unless the
// caller set `say` (standard output is a terminal) or the port's engine is not running (then
// `notice` says so, since nothing will send the records until it starts); a phone book of more
// than 1,000 numbers shows its progress through `progress` (standard error is a terminal).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/record_batch.h"
#include "common/result.h"

namespace tolvo::sender {

enum class ExitStatus {
    Queued = 0,
    Failed = 1,
    Refused = 2,
};

// What a run needs from outside, so tests can set the folder, the clock and catch the alerts.
struct Environment {
    std::string installFolder;  // no trailing "/"
    const Clock* clock = nullptr;
    // title (the program name of the alert) and text
    std::function<void(std::string_view, std::string_view)> alert;
    // What was done, for a person at a terminal ("queued 1,000 messages for COM3"); unset for
    // scripts.
    std::function<void(std::string_view)> say;
    // Records written so far of `total`; unset when nobody watches. Called only for phone books
    // of more than kProgressAbove numbers, at most once per whole percent, and with done ==
    // total once every record is queued.
    std::function<void(size_t done, size_t total)> progress;
    // A word for the caller that is no failure: the records are queued, but the port's engine
    // is not running, so they wait. Unset: nothing is said.
    std::function<void(std::string_view)> notice;
};

constexpr size_t kProgressAbove = 1000;

// Built from the command line and held for the life of the process.
struct RunState {
    int port = 0;
    std::string portKey;               // "COM3"
    std::string destination;           // the second argument, as typed
    std::string phoneBook;             // the destination when it names a phone-book file
    std::vector<std::string> numbers;  // the destinations to write, in order
    std::string messageText;           // each word preceded by one blank
    std::string dataFolder;            // ends in "/"
    std::string outFolder;
    int recordCounter = 0;
    std::string errorText;  // the last error, empty when none is pending
};

// The command line as the user typed it: the arguments joined by single blanks, so that an empty
// argument stands for two blanks in a row.
std::string JoinArguments(const std::vector<std::string>& arguments);

// Argument check: fills port, destination, numbers or phoneBook and messageText. The error is
// the message to show.
Status ParseCommandLine(std::string_view commandLine, RunState& state);

// A number of the list or the phone book that can be queued. The error is the message to show.
Status CheckDestination(std::string_view number);

// A number as the command line takes it: digits, with or without a leading "+".
bool IsNumber(std::string_view text);

// "1,000": counts as the terminal shows them.
std::string CountText(size_t count);

// One line of the progress bar, without its line ending: "[#####   ]  50%  1,200/2,400".
std::string ProgressBarText(size_t done, size_t total);

// The data folder from SetPath.xml (empty when the file is missing). The error is the error
// report text.
Status LoadPath(const std::string& installFolder, RunState& state);

// Creates the missing queue and log folders of the port; never the data folder itself.
Status CreateFolders(RunState& state);

// The whole phone-book file as UTF-8 text; empty files and files that are not regular files
// are errors.
Result<std::string> ReadFileAll(const std::string& path);

// The numbers of a phone-book file, one a line, trimmed, blank lines skipped.
std::vector<std::string> SplitPhoneBook(std::string_view text);

// Writes one queued record for `number` into the batch of the OUT folder, which names it
// counter + date + time + "_.XML" when it commits.
Status CreateOUTMsg(RunState& state, const std::string& number, const Clock& clock,
                    RecordBatch& batch);

// Writes the records of state.numbers; every one is queued and flushed when it returns Queued.
ExitStatus QueueRecords(RunState& state, const Environment& env);

// Writes state.errorText as a system log record of the port (when there is a data folder) and
// clears it.
void CreateSysLog(RunState& state, const Environment& env);

// The text of --help.
std::string HelpText();

// The first argument as an option: --help (-h) and --version (-V) answered on `out`, any other
// word starting with "-" refused with the usage on `err` (status 2, nothing written). Nothing
// for a command line of the sender's own: only the first word can be an option, so a message
// word such as "-5" is sent, and a negative port ("-3") gets the sender's own refusal.
std::optional<int> AnswerOption(const std::vector<std::string>& arguments, std::ostream& out,
                                std::ostream& err);

// What `notice` says after queuing `count` records for port `port` (0: routing) whose engine
// holds no lock; empty while it runs or when that cannot be told.
std::string EngineStoppedNotice(const std::string& installFolder, int port, size_t count);

// The whole run; `arguments` are those after the program name.
ExitStatus Run(const std::vector<std::string>& arguments, const Environment& env);

}  // namespace tolvo::sender
