// What assistive technology (a screen reader over AT-SPI) reads of the desktop programs'
// windows beyond what Qt gives a widget by itself.
#pragma once

class QLabel;
class QWidget;

namespace tolvo::console {

// A label that shows information (a status line, a counter, the modem's answers, the About
// text) rather than naming a control: its accessible name stays its caption, and its text, as
// shown at the moment it is asked, is its accessible description.
QLabel* ShowsInformation(QLabel* label);

// The program's main window: a top-level application window (role Window, named by its
// title), not a plain pane.
void ExposeAsApplicationWindow(QWidget& window);

}  // namespace tolvo::console
