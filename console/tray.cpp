#include "console/tray.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tolvo::console {

namespace {

constexpr int kToolTipLength = 63;

}  // namespace

FrmSysTray::FrmSysTray(const QIcon& icon, QObject* parent)
    : QObject(parent), mnuPopup_(new QMenu), icon_(new QSystemTrayIcon(icon, this)) {
    setObjectName("frmSysTray");
    mnuPopup_->setObjectName("mnuPopup");
    // The desktop shows the menu on a right click itself; a left click does nothing.
    icon_->setContextMenu(mnuPopup_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                    case QSystemTrayIcon::Context:
                        emit SysTrayMouseDown(2);
                        break;
                    case QSystemTrayIcon::Trigger:
                        emit SysTrayMouseDown(1);
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        emit SysTrayDoubleClick(1);
                        break;
                    case QSystemTrayIcon::MiddleClick:
                    case QSystemTrayIcon::Unknown:
                        break;
                }
            });
}

FrmSysTray::~FrmSysTray() {
    Remove();
    delete mnuPopup_;
}

int FrmSysTray::AddMenuItem(const QString& caption, const QString& key, bool isDefault) {
    const int index = static_cast<int>(mnuPopup_->actions().size());
    QAction* item = mnuPopup_->addAction(caption);
    item->setObjectName("mnuSysTray" + QString::number(index));
    item->setData(key);
    connect(item, &QAction::triggered, this, [this, index, key] { emit MenuClick(index, key); });
    if (isDefault) {
        defaultMenuIndex_ = index;
        mnuPopup_->setDefaultAction(item);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    return index;
}

void FrmSysTray::SetToolTip(const QString& text) {
    const QString cut = text.left(kToolTipLength);
    if (cut != icon_->toolTip()) icon_->setToolTip(cut);
}

QString FrmSysTray::ToolTip() const {
    return icon_->toolTip();
}

void FrmSysTray::ShowMenu() {
    mnuPopup_->popup(QCursor::pos());
}

void FrmSysTray::Show() {
    icon_->show();
}

void FrmSysTray::Remove() {
    icon_->hide();
}

}  // namespace tolvo::console
