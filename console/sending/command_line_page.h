// The "Command Line" tab of the main window: the parameter list (ListView3), add, edit,
// delete and print of the parameters, and the address book.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "console/sending/address_book.h"

class QDialog;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace tolvo::console {

class MainWindowHost;

class CommandLinePage : public QObject {
    Q_OBJECT
  public:
    using DialogRun = std::function<int(QDialog&)>;
    CommandLinePage(MainWindowHost& host, DialogRun runDialog, QObject* parent = nullptr);
    ~CommandLinePage() override;

    // The tab, placed by the main window; it takes ownership.
    QWidget* Tab() const { return tab_.data(); }
    // TAGID: the parameter last clicked in the list (empty when none).
    const QString& TagId() const { return tagId_; }

    void LoadTag();
    void ClickList();
    void AddParameter();
    void EditParameter();
    void DeleteParameter();
    void PrintParameters();
    void OpenAddressBook();

  private:
    BookContext Context() const;
    bool CheckSelection();
    void ReportError(const char* handler, const std::string& description);

    MainWindowHost& host_;
    DialogRun runDialog_;
    QString tagId_;
    const QPointer<QWidget> tab_;
    QTreeWidget* const ListView3;
    QPushButton* const cmdTagAdd;
    QPushButton* const cmdTagEdit;
    QPushButton* const cmdTagDelete;
    QPushButton* const cmdPrintSwitch;
    QPushButton* const cmdAddBook;
};

}  // namespace tolvo::console
