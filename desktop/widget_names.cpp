#include "desktop/widget_names.h"

#include <QPushButton>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include "common/text.h"

namespace tolvo::console {

QLabel* Caption(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    return label;
}

QPushButton* NamedButton(const QString& objectName, const QString& caption) {
    return Named(new QPushButton(caption), objectName, caption);
}

void MakePasswordBox(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
}

void CentreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void PlaceBelowOwner(QWidget& dialog, const QWidget* owner) {
    if (owner == nullptr) return;
    // 15 twips to the pixel at 96 dpi.
    dialog.move(owner->frameGeometry().topLeft() + QPoint(300 / 15, 200 / 15));
}

QString Trimmed(const QString& text) {
    return QString::fromStdString(Trim(text.toStdString()));
}

}  // namespace tolvo::console
