// FrmScriptsDetails, the one window of the script editor Ostrel: "New Script" writes a new
// script, "Edit Script" changes an existing one. Tests drive it offscreen.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>
#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "script_editor/script_files.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tolvo::console {
class MessageBoxes;
}

namespace tolvo::script_editor {

class ScriptHighlighter;

struct EditorEnvironment {
    std::string installFolder;
    console::MessageBoxes* boxes = nullptr;  // required
    FlushStep flush;                         // test-only: empty for the real flushes
    int checkTimeoutMs = 10000;              // how long a syntax check may take
};

// A script box: Tab types a tab character into the script; Ctrl+Tab and Ctrl+Shift+Tab leave
// the box, so the window still works from the keyboard alone.
class ScriptBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ScriptBox(QWidget* parent = nullptr);

  protected:
    bool event(QEvent* event) override;
};

class FrmScriptsDetails : public QWidget {
    Q_OBJECT
  public:
    explicit FrmScriptsDetails(EditorEnvironment environment, QWidget* parent = nullptr);

    // Fills cboSName with the scripts of the Scripts folder, nothing chosen.
    void LoadScriptName();

  private:
    QWidget* BuildNewTab();
    QWidget* BuildEditTab();
    void SetTabOrder();

    void cmdSave_Click();
    void cmdEdit_Click();
    void cboSName_Click();
    void CheckScript(QComboBox* typeList, ScriptBox* box, const QString& name);

    std::optional<ScriptType> ChosenType(const QComboBox* typeList) const;
    void ShowType(QComboBox* typeList, ScriptType type);
    void Inform(const QString& text);
    void ReportSaveError(const std::string& error);

    EditorEnvironment environment_;
    ScriptStore store_;
    QTabWidget* const tabs_;
    QLineEdit* const txtSName_;
    QComboBox* const cboSTypeNew_;
    ScriptBox* const txtNew_;
    QPushButton* const cmdSave_;
    QPushButton* const cmdCheck1_;
    QPushButton* const cmdClose1_;
    QComboBox* const cboSName_;
    QComboBox* const cboSTypeEdit_;
    ScriptBox* const txtEdit_;
    QPushButton* const cmdEdit_;
    QPushButton* const cmdCheck_;
    QPushButton* const cmdClose_;
    ScriptHighlighter* const newColours_;
    ScriptHighlighter* const editColours_;
    bool editWithCrLf_ = false;  // the chosen script's lines end in CR LF
};

}  // namespace tolvo::script_editor
