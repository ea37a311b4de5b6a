#include "console/port_pages.h"

#include <QGroupBox>
#include <QWidget>

#include "console/main_window_host.h"

namespace tolvo::console {

namespace {

QGroupBox* MakeFrame(const QString& title, const QString& objectName) {
    auto* frame = new QGroupBox(title);
    frame->setObjectName(objectName);
    return frame;
}

}  // namespace

PortPages::PortPages(MainWindowHost& host, QObject* parent) : QObject(parent), host_(host) {
    services_ = new QWidget;
    services_->setObjectName("tabServices");
    ports_ = MakeFrame("Ports", "fraPorts");
    messageFolder_ = MakeFrame("Message Folder", "fraMessageFolder");
    diagnostics_ = new QWidget;
    diagnostics_->setObjectName("fraDiagnostics");
    testMessage_ = MakeFrame("Test Message ", "fraTestMessage");
}

void PortPages::LoadPathConn() {}
void PortPages::LoadConfigComPort() {}
void PortPages::DisableRunStop() {}
void PortPages::StartRefresh() {}
void PortPages::StopRefresh() {}

}  // namespace tolvo::console
