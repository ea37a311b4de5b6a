#include "console/main_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "console/message_boxes.h"
#include "console/port_pages.h"

namespace tolvo::console {

FrmMain::FrmMain(std::string installFolder, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), installFolder_(std::move(installFolder)), boxes_(boxes) {
    setObjectName("frmMain");
    setWindowTitle("tolvoSMS");
    portPages_ = new PortPages(*this, this);

    tabs_ = new QTabWidget;
    tabs_->setObjectName("SSTab1");
    auto* configuration = new QWidget;
    auto* configurationLayout = new QVBoxLayout(configuration);
    configurationLayout->addWidget(portPages_->PortsFrame());
    configurationLayout->addWidget(portPages_->MessageFolderFrame());
    auto* diagnostics = new QWidget;
    auto* diagnosticsLayout = new QVBoxLayout(diagnostics);
    diagnosticsLayout->addWidget(portPages_->DiagnosticsFrame());
    diagnosticsLayout->addWidget(portPages_->TestMessageFrame());
    tabs_->addTab(portPages_->ServicesTab(), "Services");
    tabs_->addTab(configuration, "Configuration");
    tabs_->addTab(new QWidget, "Preferences");
    tabs_->addTab(diagnostics, "Diagnostics");
    tabs_->addTab(new QWidget, "Command Line");
    tabs_->addTab(new QWidget, "Incoming Rules");
    tabs_->addTab(new QWidget, "Scheduler");
    tabs_->addTab(new QWidget, "About");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton("&Help");
    help->setObjectName("cmdHelp");
    auto* shutdown = new QPushButton("Sh&utdown");
    shutdown->setObjectName("cmdShutdown");
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(shutdown);
    layout->addLayout(buttons);
}

bool FrmMain::AskPassword(GuardFlag) {
    return true;
}
void FrmMain::ReportError(const QString&, const QString& description) {
    boxes_.Fail(this, description);
}
void FrmMain::OpenHelp(const QString&) {}

}  // namespace tolvo::console
