// "Add New Parameter" (FrmTagAdd) and "Edit Parameter" (FrmTagEdit): a parameter's message,
// port and recipients chosen by name from the address book, saved as TagName/<NAME>.XML.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "console/sending/address_book.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tolvo::console {

class ParameterDialog : public QDialog {
    Q_OBJECT
  public:
    // "Char Used" and "Char Left" as the key presses set them; the parts line from the codec.
    QString UsedText() const;
    QString LeftText() const;

  protected:
    ParameterDialog(BookContext context, const char* objectName, const QString& caption,
                    QWidget* nameBox, QWidget* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void AddRecipient();
    void RemoveRecipient();
    void CountKey(const QString& keyText);
    void ShowParts();
    // The message and description as stored: trimmed, every line break as "|" + LF.
    std::string StoredMessage() const;
    std::string StoredDescription() const;
    void ShowStored(const std::string& description, const std::string& message);
    // Checks 2 to 4 of Save, with their warnings.
    bool CheckMessagePortRecipients();
    std::vector<std::string> ChosenNames() const;
    void Fail(const char* handler, const std::string& description);
    virtual void Save() = 0;
    virtual const char* FormName() const = 0;

    BookContext context_;
    QPlainTextEdit* const txtTagDesc;
    QPlainTextEdit* const txtTagMsg;
    QComboBox* const cboComPort;
    QListWidget* const List1;
    QListWidget* const List2;
    QPushButton* const cmdAddMNo;
    QPushButton* const cmdRemoveMNo;
    QLabel* const lblUsed;
    QLabel* const lblLeft;
    QLabel* const lblParts;
    QPushButton* const cmdOK;
    QPushButton* const cmdCancel;
    QPushButton* const cmdHelp;
};

class FrmTagAdd final : public ParameterDialog {
    Q_OBJECT
  public:
    FrmTagAdd(BookContext context, QWidget* parent = nullptr);

  private:
    void Save() override;
    const char* FormName() const override { return "frmTagAdd"; }
    QLineEdit* const txtTagName;
};

class FrmTagEdit final : public ParameterDialog {
    Q_OBJECT
  public:
    FrmTagEdit(BookContext context, const QString& tagId, QWidget* parent = nullptr);

  private:
    void LoadTagDetails(const QString& tagId);
    void Save() override;
    const char* FormName() const override { return "frmTagEdit"; }
    QLabel* const lblTagName;
};

}  // namespace tolvo::console
