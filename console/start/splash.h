// frmSplash: the picture shown for two ticks of a one-second timer while the console starts.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

namespace tolvo::console {

class MessageBoxes;

class FrmSplash : public QWidget {
    Q_OBJECT
  public:
    // Deletes the start flags of ports 1 to 24 that engines which are gone left behind; the
    // flags of running engines stay (a service manager's engines must outlive the console).
    FrmSplash(const std::string& installFolder, MessageBoxes& boxes, QWidget* parent = nullptr);

    // 1000 ms unless a test shortens it.
    void SetTickInterval(int milliseconds) { timer1_.setInterval(milliseconds); }
    // Shows the splash and starts its timer; Finished comes at the second tick.
    void Start();

  signals:
    void Finished();

  private:
    void Tick();

    QTimer timer1_;
    int ticks_ = 0;
};

}  // namespace tolvo::console
