// Small helpers every console window uses for its controls.
#pragma once

#include <QString>
#include <string>

class QLabel;
class QWidget;
class QLineEdit;
class QPushButton;

namespace tolvo::console {

// The control's name as its object name, its caption without "&" as its accessible name, so
// assistive technology and desktop test drivers find it.
template <typename W>
W* Named(W* widget, const QString& objectName, const QString& caption) {
    widget->setObjectName(objectName);
    QString accessible = caption;
    widget->setAccessibleName(accessible.remove('&').trimmed());
    return widget;
}

// A caption label tied to its control (the label's buddy), so that assistive technology
// reads the control by its caption and the caption's mnemonic moves to it.
QLabel* Caption(const QString& text, QWidget* control, QWidget* parent = nullptr);

// A push button with its caption, named as Named names it.
QPushButton* NamedButton(const QString& objectName, const QString& caption);

// A text of the common readers and writers (UTF-8) as the windows show it.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A password box that shows "*" for each character.
void MakePasswordBox(QLineEdit* box);

// Centres a top-level window on the screen it is on.
void CentreOnScreen(QWidget& window);

// 200 twips below and 300 twips right of the owner's top-left corner (at 96 dpi).
void PlaceBelowOwner(QWidget& dialog, const QWidget* owner);

// Trims blanks (spaces only), as every text read from a control is trimmed.
QString Trimmed(const QString& text);

}  // namespace tolvo::console
