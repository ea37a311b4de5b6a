#include "desktop/console_log.h"

#include "common/error_report.h"
#include "common/paths.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/time_text.h"

namespace tolvo::console {

std::string ConsoleSourceTag(std::string_view handler) {
    return SourceTag("tolvoSMS", handler);
}

std::string ConsoleErrorReport(std::string_view description, std::string_view sourceTag) {
    return ErrorReportText(kPathFileAccess, description, sourceTag);
}

std::string ConsoleLogFolder(const std::string& dataFolder) {
    return ResolvePath(dataFolder, "gLogs/Console/SYS");
}

Status CreateSysLog(const std::string& installFolder, const Clock& clock, std::string_view dest,
                    std::string_view text) {
    DataFolder data = LoadDataFolder(installFolder, IOPathChoice::Last);
    if (!data.error.empty()) return Error{data.error};
    // The main window uses the installation folder when SetPath.xml names none.
    if (data.folder.empty()) data.folder = installFolder + "/";
    if (Status made = CreateFolders(data.folder, {"gLogs", "gLogs/Console", "gLogs/Console/SYS"});
        !made) {
        return made;
    }
    const LocalTime now = clock.Now();
    const Result<WriteOutcome> written =
        WriteRecord(ConsoleLogFolder(data.folder), SystemLogName(now), RecordKind::SystemLog,
                    {std::string(dest), std::string(text), GeneralDateTime(now)});
    if (!written) return Error{written.error()};
    return Ok();
}

}  // namespace tolvo::console
