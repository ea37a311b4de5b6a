#include "desktop/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace tolvo::console {

namespace {

// The dynamic property that tells the factory below which interface a widget gets.
constexpr const char* kAccessibleKind = "tolvoAccessibleKind";
constexpr const char* kInformation = "information";
constexpr const char* kApplicationWindow = "window";

class InformationLabel final : public QAccessibleWidget {
  public:
    explicit InformationLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Description) return QAccessibleWidget::text(kind);
        const auto* label = static_cast<const QLabel*>(widget());
        if (label->textFormat() == Qt::PlainText) return label->text();
        return Qt::mightBeRichText(label->text())
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                   : label->text();
    }
};

class ApplicationWindow final : public QAccessibleWidget {
  public:
    explicit ApplicationWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

QAccessibleInterface* DesktopAccessibleFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Asked once per class of the object's hierarchy: answer for its own class only.
    if (widget == nullptr || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    const QVariant kind = object->property(kAccessibleKind);
    if (!kind.isValid()) return nullptr;
    if (kind.toString() == QLatin1String(kInformation)) {
        if (auto* label = qobject_cast<QLabel*>(object)) return new InformationLabel(label);
    } else if (kind.toString() == QLatin1String(kApplicationWindow)) {
        return new ApplicationWindow(widget);
    }
    return nullptr;
}

void InstallFactoryOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(DesktopAccessibleFactory); });
}

// Gives `widget` its interface of `kind`; one made before (when a tool was already listening
// as the widget was built) is dropped so that the next question makes the new one.
template <typename Interface>
void MarkAccessible(QWidget& widget, const char* kind) {
    InstallFactoryOnce();
    widget.setProperty(kAccessibleKind, QString::fromLatin1(kind));
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made != nullptr && dynamic_cast<Interface*>(made) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

QLabel* ShowsInformation(QLabel* label) {
    MarkAccessible<InformationLabel>(*label, kInformation);
    return label;
}

void ExposeAsApplicationWindow(QWidget& window) {
    MarkAccessible<ApplicationWindow>(window, kApplicationWindow);
}

}  // namespace tolvo::console
