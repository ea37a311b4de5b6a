#include "console/log_retention_frame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "common/atomic_file.h"
#include "console/testing/console_fixture.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

class LogRetentionFrameTest : public testing::Test {
  protected:
    std::string File() const { return *ReadWholeFile(host_.Install("LogRetention.xml")); }
    QSpinBox* Days(const char* folder) {
        return Child<QSpinBox>(frame_, (std::string("spnKeep") + folder).c_str());
    }

    RecordingHost host_;
    LogRetentionFrame frame_{host_};
};

TEST_F(LogRetentionFrameTest, ShowsTheFileWithARowForEveryLogFolderItNames) {
    host_.folder().Write("LogRetention.xml",
                         "<LogRetention><OUT>90</OUT><Rpt>30</Rpt><Archive2>7</Archive2>"
                         "<IN>soon</IN></LogRetention>");
    frame_.ShowRetention();
    EXPECT_EQ(Days("IN")->value(), 0);
    EXPECT_EQ(Days("IN")->text(), "Keep all");
    EXPECT_EQ(Days("OUT")->value(), 90);
    EXPECT_EQ(Days("Err")->value(), 0);
    EXPECT_EQ(Days("SYS")->value(), 0);
    EXPECT_EQ(Days("Rpt")->value(), 30);
    EXPECT_EQ(Days("Archive2")->value(), 7);
    EXPECT_EQ(Days("Archive2")->accessibleName(), "Archive2");
    EXPECT_EQ(Days("OUT")->accessibleName(), "Outgoing (OUT)");
    auto* problem = Child<QLabel>(frame_, "lblRetentionProblem");
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains("IN: \"soon\" is no number of days"))
        << problem->text().toStdString();
}

// The control that Tab moves to from `from` (a spin box's own line edit is part of it).
QWidget* NextByTab(QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    while (next != from &&
           (next->parentWidget() == from || !(next->focusPolicy() & Qt::TabFocus))) {
        next = next->nextInFocusChain();
    }
    return next;
}

TEST_F(LogRetentionFrameTest, TheKeyboardAloneSetsAndSavesTheDays) {
    // Tab goes down the boxes, then to the button.
    EXPECT_EQ(NextByTab(Days("IN")), Days("OUT"));
    EXPECT_EQ(NextByTab(Days("OUT")), Days("Err"));
    EXPECT_EQ(NextByTab(Days("Err")), Days("SYS"));
    EXPECT_EQ(NextByTab(Days("SYS")), Days("Rpt"));
    auto* save = Child<QPushButton>(frame_, "cmdOKRet");
    EXPECT_EQ(NextByTab(Days("Rpt")), save);
    EXPECT_EQ(save->accessibleName(), "Save Retention");

    frame_.show();
    for (const auto& [folder, typed] : {std::pair{"IN", "45"}, std::pair{"OUT", "400"}}) {
        Days(folder)->selectAll();
        QTest::keyClicks(Days(folder), typed);
    }
    QTest::keyClick(save, Qt::Key_Space);
    EXPECT_EQ(File(), "<LogRetention><IN>45</IN><OUT>400</OUT></LogRetention>");
    EXPECT_TRUE(host_.boxes.LastText().startsWith("Log retention saved"))
        << host_.boxes.LastText().toStdString();
    EXPECT_TRUE(host_.errors.empty());

    // All back to "Keep all": a file with no rule, as the engines read it.
    for (const char* folder : {"IN", "OUT"})
        Days(folder)->setValue(0);
    save->click();
    EXPECT_EQ(File(), "<LogRetention/>");
}

}  // namespace
}  // namespace tolvo::console
