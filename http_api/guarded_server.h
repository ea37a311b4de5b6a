// An HTTP server of cpp-httplib whose connections are read by our own loop, so that the whole
// header section of every request (not only each read) has a deadline: a client that sends
// its headers too slowly is answered 408 and dropped instead of holding a thread.
#pragma once
#include <httplib.h>

#include <chrono>

namespace tolvo::http_api {

class GuardedServer : public httplib::Server {
  public:
    // `headerSeconds`: from the first byte of a request to the end of its header section.
    // `idleSeconds`: how long a kept connection may wait for its next request.
    GuardedServer(int headerSeconds, int idleSeconds, size_t requestsPerConnection)
        : headerSeconds_(headerSeconds),
          idleSeconds_(idleSeconds),
          requestsPerConnection_(requestsPerConnection) {}

    // The library listens with a backlog of 5: many clients connecting at once would wait for
    // SYN retries. Called after bind_to_port.
    void WidenBacklog(int backlog);

  private:
    bool process_and_close_socket(socket_t sock) override;

    enum class HeaderWait { Complete, Closed, TooSlow };
    HeaderWait WaitForHeaders(int sock) const;

    int headerSeconds_;
    int idleSeconds_;
    size_t requestsPerConnection_;
};

}  // namespace tolvo::http_api
