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
#include "desktop/message_boxes.h"
#include "desktop/testing/desktop_fixture.h"

namespace tolvo::console {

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
