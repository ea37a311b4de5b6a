#include "engine/engine_reporter.h"

#include "common/alert.h"
#include "common/error_report.h"
#include "common/port_files.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/time_text.h"

namespace tolvo::engine {

std::string EngineSource(std::string_view operation) {
    return " " + SourceTag("tolvoGSM", operation);
}

void EngineReporter::Status(std::string_view port, std::string_view text) {
    journal_.Status(text);
    const tolvo::Status updated = UpdateStatus(installFolder_, port, text, NameMatch::IgnoreCase);
    if (!updated.ok()) ReportError("UpdateStatus", 1, updated.error());
}

void EngineReporter::CreateSysLog(std::string_view text) {
    journal_.Error(text);
    WriteSysLog(text);
}

void EngineReporter::WriteSysLog(std::string_view text) {
    if (systemLogFolder_.empty()) return;
    const LocalTime now = clock_.Now();
    // A second record within the same second takes the next free name (WriteRecord).
    const auto written = WriteRecord(systemLogFolder_, SystemLogName(now), RecordKind::SystemLog,
                                     {"", std::string(text), GeneralDateTime(now)});
    NoteDataWrite(systemLogFolder_, "system log records", written.error(), text);
}

void EngineReporter::LogError(std::string_view text) {
    if (LogsErrors()) {
        CreateSysLog(text);
    } else {
        journal_.Error(text);
    }
}

void EngineReporter::LogNotice(std::string_view text) {
    journal_.Notice(text);
    if (LogsErrors()) WriteSysLog(text);
}

void EngineReporter::ReportError(std::string_view operation, long number,
                                 std::string_view description) {
    LogError(ErrorReportText(number, description, EngineSource(operation)));
}

void EngineReporter::Box(std::string_view text) {
    Alert("tolvoGSM", text);
}

void EngineReporter::NoteDataWrite(const std::string& folder, std::string_view what,
                                   std::string_view error, std::string_view lost) {
    const std::string said = writeAlerts_.Note(folder, what, error, lost);
    if (!said.empty()) Box(said);
}

void EngineReporter::RecordWrite(std::string_view operation, const std::string& folder,
                                 std::string_view what, std::string_view error,
                                 std::string_view lost) {
    NoteDataWrite(folder, what, error, lost);
    if (!error.empty()) ReportError(operation, 76, error);
}

std::string FolderWriteAlerts::Note(const std::string& folder, std::string_view what,
                                    std::string_view error, std::string_view lost) {
    if (error.empty()) {
        if (failing_.erase(folder) == 0) return {};
        return std::string(what) + " are written again in " + folder;
    }
    if (!failing_.insert(folder).second) return {};
    // An error report spans lines (CR LF); the alert is one line.
    std::string first(lost);
    for (char& c : first) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::string text = "cannot write " + std::string(what) + " in " + folder + ": " +
                       std::string(error) + " (said once until it works again)";
    if (!first.empty()) text += "; not written: " + first;
    return text;
}

}  // namespace tolvo::engine
