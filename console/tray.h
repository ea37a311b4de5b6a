// frmSysTray: the console's icon in the notification area and its pop-up menu mnuPopup.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace tolvo::console {

class FrmSysTray : public QObject {
    Q_OBJECT
  public:
    FrmSysTray(const QIcon& icon, QObject* parent = nullptr);
    ~FrmSysTray() override;

    // Adds an item to mnuPopup, its key kept in the item's data; a default item is shown bold.
    // The new item's index.
    int AddMenuItem(const QString& caption, const QString& key, bool isDefault);
    // Cut to 63 characters.
    void SetToolTip(const QString& text);
    QString ToolTip() const;
    // Pops the menu up at the mouse, its default item bold.
    void ShowMenu();
    void Show();
    // Takes the icon off the notification area.
    void Remove();

    QMenu& Menu() { return *mnuPopup_; }
    QSystemTrayIcon& Icon() { return *icon_; }
    // The index of the default item, -1 when there is none.
    int DefaultMenuIndex() const { return defaultMenuIndex_; }

  signals:
    void MenuClick(int index, const QString& key);
    void SysTrayMouseDown(int button);    // 1 left, 2 right
    void SysTrayDoubleClick(int button);  // 1 left

  private:
    QMenu* const mnuPopup_;
    QSystemTrayIcon* const icon_;
    int defaultMenuIndex_ = -1;
};

}  // namespace tolvo::console
