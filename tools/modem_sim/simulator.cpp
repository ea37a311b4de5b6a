#include "tools/modem_sim/simulator.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/modem_sim/inject_folder.h"

namespace tolvo::modem_sim {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kInjectScanInterval{100};
// How often idle links are checked for a new client: often without inotify, which otherwise
// reports every open of a slave at once.
constexpr milliseconds kConnectCheckInterval{10};
constexpr milliseconds kConnectCheckWithInotify{100};
// A hanging-up modem gives the client this long to read its last answer: at least the first
// (the kernel hands written bytes to the slave side a little later), at most the second.
constexpr milliseconds kHangUpMinimum{100};
constexpr milliseconds kHangUpGrace{2000};
constexpr std::size_t kMaxInjectFile = 64 * 1024;
constexpr std::size_t kMaxUnwritten = 1024 * 1024;

TimePoint Now() {
    return std::chrono::steady_clock::now();
}

void Report(const std::string& text) {
    std::fprintf(stderr, "modem_sim: %s\n", text.c_str());
}

int QuarterHoursEastOfUtc(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / (15 * 60));
}

}  // namespace

Result<std::unique_ptr<Simulator>> Simulator::Create(const SimConfig& config) {
    std::unique_ptr<Simulator> simulator(new Simulator());
    if (!config.logPath.empty()) {
        Status opened = simulator->log_.Open(config.logPath);
        if (!opened) return Error{opened.error()};
    }
    if (!config.commandsPath.empty()) {
        Status opened = simulator->commandLog_.Open(config.commandsPath);
        if (!opened) return Error{opened.error()};
    }
    simulator->injectDir_ = config.injectDir;
    struct stat folder {};
    if (!config.injectDir.empty() &&
        (stat(config.injectDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        return Error{"inject folder " + config.injectDir + " is not a folder"};
    }
    for (const LinkConfig& link : config.links) {
        Result<std::unique_ptr<PtyLink>> pty = PtyLink::Create(link.path);
        if (!pty) return Error{pty.error()};
        simulator->lines_.push_back(std::make_unique<Line>(
            Line{link, std::move(*pty), Modem(link.settings), false, "", 0, std::nullopt}));
    }
    simulator->WatchOpens();
    return simulator;
}

// Without inotify the links are only checked more often.
void Simulator::WatchOpens() {
    opens_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    for (const auto& line : lines_) {
        if (!opens_.valid()) return;
        if (inotify_add_watch(opens_.get(), line->pty->slavePath().c_str(), IN_OPEN) < 0) {
            opens_.Reset();
        }
    }
}

// Which slave was opened does not matter: every idle link is checked after a wake-up.
void Simulator::DrainOpenEvents() {
    alignas(inotify_event) char buffer[4096];
    while (read(opens_.get(), buffer, sizeof buffer) > 0) {
    }
}

std::vector<std::string> Simulator::Describe() const {
    std::vector<std::string> lines;
    for (const auto& line : lines_) {
        lines.push_back(line->config.path + " -> " + line->pty->slavePath());
    }
    return lines;
}

void Simulator::Run(int stopFd) {
    for (;;) {
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {opens_.get(), POLLIN, 0}};
        std::vector<Line*> polled;
        for (const auto& line : lines_) {
            if (!line->pty->IsOpen() || !line->connected) continue;
            short events = POLLIN | (line->unwritten.empty() ? 0 : POLLOUT);
            fds.push_back({line->pty->fd(), events, 0});
            polled.push_back(line.get());
        }
        int ready = poll(fds.data(), fds.size(), PollTimeout(Now()));
        if (ready < 0 && errno != EINTR) {
            Report(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) return;
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) DrainOpenEvents();
        TimePoint now = Now();
        for (const auto& line : lines_) {
            short events = 0;
            for (std::size_t i = 0; i < polled.size(); ++i) {
                if (polled[i] == line.get()) events = fds[i + 2].revents;
            }
            ServiceLine(*line, events, now);
        }
        if (!injectDir_.empty() && now >= nextScan_) {
            ScanInjectFolder(now);
            nextScan_ = now + kInjectScanInterval;
        }
    }
}

int Simulator::PollTimeout(TimePoint now) const {
    TimePoint wake = now + milliseconds(1000);
    if (!injectDir_.empty()) wake = std::min(wake, nextScan_);
    for (const auto& line : lines_) {
        if (!line->pty->IsOpen()) continue;
        if (line->hangUpBy) wake = std::min(wake, now + kConnectCheckInterval);
        if (!line->connected) {
            wake = std::min(
                wake, now + (opens_.valid() ? kConnectCheckWithInotify : kConnectCheckInterval));
        }
        // A line with bytes still to write wakes on POLLOUT: a flood waiting behind them must
        // not spin the loop.
        if (!line->unwritten.empty()) continue;
        if (auto due = line->modem.NextOutputTime()) wake = std::min(wake, *due);
    }
    if (wake <= now) return 0;
    auto wait = std::chrono::ceil<milliseconds>(wake - now);
    return static_cast<int>(wait.count());
}

void Simulator::ServiceLine(Line& line, short events, TimePoint now) {
    if (!line.pty->IsOpen()) return;
    if (!line.connected && line.pty->ClientConnected()) {
        line.connected = true;
        events = POLLIN;
    }
    if ((events & POLLIN) != 0) ReadClient(line, now);
    for (const std::string& command : line.modem.TakeCommands()) {
        Status logged = commandLog_.Append(
            FormatCommandLine(line.config.path, command, std::chrono::system_clock::now()));
        if (!logged) Report(logged.error());
    }
    if (line.connected && (events & (POLLHUP | POLLERR)) != 0 && (events & POLLIN) == 0) {
        Disconnect(line);
    }
    WriteClient(line, now);
    for (const AcceptedPdu& pdu : line.modem.TakeAccepted()) {
        Status logged =
            log_.Append(FormatLogLine(line.config.path, pdu, std::chrono::system_clock::now()));
        if (!logged) Report(logged.error());
    }
    HangUpWhenDone(line, now);
}

// Closing the master discards what the client has not read, so the hang-up waits until the
// last answer was read (or the client left, or it does not read at all).
void Simulator::HangUpWhenDone(Line& line, TimePoint now) {
    if (!line.modem.HangingUp() || line.modem.NextOutputTime()) return;
    if (line.connected && !line.unwritten.empty()) return;
    if (!line.hangUpBy) line.hangUpBy = now;
    if (line.connected && now < *line.hangUpBy + kHangUpGrace &&
        (now < *line.hangUpBy + kHangUpMinimum || line.pty->UnreadByClient() > 0)) {
        return;
    }
    Report(line.config.path + ": hanging up as configured");
    line.pty->Close();
}

// A bounded number of reads, so a client that floods its line does not starve the others.
void Simulator::ReadClient(Line& line, TimePoint now) {
    char buffer[4096];
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t got = read(line.pty->fd(), buffer, sizeof buffer);
        if (got > 0) {
            line.modem.Receive(std::string_view(buffer, static_cast<std::size_t>(got)), now);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EIO: the last client closed the slave side.
        if (got < 0 && errno == EIO) Disconnect(line);
        return;
    }
}

void Simulator::WriteClient(Line& line, TimePoint now) {
    const std::size_t room =
        line.unwritten.size() < kMaxUnwritten ? kMaxUnwritten - line.unwritten.size() : 0;
    std::string output = line.modem.TakeOutput(now, room);
    if (!line.connected) return;  // nobody listens: the bytes are lost, as on a serial line
    line.unwritten += output;
    if (line.unwritten.size() > kMaxUnwritten) {
        Report(line.config.path + ": client does not read, output dropped");
        line.unwritten.clear();
    }
    while (!line.unwritten.empty()) {
        ssize_t wrote = write(line.pty->fd(), line.unwritten.data(), line.unwritten.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        line.unwritten.erase(0, static_cast<std::size_t>(wrote));
    }
}

void Simulator::Disconnect(Line& line) {
    line.connected = false;
    line.unwritten.clear();
    line.modem.Disconnect();
    line.pty->DropQueuedOutput();
}

void Simulator::ScanInjectFolder(TimePoint now) {
    for (const modem_sim::InjectFile& file : ListInjectFiles(injectDir_)) {
        Line* target = nullptr;
        for (const auto& line : lines_) {
            if (line->config.key == file.key) target = line.get();
        }
        if (target == nullptr) {
            Warn(file.path, file.path + ": no --link named " + file.key + ", left in place");
        } else if (!target->pty->IsOpen()) {
            Warn(file.path, file.path + ": " + file.key + " has hung up, left in place");
        } else {
            InjectFile(*target, file.path, file.kind, now);
        }
    }
}

void Simulator::InjectFile(Line& line, const std::string& path, modem_sim::InjectFile::Kind kind,
                           TimePoint now) {
    Result<std::string> content = ReadInjectFile(path, kMaxInjectFile);
    if (!content && access(path.c_str(), F_OK) != 0) return;  // taken away meanwhile
    Result<std::vector<StoredMessage>> messages = Error{content.error()};
    if (content) messages = MessagesOf(line, *content, kind);
    if (messages && static_cast<int>(messages->size()) > line.modem.ReceiveCapacity()) {
        messages = Error{std::to_string(messages->size()) + " parts never fit into " +
                         std::to_string(line.modem.ReceiveCapacity()) + " memory slots"};
    }
    if (!messages) {
        // Renamed, not deleted: nothing an operator dropped is lost.
        std::string rejected = path + ".rejected";
        Report(path + ": rejected (" + messages.error() + "), renamed to " + rejected);
        if (rename(path.c_str(), rejected.c_str()) != 0) Warn(path, path + ": cannot rename");
        return;
    }
    Status stored = line.modem.StoreIncoming(std::move(*messages), now);
    if (!stored) {
        Warn(path, path + ": " + stored.error() + ", left in place until there is room");
        return;
    }
    if (unlink(path.c_str()) != 0) Report(path + ": cannot remove: " + std::strerror(errno));
    warned_.erase(path);
    WriteClient(line, now);  // the +CMTI
}

Result<std::vector<StoredMessage>> Simulator::MessagesOf(Line& line, const std::string& content,
                                                         modem_sim::InjectFile::Kind kind) {
    const std::string& smsc = line.config.settings.smsc;
    if (kind == modem_sim::InjectFile::Kind::Raw || kind == modem_sim::InjectFile::Kind::Sent) {
        // Unchecked, so a modem's broken PDU (an odd number of digits, say) can be played.
        std::string hex = CleanHex(content);
        if (hex.empty()) return Error{"empty"};
        const int length = static_cast<int>(hex.size() / 2);
        const MessageStatus status = kind == modem_sim::InjectFile::Kind::Sent
                                         ? MessageStatus::StoredSent
                                         : MessageStatus::ReceivedUnread;
        return std::vector<StoredMessage>{{status, std::move(hex), length}};
    }
    if (kind == modem_sim::InjectFile::Kind::Pdu) {
        Result<StoredMessage> message = PrepareInjectedPdu(CleanHex(content), smsc);
        if (!message) return Error{message.error()};
        return std::vector<StoredMessage>{std::move(*message)};
    }
    Result<TextFile> parsed = ParseTextFile(content);
    if (!parsed) return Error{parsed.error()};
    std::time_t seconds = std::time(nullptr);
    int reference = line.nextReference;
    line.nextReference = (line.nextReference + 1) % 256;
    return EncodeInjectedText(
        {parsed->from, parsed->text, smsc, seconds, QuarterHoursEastOfUtc(seconds), reference});
}

void Simulator::Warn(const std::string& key, const std::string& message) {
    if (warned_.insert(key).second) Report(message);
}

}  // namespace tolvo::modem_sim
