#include "common/line_speed.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tolvo {
namespace {

TEST(SetAnyLineSpeedTest, SetsASpeedWithoutItsOwnConstant) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_EQ(SetAnyLineSpeed(slave, 14400), 0);
    struct termios2 tio {};
    ASSERT_EQ(ioctl(slave, TCGETS2, &tio), 0);
    EXPECT_EQ(tio.c_ospeed, 14400u);
    EXPECT_EQ(tio.c_ispeed, 14400u);
    EXPECT_NE(SetAnyLineSpeed(slave, 0), 0);
    close(slave);
    close(master);
}

}  // namespace
}  // namespace tolvo
