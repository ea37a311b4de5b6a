// What a screen reader reads of the script editor: an application window named by its title,
// and the lists announced by their captions (each caption label labels its list).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "common/testing/temp_folder.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/accessibility_checks.h"
#include "desktop/testing/desktop_fixture.h"
#include "script_editor/script_window.h"

namespace tolvo::script_editor {
namespace {

using console::Accessible;
using console::Child;
using console::LabelledBy;

TEST(ScriptEditorAccessibility, TheWindowAndTheCaptionsOfItsListsAreRead) {
    TempFolder install;
    install.MakeFolder("Scripts");
    install.Write("Scripts/hello.pl", "print 1;");
    console::RecordedMessageBoxes boxes;
    FrmScriptsDetails window(EditorEnvironment{install.path(), &boxes, {}});

    const console::AccessibleView view = Accessible(&window);
    EXPECT_EQ(view.role, QAccessible::Window);
    EXPECT_EQ(view.name, "Script Editor");

    const struct {
        const char* label;
        const char* control;
        const char* caption;
    } ties[] = {{"lblSName", "txtSName", "Script Name"},
                {"lblSType", "cboSTypeNew", "Script Type"},
                {"lblEName", "cboSName", "Script Name"},
                {"lblEType", "cboSTypeEdit", "Script Type"}};
    for (const auto& tie : ties) {
        auto* label = Child<QLabel>(window, tie.label);
        auto* control = Child<QWidget>(window, tie.control);
        EXPECT_EQ(label->buddy(), control) << tie.label;
        EXPECT_EQ(console::Labels(label), QStringList{tie.control}) << tie.label;
        EXPECT_EQ(LabelledBy(control), QStringList{tie.caption}) << tie.control;
    }
    EXPECT_EQ(console::UntiedCaptions(window), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolvo::script_editor
