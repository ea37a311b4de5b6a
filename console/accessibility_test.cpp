// What a screen reader reads of the console's windows: the main window as an application
// window, the labels that show information as text, and every caption tied to its control.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "console/main_window.h"
#include "console/ports/add_port_dialog.h"
#include "console/ports/edit_port_dialog.h"
#include "console/ports/port_pages.h"
#include "console/rules/keyword_rules_page.h"
#include "console/rules/routing_rules_dialog.h"
#include "console/schedule/edit_task_dialog.h"
#include "console/schedule/scheduler_page.h"
#include "console/sending/address_book.h"
#include "console/sending/parameter_dialog.h"
#include "console/start/password_prompt.h"
#include "console/testing/console_fixture.h"
#include "console/testing/console_test_support.h"
#include "desktop/testing/accessibility_checks.h"

namespace tolvo::console {
namespace {

class ConsoleAccessibility : public ConsoleFixture {
  protected:
    FrmMain& Opened() {
        install_.Write("Settings/PortCOM1.xml",
                       "<Settings><ComPort>COM1</ComPort><Status>Not Started</Status></Settings>");
        window_ = std::make_unique<FrmMain>(environment_);
        window_->Open();
        return *window_;
    }
    std::unique_ptr<FrmMain> window_;
};

TEST_F(ConsoleAccessibility, TheMainWindowIsAnApplicationWindowNamedByItsTitle) {
    FrmMain& window = Opened();
    const AccessibleView view = Accessible(&window);
    EXPECT_EQ(view.role, QAccessible::Window);
    EXPECT_EQ(view.name, "tolvoSMS");
}

TEST_F(ConsoleAccessibility, TheAboutTextAndTheModemInformationAreReadAsText) {
    FrmMain& window = Opened();
    auto* about = Child<QLabel>(window, "lblAbout");
    ASSERT_FALSE(about->text().isEmpty());
    EXPECT_EQ(Accessible(about).name, "About");
    EXPECT_EQ(Accessible(about).description, about->text());
    EXPECT_NE(Accessible(about).description.indexOf("SMS gateway for GSM modems"), -1);

    auto* info = Child<QLabel>(window, "txtModemInfo");
    EXPECT_EQ(info->text(), "Modem is not started on COM1");
    EXPECT_EQ(Accessible(info).name, "Modem Information");
    EXPECT_EQ(Accessible(info).description, "Modem is not started on COM1");
}

TEST_F(ConsoleAccessibility, EveryCaptionOfTheMainWindowAndItsDialogsIsTiedToItsControl) {
    FrmMain& window = Opened();
    EXPECT_EQ(UntiedCaptions(window), std::vector<std::string>{}) << "main window";

    RecordingHost host;
    FrmRoutingRules routing(host);
    // The two column headings stand over a column of boxes each.
    EXPECT_EQ(UntiedCaptions(routing, {"Number Format", "Port"}), std::vector<std::string>{})
        << "routing";

    TempFolder data;
    FrmAddCom add({host.Window(), &host.boxes, host.InstallFolder(), data.path() + "/", {}}, {});
    EXPECT_EQ(UntiedCaptions(add), std::vector<std::string>{}) << "add port";

    FrmTagAdd parameter(BookContext{install_.path(), &boxes_, {}, {}, {}});
    EXPECT_EQ(UntiedCaptions(parameter), std::vector<std::string>{}) << "parameter";
    for (const char* name : {"lblUsed", "lblLeft", "lblParts"}) {
        auto* counter = Child<QLabel>(parameter, name);
        EXPECT_EQ(Accessible(counter).description, counter->text()) << name;
        EXPECT_EQ(LabelledBy(counter).size(), 1) << name;
    }

    FrmAddressBook book(BookContext{install_.path(), &boxes_, {}, {}, {}});
    EXPECT_EQ(UntiedCaptions(book), std::vector<std::string>{}) << "address book";

    install_.Write("Settings/PortCOM2.xml", "<Settings><ComPort>COM2</ComPort></Settings>");
    FrmEditCom edit({host.Window(), &host.boxes, install_.path(), data.path() + "/", {}}, "COM2");
    EXPECT_EQ(UntiedCaptions(edit), std::vector<std::string>{}) << "edit port";

    FrmAddKey addKey(host, [](const QString&) {});
    EXPECT_EQ(UntiedCaptions(addKey), std::vector<std::string>{}) << "add keyword";

    FrmSecurity prompt(
        boxes_, [](const QString&) { return true; }, &window);
    EXPECT_EQ(UntiedCaptions(prompt), std::vector<std::string>{}) << "password prompt";

    FrmEditTask task(
        NewProgramTask(install_.path(), "/opt/tools/Notify.exe", {2026, 12, 24, 14, 20, 0}));
    EXPECT_EQ(UntiedCaptions(task), std::vector<std::string>{}) << "task";
    auto* schedule = Child<QLabel>(task, "lblSchedule");
    EXPECT_EQ(Accessible(schedule).description, schedule->text());
}

}  // namespace
}  // namespace tolvo::console
