#include "desktop/help_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/paths.h"
#include "desktop/help_topics.h"

namespace tolvo::console {
namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "a/./b//c.htm" as "a/b/c.htm"; empty when the path is absolute or climbs out with "..".
QString CleanRelativePath(QString path) {
    path.replace('\\', '/');
    if (path.startsWith('/')) return {};
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || clean == "." || clean == ".." || clean.startsWith("../")) return {};
    return clean;
}

QPushButton* MakeButton(const QString& caption, const char* name) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setAccessibleName(QString(caption).remove('&'));
    button->setAutoDefault(false);
    return button;
}

// Help asked for from a modal dialog must live in that dialog, or the dialog's modality would
// block it; otherwise it belongs to the console's outermost window.
QWidget* HelpOwner(QWidget* parent) {
    if (!parent) return nullptr;
    QWidget* window = parent->window();
    if (window->isModal()) return window;
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

QWidget* OutermostWindow(QWidget* widget) {
    while (widget && widget->parentWidget())
        widget = widget->parentWidget()->window();
    return widget;
}

void GiveHelpTo(HelpWindow* help, QWidget* owner) {
    if (help->parentWidget() == owner) return;
    QWidget* const previous = help->parentWidget();
    const QRect geometry = help->geometry();
    help->setParent(owner, Qt::Window);
    help->setGeometry(geometry);
    if (auto* dialog = qobject_cast<QDialog*>(owner)) {
        QWidget* const home = OutermostWindow(previous ? previous : dialog->parentWidget());
        QObject::connect(
            dialog, &QDialog::finished, help,
            [help, home] {
                const bool shown = help->isVisible();
                const QRect kept = help->geometry();
                help->setParent(home, Qt::Window);
                help->setGeometry(kept);
                if (shown) help->show();
            },
            Qt::SingleShotConnection);
    }
}

}  // namespace

QString ResolveHelpFile(const std::string& helpFolder, const QString& relativePath) {
    const QString clean = CleanRelativePath(relativePath);
    if (clean.isEmpty() || helpFolder.empty()) return {};
    const std::string file = ResolvePath(helpFolder, clean.toStdString());
    if (!IsRegularFile(file)) return {};
    return QString::fromStdString(file);
}

QString LinkedHelpPath(const QString& fromPage, const QString& link) {
    const QUrl url(link);
    if (url.isEmpty() || !url.scheme().isEmpty() || !url.host().isEmpty()) return {};
    const QString path = url.path();
    if (path.isEmpty()) return {};
    if (path.startsWith('/')) return {};
    const int slash = fromPage.lastIndexOf('/');
    const QString folder = slash < 0 ? QString() : fromPage.left(slash + 1);
    return CleanRelativePath(folder + path);
}

HelpBrowser::HelpBrowser(std::string helpFolder, QWidget* parent)
    : QTextBrowser(parent), helpFolder_(std::move(helpFolder)) {
    setObjectName("txtHelp");
    setAccessibleName("Help");
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::FollowLink);
}

bool HelpBrowser::ShowPage(const QString& relativePath, const QString& fragment) {
    const QString file = ResolveHelpFile(helpFolder_, relativePath);
    if (file.isEmpty()) return false;
    QUrl url = QUrl::fromLocalFile(file);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    setSource(url, QTextDocument::HtmlResource);
    return true;
}

QString HelpBrowser::CurrentPage() const {
    const QString file = source().toLocalFile();
    const QString root = QString::fromStdString(helpFolder_) + '/';
    return file.startsWith(root) ? file.mid(root.size()) : QString();
}

void HelpBrowser::FollowLink(const QUrl& link) {
    if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    // Anything else (a web address, a file outside the help folder) is not ours to open.
    const QString target = LinkedHelpPath(CurrentPage(), link.toString(QUrl::RemoveFragment));
    if (!target.isEmpty()) ShowPage(target, link.fragment());
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    // Style sheets and pictures named by a page: below the help folder, any letter case.
    QString target;
    if (name.isLocalFile() || name.scheme().isEmpty()) {
        const QString root = QString::fromStdString(helpFolder_) + '/';
        const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
        target = path.startsWith(root) ? CleanRelativePath(path.mid(root.size()))
                                       : LinkedHelpPath(CurrentPage(), path);
    }
    const QString file = ResolveHelpFile(helpFolder_, target);
    if (file.isEmpty()) return {};
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(file));
}

HelpWindow::HelpWindow(std::string helpFolder, QWidget* parent)
    : QWidget(parent, Qt::Window),
      helpFolder_(std::move(helpFolder)),
      browser_(new HelpBrowser(helpFolder_)),
      back_(MakeButton("&Back", "cmdBack")),
      forward_(MakeButton("&Forward", "cmdForward")),
      home_(MakeButton("&Contents", "cmdContents")),
      close_(MakeButton("C&lose", "cmdClose")) {
    setObjectName("frmHelp");
    setWindowTitle("tolvoSMS Help");
    // The console lives on in its tray icon: closing help must not end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 600);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addWidget(home_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);
    setTabOrder(browser_, back_);
    setTabOrder(back_, forward_);
    setTabOrder(forward_, home_);
    setTabOrder(home_, close_);

    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home_, &QPushButton::clicked, this, &HelpWindow::ShowContents);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::ShowPageTitle);
    // The page has the keyboard first: arrows and Page Down scroll, Tab walks its links.
    browser_->setFocus();
}

bool HelpWindow::ShowTopic(const QString& topic) {
    return browser_->ShowPage(topic);
}

void HelpWindow::ShowContents() {
    browser_->ShowPage(QString::fromLatin1(help_topics::kContents));
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
    } else if (event->key() == Qt::Key_F1) {
        ShowContents();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void HelpWindow::ShowPageTitle() {
    const QString title = browser_->documentTitle().trimmed();
    setWindowTitle(title.isEmpty() ? QString("tolvoSMS Help") : "tolvoSMS Help - " + title);
}

HelpWindow* FindHelpWindow() {
    // One help window per console: whichever window asks, the one that exists is reused.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* help = qobject_cast<HelpWindow*>(widget)) return help;
    }
    return nullptr;
}

void ShowHelpTopic(QWidget* parent, const std::string& installFolder, const QString& topic) {
    const std::string helpFolder = ShippedFilePath(installFolder, "help");
    if (ResolveHelpFile(helpFolder, topic).isEmpty()) return;
    HelpWindow* help = FindHelpWindow();
    if (help && help->HelpFolder() != helpFolder) {
        delete help;
        help = nullptr;
    }
    QWidget* const owner = HelpOwner(parent);
    if (!help) {
        help = new HelpWindow(helpFolder, owner);
    } else if (owner) {
        GiveHelpTo(help, owner);
    }
    help->ShowTopic(topic);
    help->show();
    help->raise();
    help->activateWindow();
}

void AddHelpKey(QWidget* window, const std::string& installFolder, std::function<QString()> topic) {
    auto* action = new QAction(window);
    action->setObjectName("actHelpKey");
    action->setShortcut(QKeySequence::HelpContents);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(action, &QAction::triggered, window,
                     [window, installFolder, topic = std::move(topic)] {
                         ShowHelpTopic(window, installFolder, topic());
                     });
    window->addAction(action);
}

}  // namespace tolvo::console
