// The log viewer with a log of 100,000 sent records: the window listing it at start (target:
// under 2 s) and its report written to PDF, database fill included (target: under 5 s).
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "desktop/message_boxes.h"
#include "log_viewer/log_database.h"
#include "log_viewer/log_window.h"
#include "reports/report_render.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolvo::log_viewer::LogType;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool WriteLog(const tolvo::TempFolder& install, int records) {
    const std::string folder = install.MakeFolder("gLogs/PortCOM1/OUT");
    for (int i = 0; i < records; ++i) {
        char name[40];
        char time[24];
        std::snprintf(name, sizeof name, "20261224%06d.xml", i);
        std::snprintf(time, sizeof time, "2026-12-24 %02d:%02d:%02d", i / 3600 % 24, i / 60 % 60,
                      i % 60);
        const tolvo::RecordFields fields{
            "+4915112" + std::to_string(100000 + i),
            "Message " + std::to_string(i) + ": your order & delivery <ok>", time};
        if (!tolvo::WriteRecord(folder, name, tolvo::RecordKind::SentLog, fields).ok())
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100'000;
    tolvo::TempFolder install;
    install.Write("Settings/PortCOM1.xml", "<Port/>");
    if (!WriteLog(install, records)) {
        std::fprintf(stderr, "cannot write the log\n");
        return 1;
    }
    const std::string reports = std::string(TOLVO_LOG_REPORTS_DIR) + "/OutLog.rpt";

    tolvo::console::RecordedMessageBoxes boxes;
    auto start = Clock::now();
    tolvo::log_viewer::FrmLog window({install.path(), &boxes, {}, {}});
    window.show();
    window.Start();
    QApplication::processEvents();
    const double listed = SecondsSince(start);
    const std::size_t rows = window.Rows(LogType::Outgoing).size();

    start = Clock::now();
    auto database = tolvo::log_viewer::LogDatabase::Open(install / "gLogTable.db");
    const auto filled = database ? database->Fill(LogType::Outgoing, window.Rows(LogType::Outgoing))
                                 : tolvo::Result<int>(tolvo::Error{database.error()});
    const double fill = SecondsSince(start);
    const tolvo::Status pdf = filled
                                  ? tolvo::reports::RenderReportToPdf(
                                        reports, install / "gLogTable.db", install / "OutLog.pdf")
                                  : tolvo::Status(tolvo::Error{filled.error()});
    const double reported = SecondsSince(start);

    std::printf("%d sent records listed at start:       %.2f s (target < 2 s), %zu rows\n", records,
                listed, rows);
    std::printf("report: database filled:              %.2f s\n", fill);
    std::printf("report: filled and rendered to PDF:   %.2f s (target < 5 s)\n", reported);
    if (rows != static_cast<std::size_t>(records) || !boxes.Shown().empty() || !pdf) {
        std::fprintf(stderr, "unexpected: %s %s\n", pdf.error().c_str(),
                     boxes.LastText().toStdString().c_str());
        return 1;
    }
    return 0;
}
