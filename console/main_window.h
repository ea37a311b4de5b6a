// The main window frmMain: its eight tabs, "&Help" and "Sh&utdown".
#pragma once

#include <QWidget>
#include <string>

#include "console/main_window_host.h"

class QTabWidget;
class QPushButton;

namespace tolvo::console {

class PortPages;

class FrmMain : public QWidget, public MainWindowHost {
    Q_OBJECT
  public:
    FrmMain(std::string installFolder, MessageBoxes& boxes, QWidget* parent = nullptr);

    // MainWindowHost
    QWidget* Window() override { return this; }
    MessageBoxes& Boxes() override { return boxes_; }
    const std::string& InstallFolder() const override { return installFolder_; }
    bool AskPassword(GuardFlag flag) override;
    void ReportError(const QString& sourceTag, const QString& description) override;
    void OpenHelp(const QString& topic) override;

    PortPages& Ports() { return *portPages_; }

  private:
    std::string installFolder_;
    MessageBoxes& boxes_;
    PortPages* portPages_ = nullptr;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace tolvo::console
