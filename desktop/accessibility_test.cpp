#include "desktop/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include "desktop/testing/accessibility_checks.h"
#include "desktop/widget_names.h"

namespace tolvo::console {
namespace {

TEST(Accessibility, AnInformationLabelKeepsItsCaptionAsNameAndShowsItsTextAsDescription) {
    QLabel label;
    ShowsInformation(Named(&label, "lblStatus", "Status"));
    label.setText("3 records");
    AccessibleView view = Accessible(&label);
    EXPECT_EQ(view.role, QAccessible::StaticText);
    EXPECT_EQ(view.name, "Status");
    EXPECT_EQ(view.description, "3 records");
    // Read as shown at the moment it is asked, in plain text.
    label.setText("<b>12</b> records");
    EXPECT_EQ(Accessible(&label).description, "12 records");
    label.clear();
    EXPECT_EQ(Accessible(&label).description, "");
}

TEST(Accessibility, AnInterfaceMadeBeforeTheMarkIsReplaced) {
    // A screen reader that listens while the window is built asks for the label at once.
    QLabel label("Modem is not started on COM1");
    label.setAccessibleName("Modem Information");
    EXPECT_EQ(Accessible(&label).description, "");
    ShowsInformation(&label);
    EXPECT_EQ(Accessible(&label).description, "Modem is not started on COM1");
    EXPECT_EQ(Accessible(&label).name, "Modem Information");

    QWidget window;
    window.setWindowTitle("Script Editor");
    EXPECT_NE(Accessible(&window).role, QAccessible::Window);
    ExposeAsApplicationWindow(window);
    EXPECT_EQ(Accessible(&window).role, QAccessible::Window);
    EXPECT_EQ(Accessible(&window).name, "Script Editor");
}

TEST(Accessibility, ACaptionLabelsItsControlBothWays) {
    QWidget window;
    auto* list = Named(new QWidget(&window), "cboSName", "Script Name");
    QLabel* caption = Caption("Script Name", list, &window);
    caption->setObjectName("lblScrName");
    EXPECT_EQ(Labels(caption), QStringList{"cboSName"});
    EXPECT_EQ(LabelledBy(list), QStringList{"Script Name"});
    EXPECT_TRUE(UntiedCaptions(window).empty());
    new QLabel("Loose", &window);
    EXPECT_EQ(UntiedCaptions(window), std::vector<std::string>{"Loose"});
}

}  // namespace
}  // namespace tolvo::console
