#include "desktop/app_icons.h"

#include <QImageReader>
#include <mutex>

// The resources live in a static library: nothing would pull them into a program unless
// something names their initialiser.
static void InitConsoleIcons() {
    Q_INIT_RESOURCE(console_icons);
}

namespace tolvo::console {
namespace {

void EnsureResources() {
    static std::once_flag once;
    std::call_once(once, InitConsoleIcons);
}

}  // namespace

QString IconResource(const char* fileName) {
    EnsureResources();
    return QStringLiteral(":/icons/") + QString::fromLatin1(fileName);
}

QIcon ConsoleIcon() {
    return QIcon(IconResource("tolvoSMS.svg"));
}

QIcon LogViewerIcon() {
    return QIcon(IconResource("TolvoSMSLog.svg"));
}

QIcon ScriptEditorIcon() {
    return QIcon(IconResource("Ostrel.svg"));
}

QPixmap SplashPicture(qreal devicePixelRatio) {
    // Drawn from the SVG at the screen's pixel density (the image plugin of libqt6svg6).
    QImageReader reader(IconResource("splash.svg"));
    const QSize size = reader.size().isValid() ? reader.size() : QSize(480, 280);
    reader.setScaledSize(size * devicePixelRatio);
    QPixmap picture = QPixmap::fromImage(reader.read());
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

}  // namespace tolvo::console
