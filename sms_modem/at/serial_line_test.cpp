#include "sms_modem/at/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>

namespace tolvo::at {
namespace {

int IsExclusive(int fd) {
    int exclusive = -1;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
}

TEST(SerialLineTest, SecondOpenerIsRefusedWithoutFreeingTheHoldersLine) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string path = ptsname(master);
    const int observer = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    {
        Result<SerialLine> holder = SerialLine::Open(path, 19200);
        ASSERT_TRUE(holder) << holder.error();
        EXPECT_EQ(IsExclusive(observer), 1);
        Result<SerialLine> second = SerialLine::Open(path, 19200);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "Device or resource busy");
        EXPECT_EQ(IsExclusive(observer), 1);
    }
    EXPECT_EQ(IsExclusive(observer), 0);
    EXPECT_TRUE(SerialLine::Open(path, 14400));
    close(observer);
    close(master);
}

TEST(SerialLineTest, MissingDeviceGivesTheSystemsWords) {
    Result<SerialLine> line = SerialLine::Open("/dev/no-such-modem", 19200);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error(), "No such file or directory");
}

}  // namespace
}  // namespace tolvo::at
