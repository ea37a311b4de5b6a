// The console's start-up: the splash for two ticks, then the main window at once (SSms "0")
// or after the login dialog.
#pragma once

#include <QObject>
#include <memory>

#include "console/console_environment.h"
#include "desktop/dialog_runner.h"

namespace tolvo::console {

class FrmMain;
class FrmSplash;

class StartUp : public QObject {
    Q_OBJECT
  public:
    explicit StartUp(ConsoleEnvironment environment, QObject* parent = nullptr);
    ~StartUp() override;

    // The splash timer's tick, 1000 ms; a test or a benchmark shortens it.
    void SetSplashInterval(int milliseconds) { splashInterval_ = milliseconds; }
    // Shows the splash; the rest follows from its timer.
    void Begin();

    // Null until the main window has been opened.
    FrmMain* MainWindow() const { return main_.get(); }

  signals:
    void MainWindowShown();
    // The console ends: the login was cancelled, or Shutdown is done.
    void Ended();

  private:
    void SplashFinished();
    void OpenMainWindow();

    ConsoleEnvironment environment_;
    ModalDialogRunner modalDialogs_;
    int splashInterval_ = 1000;
    std::unique_ptr<FrmSplash> splash_;
    std::unique_ptr<FrmMain> main_;
};

}  // namespace tolvo::console
