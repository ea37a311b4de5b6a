#include "console/help_window.h"

namespace tolvo::console {

void ShowHelpTopic(QWidget*, const std::string&, const QString&) {}

}  // namespace tolvo::console
