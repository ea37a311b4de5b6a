// FrmLog: the log viewer's one window. Pick a port and a log type, see the log, clear it, or
// preview its report. Tests drive it offscreen through LogViewerEnvironment.
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "desktop/help_window.h"
#include "log_viewer/log_records.h"
#include "reports/report_render.h"
#include "reports/report_splash.h"

class QComboBox;
class QFileSystemWatcher;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTimer;
class QTreeView;

namespace tolvo::console {
class MessageBoxes;
}

namespace tolvo::log_viewer {

class LogListModel;

// Shows a report (the preview window); tests record the call instead.
using ReportViewer = std::function<void(QWidget* parent, const reports::ReportContent& report)>;

struct LogViewerEnvironment {
    std::string installFolder;
    console::MessageBoxes* boxes = nullptr;  // required
    console::HelpViewer help;                // empty: the console's help window
    ReportViewer report;                     // empty: the report module's preview window
};

class FrmLog final : public QWidget {
    Q_OBJECT
  public:
    explicit FrmLog(LogViewerEnvironment environment, QWidget* parent = nullptr);
    ~FrmLog() override;

    // Form_Load: data folder, ports, the outgoing log of the last port, then the message about
    // a missing data folder. Called once the window is shown.
    void Start();

    LogType SelectedType() const;
    const std::string& DataFolder() const { return dataFolder_; }
    // The rows of a log's list as last loaded (not filtered).
    const std::vector<LogRow>& Rows(LogType type) const;
    // The rows the list of `type` shows through the filter.
    int ShownRowCount(LogType type) const;

    void ShowLog();        // cboLogType_Click, cboArchive and cmdRefreshLog
    void ClearShownLog();  // cmdClearLog_Click
    void PreviewReport();  // cmdReport_Click
    // Reads the records written to the shown log since it was loaded.
    void FollowLog();
    // The month of the archive shown ("2026-11"); empty for the live folder.
    std::string ShownMonth() const;

  private:
    struct LogList {
        LogListModel* model = nullptr;
        QSortFilterProxyModel* filter = nullptr;
        QTreeView* view = nullptr;
        std::vector<std::string> files;
        int skipped = 0;
    };

    void BuildWindow();
    QTreeView* BuildList(LogType type, const char* name);
    void LoadPathConn();
    void LoadComPort();
    void LoadLog(LogType type);
    // The archive choices of the port and type: the live folder, then "Archived: <month>";
    // the month shown stays chosen while it has an archive.
    void ListArchiveChoices();
    void WatchFolder(const std::string& folder);
    void ApplyFilter();
    void UpdateStatus();
    void ReportError(const char* step, const std::string& description);
    std::string ShownFolder() const;
    LogList& List(LogType type) { return lists_[static_cast<std::size_t>(type)]; }
    const LogList& List(LogType type) const { return lists_[static_cast<std::size_t>(type)]; }

    LogViewerEnvironment environment_;
    std::string dataFolder_;
    std::string watchedFolder_;
    std::array<LogList, 5> lists_;
    QComboBox* const cboComPort_;
    QComboBox* const cboLogType_;
    QComboBox* const cboArchive_;
    QLineEdit* const txtFilter_;
    QStackedWidget* const stack_;
    QLabel* const lblStatus_;
    QPushButton* const cmdHelp_;
    QPushButton* const cmdRefreshLog_;
    QPushButton* const cmdClearLog_;
    QPushButton* const cmdReport_;
    QPushButton* const cmdExit_;
    QFileSystemWatcher* const watcher_;
    QTimer* const followTimer_;
    reports::FrmInitRptSplash* const splash_;
};

}  // namespace tolvo::log_viewer
