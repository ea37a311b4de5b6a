// What the console's windows are given: the installation folder and the desktop services a
// test replaces (message boxes, modal dialogs, clock, tray, help viewer).
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "console/start/security_settings.h"
#include "desktop/help_window.h"

class QWidget;

namespace tolvo {
class Clock;
}

namespace tolvo::console {

class DialogRunner;
class MessageBoxes;

struct ConsoleEnvironment {
    std::string installFolder;
    MessageBoxes* boxes = nullptr;    // required
    DialogRunner* dialogs = nullptr;  // null: every dialog runs modally (exec)
    const Clock* clock = nullptr;     // null: the computer's clock
    HashCost hashCost = HashCost::Interactive;
    std::optional<bool> trayAvailable;  // unset: whether the desktop has a notification area
    HelpViewer help;                    // empty: the console's help window
    std::string crontab;                // the crontab program of the schedules; empty: "crontab"
};

}  // namespace tolvo::console
