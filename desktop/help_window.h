// The console's help: HTML topics in the help/ folder of the installation, shown in the
// program's own help window.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <string>

class QPushButton;
class QUrl;

namespace tolvo::console {

// Shows a help topic of the installation ("\" read as "/"); errors are ignored. Windows take
// one so that tests record the topic instead.
using HelpViewer =
    std::function<void(QWidget* parent, const std::string& installFolder, const QString& topic)>;

// Shows a topic path such as "configuration_and_settings\\startport.htm" ("\" read as "/").
// Any failure (no help folder, no topic) is ignored without a message.
void ShowHelpTopic(QWidget* parent, const std::string& installFolder, const QString& topic);

// F1 anywhere in `window` opens the topic that `topic` names at that moment (the main window:
// the topic of the current tab; a dialog: its own).
void AddHelpKey(QWidget* window, const std::string& installFolder, std::function<QString()> topic);

// The console's help window; null until a topic has been shown.
class HelpWindow;
HelpWindow* FindHelpWindow();

// The file of `relativePath` ("a/b.htm", "\" read as "/") below `helpFolder`, each name matched
// without regard to case. Empty when it is not a regular file or when the path leaves the
// folder ("..", an absolute path).
QString ResolveHelpFile(const std::string& helpFolder, const QString& relativePath);

// The path below the help folder that `link` names from the page `fromPage` (both relative to
// the help folder, "/" separated). Empty when the link leaves the folder or is not a file link
// (a scheme such as http:, or only "#anchor").
QString LinkedHelpPath(const QString& fromPage, const QString& link);

// A QTextBrowser that finds pages, style sheets and pictures below the help folder without
// regard to case, and never leaves it.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    HelpBrowser(std::string helpFolder, QWidget* parent = nullptr);

    // Shows the page at a path below the help folder; false (and nothing changes) when missing.
    bool ShowPage(const QString& relativePath, const QString& fragment = {});
    // The shown page, relative to the help folder; empty before the first.
    QString CurrentPage() const;
    // Follows a link of the shown page, as a click on it does.
    void FollowLink(const QUrl& link);

    QVariant loadResource(int type, const QUrl& name) override;

  private:
    std::string helpFolder_;
};

// One help window per console, reused, never modal: back, forward, home (the contents page)
// and close; F1 shows the contents, Escape closes the window.
class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    HelpWindow(std::string helpFolder, QWidget* parent = nullptr);

    const std::string& HelpFolder() const { return helpFolder_; }
    HelpBrowser& Browser() { return *browser_; }
    bool ShowTopic(const QString& topic);
    void ShowContents();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowPageTitle();

    std::string helpFolder_;
    HelpBrowser* const browser_;
    QPushButton* const back_;
    QPushButton* const forward_;
    QPushButton* const home_;
    QPushButton* const close_;
};

}  // namespace tolvo::console
