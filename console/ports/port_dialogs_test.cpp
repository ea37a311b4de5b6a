#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <filesystem>

#include "common/testing/temp_folder.h"
#include "console/ports/add_port_dialog.h"
#include "console/ports/edit_port_dialog.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

namespace fs = std::filesystem;

template <typename T>
T* Find(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class PortDialogs : public testing::Test {
  protected:
    PortDialogContext Context() {
        return {host_.Window(), &host_.boxes, host_.InstallFolder(), data_.path() + "/",
                [this](const QString& topic) { host_.OpenHelp(topic); }};
    }
    void Fill(QWidget& dialog, const QString& own, const QString& smsc) {
        Find<QLineEdit>(dialog, "txtOwnNum")->setText(own);
        Find<QLineEdit>(dialog, "txtSMSC")->setText(smsc);
    }
    void ChoosePort(FrmAddCom& dialog, const QString& port) {
        auto* list = Find<QComboBox>(dialog, "cboComPort");
        list->setCurrentIndex(list->findText(port));
    }
    void Save(QWidget& dialog) { Find<QPushButton>(dialog, "cmdOK")->click(); }
    std::string Settings(const char* port) {
        return FileText(host_.Install("Settings/Port" + std::string(port) + ".xml"));
    }

    RecordingHost host_;
    TempFolder data_;
};

TEST_F(PortDialogs, AddOffersTheUnconfiguredPortsInOrder) {
    FrmAddCom dialog(Context(), {"COM12"});
    auto* list = Find<QComboBox>(dialog, "cboComPort");
    ASSERT_EQ(list->count(), 23);
    EXPECT_EQ(list->itemText(0), "COM1");
    EXPECT_EQ(list->itemText(1), "COM2");
    EXPECT_EQ(list->findText("COM12"), -1);
    EXPECT_EQ(list->itemText(22), "COM24");
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(PortDialogs, AddWithEveryPortConfiguredHasNoPortToSave) {
    FrmAddCom dialog(Context(), FrmAddCom::OfferedPorts({}));
    EXPECT_EQ(Find<QComboBox>(dialog, "cboComPort")->count(), 0);
    Fill(dialog, "+491", "+492");
    Save(dialog);
    EXPECT_EQ(host_.boxes.LastText(), "Select COM Port!");
    EXPECT_TRUE(fs::is_empty(host_.InstallFolder()));
}

TEST_F(PortDialogs, AddRefusesNumbersWithoutAPlus) {
    const struct {
        const char* own;
        const char* smsc;
        const char* warning;
    } cases[] = {
        {"", "+492", "Please enter own number in international format\r\n(eg. +914402776190)!"},
        {"491", "+492", "Please enter own number in international format\r\n(eg. +914402776190)!"},
        {"+491", "", "Please enter SMSC number in international format\r\n(eg. +914402776190)!"},
        {"+491", "0049",
         "Please enter SMSC number in international format\r\n(eg. +914402776190)!"},
    };
    for (const auto& c : cases) {
        FrmAddCom dialog(Context(), {});
        ChoosePort(dialog, "COM3");
        Fill(dialog, c.own, c.smsc);
        Save(dialog);
        ASSERT_EQ(host_.boxes.Shown().size(), 1u) << c.own << " " << c.smsc;
        EXPECT_EQ(host_.boxes.LastText(), c.warning);
        EXPECT_EQ(host_.boxes.Shown().back().icon, BoxIcon::Warning);
        host_.boxes.Clear();
    }
    EXPECT_FALSE(fs::exists(host_.Install("Settings")));
}

TEST_F(PortDialogs, InputFiltersOfBothDialogs) {
    FrmAddCom add(Context(), {});
    host_.folder().Write("Settings/PortCOM1.xml", PortSettingsXml("COM1"));
    FrmEditCom edit(Context(), "COM1");
    const auto accepts = [](QLineEdit* box, QString text) {
        int position = 0;
        return box->validator() == nullptr ||
               box->validator()->validate(text, position) == QValidator::Acceptable;
    };
    const struct {
        QWidget* dialog;
        const char* box;
        const char* text;
        bool accepted;
    } cases[] = {
        {&add, "txtOwnNum", "+4917", true},    {&add, "txtOwnNum", "+49 17", false},
        {&add, "txtSMSC", "+49a", false},      {&add, "txtOutMsgCnt", "12", true},
        {&add, "txtOutMsgCnt", "+1", false},   {&add, "txtPIN", "ab#1", true},
        {&edit, "txtOwnNum", "0049 17", true}, {&edit, "txtSMSC", "x", true},
        {&edit, "txtOutMsgCnt", "1a", false},  {&edit, "txtPIN", "ab#1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepts(Find<QLineEdit>(*c.dialog, c.box), c.text), c.accepted)
            << c.dialog->objectName().toStdString() << " " << c.box << " " << c.text;
    }
}

TEST_F(PortDialogs, AddWritesTheSettingsTheSignalFileAndTheFolders) {
    FrmAddCom dialog(Context(), {});
    ChoosePort(dialog, "COM3");
    Fill(dialog, "+4917", "+4900");
    Find<QCheckBox>(dialog, "chkRecv")->setChecked(true);
    Find<QCheckBox>(dialog, "chkError")->setChecked(true);
    Save(dialog);
    ASSERT_EQ(host_.boxes.Shown().size(), 2u);
    EXPECT_EQ(host_.boxes.Shown()[0].text, "Save port settings?");
    EXPECT_EQ(host_.boxes.Shown()[1].text, "Configuration saved!");
    EXPECT_EQ(host_.boxes.Shown()[1].icon, BoxIcon::None);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Settings("COM3"),
              "<Settings><ComPort>COM3</ComPort><Status>Not Started</Status><Baud>19200</Baud>"
              "<DataBits>8</DataBits><StopBits>1</StopBits><Parity>None</Parity><OwnNo>+4917"
              "</OwnNo><SMSC>+4900</SMSC><PIN></PIN><OutMsgCnt>5</OutMsgCnt><MsgValidity>Maximum"
              "</MsgValidity><LongMsg>1</LongMsg><Func>2</Func><Log>2</Log><SIMPH>SM</SIMPH>"
              "</Settings>");
    EXPECT_EQ(FileText(host_.Install("SettingsFS/FSPortCOM3.xml")),
              "<FieldStr><FS>0</FS></FieldStr>");
    for (const char* folder : {"Msgs/PortCOM3/IN", "Msgs/PortCOM3/OUT", "EMsg", "gLogs/PortCOM3/IN",
                               "gLogs/PortCOM3/OUT", "gLogs/PortCOM3/Err", "gLogs/PortCOM3/SYS"}) {
        EXPECT_TRUE(fs::is_directory(data_ / folder)) << folder;
    }
}

TEST_F(PortDialogs, AddAnsweredNoStaysOpenAndWritesNothing) {
    host_.boxes.QueueAnswer(BoxAnswer::No);
    FrmAddCom dialog(Context(), {});
    ChoosePort(dialog, "COM3");
    Fill(dialog, "+4917", "+4900");
    Save(dialog);
    EXPECT_EQ(host_.boxes.LastText(), "Save port settings?");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(host_.Install("Settings/PortCOM3.xml")));
}

TEST_F(PortDialogs, AddOfAnExistingFileWarnsAndKeepsTheSignalFile) {
    host_.folder().Write("Settings/PortCOM3.xml", "<Settings><ComPort>COM3</ComPort></Settings>");
    host_.folder().Write("SettingsFS/FSPortCOM3.xml", "<FieldStr><FS>71</FS></FieldStr>");
    FrmAddCom dialog(Context(), {});
    ChoosePort(dialog, "COM3");
    Fill(dialog, "+4917", "+4900");
    Save(dialog);
    EXPECT_EQ(host_.boxes.LastText(), "Settings for port COM3 already exists!");
    EXPECT_EQ(Settings("COM3"), "<Settings><ComPort>COM3</ComPort></Settings>");
    EXPECT_EQ(FileText(host_.Install("SettingsFS/FSPortCOM3.xml")),
              "<FieldStr><FS>71</FS></FieldStr>");
}

TEST_F(PortDialogs, AddLeavesAnExistingPortFolderWithoutOutAsItIs) {
    data_.MakeFolder("Msgs/PortCOM4/IN");
    FrmAddCom dialog(Context(), {});
    ChoosePort(dialog, "COM4");
    Fill(dialog, "+4917", "+4900");
    Save(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(fs::exists(data_ / "Msgs/PortCOM4/OUT"));
    EXPECT_TRUE(fs::is_directory(data_ / "gLogs/PortCOM4/SYS"));
}

TEST_F(PortDialogs, EditShowsTheStoredValues) {
    host_.folder().Write(
        "Settings/PortCOM5.xml",
        "<Settings><ComPort>COM5</ComPort><Baud>9600</Baud><LongMsg>0</LongMsg><Func>1</Func>"
        "<Log>2</Log><SIMPH>ME</SIMPH><OwnNo>0049</OwnNo></Settings>");
    FrmEditCom dialog(Context(), "COM5");
    EXPECT_EQ(Find<QLabel>(dialog, "lblComPort")->text(), "COM5");
    EXPECT_EQ(Find<QComboBox>(dialog, "cboBaud")->currentText(), "9600");
    EXPECT_TRUE(Find<QRadioButton>(dialog, "optTrunc")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(dialog, "optSplit")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "chkSend")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "chkRecv")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "chkError")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "chkMsgs")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(dialog, "optPH")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtOwnNum")->text(), "0049");
    EXPECT_TRUE(host_.boxes.Shown().empty());
}

TEST_F(PortDialogs, EditSavesInPlaceAndNeverAddsAnElement) {
    // No SIMPH and no Log: a save leaves them out; ComPort and Status stay as they are.
    host_.folder().Write("Settings/PortCOM2.xml",
                         "<Settings><ComPort>COM2</ComPort><Status>Started</Status><OwnNo>+1"
                         "</OwnNo><OutMsgCnt>9</OutMsgCnt><Func>3</Func></Settings>");
    FrmEditCom dialog(Context(), "COM2");
    Fill(dialog, "0049", "");
    Find<QLineEdit>(dialog, "txtOutMsgCnt")->clear();
    Find<QCheckBox>(dialog, "chkSend")->setChecked(false);
    Save(dialog);
    EXPECT_EQ(host_.boxes.LastText(), "Save changes in port settings?");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Settings("COM2"),
              "<Settings><ComPort>COM2</ComPort><Status>Started</Status><OwnNo>0049</OwnNo>"
              "<OutMsgCnt>5</OutMsgCnt><Func>2</Func></Settings>");
    EXPECT_EQ(FileText(host_.Install("SettingsFS/FSPortCOM2.xml")),
              "<FieldStr><FS>0</FS></FieldStr>");
    EXPECT_TRUE(fs::is_directory(data_ / "Msgs/PortCOM2/OUT"));
}

// A file without the element stays as it was while reports are off; ticked, the element is
// written; the Edit of a file that has it keeps it.
TEST_F(PortDialogs, DeliveryReportsAreWrittenWhenTickedAndKeptByEdit) {
    const std::string head = "<Settings><ComPort>COM2</ComPort><OwnNo>+1</OwnNo>";
    const struct {
        const char* stored;  // the DlvRpt element of the file, if any
        bool shown;          // ticked when the dialog opens
        bool tick;           // ticked at save
        const char* saved;
    } cases[] = {
        {"", false, false, ""},
        {"", false, true, "<DlvRpt>1</DlvRpt>"},
        {"<DlvRpt>1</DlvRpt>", true, true, "<DlvRpt>1</DlvRpt>"},
        {"<DlvRpt>1</DlvRpt>", true, false, "<DlvRpt>0</DlvRpt>"},
        {"<DlvRpt>0</DlvRpt>", false, false, "<DlvRpt>0</DlvRpt>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + std::string(c.tick ? " ticked" : ""));
        host_.folder().Write("Settings/PortCOM2.xml", head + c.stored + "</Settings>");
        FrmEditCom dialog(Context(), "COM2");
        QCheckBox* box = Find<QCheckBox>(dialog, "chkDlvRpt");
        EXPECT_EQ(box->accessibleName(), "Delivery Reports");
        EXPECT_EQ(box->isChecked(), c.shown);
        box->setChecked(c.tick);
        Save(dialog);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Settings("COM2"), head + c.saved + "</Settings>");
    }
    // Add: only a ticked box writes it, after the elements of the older layout.
    FrmAddCom add(Context(), {});
    ChoosePort(add, "COM3");
    Fill(add, "+4917", "+4900");
    Find<QCheckBox>(add, "chkDlvRpt")->setChecked(true);
    Save(add);
    EXPECT_TRUE(Settings("COM3").ends_with("<SIMPH>SM</SIMPH><DlvRpt>1</DlvRpt></Settings>"))
        << Settings("COM3");
}

// Tab reaches the box right after "Msg Validity", and the space bar ticks it.
TEST_F(PortDialogs, TheDeliveryReportsBoxWorksFromTheKeyboard) {
    FrmAddCom dialog(Context(), {});
    dialog.show();
    QWidget* validity = Find<QWidget>(dialog, "cboMsgValidity");
    auto* box = Find<QCheckBox>(dialog, "chkDlvRpt");
    EXPECT_EQ(validity->nextInFocusChain(), box);
    EXPECT_NE(box->focusPolicy() & Qt::TabFocus, 0);
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(box, &key);
    }
    EXPECT_TRUE(box->isChecked());
}

TEST_F(PortDialogs, EditKeepsAStoredValueTheListDoesNotOffer) {
    host_.folder().Write("Settings/PortCOM2.xml",
                         "<Settings><ComPort>COM2</ComPort><Baud>4800</Baud><OwnNo>+1</OwnNo>"
                         "<SIMPH>XX</SIMPH></Settings>");
    FrmEditCom dialog(Context(), "COM2");
    ASSERT_EQ(host_.boxes.Shown().size(), 1u);
    EXPECT_NE(host_.boxes.LastText().indexOf("Baud \"4800\""), -1)
        << host_.boxes.LastText().toStdString();
    EXPECT_NE(host_.boxes.LastText().indexOf("[Source: tolvoSMS - frmEditCom:LoadComDetails]"), -1);
    EXPECT_EQ(Find<QLineEdit>(dialog, "txtOwnNum")->text(), "+1");
    EXPECT_FALSE(Find<QRadioButton>(dialog, "optSIM")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(dialog, "optPH")->isChecked());
    Save(dialog);
    EXPECT_EQ(Settings("COM2"),
              "<Settings><ComPort>COM2</ComPort><Baud>4800</Baud><OwnNo>+1</OwnNo>"
              "<SIMPH>XX</SIMPH></Settings>");
}

TEST_F(PortDialogs, EditOfABrokenFileWritesNothing) {
    host_.folder().Write("Settings/PortCOM2.xml", "<Settings><ComPort>COM2");
    FrmEditCom dialog(Context(), "COM2");
    EXPECT_NE(host_.boxes.LastText().indexOf("[Source: tolvoSMS - frmEditCom:LoadComDetails]"), -1);
    Save(dialog);
    EXPECT_NE(host_.boxes.LastText().indexOf("[Source: tolvoSMS - frmEditCom:cmdOK_Click]"), -1);
    EXPECT_EQ(Settings("COM2"), "<Settings><ComPort>COM2");
    EXPECT_FALSE(fs::exists(host_.Install("SettingsFS")));
}

TEST_F(PortDialogs, TabGoesFromThePortThroughTheFramesToTheButtons) {
    FrmAddCom dialog(Context(), {});
    const QStringList expected = {
        "cboComPort",   "cboBaud", "cboDataBits",    "cboParity", "cboStopBits", "txtOwnNum",
        "txtSMSC",      "txtPIN",  "cboMsgValidity", "chkDlvRpt", "optSplit",    "optTrunc",
        "optSIM",       "optPH",   "chkRecv",        "chkSend",   "chkMsgs",     "chkError",
        "txtOutMsgCnt", "cmdOK",   "cmdCancel",      "cmdHelp"};
    QStringList order;
    QWidget* widget = Find<QWidget>(dialog, "cboComPort");
    while (order.size() < expected.size()) {
        if (expected.contains(widget->objectName())) order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(Find<QPushButton>(dialog, "cmdOK")->isDefault());
}

TEST_F(PortDialogs, HelpOpensTheDialogsTopic) {
    FrmAddCom add(Context(), {});
    Find<QPushButton>(add, "cmdHelp")->click();
    FrmEditCom edit(Context(), "COM1");
    Find<QPushButton>(edit, "cmdHelp")->click();
    ASSERT_EQ(host_.help.size(), 2u);
    EXPECT_EQ(host_.help[0], "configuration_and_settings\\portconfiguration\\addport.htm");
    EXPECT_EQ(host_.help[1], "configuration_and_settings\\portconfiguration\\editport.htm");
}

}  // namespace
}  // namespace tolvo::console
