#include "reports/report_splash.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvo::reports {

namespace {

constexpr int kAboveCentre = 700 * 96 / 1440;

QLabel* Label(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

FrmInitRptSplash::FrmInitRptSplash(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName("FrmInitRptSplash");
    setWindowTitle("Report Preview");
    auto* layout = new QVBoxLayout(this);
    QLabel* heading = Label("lblInitializing", "Initializing Report", this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addWidget(Label("lblWait", "Please wait...", this));
    setMinimumSize(280, 100);
}

void FrmInitRptSplash::ShowNow() {
    adjustSize();
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen();
    if (screen) {
        QRect area = screen->geometry();
        move(area.center().x() - width() / 2, area.center().y() - kAboveCentre - height() / 2);
    }
    show();
    raise();
    activateWindow();
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tolvo::reports
