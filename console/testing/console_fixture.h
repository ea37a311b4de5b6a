// Test-only: an installation folder, recorded message boxes, dialogs answered in place, a fixed
// clock and a recorded help viewer, for driving the console's windows without a screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/testing/temp_folder.h"
#include "common/xml_file.h"
#include "console/console_environment.h"
#include "desktop/dialog_runner.h"
#include "desktop/message_boxes.h"

namespace tolvo::console {

// Answers each modal dialog with the next scripted step; a dialog nobody scripted is
// cancelled. The step may type, click and look; the dialog's result is what it ended with.
class ScriptedDialogs final : public DialogRunner {
  public:
    using Step = std::function<void(QDialog&)>;
    void Then(Step step) { steps_.push_back(std::move(step)); }
    int Run(QDialog& dialog) override {
        shown_.push_back(dialog.objectName().toStdString());
        if (steps_.empty()) {
            dialog.reject();
        } else {
            Step step = std::move(steps_.front());
            steps_.pop_front();
            step(dialog);
            if (dialog.isVisible() || dialog.result() != QDialog::Accepted) dialog.reject();
        }
        return dialog.result();
    }
    const std::vector<std::string>& Shown() const { return shown_; }
    bool Done() const { return steps_.empty(); }

  private:
    std::deque<Step> steps_;
    std::vector<std::string> shown_;
};

// The named control; a test that asks for one that is missing fails there.
template <typename W>
W* Child(QObject& parent, const char* name) {
    W* found = parent.findChild<W*>(name);
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

// Types into each named box, then presses the named button.
inline void TypeAndPress(QDialog& dialog, std::vector<std::pair<const char*, QString>> texts,
                         const char* button) {
    for (const auto& [box, text] : texts)
        Child<QLineEdit>(dialog, box)->setText(text);
    Child<QPushButton>(dialog, button)->click();
}

// A prompt step: types the password and presses "&OK".
inline ScriptedDialogs::Step TypePassword(QString password) {
    return [password](QDialog& dialog) { TypeAndPress(dialog, {{"txtPwd", password}}, "cmdOK"); };
}

class ConsoleFixture : public ::testing::Test {
  protected:
    ConsoleFixture() : clock_(LocalTime{2026, 12, 13, 9, 5, 7}) {
        environment_.installFolder = install_.path();
        environment_.boxes = &boxes_;
        environment_.dialogs = &dialogs_;
        environment_.clock = &clock_;
        environment_.hashCost = HashCost::Minimum;
        environment_.trayAvailable = true;
        // Never the user's own crontab: a test that needs one writes a fake program here.
        environment_.crontab = install_.path() + "/crontab";
        environment_.help = [this](QWidget*, const std::string& folder, const QString& topic) {
            EXPECT_EQ(folder, install_.path());
            helpTopics_.push_back(topic);
        };
    }

    // Security.xml with the given password and flags, made as the login dialog makes it.
    void WriteSecurity(const char* password, const char* ssms, const char* sdsms,
                       const char* sconf = "", const char* ssserv = "") {
        ASSERT_TRUE(CreateSecurity(install_.path(), password, HashCost::Minimum).ok());
        ASSERT_TRUE(UpdateXmlFile(SecurityPath(install_.path()), [&](pugi::xml_node root) {
                        root.child("SSms").text().set(ssms);
                        root.child("SDSms").text().set(sdsms);
                        root.child("SConf").text().set(sconf);
                        root.child("SSServ").text().set(ssserv);
                    }).ok());
    }

    std::vector<QString> BoxTexts() const {
        std::vector<QString> texts;
        for (const BoxRequest& box : boxes_.Shown())
            texts.push_back(box.text);
        return texts;
    }

    TempFolder install_;
    RecordedMessageBoxes boxes_;
    ScriptedDialogs dialogs_;
    FixedClock clock_;
    ConsoleEnvironment environment_;
    std::vector<QString> helpTopics_;
};

}  // namespace tolvo::console
