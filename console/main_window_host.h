// What the pages of the main window need from the window that holds them.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tolvo::console {

class MessageBoxes;

// The guard flags of Security.xml that can make an operation ask for the password.
enum class GuardFlag { Shutdown /*SDSms*/, Configuration /*SConf*/, StartStopPort /*SSServ*/ };

class MainWindowHost {
  public:
    virtual ~MainWindowHost() = default;
    // Owner of the message boxes and dialogs the pages show.
    virtual QWidget* Window() = 0;
    virtual MessageBoxes& Boxes() = 0;
    virtual const std::string& InstallFolder() const = 0;
    // Shows the password prompt when the operation's guard flag is "1"; true: go on.
    virtual bool AskPassword(GuardFlag flag) = 0;
    // The common error report: a console system log record and an error box titled "tolvoSMS".
    virtual void ReportError(const QString& sourceTag, const QString& description) = 0;
    // Opens a help topic such as "testing.htm"; a missing topic is ignored.
    virtual void OpenHelp(const QString& topic) = 0;
};

}  // namespace tolvo::console
