// Test-only: what assistive technology reads of a window, through the QAccessible interfaces
// that Qt's AT-SPI bridge reads (role, name, description, label relations).
#pragma once

#include <QAccessible>
#include <QLabel>
#include <QPicture>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

namespace tolvo::console {

struct AccessibleView {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
};

inline AccessibleView Accessible(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (face == nullptr) return {};
    return {face->role(), face->text(QAccessible::Name), face->text(QAccessible::Description)};
}

// The texts of the labels that `control` is labelled by.
inline QStringList LabelledBy(QWidget* control) {
    QStringList texts;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    if (face == nullptr) return texts;
    for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
        if (auto* label = qobject_cast<QLabel*>(other->object())) texts << label->text();
    }
    return texts;
}

// The controls that `label` labels (its Labelled relations), by object name.
inline QStringList Labels(QLabel* label) {
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
    if (face == nullptr) return names;
    for (const auto& [other, relation] : face->relations(QAccessible::Labelled))
        names << other->object()->objectName();
    return names;
}

// The caption labels of `window` that are tied to no control: every label of the window itself
// (not of a splash or dialog it owns) with a text, no picture and no text of its own to show
// (an information label has its text as description), but those named in `headings` (column
// headings over several controls).
inline std::vector<std::string> UntiedCaptions(QWidget& window, const QStringList& headings = {}) {
    std::vector<std::string> untied;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->window() != &window) continue;
        if (label->text().trimmed().isEmpty() || !label->pixmap().isNull()) continue;
        if (headings.contains(label->text())) continue;
        if (!Accessible(label).description.isEmpty()) continue;
        if (label->buddy() == nullptr) untied.push_back(label->text().toStdString());
    }
    return untied;
}

}  // namespace tolvo::console
