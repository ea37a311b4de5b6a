#include "engine/mod_comm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace tolvo::engine {
namespace {

constexpr char kSettings[] = "baud=19200 parity=N data=8 stop=1";

// A pseudo-terminal pair: the test plays the modem on the master side, the module opens the
// slave as "COM3".
class PtyPair {
  public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = ptsname(master_);
        // Opened before the module holds the terminal with TIOCEXCL, which refuses later
        // openers that are not privileged. It never reads, so it takes nothing from the module.
        if (!slave_.empty()) observer_ = open(slave_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair() {
        if (observer_ >= 0) close(observer_);
        HangUp();
    }
    // The modem goes away: its side of the line closes.
    void HangUp() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    int Observer() const { return observer_; }
    const std::string& SlavePath() const { return slave_; }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // The bytes must be in the slave's input queue before the module looks; every
        // descriptor of the slave sees the same queue.
        for (int waited = 0; waited < 2000 && Waiting(observer_) < bytes.size(); ++waited)
            usleep(1000);
    }
    std::string Receive(size_t count) const {
        std::string bytes(count, '\0');
        const ssize_t n = read(master_, bytes.data(), count);
        bytes.resize(n > 0 ? n : 0);
        return bytes;
    }

  private:
    static size_t Waiting(int fd) {
        int count = 0;
        return ioctl(fd, FIONREAD, &count) == 0 ? static_cast<size_t>(count) : 0;
    }
    int master_ = -1;
    int observer_ = -1;
    std::string slave_;
};

class CommPortsTest : public ::testing::Test {
  protected:
    DevicePathResolver Resolver() {
        return [this](const std::string& name) -> Result<std::string> {
            if (name == "COM3") return pty_.SlavePath();
            return Error{"no device for " + name};
        };
    }
    PtyPair pty_;
    CommPorts ports_{Resolver()};
};

TEST_F(CommPortsTest, OpensWritesAndCloses) {
    ASSERT_FALSE(pty_.SlavePath().empty());
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    EXPECT_TRUE(ports_.IsOpen(3));
    EXPECT_EQ(ports_.CommSetLine(3, CommLine::Rts, true), 0) << ports_.ErrorText();
    EXPECT_EQ(ports_.CommSetLine(3, CommLine::Dtr, true), 0) << ports_.ErrorText();
    EXPECT_EQ(ports_.CommWrite(3, "AT\r"), 3);
    EXPECT_EQ(pty_.Receive(16), "AT\r");
    EXPECT_EQ(ports_.CommClose(3), 0);
    EXPECT_FALSE(ports_.IsOpen(3));
}

TEST_F(CommPortsTest, OpeningAnOpenPortSaysPortInUse) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    EXPECT_EQ(ports_.CommOpen(3, "COM3", kSettings), -1);
    EXPECT_EQ(ports_.ErrorText(), "Error (-1): CommOpen - Port in use.");
    EXPECT_TRUE(ports_.IsOpen(3));
}

TEST_F(CommPortsTest, ReadWithNothingWaitingGivesZeroAndEmptyText) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    std::string text = "left over";
    EXPECT_EQ(ports_.CommRead(3, 64, text), 0);
    EXPECT_EQ(text, "");
}

TEST_F(CommPortsTest, ReadOfTenWaitingBytesAskingSixtyFourGivesTheTen) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    pty_.Send("\r\nOK\r\nABCD");
    std::string text;
    EXPECT_EQ(ports_.CommRead(3, 64, text), 10);
    EXPECT_EQ(text, "\r\nOK\r\nABCD");
}

TEST_F(CommPortsTest, ReadWithMoreWaitingThanAskedGivesAllWaiting) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    pty_.Send("0123456789");
    std::string text;
    EXPECT_EQ(ports_.CommRead(3, 4, text), 10);
    EXPECT_EQ(text, "0123456789");
}

TEST_F(CommPortsTest, ReadBeyondTheBufferLeavesTheRestForTheNextRead) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    pty_.Send(std::string(1500, 'x'));
    std::string text;
    EXPECT_EQ(ports_.CommRead(3, 64, text), 1024);
    EXPECT_EQ(ports_.CommRead(3, 64, text), 476);
}

TEST_F(CommPortsTest, ClosingAPortThatIsNotOpenSucceeds) {
    EXPECT_EQ(ports_.CommClose(3), 0);
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    EXPECT_EQ(ports_.CommClose(3), 0);
    EXPECT_EQ(ports_.CommClose(3), 0);
}

TEST_F(CommPortsTest, OperationsOnAClosedPortFailWithoutTouchingADevice) {
    std::string text;
    EXPECT_EQ(ports_.CommWrite(7, "AT\r"), -1);
    EXPECT_EQ(ports_.ErrorText(), "Error (9): CommWrite (WriteFile) - Bad file descriptor");
    EXPECT_EQ(ports_.CommRead(7, 64, text), -1);
    EXPECT_EQ(ports_.CommSetLine(7, CommLine::Dtr, true), EBADF);
}

TEST_F(CommPortsTest, MissingDeviceFailsAtTheOpenStep) {
    EXPECT_EQ(ports_.CommOpen(4, "COM4", kSettings), ENOENT);
    EXPECT_EQ(ports_.LastError().source, "CommOpen (CreateFile)");
    EXPECT_FALSE(ports_.IsOpen(4));
}

TEST_F(CommPortsTest, SecondOpenerOfTheDeviceIsRefused) {
    ASSERT_EQ(ports_.CommOpen(3, "COM3", kSettings), 0) << ports_.ErrorText();
    CommPorts other(Resolver());
    EXPECT_EQ(other.CommOpen(3, "COM3", kSettings), EBUSY);
    EXPECT_EQ(other.ErrorText(), "Error (16): CommOpen (CreateFile) - Device or resource busy");
    int exclusive = -1;
    ASSERT_EQ(ioctl(pty_.Observer(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "the refused opener must leave the holder's line exclusive";
    ASSERT_EQ(ports_.CommClose(3), 0);
    EXPECT_EQ(other.CommOpen(3, "COM3", kSettings), 0) << other.ErrorText();
}

struct SettingsCase {
    const char* text;
    int result;
    const char* source;  // of the error record when result != 0
};

class CommSettingsTest : public CommPortsTest,
                         public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(CommSettingsTest, AppliesOrRefusesAtTheSettingsStep) {
    const SettingsCase& c = GetParam();
    const int result = ports_.CommOpen(3, "COM3", c.text);
    EXPECT_EQ(result, c.result) << ports_.ErrorText();
    if (c.result != 0) {
        EXPECT_EQ(ports_.LastError().source, c.source);
    }
    // Open either way: the caller closes.
    EXPECT_TRUE(ports_.IsOpen(3));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommSettingsTest,
    ::testing::Values(
        SettingsCase{"baud=19200 parity=N data=8 stop=1", 0, ""},
        SettingsCase{"baud=9600 parity=M data=7 stop=1", 0, ""},
        SettingsCase{"baud=115200 parity=S data=8 stop=2", 0, ""},
        SettingsCase{"BAUD=57600 PARITY=e DATA=7 STOP=1", 0, ""},
        SettingsCase{"baud=19200 parity=N data=4 stop=1", EINVAL, "CommOpen (SetCommState)"},
        SettingsCase{"baud=19200 parity=N data=8 stop=1.5", EINVAL, "CommOpen (SetCommState)"},
        SettingsCase{"baud=14400 parity=N data=8 stop=1", 0, ""},
        SettingsCase{"baud=5000000 parity=N data=8 stop=1", EINVAL, "CommOpen (SetCommState)"},
        SettingsCase{"baud=19200 parity=X data=8 stop=1", EINVAL, "CommOpen (BuildCommDCB)"},
        SettingsCase{"baud=19200 parity= data=8 stop=1", EINVAL, "CommOpen (BuildCommDCB)"},
        SettingsCase{"", EINVAL, "CommOpen (BuildCommDCB)"}));

// The modem hangs up (a USB modem unplugged) before the read and in the middle of an answer:
// the read fails at once with EIO, as a failure of the read step.
TEST_F(CommPortsTest, AHangUpFailsTheReadAtOnce) {
    for (const bool midAnswer : {false, true}) {
        SCOPED_TRACE(midAnswer ? "in the middle of an answer" : "before the read");
        PtyPair pty;
        CommPorts ports([&](const std::string&) -> Result<std::string> { return pty.SlavePath(); });
        ASSERT_EQ(ports.CommOpen(3, "COM3", kSettings), 0) << ports.ErrorText();
        std::thread modem;
        if (midAnswer) {
            pty.Send("\r\n35");  // the start of an IMEI; CommRead then waits for 64 bytes
            modem = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                pty.HangUp();
            });
        } else {
            pty.HangUp();
        }
        std::string text;
        EXPECT_EQ(ports.CommRead(3, 64, text), -1);
        if (modem.joinable()) modem.join();
        EXPECT_EQ(ports.ErrorText(),
                  "Error (5): CommRead (ReadFile) - Input/output error  COMM Error Flags = 0");
        EXPECT_EQ(ports.CommRead(3, 64, text), -1);
        EXPECT_EQ(ports.CommWrite(3, "AT\r"), -1);
        EXPECT_EQ(ports.LastError().source, "CommWrite (WriteFile)");
        EXPECT_EQ(ports.CommClose(3), 0);
    }
}

}  // namespace
}  // namespace tolvo::engine
