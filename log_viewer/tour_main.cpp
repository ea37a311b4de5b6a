// log_viewer_tour INSTALL_FOLDER OUTPUT_FOLDER: the log viewer's windows as PNGs (its logs, the
// filter, the report splash and preview), run by tools/console_screenshots.sh under Xvfb.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <cstdio>

#include "desktop/message_boxes.h"
#include "desktop/testing/pictures.h"
#include "log_viewer/log_database.h"
#include "log_viewer/log_window.h"
#include "reports/report_preview.h"

namespace {

using namespace tolvo::log_viewer;

void Save(QWidget& widget, const QString& folder, const QString& name) {
    tolvo::console::tour::SavePicture(widget, folder, name);
}

void ShowType(FrmLog& window, LogType type) {
    auto* types = window.findChild<QComboBox*>("cboLogType");
    types->setCurrentIndex(static_cast<int>(type));
    emit types->activated(static_cast<int>(type));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: log_viewer_tour INSTALL_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string install = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    tolvo::console::DesktopMessageBoxes boxes;
    LogViewerEnvironment environment{install, &boxes, {}, {}};
    environment.report = [&out](QWidget* parent, const tolvo::reports::ReportContent& report) {
        tolvo::reports::ReportPreview preview(report, parent);
        preview.setWindowState(Qt::WindowNoState);
        preview.resize(900, 700);
        preview.show();
        Save(preview, out, "TolvoSMSLog-ReportPreview");
    };
    FrmLog window(std::move(environment));
    window.show();
    window.Start();
    Save(window, out, "TolvoSMSLog-FrmLog-Outgoing");
    for (LogType type : {LogType::Incoming, LogType::Error, LogType::System}) {
        ShowType(window, type);
        Save(window, out, QString("TolvoSMSLog-FrmLog-%1").arg(LogTypeCaption(type)).remove(' '));
    }
    ShowType(window, LogType::Outgoing);
    auto* archives = window.findChild<QComboBox*>("cboArchive");
    if (const int month = archives->findText("Archived: 2026-11"); month >= 0) {
        archives->setCurrentIndex(month);
        emit archives->activated(month);
        Save(window, out, "TolvoSMSLog-FrmLog-Archived");
        archives->setCurrentIndex(0);
        emit archives->activated(0);
    }
    window.findChild<QLineEdit*>("txtFilter")->setText("order 2");
    Save(window, out, "TolvoSMSLog-FrmLog-Filter");
    auto* splash = window.findChild<tolvo::reports::FrmInitRptSplash*>("FrmInitRptSplash");
    splash->ShowNow();
    Save(*splash, out, "TolvoSMSLog-FrmInitRptSplash");
    splash->hide();
    window.PreviewReport();
    return 0;
}
