#include "common/serial_line.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tolvo {
namespace {

using namespace std::chrono_literals;

LineDeadline After(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

// A pseudo-terminal the test opens itself: the test plays the modem on the master side, the
// line opens the slave. The observer is opened before the line holds the slave with TIOCEXCL
// (which refuses later openers that are not privileged); it never reads, so it takes nothing
// from the line, and it keeps the slave's settings after the line closes.
class Pty {
  public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            path_ = ptsname(master_);
        if (!path_.empty()) observer_ = open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~Pty() {
        if (observer_ >= 0) close(observer_);
        HangUp();
    }
    const std::string& Path() const { return path_; }
    int Observer() const { return observer_; }
    int Master() const { return master_; }
    // The modem goes away: its side of the line closes.
    void HangUp() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    int Exclusive() const {
        int exclusive = -1;
        return ioctl(observer_, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
    }

  private:
    int master_ = -1;
    int observer_ = -1;
    std::string path_;
};

SerialLine OpenLine(const Pty& pty, const LineSettings& settings = {}) {
    Result<SerialLine> line = SerialLine::OpenWith(pty.Path(), settings);
    EXPECT_TRUE(line) << line.error();
    return line ? std::move(line).value() : SerialLine();
}

TEST(SerialLineTest, SecondOpenerIsRefusedWithoutFreeingTheHoldersLine) {
    Pty pty;
    ASSERT_GE(pty.Observer(), 0);
    {
        SerialLine holder = OpenLine(pty);
        ASSERT_TRUE(holder.IsOpen());
        EXPECT_EQ(pty.Exclusive(), 1);
        Result<SerialLine> second = SerialLine::OpenWith(pty.Path(), LineSettings{});
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "Device or resource busy");
        EXPECT_EQ(pty.Exclusive(), 1)
            << "the refused opener must leave the holder's line exclusive";
    }
    EXPECT_EQ(pty.Exclusive(), 0);
    SerialLine again;
    EXPECT_EQ(again.Open(pty.Path()), 0);
}

TEST(SerialLineTest, MissingDeviceGivesTheSystemsWords) {
    Result<SerialLine> line = SerialLine::OpenWith("/dev/no-such-modem", LineSettings{});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error(), "No such file or directory");
    SerialLine closed;
    EXPECT_EQ(closed.Open("/dev/no-such-modem"), ENOENT);
    EXPECT_FALSE(closed.IsOpen());
}

std::string OwnName() {
    char name[64] = {};
    const int fd = open("/proc/self/comm", O_RDONLY);
    const ssize_t got = fd >= 0 ? read(fd, name, sizeof name - 1) : 0;
    if (fd >= 0) close(fd);
    std::string text(name, got > 0 ? static_cast<size_t>(got) : 0);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(DeviceOpenProblem, SaysWhoHoldsABusyDeviceAndWhichGroupToJoin) {
    EXPECT_EQ(DeviceOpenProblem("/dev/no-such-modem", ENOENT), "No such file or directory");
    const std::string self = "pid " + std::to_string(getpid()) + " (" + OwnName() + ")";
    Pty pty;
    ASSERT_GE(pty.Observer(), 0);
    // Only open (the observer): found among the open descriptors.
    EXPECT_EQ(DeviceOpenProblem(pty.Path(), EBUSY), "Device or resource busy: used by " + self);
    {
        // Locked: the lock's holder is named.
        SerialLine holder = OpenLine(pty);
        EXPECT_EQ(DeviceOpenProblem(pty.Path(), EBUSY), "Device or resource busy: used by " + self);
    }
    // A busy device whose holder cannot be found is said plainly.
    EXPECT_EQ(DeviceOpenProblem("/dev/no-such-modem", EBUSY), "Device or resource busy");
    // The group that may open the device, unless it is root's.
    struct stat info;
    ASSERT_EQ(stat(pty.Path().c_str(), &info), 0);
    const group* owner = getgrgid(info.st_gid);
    const std::string join = owner != nullptr && std::string_view(owner->gr_name) != "root"
                                 ? std::string(": add the user to ") + owner->gr_name
                                 : "";
    EXPECT_EQ(DeviceOpenProblem(pty.Path(), EACCES), "Permission denied" + join);
}

TEST(SerialLineTest, WritesAndReadsWithDeadlines) {
    Pty pty;
    SerialLine line = OpenLine(pty);
    const LineOutcome written = line.Write("AT\r", After(1s));
    EXPECT_EQ(written.status, LineStatus::Done);
    EXPECT_EQ(written.count, 3u);
    char echo[8] = {};
    ASSERT_EQ(read(pty.Master(), echo, sizeof echo), 3);
    EXPECT_EQ(std::string(echo, 3), "AT\r");

    char buffer[64];
    EXPECT_EQ(line.Read(buffer, sizeof buffer, After(50ms)).status, LineStatus::Timeout);
    EXPECT_EQ(line.BytesWaiting().count, 0u);
    ASSERT_EQ(write(pty.Master(), "\r\nOK\r\n", 6), 6);
    const LineOutcome read = line.Read(buffer, sizeof buffer, After(1s));
    ASSERT_EQ(read.status, LineStatus::Done);
    EXPECT_EQ(std::string(buffer, read.count), "\r\nOK\r\n");
}

// The modem hangs up while the line waits for its answer, before and during the read, and
// with its last bytes already read: each read says HangUp at once, long before its deadline.
TEST(SerialLineTest, AHangUpOfTheOtherEndIsReportedAtOnce) {
    enum class When { BeforeTheRead, DuringTheRead, AfterAnAnswer };
    for (const When when : {When::BeforeTheRead, When::DuringTheRead, When::AfterAnAnswer}) {
        SCOPED_TRACE(static_cast<int>(when));
        Pty pty;
        SerialLine line = OpenLine(pty);
        char buffer[64];
        if (when == When::AfterAnAnswer) {
            ASSERT_EQ(write(pty.Master(), "OK\r\n", 4), 4);
            ASSERT_EQ(line.Read(buffer, sizeof buffer, After(1s)).status, LineStatus::Done);
        }
        std::thread modem;
        if (when == When::DuringTheRead) {
            modem = std::thread([&] {
                std::this_thread::sleep_for(100ms);
                pty.HangUp();
            });
        } else {
            pty.HangUp();
        }
        // A deadline far beyond any test's patience: only the hang-up can end these calls.
        const LineOutcome read = line.Read(buffer, sizeof buffer, After(1h));
        if (modem.joinable()) modem.join();
        EXPECT_EQ(read.status, LineStatus::HangUp);
        EXPECT_EQ(read.error, EIO);
        EXPECT_EQ(line.Read(buffer, sizeof buffer, After(1h)).status, LineStatus::HangUp);
        EXPECT_EQ(line.BytesWaiting().status, LineStatus::HangUp);
        EXPECT_EQ(line.Write("AT\r", After(1h)).status, LineStatus::HangUp);
    }
}

struct TermiosCase {
    LineSettings settings;
    tcflag_t size;     // CS5 to CS8
    bool parityOn;     // PARENB
    bool odd;          // PARODD, also for mark
    bool stick;        // CMSPAR: mark and space
    bool twoStopBits;  // CSTOPB
};

class SerialLineTermiosTest : public ::testing::TestWithParam<TermiosCase> {};

// What the line sets: all of it in the termios it builds; on the pseudo-terminal whatever a pty
// keeps (it always clears CSIZE and PARENB, but keeps PARODD, CMSPAR and CSTOPB).
TEST_P(SerialLineTermiosTest, EverySettingLandsInTheTermios) {
    const TermiosCase& c = GetParam();
    termios built{};
    BuildLineTermios(c.settings, built);
    EXPECT_EQ(built.c_cflag & CSIZE, c.size);
    EXPECT_EQ((built.c_cflag & PARENB) != 0, c.parityOn);
    EXPECT_EQ((built.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((built.c_cflag & CMSPAR) != 0, c.stick);
    EXPECT_EQ((built.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(built.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(built.c_cflag & CLOCAL, 0u);

    Pty pty;
    {
        SerialLine line = OpenLine(pty, c.settings);
        ASSERT_TRUE(line.IsOpen());
    }
    termios device{};
    ASSERT_EQ(tcgetattr(pty.Observer(), &device), 0);
    EXPECT_EQ((device.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((device.c_cflag & CMSPAR) != 0, c.stick);
    EXPECT_EQ((device.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ(cfgetospeed(&device), cfgetospeed(&built));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialLineTermiosTest,
    ::testing::Values(TermiosCase{{19200, 'N', 8, "1"}, CS8, false, false, false, false},
                      TermiosCase{{9600, 'E', 7, "1"}, CS7, true, false, false, false},
                      TermiosCase{{38400, 'O', 7, "2"}, CS7, true, true, false, true},
                      TermiosCase{{19200, 'M', 8, "1"}, CS8, true, true, true, false},
                      TermiosCase{{115200, 'S', 6, "2"}, CS6, true, false, true, true},
                      TermiosCase{{2400, 'N', 5, "2"}, CS5, false, false, false, true}));

TEST(SerialLineTest, SettingsLinuxCannotApplyFailAtTheSettingsStep) {
    Pty pty;
    const LineSettings refused[] = {
        {19200, 'N', 4, "1"},    // 4 data bits
        {19200, 'N', 8, "1.5"},  // 1.5 stop bits
        {5000000, 'N', 8, "1"},  // beyond any UART
        {0, 'N', 8, "1"},       {19200, 'X', 8, "1"},
    };
    for (const LineSettings& settings : refused) {
        SCOPED_TRACE(std::to_string(settings.baud) + settings.parity +
                     std::to_string(settings.dataBits) + settings.stopBits);
        EXPECT_FALSE(CheckLineSettings(settings));
        SerialLine line;
        ASSERT_EQ(line.Open(pty.Path()), 0);
        const auto failed = line.Configure(settings);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->step, ConfigureFailure::Step::ApplySettings);
        EXPECT_EQ(failed->code, EINVAL);
        EXPECT_FALSE(SerialLine::OpenWith(pty.Path(), settings));
    }
    Result<SerialLine> fourBits = SerialLine::OpenWith(pty.Path(), {19200, 'N', 4, "1"});
    EXPECT_EQ(fourBits.error(), "4 data bits cannot be set");
}

TEST(SerialLineTest, ASpeedWithoutItsOwnConstantIsAccepted) {
    Pty pty;
    SerialLine line;
    ASSERT_EQ(line.Open(pty.Path()), 0);
    EXPECT_FALSE(line.Configure({14400, 'N', 8, "1"}));
    EXPECT_FALSE(line.Configure({28800, 'E', 7, "1"}));
}

TEST(SerialLineTest, ANonTerminalFailsWhenItsSettingsAreRead) {
    SerialLine line;
    ASSERT_EQ(line.Open("/dev/null"), 0);
    const auto failed = line.Configure(LineSettings{});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, ConfigureFailure::Step::ReadSettings);
    EXPECT_EQ(failed->code, ENOTTY);
}

TEST(ParseLineSettingsTest, ReadsTheModeText) {
    Result<LineSettings> s = ParseLineSettings("baud=38400 parity=O data=7 stop=2");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->baud, 38400);
    EXPECT_EQ(s->parity, 'O');
    EXPECT_EQ(s->dataBits, 7);
    EXPECT_EQ(s->stopBits, "2");
    Result<LineSettings> mixed = ParseLineSettings("STOP=1.5 Data=4 PARITY=s BAUD=14400");
    ASSERT_TRUE(mixed) << mixed.error();
    EXPECT_EQ(mixed->parity, 'S');
    EXPECT_EQ(mixed->dataBits, 4);  // read, but CheckLineSettings refuses it
    EXPECT_EQ(mixed->stopBits, "1.5");
    for (const char* bad : {"baud=19200 xon=on", "baud=99999999999", "", "parity=N",
                            "baud=19200 parity=", "baud=19200 parity=X", "baud=-5",
                            "baud=19200 data=9", "baud=19200 stop=3"})
        EXPECT_FALSE(ParseLineSettings(bad)) << bad;
}

}  // namespace
}  // namespace tolvo
