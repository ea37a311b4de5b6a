// A real tolvoGSM started as systemd starts a Type=notify service: NOTIFY_SOCKET names a unix
// datagram socket, here the test's own, which hears what `systemctl status` would show.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>

#include "common/testing/temp_folder.h"
#include "common/unique_fd.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

// The service manager's end of the notification socket: every datagram, in order.
class NotifySocket {
  public:
    NotifySocket() : path_(folder_ / "notify") {
        fd_ = UniqueFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = fd_.valid() &&
                 bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool bound() const { return bound_; }
    std::string Environment() const { return "NOTIFY_SOCKET=" + path_; }

    // Waits until a datagram equal to `message` has come.
    bool WaitFor(const std::string& message) {
        return GatewayFixture::WaitFor(
            [&] {
                Drain();
                return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
            },
            seconds(40));
    }
    // Where `message` came among the datagrams, or -1.
    long Position(const std::string& message) const {
        const auto found = std::find(messages_.begin(), messages_.end(), message);
        return found == messages_.end() ? -1 : found - messages_.begin();
    }
    std::string Last() const { return messages_.empty() ? "" : messages_.back(); }
    std::string All() const {
        std::string all;
        for (const std::string& message : messages_)
            all += "[" + message + "] ";
        return all;
    }

  private:
    void Drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return;
            messages_.emplace_back(buffer, static_cast<size_t>(n));
        }
    }

    TempFolder folder_;
    std::string path_;
    UniqueFd fd_;
    bool bound_ = false;
    std::vector<std::string> messages_;
};

TEST(EngineService, APortEngineSaysEachStatusIsReadyWhenStartedAndStopsOnSigterm) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1);
    NotifySocket manager;
    ASSERT_TRUE(manager.bound());
    const pid_t engine = gateway.StartEngine({"portCOM1"}, {manager.Environment()});

    ASSERT_TRUE(manager.WaitFor("READY=1")) << manager.All() << gateway.EngineOutput();
    const long searching = manager.Position("STATUS=Searching for GSM modem...");
    const long started = manager.Position("STATUS=Started");
    EXPECT_NE(searching, -1) << manager.All();
    EXPECT_LT(searching, started) << manager.All();
    EXPECT_LT(started, manager.Position("READY=1")) << manager.All();

    gateway.Kill(engine, SIGTERM);
    EXPECT_TRUE(manager.WaitFor("STATUS=Not Started")) << manager.All();
    EXPECT_NE(manager.Position("STOPPING=1"), -1) << manager.All();
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(40)), 0);
}

TEST(EngineService, AFailedStartLeavesItsReasonAsTheStatusLine) {
    GatewayFixture gateway;
    gateway.AddPort(1);
    std::ofstream(gateway.Install("SerialPorts.xml"))
        << "<SerialPorts><COM1>" << gateway.Install("no-such-tty") << "</COM1></SerialPorts>";
    NotifySocket manager;
    ASSERT_TRUE(manager.bound());
    const pid_t engine = gateway.StartEngine({"portCOM1"}, {manager.Environment()});

    EXPECT_EQ(gateway.WaitForExit(engine, seconds(40)), 1);
    // The settings file and the service manager keep the reason, naming the device.
    const std::string reason = "Not Started [COM Port Initialize Error] cannot open COM1 (" +
                               gateway.Install("no-such-tty") + "): No such file or directory";
    EXPECT_EQ(gateway.Status(1), reason);
    EXPECT_TRUE(manager.WaitFor("STATUS=" + reason)) << manager.All();
    EXPECT_EQ(manager.Last(), "STATUS=" + reason) << manager.All();
    EXPECT_EQ(manager.Position("READY=1"), -1) << manager.All();
}

TEST(EngineService, ARoutingEngineWithoutRulesEndsAsAServiceThatIsDoneNotFailed) {
    GatewayFixture gateway;  // no RoutingRules.xml
    NotifySocket manager;
    ASSERT_TRUE(manager.bound());
    const pid_t engine = gateway.StartEngine({"PORTCOM0"}, {manager.Environment()});

    EXPECT_EQ(gateway.WaitForExit(engine, seconds(40)), 0);
    EXPECT_TRUE(manager.WaitFor(
        "READY=1\nSTATUS=RoutingRules.xml names no number prefix: nothing to route"))
        << manager.All();
}

}  // namespace
}  // namespace tolvo::engine
