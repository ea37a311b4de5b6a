// The port pages of the main window: the "Services" tab, the "Ports" and "Message Folder"
// frames of "Configuration", and the diagnostics and "Test Message " frames of "Diagnostics".
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvo::console {

class MainWindowHost;

class PortPages : public QObject {
    Q_OBJECT
  public:
    PortPages(MainWindowHost& host, QObject* parent = nullptr);

    // The widgets, placed by the main window; it takes ownership.
    QWidget* ServicesTab() const { return services_; }
    QWidget* PortsFrame() const { return ports_; }
    QWidget* MessageFolderFrame() const { return messageFolder_; }
    QWidget* DiagnosticsFrame() const { return diagnostics_; }
    QWidget* TestMessageFrame() const { return testMessage_; }

    // Steps of the main window load, in the order the main window calls them.
    void LoadPathConn();       // the data folder from SetPath.xml into txtInbox
    void LoadConfigComPort();  // the three port lists
    void DisableRunStop();
    void StartRefresh();  // Timer1, every 2000 ms
    void StopRefresh();

  private:
    MainWindowHost& host_;
    QPointer<QWidget> services_, ports_, messageFolder_, diagnostics_, testMessage_;
};

}  // namespace tolvo::console
