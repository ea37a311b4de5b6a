// Real tolvoGSM processes whose modem is not there, goes away or is slow to be ready: every
// start-up failure names the device and the reason; a running port waits for its lost modem and
// goes on with nothing lost or sent twice; a busy SIM is waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/serial_ports.h"
#include "common/unique_fd.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

void WriteSerialPorts(const GatewayFixture& gateway, int port, const std::string& device) {
    const std::string element = "COM" + std::to_string(port);
    std::ofstream(gateway.Install("SerialPorts.xml"))
        << "<SerialPorts><" << element << ">" << device << "</" << element << "></SerialPorts>";
}

size_t CountContaining(const std::vector<std::string>& texts, const std::string& part) {
    return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const auto& text) {
        return text.find(part) != std::string::npos;
    }));
}

// A modem on a pseudo-terminal that answers ERROR to every command line.
class ErrorModem {
  public:
    explicit ErrorModem(const std::string& link) : link_(link) {
        master_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
        if (!master_.valid() || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) {
            return;
        }
        const char* slave = ptsname(master_.get());
        // Held open so the master never sees a hang-up between two clients.
        slave_ = UniqueFd(open(slave, O_RDWR | O_NOCTTY));
        if (symlink(slave, link.c_str()) != 0) return;
        answering_ = std::thread([this] { Answer(); });
    }
    ~ErrorModem() {
        stop_ = true;
        if (answering_.joinable()) answering_.join();
        unlink(link_.c_str());
    }

  private:
    void Answer() {
        while (!stop_) {
            pollfd wait{master_.get(), POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0) continue;
            char bytes[256];
            const ssize_t got = read(master_.get(), bytes, sizeof bytes);
            for (ssize_t i = 0; i < got; ++i) {
                if (bytes[i] != '\r') continue;
                constexpr std::string_view kError = "\r\nERROR\r\n";
                [[maybe_unused]] const ssize_t put =
                    write(master_.get(), kError.data(), kError.size());
            }
        }
    }

    std::string link_;
    UniqueFd master_;
    UniqueFd slave_;
    std::atomic<bool> stop_{false};
    std::thread answering_;
};

std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// What one start-up failure leaves where an operator looks: the status, the port's system log,
// and the alert on standard error (which syslog, and so the journal, hears word for word).
TEST(EngineStartFailure, EachNamesTheDeviceAndTheReasonAndKeepsItInTheStatus) {
    struct Row {
        const char* name;
        // Sets the modem up; returns the device COM1 names.
        std::function<std::string(GatewayFixture&, std::vector<UniqueFd>&,
                                  std::unique_ptr<ErrorModem>&)>
            setUp;
        std::map<std::string, std::string> settings;
        std::string status, log, alert;  // "%D" stands for "COM1 (<device>)"
    };
    const auto simulated = [](std::vector<std::string> options) {
        return [options](GatewayFixture& gateway, std::vector<UniqueFd>&,
                         std::unique_ptr<ErrorModem>&) {
            gateway.StartSimulator({1}, options);
            return *SerialDevicePath(gateway.install(), 1);
        };
    };
    const std::string busy = "Device or resource busy: used by pid " + std::to_string(getpid()) +
                             " (" + OwnProgramName() + ")";
    const std::vector<Row> rows = {
        {"no device",
         [](GatewayFixture& gateway, std::vector<UniqueFd>&, std::unique_ptr<ErrorModem>&) {
             const std::string device = gateway.Install("ttyUSB3");
             WriteSerialPorts(gateway, 1, device);
             return device;
         },
         {},
         "Not Started [COM Port Initialize Error] cannot open %D: No such file or directory",
         "Error initializing COM1: cannot open %D: No such file or directory",
         "COM Error: Error initializing COM1: cannot open %D: No such file or directory"},
        {"busy device",
         [](GatewayFixture& gateway, std::vector<UniqueFd>& held, std::unique_ptr<ErrorModem>&) {
             gateway.StartSimulator({1});
             const std::string device = *SerialDevicePath(gateway.install(), 1);
             // Held as another program holds a modem: open and locked.
             UniqueFd fd(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
             EXPECT_TRUE(fd.valid() && flock(fd.get(), LOCK_EX | LOCK_NB) == 0);
             held.push_back(std::move(fd));
             return device;
         },
         {},
         "Not Started [COM Port Initialize Error] cannot open %D: " + busy,
         "Error initializing COM1: cannot open %D: " + busy,
         "COM Error: Error initializing COM1: cannot open %D: " + busy},
        {"silent modem",
         simulated({"--no-answer"}),
         {},
         "Not Started [GSM modem not found] no answer to AT from %D within 10 s",
         "Communication error with GSM device on COM1: no answer to AT from %D within 10 s",
         "Communication error with GSM device on COM1: no answer to AT from %D within 10 s"},
        {"ERROR to AT",
         [](GatewayFixture& gateway, std::vector<UniqueFd>&, std::unique_ptr<ErrorModem>& modem) {
             const std::string device = gateway.Install("error-modem");
             modem = std::make_unique<ErrorModem>(device);
             WriteSerialPorts(gateway, 1, device);
             return device;
         },
         {},
         "Not Started [Communication Error] %D answered AT with \"ERROR\"",
         "Communication error with GSM device on COM1: %D answered AT with \"ERROR\"",
         "Communication error with GSM device on COM1: %D answered AT with \"ERROR\""},
        {"wrong PIN",
         simulated({"--pin", "required", "--pin-code", "1234"}),
         // A locked SIM refuses its own memory.
         {{"PIN", "0000"}, {"SIMPH", "ME"}},
         "Not Started [Invalid PIN] %D answered the PIN with \"ERROR\"",
         "Invalid PIN: %D answered the PIN with \"ERROR\"",
         "Invalid PIN for COM1: %D answered the PIN with \"ERROR\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GatewayFixture gateway;
        std::vector<UniqueFd> held;
        std::unique_ptr<ErrorModem> errorModem;
        const std::string device = row.setUp(gateway, held, errorModem);
        std::map<std::string, std::string> settings = row.settings;
        settings["Log"] = "3";
        gateway.AddPort(1, settings);
        const auto expand = [&](std::string text) {
            const size_t at = text.find("%D");
            if (at != std::string::npos) text.replace(at, 2, "COM1 (" + device + ")");
            return text;
        };
        EXPECT_EQ(gateway.WaitForExit(gateway.StartEngine({"portCOM1"}), seconds(60)), 1)
            << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(1), expand(row.status));
        EXPECT_EQ(RecordTexts(gateway.Data("gLogs/PortCOM1/SYS")),
                  std::vector<std::string>{expand(row.log)});
        const std::string output = gateway.EngineOutput();
        EXPECT_NE(output.find("tolvoGSM: " + expand(row.alert) + "\n"), std::string::npos)
            << output;
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
    }
}

TEST(EngineStartFailure, ADeviceWithoutPermissionSaysWhichGroupToJoin) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root opens a device whatever its permissions: run as another user";
    }
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Log", "3"}});
    const std::string device = *SerialDevicePath(gateway.install(), 1);
    ASSERT_EQ(chmod(device.c_str(), 0), 0);
    EXPECT_EQ(gateway.WaitForExit(gateway.StartEngine({"portCOM1"}), seconds(60)), 1);
    // "Permission denied: add the user to tty" on most systems (a pseudo-terminal's group).
    const std::string status = gateway.Status(1);
    EXPECT_EQ(status.rfind("Not Started [COM Port Initialize Error] cannot open COM1 (" + device +
                               "): Permission denied",
                           0),
              0u)
        << status;
}

// A SIM that answers "busy" after power-on (+CME ERROR: 14) is asked again until it is ready,
// whether the message memory or the PIN status is the first to need it.
TEST(EngineStartUp, ABusySimIsWaitedFor) {
    const struct {
        const char* name;
        std::map<std::string, std::string> settings;
        const char* asked;  // the command asked again
        const char* started;
    } cases[] = {
        {"message memory", {{"SIMPH", "SM"}}, "AT+CPMS=\"SM\"", "Started"},
        // ME does not need the SIM; the PIN status does.
        {"PIN status", {{"SIMPH", "ME"}, {"PIN", "0000"}}, "AT+CPIN?", "Started..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayFixture gateway;
        const std::string commandLog = gateway.Data("commands.jsonl");
        // Long enough for the status to be seen on a loaded machine.
        gateway.StartSimulator({1},
                               {"--sim-busy-for", "8000", "--cmee", "1", "--commands", commandLog});
        std::map<std::string, std::string> settings = c.settings;
        settings["Func"] = "0";  // no poll-cycle statuses over the last start-up status
        gateway.AddPort(1, settings);
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] { return gateway.Status(1) == "Waiting for the SIM of COM1 (busy)..."; },
            seconds(30)))
            << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(60)))
            << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        // The final status follows the modem information file.
        EXPECT_TRUE(
            GatewayFixture::WaitFor([&] { return gateway.Status(1) == c.started; }, seconds(8)))
            << gateway.Status(1);
        EXPECT_TRUE(StartFlagExists(gateway.install(), "portCOM1"));
        // Asked again about once a second while the SIM was busy.
        std::ifstream commands(commandLog);
        int asked = 0;
        for (std::string line; std::getline(commands, line);)
            asked += JsonField(line, "command") == c.asked;
        EXPECT_GE(asked, 3);
        gateway.Kill(engine, SIGTERM);
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(10)), 0);
    }
}

bool IsWaiting(const GatewayFixture& gateway, int port) {
    return gateway.Status(port).starts_with("Waiting for the modem [");
}

// While the engine waits for its modem it still ends at once when asked.
TEST(EngineModemWait, AnEndingSignalOrTheFlagsRemovalEndsAWaitingEngineAtOnce) {
    for (const bool signal : {true, false}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "flag removed");
        GatewayFixture gateway;
        gateway.StartSimulator({1});
        gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}});
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        // Start-up is over (its last write is the modem information), the poll cycle runs.
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)))
            << gateway.EngineOutput();
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] { return gateway.Status(1).starts_with("Checking"); }, seconds(40)))
            << gateway.EngineOutput();
        gateway.StopSimulator(1);
        ASSERT_TRUE(GatewayFixture::WaitFor([&] { return IsWaiting(gateway, 1); }, seconds(40)))
            << gateway.Status(1) << "\n"
            << gateway.EngineOutput();
        // The flag stays while it waits; the signal of a modem that is gone is 0.
        EXPECT_TRUE(StartFlagExists(gateway.install(), "portCOM1"));
        EXPECT_EQ(FileText(gateway.Install("SettingsFS/FSPortCOM1.xml")),
                  "<FieldStr><FS>0</FS></FieldStr>");
        // Into the longer pauses.
        std::this_thread::sleep_for(seconds(4));
        if (signal) {
            gateway.Kill(engine, SIGTERM);
        } else {
            ASSERT_TRUE(DeleteStartFlag(gateway.install(), "portCOM1"));
        }
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(5)), 0) << gateway.EngineOutput();
        EXPECT_EQ(gateway.Status(1), "Not Started");
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM1"));
    }
}

// A modem that comes back with a SIM that refuses the PIN is not asked again: each try would use
// up one of the SIM's few, and the last one locks it until its PUK is given.
TEST(EngineModemWait, AModemThatComesBackRefusingThePinIsAskedOnceAndTheEngineEnds) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    // ME: the memory step does not need the SIM, so the PIN step is reached.
    gateway.AddPort(1, {{"Func", "3"}, {"Log", "3"}, {"PIN", "0000"}, {"SIMPH", "ME"}});
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    // Start-up is over (its last write is the modem information; its PIN step also says
    // "Checking..."), the poll cycle runs.
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Install("ModemInfo/MCOM1.xml")); }, seconds(40)))
        << gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return gateway.Status(1).starts_with("Checking"); },
                                        seconds(40)))
        << gateway.EngineOutput();
    gateway.StopSimulator(1);
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return IsWaiting(gateway, 1); }, seconds(40)))
        << gateway.Status(1) << "\n"
        << gateway.EngineOutput();
    const std::string commandLog = gateway.Data("commands.jsonl");
    gateway.StartSimulator({1},
                           {"--pin", "required", "--pin-code", "4321", "--commands", commandLog});
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(90)), 1) << gateway.EngineOutput();
    std::ifstream commands(commandLog);
    int pins = 0;
    for (std::string line; std::getline(commands, line);)
        pins += JsonField(line, "command").starts_with("AT+CPIN=");
    EXPECT_EQ(pins, 1);
    EXPECT_EQ(gateway.Status(1).rfind("Not Started [", 0), 0u) << gateway.Status(1);
}

// Port 1 loses its modem for 5 s, then for 40 s, with the real pauses (1 s doubling); port 2
// for 3 minutes, with the pause cap lowered to 5 s so the test does not wait out a 60 s pause.
// Meanwhile messages are queued and arrive at the modem; every one is sent and stored once.
TEST(EngineModemWait, AModemThatComesBackIsUsedAgainWithNothingLostOrSentTwice) {
    GatewayFixture gateway;
    std::map<int, int> queued;    // records queued per port
    std::map<int, int> injected;  // messages arriving per port
    const auto sentTexts = [&](int port) {
        std::vector<std::string> texts;
        for (const std::string& line : gateway.SentLog()) {
            if (JsonField(line, "link").ends_with("/COM" + std::to_string(port))) {
                texts.push_back(JsonField(line, "text"));
            }
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const auto receivedTexts = [&](int port) {
        std::vector<std::string> texts =
            RecordTexts(gateway.Data("Msgs/PortCOM" + std::to_string(port) + "/IN"));
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const auto expected = [](const std::string& prefix, int count) {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(prefix + std::to_string(i));
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    const auto queueAndInject = [&](int port, int count) {
        const std::string p = std::to_string(port);
        for (int i = 0; i < count; ++i) {
            const int n = queued[port]++;
            char name[32];
            std::snprintf(name, sizeof name, "%04d.xml", n);
            ASSERT_TRUE(
                gateway.QueueRecord(port, name, "+4915", "out" + p + "-" + std::to_string(n)));
            // Upper case: the received text is stored as the keyword rules read it.
            gateway.Inject(port, "+4916", "IN" + p + "-" + std::to_string(injected[port]++));
        }
    };
    const auto allDone = [&](int port) {
        const std::string p = std::to_string(port);
        return GatewayFixture::WaitFor(
            [&] {
                return sentTexts(port).size() >= static_cast<size_t>(queued[port]) &&
                       receivedTexts(port).size() >= static_cast<size_t>(injected[port]);
            },
            seconds(150));
    };

    for (const int port : {1, 2}) {
        gateway.StartSimulator({port});
        gateway.AddPort(port, {{"Func", "3"}, {"Log", "3"}});
    }
    gateway.StartEngine({"portCOM1"});
    gateway.StartEngine({"portCOM2"}, {"TOLVOGSM_TEST_MODEM_RETRY_CAP_MS=5000"});
    for (const int port : {1, 2}) {
        queueAndInject(port, 1);
        ASSERT_TRUE(allDone(port)) << gateway.EngineOutput();
    }

    const auto lose = [&](int port) {
        gateway.StopSimulator(port);
        EXPECT_TRUE(GatewayFixture::WaitFor([&] { return IsWaiting(gateway, port); }, seconds(40)))
            << gateway.Status(port) << "\n"
            << gateway.EngineOutput();
        EXPECT_TRUE(StartFlagExists(gateway.install(), "portCOM" + std::to_string(port)));
        queueAndInject(port, 3);
    };
    const auto bringBack = [&](int port, Clock::time_point lostAt, seconds outage) {
        std::this_thread::sleep_until(lostAt + outage);
        gateway.StartSimulator({port});
        EXPECT_TRUE(allDone(port)) << gateway.Status(port) << "\n" << gateway.EngineOutput();
        EXPECT_FALSE(IsWaiting(gateway, port)) << gateway.Status(port);
    };

    const Clock::time_point port2Lost = Clock::now();
    lose(2);
    for (const seconds outage : {seconds(5), seconds(40)}) {
        const Clock::time_point lostAt = Clock::now();
        lose(1);
        bringBack(1, lostAt, outage);
    }
    bringBack(2, port2Lost, seconds(180));

    const std::map<int, size_t> outages{{1, 2}, {2, 1}};
    for (const auto& [port, count] : outages) {
        SCOPED_TRACE(port);
        const std::string p = std::to_string(port);
        EXPECT_EQ(sentTexts(port), expected("out" + p + "-", queued[port]));
        EXPECT_EQ(receivedTexts(port), expected("IN" + p + "-", injected[port]));
        EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM" + p + "/OUT")).size(), 0u);
        EXPECT_EQ(ListXmlFiles(gateway.Data("gLogs/PortCOM" + p + "/Err")).size(), 0u);
        // One system log record for each loss and each return.
        const std::vector<std::string> logged =
            RecordTexts(gateway.Data("gLogs/PortCOM" + p + "/SYS"));
        EXPECT_EQ(CountContaining(logged, "; waiting for the modem"), count);
        EXPECT_EQ(CountContaining(logged, "answers again after"), count);
    }
}

}  // namespace
}  // namespace tolvo::engine
