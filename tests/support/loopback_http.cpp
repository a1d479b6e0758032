// loopback_http.cpp -- the loopback server: bounded waits everywhere, so it always stops by itself.
#include "support/loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

namespace {

// Longest single poll, and so about how long an idle wait takes to notice stop_.
constexpr int kAcceptSliceMs = 50;
constexpr int kRequestLimitMs = 2000;
constexpr size_t kRequestMaxBytes = 16384;

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// On any failure port_ stays 0 and no thread starts. The thread starts last, once the socket is
// listening and port_ is set.
LoopbackHttp::LoopbackHttp() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Binding to port 0 lets the system choose, so getsockname has to read the chosen port back
    // into addr.
    socklen_t len = sizeof addr;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 8) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The join comes before the close because serve() still polls and accepts on listenFd_ until it
// sees stop_.
LoopbackHttp::~LoopbackHttp() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
}

void LoopbackHttp::setAnswer(int status, const std::string& body) {
    std::lock_guard<std::mutex> lock(mtx_);
    status_ = status;
    body_ = body;
}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttp::serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, kAcceptSliceMs) <= 0) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Connections are answered one at a time on this thread; others wait in the listen
        // backlog.
        answer(fd);
        close(fd);
    }
}

void LoopbackHttp::answer(int fd) {
    // Read the request head; its content does not matter.
    std::string request;
    char buf[1024];
    int waited = 0;
    // Each of the four exits still leads to an answer. Only empty polls add to waited, so 40 of
    // them (40 x 50 = 2000 ms) end the wait, even if spread between reads.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kRequestMaxBytes &&
           waited < kRequestLimitMs && !stop_) {
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, kAcceptSliceMs);
        if (r == 0) {
            waited += kAcceptSliceMs;
            continue;
        }
        const ssize_t n = r > 0 ? read(fd, buf, sizeof buf) : -1;
        // A client that closes or fails before its head is complete is neither counted nor
        // answered.
        if (n <= 0) return;
        request.append(buf, static_cast<size_t>(n));
    }
    // Counted before sending, so a client holding its answer already finds itself in requests().
    ++requests_;
    int status;
    std::string body;
    {
        // Copying both under one lock keeps status and body from the same setAnswer call, and
        // sending happens outside it.
        std::lock_guard<std::mutex> lock(mtx_);
        status = status_;
        body = body_;
    }
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string all = head + body;
    size_t sent = 0;
    while (sent < all.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void unsetProxyVariables() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

} // namespace testsupport
