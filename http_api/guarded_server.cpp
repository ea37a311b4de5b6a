#include "http_api/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tolvo::http_api {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadTimeoutMs = 10000;
constexpr int kWriteTimeoutMs = 10000;
// The most of a header section looked at while waiting for its end; a longer one goes to the
// library, which refuses it.
constexpr size_t kPeekBytes = 16 * 1024;

bool WaitFor(int sock, short events, int timeoutMs) {
    pollfd fd{sock, events, 0};
    for (;;) {
        const int ready = poll(&fd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

void AddressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                         : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A plain socket as the library's stream.
class PlainStream final : public httplib::Stream {
  public:
    explicit PlainStream(int sock) : sock_(sock) {}
    bool is_readable() const override { return WaitFor(sock_, POLLIN, kReadTimeoutMs); }
    bool is_writable() const override { return WaitFor(sock_, POLLOUT, kWriteTimeoutMs); }
    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        for (;;) {
            const ssize_t got = recv(sock_, ptr, size, 0);
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t put = send(sock_, ptr, size, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            return put;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    int sock_;
};

void SendTimeout(int sock) {
    const std::string body =
        "{\"error\":{\"code\":\"request_timeout\",\"message\":\"the request headers came too "
        "slowly\"}}\n";
    const std::string answer =
        "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\nConnection: "
        "close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)send(sock, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

GuardedServer::HeaderWait GuardedServer::WaitForHeaders(int sock) const {
    // A kept connection waits quietly for its next request; the clock of the headers starts at
    // its first byte.
    if (!WaitFor(sock, POLLIN, idleSeconds_ * 1000)) return HeaderWait::Closed;
    const auto deadline = Clock::now() + std::chrono::seconds(headerSeconds_);
    std::string peeked(kPeekBytes, '\0');
    ssize_t seen = -1;
    for (;;) {
        const ssize_t got = recv(sock, peeked.data(), peeked.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) return HeaderWait::Closed;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return HeaderWait::Closed;
        }
        if (got > 0) {
            const std::string_view text(peeked.data(), static_cast<size_t>(got));
            if (text.find("\r\n\r\n") != std::string_view::npos ||
                text.find("\n\n") != std::string_view::npos ||
                static_cast<size_t>(got) == peeked.size()) {
                return HeaderWait::Complete;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return HeaderWait::TooSlow;
        if (got == seen) {
            // Nothing new: poll would wake at once for the bytes already there.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min<long>(20, left.count())));
        } else {
            seen = got;
            if (got <= 0) WaitFor(sock, POLLIN, static_cast<int>(left.count()));
        }
    }
}

void GuardedServer::WidenBacklog(int backlog) {
    ::listen(svr_sock_, backlog);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    // An answer is written in pieces; without this each waits for the client's delayed ACK.
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    PlainStream stream(sock);
    bool ok = true;
    for (size_t count = 0; count < requestsPerConnection_; ++count) {
        const HeaderWait wait = WaitForHeaders(sock);
        if (wait == HeaderWait::TooSlow) SendTimeout(sock);
        if (wait != HeaderWait::Complete) break;
        bool closed = false;
        ok = process_request(stream, count + 1 == requestsPerConnection_, closed, nullptr);
        if (!ok || closed) break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

}  // namespace tolvo::http_api
