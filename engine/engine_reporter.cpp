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
    const tolvo::Status updated = UpdateStatus(installFolder_, port, text, NameMatch::IgnoreCase);
    if (!updated.ok()) ReportError("UpdateStatus", 1, updated.error());
}

void EngineReporter::CreateSysLog(std::string_view text) {
    if (systemLogFolder_.empty()) return;
    const LocalTime now = clock_.Now();
    // A second record within the same second takes the next free name (WriteRecord).
    [[maybe_unused]] const auto written =
        WriteRecord(systemLogFolder_, SystemLogName(now), RecordKind::SystemLog,
                    {"", std::string(text), GeneralDateTime(now)});
}

void EngineReporter::LogError(std::string_view text) {
    if (LogsErrors()) CreateSysLog(text);
}

void EngineReporter::ReportError(std::string_view operation, long number,
                                 std::string_view description) {
    LogError(ErrorReportText(number, description, EngineSource(operation)));
}

void EngineReporter::Box(std::string_view text) {
    Alert("tolvoGSM", text);
}

}  // namespace tolvo::engine
