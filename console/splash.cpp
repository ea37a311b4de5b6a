#include "console/splash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "console/console_files.h"
#include "console/console_log.h"
#include "console/message_boxes.h"
#include "console/widget_names.h"

namespace tolvo::console {

namespace {

QPixmap SplashPicture() {
    QPixmap picture(420, 220);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(24, 62, 110));
    gradient.setColorAt(1, QColor(10, 28, 54));
    painter.fillRect(picture.rect(), gradient);
    // A message bubble with three lines of text.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(28, 66, 66, 48), 10, 10);
    const QPointF tail[] = {{44, 112}, {40, 130}, {60, 112}};
    painter.drawPolygon(tail, 3);
    painter.setBrush(QColor(24, 62, 110));
    for (int line = 0; line < 3; ++line) {
        painter.drawRoundedRect(QRectF(38, 76 + line * 11, line == 2 ? 28 : 46, 5), 2, 2);
    }
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(30);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(110, 60, 300, 50), Qt::AlignLeft | Qt::AlignVCenter, "tolvoSMS");
    QFont line = painter.font();
    line.setPointSize(11);
    line.setBold(false);
    painter.setFont(line);
    painter.drawText(QRect(112, 110, 300, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     "SMS gateway for GSM modems");
    return picture;
}

}  // namespace

QIcon ConsoleIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
}

FrmSplash::FrmSplash(const std::string& installFolder, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    auto* picture = Named(new QLabel, "imgSplash", "tolvoSMS");
    picture->setPixmap(SplashPicture());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    setFixedSize(sizeHint());
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &FrmSplash::Tick);
    for (const std::string& error : DeletePortStartFlags(installFolder)) {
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
