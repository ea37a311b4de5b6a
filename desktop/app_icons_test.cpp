#include "desktop/app_icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

namespace tolvo::console {
namespace {

// The pictures come from the resources built into the console and are drawn by Qt's SVG
// plugins: a missing plugin or a broken file shows as an empty icon.
TEST(AppIcons, EveryProgramsIconAndTheSplashPictureDraw) {
    for (const QIcon& icon : {ConsoleIcon(), LogViewerIcon(), ScriptEditorIcon()}) {
        const QImage image = icon.pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull());
        // The tile's middle is painted, its corners stay clear.
        EXPECT_GT(qAlpha(image.pixel(16, 16)), 0);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    const QPixmap splash = SplashPicture(2.0);
    EXPECT_EQ(splash.size(), QSize(960, 560));
    EXPECT_EQ(splash.deviceIndependentSize(), QSizeF(480, 280));
    EXPECT_TRUE(QFile::exists(IconResource("splash.svg")));
}

}  // namespace
}  // namespace tolvo::console
