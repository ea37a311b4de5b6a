#include "log_viewer/log_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>

#include <sys/stat.h>
#include "common/testing/temp_folder.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/desktop_fixture.h"

#include "common/log_archive.h"

namespace tolvo::log_viewer {
namespace {

using console::Child;

bool WaitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30'000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string Sent(const char* number, const char* text) {
    return std::string("<Msg><Dest>") + number + "</Dest><LogTime>2026-12-24 10:00:00</LogTime>" +
           "<MsgTxt>" + text + "</MsgTxt></Msg>";
}

class LogWindowTest : public ::testing::Test {
  protected:
    LogWindowTest() {
        install_.Write("Settings/PortCOM3.xml", "<Port/>");
        install_.Write("Settings/PortCOM5.xml", "<Port/>");
        install_.Write("SetPath.xml", "<Path><IOPath>" + data_.path() + "/</IOPath></Path>");
        for (const char* report :
             {"InLog.rpt", "OutLog.rpt", "ErrLog.rpt", "SysLog.rpt", "DlvLog.rpt"})
            std::filesystem::copy_file(std::string(TOLVO_LOG_REPORTS_DIR) + "/" + report,
                                       install_ / report);
    }

    FrmLog& Open() {
        LogViewerEnvironment environment{install_.path(), &boxes_, {}, {}};
        environment.help = [this](QWidget*, const std::string&, const QString& topic) {
            helpTopics_.push_back(topic);
        };
        environment.report = [this](QWidget*, const reports::ReportContent& report) {
            reportTitle_ = QString::fromStdString(report.definition.title);
            for (const reports::ReportRow& row : report.rows) {
                QStringList cells;
                for (const std::string& cell : row)
                    cells << QString::fromStdString(cell);
                reportRows_.push_back(cells);
            }
        };
        window_ = std::make_unique<FrmLog>(std::move(environment));
        window_->Start();
        return *window_;
    }

    void Select(const QString& port, LogType type) {
        Child<QComboBox>(*window_, "cboComPort")->setCurrentText(port);
        auto* types = Child<QComboBox>(*window_, "cboLogType");
        types->setCurrentIndex(static_cast<int>(type));
        emit types->activated(static_cast<int>(type));
    }

    QString Status() const { return Child<QLabel>(*window_, "lblStatus")->text(); }

    TempFolder install_;
    TempFolder data_;
    console::RecordedMessageBoxes boxes_;
    std::vector<QString> helpTopics_;
    QString reportTitle_;
    std::vector<QStringList> reportRows_;
    std::unique_ptr<FrmLog> window_;
};

TEST_F(LogWindowTest, StartsWithTheOutgoingLogOfTheLastPort) {
    data_.Write("gLogs/PortCOM5/OUT/1.xml", Sent("+4511", "line one\r\nline two"));
    data_.Write("gLogs/PortCOM3/OUT/1.xml", Sent("+4533", "other port"));
    FrmLog& window = Open();
    auto* ports = Child<QComboBox>(window, "cboComPort");
    ASSERT_EQ(ports->count(), 3);
    EXPECT_EQ(ports->itemText(0), "COM3");
    EXPECT_EQ(ports->itemText(2), "Console");
    EXPECT_EQ(ports->currentText(), "COM5");
    EXPECT_EQ(Child<QComboBox>(window, "cboLogType")->currentText(), "Outgoing Msg Log");
    ASSERT_EQ(window.Rows(LogType::Outgoing).size(), 1u);
    EXPECT_EQ(window.Rows(LogType::Outgoing)[0].message, "line one line two");
    EXPECT_FALSE(Child<QTreeView>(window, "ListView2")->isHidden());
    for (const char* other : {"ListView1", "ListView3", "ListView4"})
        EXPECT_FALSE(Child<QTreeView>(window, other)->isVisibleTo(&window)) << other;
    EXPECT_EQ(window.windowTitle(), "TolvoSMS Log ");
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(LogWindowTest, WithoutSetPathTheLogsLieInTheInstallationFolder) {
    std::filesystem::remove(install_ / "SetPath.xml");
    install_.Write("gLogs/PortCOM5/OUT/1.xml", Sent("+45", "here"));
    FrmLog& window = Open();
    EXPECT_EQ(window.DataFolder(), install_.path() + "/");
    EXPECT_EQ(window.Rows(LogType::Outgoing).size(), 1u);
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(LogWindowTest, SetPathWithoutIOPathSaysSoAfterTheWindowIsFilled) {
    install_.Write("SetPath.xml", "<Path><Other>x</Other></Path>");
    FrmLog& window = Open();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "tolvoSMS installation path not set!");
    EXPECT_EQ(boxes_.Shown()[0].title, "Log View");
    EXPECT_EQ(boxes_.Shown()[0].icon, console::BoxIcon::Information);
    EXPECT_EQ(Child<QComboBox>(window, "cboLogType")->count(), 5);  // with the Delivery Report Log
    EXPECT_TRUE(window.Rows(LogType::Outgoing).empty());
}

TEST_F(LogWindowTest, ClearLogEmptiesOnlyTheErrorLogOfItsPort) {
    data_.Write("gLogs/PortCOM3/Err/1.xml", Sent("+1", "failed"));
    data_.Write("gLogs/PortCOM3/OUT/1.xml", Sent("+2", "sent"));
    data_.Write("gLogs/PortCOM5/Err/1.xml", Sent("+3", "failed elsewhere"));
    Open();
    Select("COM3", LogType::Outgoing);
    Select("COM3", LogType::Error);
    ASSERT_EQ(window_->Rows(LogType::Error).size(), 1u);
    Child<QPushButton>(*window_, "cmdClearLog")->click();
    EXPECT_TRUE(window_->Rows(LogType::Error).empty());
    EXPECT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(data_ / "gLogs/PortCOM3/Err/1.xml"));
    EXPECT_TRUE(std::filesystem::exists(data_ / "gLogs/PortCOM3/Err"));
    EXPECT_TRUE(std::filesystem::exists(data_ / "gLogs/PortCOM3/OUT/1.xml"));
    EXPECT_TRUE(std::filesystem::exists(data_ / "gLogs/PortCOM5/Err/1.xml"));
}

// The archives of the shown port and type are listed beside the live folder and shown, and
// reported, as its records are; Clear Log leaves an archive alone.
TEST_F(LogWindowTest, ListsAndShowsTheArchivesOfAPortAndTypeButNeverClearsOne) {
    const std::string folder = data_.MakeFolder("gLogs/PortCOM3/OUT");
    data_.Write("gLogs/PortCOM3/OUT/old.xml", Sent("+1", "archived"));
    struct stat info;
    ASSERT_EQ(lstat((folder + "/old.xml").c_str(), &info), 0);
    ASSERT_TRUE(
        MoveIntoArchive(folder, "2026-11", {{"old.xml", info.st_ino, info.st_size, info.st_mtim}})
            .ok());
    data_.Write("gLogs/PortCOM3/OUT/new.xml", Sent("+2", "live"));
    data_.Write("gLogs/PortCOM5/OUT/other.xml", Sent("+3", "other port"));
    Open();
    Select("COM3", LogType::Outgoing);
    auto* archives = Child<QComboBox>(*window_, "cboArchive");
    ASSERT_EQ(archives->count(), 2);
    EXPECT_EQ(archives->itemText(0), "Live folder");
    EXPECT_EQ(archives->itemText(1), "Archived: 2026-11");
    ASSERT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
    EXPECT_EQ(window_->Rows(LogType::Outgoing)[0].message, "live");

    archives->setCurrentIndex(1);
    emit archives->activated(1);
    EXPECT_EQ(window_->ShownMonth(), "2026-11");
    ASSERT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
    EXPECT_EQ(window_->Rows(LogType::Outgoing)[0].message, "archived");
    Child<QPushButton>(*window_, "cmdReport")->click();
    ASSERT_EQ(reportRows_.size(), 1u);
    EXPECT_EQ(reportRows_[0], (QStringList{"+1", "2026-12-24 10:00:00", "archived"}));

    Child<QPushButton>(*window_, "cmdClearLog")->click();
    EXPECT_TRUE(boxes_.LastText().startsWith("An archive cannot be cleared"))
        << boxes_.LastText().toStdString();
    EXPECT_TRUE(std::filesystem::exists(ArchivePath(folder, "2026-11")));
    EXPECT_TRUE(std::filesystem::exists(folder + "/new.xml"));
    EXPECT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);

    // Another port without archives offers the live folder only.
    Select("COM5", LogType::Outgoing);
    EXPECT_EQ(archives->count(), 1);
    EXPECT_EQ(window_->ShownMonth(), "");
    ASSERT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
    EXPECT_EQ(window_->Rows(LogType::Outgoing)[0].message, "other port");
}

TEST_F(LogWindowTest, ChangingThePortAloneDoesNotReload) {
    data_.Write("gLogs/PortCOM3/OUT/1.xml", Sent("+3", "three"));
    Open();
    Child<QComboBox>(*window_, "cboComPort")->setCurrentText("COM3");
    EXPECT_TRUE(window_->Rows(LogType::Outgoing).empty());
    Child<QPushButton>(*window_, "cmdRefreshLog")->click();
    EXPECT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
}

TEST_F(LogWindowTest, ListsTheConsolesOwnSystemLog) {
    data_.Write("gLogs/Console/SYS/1.xml",
                "<Msg><Dest></Dest><LogTime>2026-12-24 10:00:00</LogTime>"
                "<MsgTxt>Error 75</MsgTxt></Msg>");
    Open();
    Select("Console", LogType::System);
    ASSERT_EQ(window_->Rows(LogType::System).size(), 1u);
    EXPECT_EQ(window_->Rows(LogType::System)[0].message, "Error 75");
    EXPECT_FALSE(Child<QTreeView>(*window_, "ListView3")->isHidden());
}

TEST_F(LogWindowTest, StatusLineCountsSkippedRecordsAndTheFilterNarrowsTheList) {
    data_.Write("gLogs/PortCOM5/OUT/1.xml", Sent("+4511", "hello"));
    data_.Write("gLogs/PortCOM5/OUT/2.xml", Sent("+4622", "Goodbye"));
    data_.Write("gLogs/PortCOM5/OUT/3.xml", "<Msg><Dest>+47</Dest>");
    Open();
    EXPECT_EQ(Status(), "2 records, 1 skipped (not a well-formed record)");
    Child<QLineEdit>(*window_, "txtFilter")->setText("goodbye");
    EXPECT_EQ(window_->ShownRowCount(LogType::Outgoing), 1);
    EXPECT_EQ(Status(), "1 of 2 records, 1 skipped (not a well-formed record)");
    Child<QLineEdit>(*window_, "txtFilter")->setText("4511");
    EXPECT_EQ(window_->ShownRowCount(LogType::Outgoing), 1);
}

TEST_F(LogWindowTest, FollowsRecordsWrittenWhileOpen) {
    data_.Write("gLogs/PortCOM5/OUT/20261224100000.xml", Sent("+1", "first"));
    Open();
    ASSERT_EQ(window_->Rows(LogType::Outgoing).size(), 1u);
    data_.Write("gLogs/PortCOM5/OUT/20261224100001.xml", Sent("+2", "second"));
    ASSERT_TRUE(WaitFor([this] { return window_->Rows(LogType::Outgoing).size() == 2; }));
    EXPECT_EQ(window_->Rows(LogType::Outgoing)[1].message, "second");
    EXPECT_EQ(Status(), "2 records");
    // A record taken away is noticed too: the list is read afresh.
    std::filesystem::remove(data_ / "gLogs/PortCOM5/OUT/20261224100000.xml");
    ASSERT_TRUE(WaitFor([this] { return window_->Rows(LogType::Outgoing).size() == 1; }));
    EXPECT_EQ(window_->Rows(LogType::Outgoing)[0].message, "second");
}

TEST_F(LogWindowTest, ReportOfTheDeliveryReportLogHasItsOwnDefinition) {
    data_.Write("gLogs/PortCOM5/Rpt/1.xml",
                "<Msg><Dest>+45</Dest><LogTime>2026-12-24 10:00:00</LogTime><MsgTxt>hi</MsgTxt>"
                "<DlvState>Failed</DlvState><MsgRef>3</MsgRef><RptTime>2026-12-24 10:00:05"
                "</RptTime></Msg>");
    Open();
    Select("COM5", LogType::DeliveryReport);
    ASSERT_TRUE(WaitFor([this] { return window_->Rows(LogType::DeliveryReport).size() == 1; }));
    Child<QPushButton>(*window_, "cmdReport")->click();
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();
    EXPECT_EQ(reportTitle_, "tolvoSMS Delivery Report Log");
    ASSERT_EQ(reportRows_.size(), 1u);
    EXPECT_EQ(reportRows_[0], (QStringList{"+45", "2026-12-24 10:00:05", "Failed: hi"}));
}

TEST_F(LogWindowTest, ReportOfTheErrorLogCopiesTheListIntoTheDatabase) {
    data_.Write("gLogs/PortCOM5/Err/1.xml",
                "<Msg><Dest>+45</Dest><MsgTxt>queued</MsgTxt><MsgTime>093000</MsgTime></Msg>");
    data_.Write("gLogs/PortCOM5/Err/2.xml", Sent("+46", "sent &amp;amp; failed"));
    Open();
    Select("COM5", LogType::Error);
    Child<QPushButton>(*window_, "cmdReport")->click();
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();
    EXPECT_EQ(reportTitle_, "tolvoSMS Error Message Log");
    ASSERT_EQ(reportRows_.size(), 2u);
    EXPECT_EQ(reportRows_[0], (QStringList{"+45", "", "queued"}));
    EXPECT_EQ(reportRows_[1], (QStringList{"+46", "2026-12-24 10:00:00", "sent & failed"}));
    EXPECT_TRUE(std::filesystem::exists(install_ / "gLogTable.db"));
    EXPECT_FALSE(Child<reports::FrmInitRptSplash>(*window_, "FrmInitRptSplash")->isVisible());
}

TEST_F(LogWindowTest, ReportOfAnEmptyListLeavesTheDatabaseAlone) {
    Open();
    Child<QPushButton>(*window_, "cmdReport")->click();
    EXPECT_TRUE(reportRows_.empty());
    EXPECT_TRUE(reportTitle_.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(install_ / "gLogTable.db"));
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(LogWindowTest, FailedStepsSayWhichInTheErrorText) {
    data_.Write("gLogs/PortCOM5/OUT/1.xml", Sent("+45", "x"));
    std::filesystem::remove(install_ / "OutLog.rpt");
    install_.Write("OutLog.rpt", "<Report><Table>INLOG; DROP TABLE INLOG</Table></Report>");
    Open();
    Child<QPushButton>(*window_, "cmdReport")->click();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].icon, console::BoxIcon::Error);
    EXPECT_EQ(boxes_.Shown()[0].title, "tolvoSMS");
    EXPECT_TRUE(boxes_.LastText().startsWith("Error 75\r\n"));
    EXPECT_TRUE(boxes_.LastText().endsWith("\r\n[Source: tolvoLogViewer - cmdReport_Click]"));
    EXPECT_TRUE(reportRows_.empty());
}

TEST_F(LogWindowTest, DatabaseThatCannotBeOpenedStopsTheReport) {
    data_.Write("gLogs/PortCOM5/OUT/1.xml", Sent("+45", "x"));
    std::filesystem::create_directory(install_ / "gLogTable.db");
    Open();
    Child<QPushButton>(*window_, "cmdReport")->click();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_TRUE(boxes_.LastText().endsWith("[Source: tolvoLogViewer - OpenLogConnection]"));
    EXPECT_TRUE(reportTitle_.isEmpty());
}

TEST_F(LogWindowTest, UnreadableSetPathIsReportedThenThePathIsNotSet) {
    install_.Write("SetPath.xml", "<Path><IOPath>/srv/sms/</IOPath>");
    Open();
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_TRUE(boxes_.Shown()[0].text.endsWith("[Source: tolvoLogViewer - LoadPathConn]"));
    EXPECT_EQ(boxes_.Shown()[1].text, "tolvoSMS installation path not set!");
}

TEST_F(LogWindowTest, ControlsCarryTheirNamesAndHelpOpensItsTopic) {
    Open();
    const std::pair<const char*, const char*> buttons[] = {{"cmdHelp", "Help"},
                                                           {"cmdRefreshLog", "Refresh"},
                                                           {"cmdClearLog", "Clear Log"},
                                                           {"cmdReport", "Preview Log Report"},
                                                           {"cmdExit", "Exit"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(Child<QPushButton>(*window_, name)->accessibleName(), caption) << name;
    EXPECT_EQ(Child<QComboBox>(*window_, "cboComPort")->accessibleName(), "Port");
    EXPECT_EQ(Child<QComboBox>(*window_, "cboLogType")->accessibleName(), "Log Type");
    EXPECT_EQ(Child<QComboBox>(*window_, "cboArchive")->accessibleName(), "Archive");
    const QStringList headings = {"Mobile No", "Log Time", "Message"};
    for (const char* list : {"ListView1", "ListView2", "ListView4"}) {
        auto* model = Child<QTreeView>(*window_, list)->model();
        ASSERT_EQ(model->columnCount(), 3) << list;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(model->headerData(i, Qt::Horizontal), headings[i]);
    }
    EXPECT_EQ(Child<QTreeView>(*window_, "ListView3")->model()->headerData(0, Qt::Horizontal),
              "LogTime");
    Child<QPushButton>(*window_, "cmdHelp")->click();
    EXPECT_EQ(helpTopics_, std::vector<QString>{"logviewer.htm"});
}

TEST_F(LogWindowTest, TabGoesFromTheChoicesThroughTheListToTheButtons) {
    Open();
    const QStringList expected = {"cboComPort", "cboLogType",    "cboArchive",  "txtFilter",
                                  "ListView1",  "ListView2",     "ListView4",   "ListView3",
                                  "cmdHelp",    "cmdRefreshLog", "cmdClearLog", "cmdReport",
                                  "cmdExit"};
    QStringList order;
    QWidget* widget = Child<QWidget>(*window_, "cboComPort");
    for (int i = 0; i < 200 && order.size() < expected.size();
         ++i, widget = widget->nextInFocusChain())
        if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace tolvo::log_viewer
