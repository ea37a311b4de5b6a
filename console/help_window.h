// The console's help: HTML topics in the help/ folder of the installation, shown in the
// program's own help window.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tolvo::console {

// Shows a topic path such as "configuration_and_settings\\startport.htm" ("\" read as "/").
// Any failure (no help folder, no topic) is ignored without a message.
void ShowHelpTopic(QWidget* parent, const std::string& installFolder, const QString& topic);

}  // namespace tolvo::console
