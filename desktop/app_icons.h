// The pictures of the desktop programs, built into the desktop library from desktop/icons/
// console_icons.qrc: ":/icons/tolvoSMS.svg" (console window and tray), ":/icons/TolvoSMSLog.svg"
// (log viewer), ":/icons/Ostrel.svg" (script editor) and ":/icons/splash.svg" (frmSplash).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tolvo::console {

QIcon ConsoleIcon();
QIcon LogViewerIcon();
QIcon ScriptEditorIcon();
// The splash window's picture at its natural size (480 x 280) times the screen's pixel ratio.
QPixmap SplashPicture(qreal devicePixelRatio = 1.0);

// The resource path of a picture, for windows that load it themselves.
QString IconResource(const char* fileName);

}  // namespace tolvo::console
