// Message boxes of programs without a window: they never block. The text goes to standard
// error and to syslog under the program's name, and, in a desktop session, to the alert dialog
// shipped beside the programs (tolvoSMSAlert), which is started and never waited for.
// TOLVOSMS_ALERTS=stderr keeps the dialog away (tests, terminals).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

void Alert(std::string_view program, std::string_view text);

// The command line of the alert dialog for an alert: its path, the title (the program's name)
// and the text. Empty when no dialog is to be shown: no DISPLAY or WAYLAND_DISPLAY,
// TOLVOSMS_ALERTS is "stderr", or no executable tolvoSMSAlert in the installation folder (for a
// script library, the console's installation folder).
std::vector<std::string> AlertDialogCommand(std::string_view program, std::string_view text);

}  // namespace tolvo
