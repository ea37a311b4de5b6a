#include "console/preferences_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/event_settings.h"
#include "common/testing/temp_folder.h"
#include "console/testing/console_fixture.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

const char* const kBoxes[] = {"txtEvtSent", "txtEvtFailed", "txtEvtReceived", "txtEvtReport"};
const char* const kButtons[] = {"cmdBrowEvtSent", "cmdBrowEvtFailed", "cmdBrowEvtReceived",
                                "cmdBrowEvtReport"};

class EventProgramsPlaceTest : public testing::Test {
  protected:
    std::unique_ptr<PreferencesPage> MakePage() {
        auto page = std::make_unique<PreferencesPage>(host_, HashCost::Minimum);
        page->SetFileChooser([this](QWidget*) { return chosen_; });
        return page;
    }

    RecordingHost host_;
    QString chosen_;
};

TEST_F(EventProgramsPlaceTest, ShowsTheFileChoosesWithTheButtonsAndSavesTheFile) {
    ASSERT_TRUE(WriteEventPrograms(host_.folder().path(), {"/opt/sent", "", "/opt/in & out", ""}));
    const auto page = MakePage();
    EXPECT_EQ(Child<QLineEdit>(*page, "txtEvtSent")->text(), "/opt/sent");
    EXPECT_EQ(Child<QLineEdit>(*page, "txtEvtFailed")->text(), "");
    EXPECT_EQ(Child<QLineEdit>(*page, "txtEvtReceived")->text(), "/opt/in & out");

    // Each "..." writes into its own box; a chooser cancelled changes nothing.
    for (size_t i = 0; i < 4; ++i) {
        chosen_ = QString("/usr/bin/prog%1").arg(i);
        Child<QPushButton>(*page, kButtons[i])->click();
        EXPECT_EQ(Child<QLineEdit>(*page, kBoxes[i])->text(), chosen_);
    }
    chosen_.clear();
    Child<QPushButton>(*page, "cmdBrowEvtSent")->click();
    EXPECT_EQ(Child<QLineEdit>(*page, "txtEvtSent")->text(), "/usr/bin/prog0");

    Child<QLineEdit>(*page, "txtEvtFailed")->setText("  ");
    Child<QPushButton>(*page, "cmdOKEvt")->click();
    const Result<EventProgramSettings> saved = ReadEventPrograms(host_.folder().path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sent, "/usr/bin/prog0");
    EXPECT_EQ(saved->failed, "");
    EXPECT_EQ(saved->received, "/usr/bin/prog2");
    EXPECT_EQ(saved->report, "/usr/bin/prog3");
    EXPECT_TRUE(host_.errors.empty());
    ASSERT_FALSE(host_.boxes.Shown().empty());
    EXPECT_EQ(host_.boxes.Shown().back().text,
              "Event programs saved! Engines started from now on run them.");
}

TEST_F(EventProgramsPlaceTest, ControlsAreNamedForAssistiveTechnologyAndTheKeyboard) {
    const auto page = MakePage();
    const struct {
        const char* box;
        const char* accessible;
        const char* button;
        const char* buttonAccessible;
    } rows[] = {
        {"txtEvtSent", "Sent Program", "cmdBrowEvtSent", "Browse Sent Program"},
        {"txtEvtFailed", "Failed Program", "cmdBrowEvtFailed", "Browse Failed Program"},
        {"txtEvtReceived", "Received Program", "cmdBrowEvtReceived", "Browse Received Program"},
        {"txtEvtReport", "Delivery Report Program", "cmdBrowEvtReport",
         "Browse Delivery Report Program"},
    };
    for (const auto& row : rows) {
        auto* box = Child<QLineEdit>(*page, row.box);
        auto* button = Child<QPushButton>(*page, row.button);
        EXPECT_EQ(box->accessibleName(), row.accessible);
        EXPECT_EQ(button->accessibleName(), row.buttonAccessible);
        EXPECT_EQ(button->text(), "...");
        // Tab goes from a box to its "..." button.
        EXPECT_EQ(box->nextInFocusChain(), button) << row.box;
        // Its label names it and takes the keyboard to it.
        bool labelled = false;
        for (QLabel* label : page->findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == box && label->text() == row.accessible);
        EXPECT_TRUE(labelled) << row.box;
    }
    EXPECT_EQ(Child<QPushButton>(*page, "cmdOKEvt")->accessibleName(), "Save Event Programs");

    // Enter in a box saves, as the button does.
    Child<QLineEdit>(*page, "txtEvtReport")->setText("/bin/true");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Child<QLineEdit>(*page, "txtEvtReport"), &enter);
    const Result<EventProgramSettings> saved = ReadEventPrograms(host_.folder().path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->report, "/bin/true");
}

TEST_F(EventProgramsPlaceTest, AFileThatCannotBeWrittenIsReportedAndKeepsTheBoxes) {
    const auto page = MakePage();
    // A folder where the file would go: the write fails.
    host_.folder().MakeFolder("EventPrograms.xml");
    Child<QLineEdit>(*page, "txtEvtSent")->setText("/x");
    Child<QPushButton>(*page, "cmdOKEvt")->click();
    ASSERT_EQ(host_.errors.size(), 1u);
    EXPECT_EQ(host_.errors[0].first.toStdString().find("cmdOKEvt_Click") != std::string::npos,
              true);
    EXPECT_EQ(Child<QLineEdit>(*page, "txtEvtSent")->text(), "/x");
}

}  // namespace
}  // namespace tolvo::console
