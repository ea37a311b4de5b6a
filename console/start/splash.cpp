#include "console/start/splash.h"

#include <QLabel>
#include <QVBoxLayout>

#include "console/console_files.h"
#include "desktop/app_icons.h"
#include "desktop/console_log.h"
#include "desktop/message_boxes.h"
#include "desktop/widget_names.h"

namespace tolvo::console {

FrmSplash::FrmSplash(const std::string& installFolder, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    auto* picture = Named(new QLabel, "imgSplash", "tolvoSMS");
    picture->setPixmap(SplashPicture(devicePixelRatioF()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    setFixedSize(sizeHint());
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &FrmSplash::Tick);
    // Flags that engines which are gone left behind; running engines go on.
    for (const std::string& error : DeletePortStartFlags(installFolder, Sweep::StoppedPortsOnly)) {
        boxes.Fail(this, QString::fromStdString(
                             ConsoleErrorReport(error, ConsoleSourceTag("frmSplash:Form_Load"))));
    }
}

void FrmSplash::Start() {
    CentreOnScreen(*this);
    show();
    ticks_ = 0;
    timer1_.start();
}

void FrmSplash::Tick() {
    if (++ticks_ < 2) return;
    timer1_.stop();
    close();
    emit Finished();
}

}  // namespace tolvo::console
