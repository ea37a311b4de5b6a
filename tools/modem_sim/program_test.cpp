// The real modem_sim program on real pseudo-terminals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/program_run.h"
#include "common/testing/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous bounds for waiting on the other process; they only keep a broken run from hanging.
constexpr auto kPatience = 10s;

bool WaitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Simulator {
  public:
    explicit Simulator(std::vector<std::string> args) {
        args.insert(args.begin(), MODEM_SIM_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, MODEM_SIM_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // SIGTERM and the exit status.
    int Stop() {
        int status = -1;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

class Client {
  public:
    explicit Client(const fs::path& link) {
        fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios settings{};
        tcgetattr(fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~Client() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until the text holds `end`, or the line fails, or patience runs out.
    std::string ReadUntil(const std::string& end) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (received_.find(end) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd_, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            char buffer[1024];
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                hungUp_ = true;
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t at = received_.find(end);
        std::size_t cut = at == std::string::npos ? received_.size() : at + end.size();
        std::string text = received_.substr(0, cut);
        received_.erase(0, cut);
        return text;
    }
    bool hungUp() const { return hungUp_; }

  private:
    int fd_ = -1;
    std::string received_;
    bool hungUp_ = false;
};

class ProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        fs::create_directory(folder_ / "in");
    }

    std::vector<std::string> Args(std::vector<std::string> more) {
        std::vector<std::string> args = {
            "--link",   (folder_ / "gsm1").string(), "--log",  (folder_ / "sent.jsonl").string(),
            "--inject", (folder_ / "in").string(),   "--echo", "off"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    bool LinkExists(const std::string& name) {
        return fs::is_symlink(fs::symlink_status(folder_ / name));
    }

    tolvo::TempFolder temp_;
    fs::path folder_{temp_.path()};
};

TEST_F(ProgramTest, AnswersOverThePtyAndLetsTheNextClientIn) {
    Simulator sim(Args({}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    {
        Client client(folder_ / "gsm1");
        ASSERT_TRUE(client.ok());
        client.Send("AT+CG");
        client.Send("MI\r");
        EXPECT_EQ(client.ReadUntil("OK\r\n"), "\r\nTolvo\r\n\r\nOK\r\n");
    }
    Client second(folder_ / "gsm1");
    ASSERT_TRUE(second.ok());
    second.Send("AT\r");
    EXPECT_EQ(second.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(WEXITSTATUS(sim.Stop()), 0);
    EXPECT_FALSE(LinkExists("gsm1"));
}

TEST_F(ProgramTest, AnswersNobodyReadIsNotHandedToTheNextClient) {
    Simulator sim(Args({}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    {
        Client leaving(folder_ / "gsm1");
        leaving.Send("AT+CGMI\r");
        std::this_thread::sleep_for(200ms);  // the answer arrives, unread
    }
    std::this_thread::sleep_for(100ms);
    Client next(folder_ / "gsm1");
    next.Send("AT+CSQ\r");
    EXPECT_EQ(next.ReadUntil("OK\r\n"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST_F(ProgramTest, LogsAcceptedPdus) {
    Simulator sim(Args({}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    Client client(folder_ / "gsm1");
    client.Send("AT+CMGS=27\r");
    EXPECT_EQ(client.ReadUntil("> "), "\r\n> ");
    client.Send("069194710000001100099194214365F70000FF10C8329BFD0699E5EF36E81C6EB7EB\x1a");
    EXPECT_EQ(client.ReadUntil("OK\r\n"), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
    ASSERT_TRUE(WaitFor([&] { return ReadAll(folder_ / "sent.jsonl").ends_with("\n"); }));
    std::string line = ReadAll(folder_ / "sent.jsonl");
    std::string start = "{\"link\":\"" + (folder_ / "gsm1").string() +
                        "\",\"pdu\":\"069194710000001100099194214365F70000FF10C8329BFD0699E5EF36E"
                        "81C6EB7EB\",\"to\":\"+491234567\",\"text\":\"Hello from gammu\","
                        "\"coding\":\"gsm7\",\"udh\":null,\"time\":\"";
    EXPECT_TRUE(line.starts_with(start)) << line;
}

TEST_F(ProgramTest, LogsEveryCommandLine) {
    Simulator sim(Args({"--commands", (folder_ / "commands.jsonl").string()}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    Client client(folder_ / "gsm1");
    client.Send("AT\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    client.Send("AT+CSQ\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    const auto twoLines = [&] {
        const std::string text = ReadAll(folder_ / "commands.jsonl");
        return std::count(text.begin(), text.end(), '\n') == 2;
    };
    ASSERT_TRUE(WaitFor(twoLines));
    std::istringstream lines(ReadAll(folder_ / "commands.jsonl"));
    const std::string start = "{\"link\":\"" + (folder_ / "gsm1").string() + "\",\"command\":";
    for (const char* command : {"\"AT\"", "\"AT+CSQ\""}) {
        std::string line;
        std::getline(lines, line);
        EXPECT_TRUE(line.starts_with(start + command + ",\"time\":\"")) << line;
    }
}

TEST_F(ProgramTest, InjectedTextIsAnnouncedAndListed) {
    Simulator sim(Args({}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    Client client(folder_ / "gsm1");
    client.Send("AT\r");
    client.ReadUntil("OK\r\n");
    std::ofstream(folder_ / "in" / ".gsm1.1.txt") << "+4915112345678\nHallo Welt\n";
    fs::rename(folder_ / "in" / ".gsm1.1.txt", folder_ / "in" / "gsm1.1.txt");
    EXPECT_EQ(client.ReadUntil("\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_FALSE(fs::exists(folder_ / "in" / "gsm1.1.txt"));
    client.Send("AT+CMGL=4\r");
    std::string listing = client.ReadUntil("OK\r\n");
    EXPECT_TRUE(listing.starts_with("\r\n+CMGL: 1,0,,")) << listing;
}

TEST_F(ProgramTest, BadInjectFileIsSetAsideAndOthersWait) {
    Simulator sim(Args({}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    std::ofstream(folder_ / "in" / "gsm1.1.pdu") << "not hex\n";
    std::ofstream(folder_ / "in" / "nobody.1.txt") << "+49\nHi\n";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / "in" / "gsm1.1.pdu.rejected"); }));
    EXPECT_TRUE(fs::exists(folder_ / "in" / "nobody.1.txt"));
}

TEST_F(ProgramTest, FullMemoryKeepsTheFileUntilThereIsRoom) {
    Simulator sim(Args({"--sm-size", "1", "--me-size", "0"}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm1"); }));
    std::ofstream(folder_ / "in" / "gsm1.1.txt") << "+491\nfirst\n";
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(folder_ / "in" / "gsm1.1.txt"); }));
    std::ofstream(folder_ / "in" / "gsm1.2.txt") << "+492\nsecond\n";
    std::ofstream(folder_ / "in" / "gsm1.3.txt") << "+493\n" << std::string(200, 'x') << "\n";
    // Two parts can never fit into one slot: set aside at once.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / "in" / "gsm1.3.txt.rejected"); }));
    EXPECT_TRUE(fs::exists(folder_ / "in" / "gsm1.2.txt"));
    Client client(folder_ / "gsm1");
    client.Send("AT+CMGD=1\r");
    client.ReadUntil("OK\r\n");
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(folder_ / "in" / "gsm1.2.txt"); }));
    EXPECT_EQ(client.ReadUntil("\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n");
}

TEST_F(ProgramTest, HangsUpAfterTheConfiguredCommands) {
    std::ofstream(folder_ / "sim.conf") << "[gsm2]\nhangup-after = 2\n";
    Simulator sim(Args(
        {"--link", (folder_ / "gsm2.tty").string(), "--config", (folder_ / "sim.conf").string()}));
    ASSERT_TRUE(WaitFor([&] { return LinkExists("gsm2.tty"); }));
    Client client(folder_ / "gsm2.tty");
    client.Send("AT\r");
    client.ReadUntil("OK\r\n");
    client.Send("AT\r");
    EXPECT_EQ(client.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    client.ReadUntil("never comes");
    EXPECT_TRUE(client.hungUp());
    EXPECT_FALSE(LinkExists("gsm2.tty"));
    EXPECT_TRUE(LinkExists("gsm1"));  // the other modem carries on
}

TEST_F(ProgramTest, RefusesToReplaceAFile) {
    std::ofstream(folder_ / "gsm1") << "precious";
    Simulator sim(Args({}));
    int status = 0;
    ASSERT_EQ(waitpid(sim.pid(), &status, 0), sim.pid());
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(folder_ / "gsm1"), "precious");
}

TEST(ProgramOptions, HelpAndVersionGoToStandardOutputAndBadLinesExitTwo) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* out;  // start of standard output
        const char* err;  // start of standard error
    } cases[] = {
        {{"--help"}, 0, "usage: modem_sim --link PATH", ""},
        {{"-h"}, 0, "usage: modem_sim --link PATH", ""},
        {{"--version"}, 0, "modem_sim (tolvoSMS) ", ""},
        {{"-V"}, 0, "modem_sim (tolvoSMS) ", ""},
        {{}, 2, "", "modem_sim: at least one --link PATH is needed\nusage: modem_sim"},
        {{"--link", "/nonexistent/x", "--colour", "red"}, 2, "", "modem_sim: unknown option"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {MODEM_SIM_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const tolvo::ProgramRun run = tolvo::RunProgram(argv, {});
        EXPECT_EQ(run.status, c.status) << argv.back();
        EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
        EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    }
}

}  // namespace
