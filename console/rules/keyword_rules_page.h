// The "Incoming Rules" tab: the keyword rule files of InRules (frame "Incoming Rules"), the
// "New  Keyword" dialog FrmAddKey, and IKeySettings/InvalidKeySettings.xml (frame "Invalid
// Keyword Settings"). The engine reads both kinds of file at its start.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvo::console {

class MainWindowHost;
class MessageBoxes;

// The list entry of the any-message rule InRules/_A_N_Y.xml.
inline constexpr const char* kAnyMessageEntry = "Any Message";

// The entry of a rule file in the keyword list: its name with every ".XML" and ".xml"
// removed; _A_N_Y.xml is "Any Message".
QString KeywordEntryOfFile(const std::string& fileName);
// The rule file of an entry (trimmed), resolved below the installation folder.
std::string RuleFileOfEntry(const std::string& installFolder, const QString& entry);
// The script entry of a script file: ".vbs"/".VBS" become "(VBScript)", ".js"/".JS"
// "(Javascript)", ".pl"/".PL" "(Perl)"; other spellings stay (b.Vbs).
QString ScriptEntryOfFile(const std::string& fileName);
// The script entries of Scripts: the .vbs files, then .js, then .pl (any case). Empty when
// the folder is missing.
QStringList ListScriptEntries(const std::string& installFolder);

// FrmAddKey, caption "New  Keyword". It only adds an entry to the keyword list: the rule
// file is written by "&Save".
class FrmAddKey : public QDialog {
    Q_OBJECT
  public:
    // `addEntry` puts the entry at the end of the keyword list, selects it and runs the
    // keyword selection.
    FrmAddKey(MainWindowHost& host, std::function<void(const QString&)> addEntry,
              QWidget* parent = nullptr);

  private:
    void AnyMessageToggled();  // chkAnyMsg_Click
    void AddClicked();         // cmdAdd_Click
    bool KeywordExists(const QString& keyword) const;

    MainWindowHost& host_;
    std::function<void(const QString&)> addEntry_;
    QCheckBox* const chkAnyMsg_;
    QLineEdit* const txtKey_;
    QPushButton* const cmdAdd_;
    QPushButton* const cmdCancel_;
    QPushButton* const cmdHelpKey_;
};

class KeywordRulesPage : public QWidget {
    Q_OBJECT
  public:
    explicit KeywordRulesPage(MainWindowHost& host, QWidget* parent = nullptr);

    // At the main window load: the types, the script list, the full keyword list and the
    // invalid-keyword settings.
    void Load();
    // A click on a tab of SSTab1: the editor is emptied and its lists are read again, the
    // keyword list narrowed to the Any Message rule when it exists.
    void ResetOnTabClick();

    // The "New  Keyword" dialog last opened; null when none is open.
    FrmAddKey* AddKeyDialog() const { return addKey_ && addKey_->isVisible() ? addKey_ : nullptr; }

    // Test seam: the program chooser of "..."; it returns a full path, empty when cancelled.
    using FileChooser = std::function<QString(QWidget* owner)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  signals:
    // Load script list ran: the script list of the schedules is filled with the same entries.
    void ScriptEntriesLoaded(const QStringList& entries);

  private:
    QWidget* BuildRulesFrame();
    QWidget* BuildInvalidKeywordFrame();

    void LoadKey();             // the full keyword list
    void RebuildKeywordList();  // the Any Message rule, else LoadKey
    void LoadScriptName();      // cboScrName and the schedules' list
    void LoadKeyDetails();      // the selected rule's file into the fields
    void LoadInvalidKeyword();  // never unticks a box
    void FillTypes();           // "Exe", "Script"
    void EmptyRuleFields();     // description, program, script list, types
    void KeySelected();         // cboKey_Click
    void TypeSelected();        // cboFType_Click
    void BrowseClicked();       // cmdBrow_Click
    void SaveClicked();         // cmdInRules_Click
    void DeleteClicked();       // cmdDelete_Click
    void ApplyClicked();        // cmdIKey_Click
    void AddEntry(const QString& entry);
    void SelectEntry(const QString& entry);
    void ShowShadowNote();
    Status WriteRule(const std::string& path);
    Status WriteInvalidKeySettings();
    bool AnyMessageRuleExists() const;
    void Report(const char* handler, const std::string& description);

    MainWindowHost& host_;
    FileChooser chooseFile_;
    QPointer<FrmAddKey> addKey_;
    QComboBox* const cboKey_;
    QPlainTextEdit* const txtKeyDesc_;
    QComboBox* const cboFType_;
    QLabel* const lblScrName_;
    QComboBox* const cboScrName_;
    QLabel* const lblExePath_;
    QLineEdit* const txtExePath_;
    QPushButton* const cmdBrow_;
    QPushButton* const cmdInRules_;
    QPushButton* const cmdDelete_;
    QLabel* const lblKeyNote_;
    QCheckBox* const chkDM_;
    QCheckBox* const chkSR_;
    QLineEdit* const txtIText_;
    QPushButton* const cmdIKey_;
};

}  // namespace tolvo::console
