// What a screen reader reads of the log viewer: an application window named by its title, the
// status line as text, every caption tied to its control.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "common/testing/temp_folder.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/accessibility_checks.h"
#include "desktop/testing/desktop_fixture.h"
#include "log_viewer/log_window.h"

namespace tolvo::log_viewer {
namespace {

using console::Accessible;
using console::Child;

TEST(LogViewerAccessibility, TheWindowTheStatusLineAndTheCaptionsAreRead) {
    TempFolder install;
    TempFolder data;
    install.Write("Settings/PortCOM5.xml", "<Port/>");
    install.Write("SetPath.xml", "<Path><IOPath>" + data.path() + "/</IOPath></Path>");
    for (const char* name : {"1.xml", "2.xml", "3.xml"})
        data.Write(std::string("gLogs/PortCOM5/OUT/") + name,
                   "<Msg><Dest>+45</Dest><LogTime>2026-12-24 10:00:00</LogTime>"
                   "<MsgTxt>hello</MsgTxt></Msg>");
    console::RecordedMessageBoxes boxes;
    FrmLog window(LogViewerEnvironment{install.path(), &boxes, {}, {}});
    window.Start();

    const console::AccessibleView view = Accessible(&window);
    EXPECT_EQ(view.role, QAccessible::Window);
    EXPECT_EQ(view.name, "TolvoSMS Log ");

    auto* status = Child<QLabel>(window, "lblStatus");
    EXPECT_EQ(status->text(), "3 records");
    EXPECT_EQ(Accessible(status).name, "Status");
    EXPECT_EQ(Accessible(status).description, "3 records");

    EXPECT_EQ(console::UntiedCaptions(window), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvo::log_viewer
