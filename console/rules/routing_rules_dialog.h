// frmRoutingRules, caption "Routing Rules": the ten number-prefix rules and the default port
// of RoutingRules.xml, which the routing engine reads at its start. The file belongs to the
// installation; the dialog only changes the texts of the elements it finds.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "common/result.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tolvo::console {

class MainWindowHost;

class FrmRoutingRules : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kRules = 10;

    FrmRoutingRules(MainWindowHost& host, QWidget* parent = nullptr);

    // Form_Load: the port lists, then the file into the fields. A file that is missing,
    // cannot be parsed or holds a port the lists do not offer is reported; one that could not
    // be shown whole is not saved over (Save is disabled).
    void Load();

  private:
    void SaveClicked();  // cmdSave_Click
    // The first rule that fails the checks is said and false returned.
    bool ValidateRules();
    Status WriteRules(const std::string& path);
    // Msgs, EMsg, Msgs/PortCOM0 and its OUT below the data folder.
    Status CreateRoutingQueueFolders();
    bool SelectPort(QComboBox* list, const std::string& text, const std::string& element);
    std::string PortText(int rule) const;
    void Report(const char* handler, const std::string& description);

    MainWindowHost& host_;
    std::array<QLineEdit*, kRules> txtNo_{};
    std::array<QComboBox*, kRules> cboCom_{};
    QComboBox* const cboDCom_;
    QPushButton* const cmdSave_;
    QPushButton* const cmdCancel_;
    QPushButton* const cmdRoutingHelp_;
};

}  // namespace tolvo::console
