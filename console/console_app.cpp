#include "console/console_app.h"

#include "console/main_window.h"
#include "console/start/login_dialog.h"
#include "console/start/security_settings.h"
#include "console/start/splash.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"

namespace tolvo::console {

StartUp::StartUp(ConsoleEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    if (environment_.dialogs == nullptr) environment_.dialogs = &modalDialogs_;
}

StartUp::~StartUp() = default;

void StartUp::Begin() {
    splash_ = std::make_unique<FrmSplash>(environment_.installFolder, *environment_.boxes);
    splash_->SetTickInterval(splashInterval_);
    connect(splash_.get(), &FrmSplash::Finished, this, &StartUp::SplashFinished,
            Qt::QueuedConnection);
    splash_->Start();
}

void StartUp::SplashFinished() {
    splash_.reset();
    const std::string& install = environment_.installFolder;
    LoginMode mode = SecurityFileExists(install) ? LoginMode::Login : LoginMode::CreatePassword;
    const Result<bool> withoutPassword = StartsWithoutPassword(install);
    if (!withoutPassword) {
        // A broken file cannot hold a password: the operator makes a new one, which replaces it.
        const std::string text =
            ConsoleErrorReport(withoutPassword.error() +
                                   "\r\nThe console asks for a new password, which replaces "
                                   "this file.",
                               ConsoleSourceTag("frmSplash:Timer1_Timer"));
        environment_.boxes->Fail(nullptr, QString::fromStdString(text));
        mode = LoginMode::CreatePassword;
    } else if (*withoutPassword) {
        OpenMainWindow();
        return;
    }
    FrmLogin login(install, mode, *environment_.boxes, environment_.hashCost);
    if (environment_.dialogs->Run(login) != QDialog::Accepted) {
        emit Ended();
        return;
    }
    OpenMainWindow();
}

void StartUp::OpenMainWindow() {
    main_ = std::make_unique<FrmMain>(environment_);
    connect(main_.get(), &FrmMain::Ended, this, &StartUp::Ended);
    main_->Open();
    emit MainWindowShown();
}

}  // namespace tolvo::console
