// loopback_http.h -- a tiny HTTP server on 127.0.0.1 for tests: one canned answer to every request.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackHttp {
public:
    // Listens on 127.0.0.1 at a port the system picks; port() is 0 when that failed.
    LoopbackHttp();
    ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    void setAnswer(int status, const std::string& body);
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int requests() const { return requests_.load(); }

private:
    void serve();
    void answer(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mtx_;
    int status_ = 200;
    std::string body_;
    std::thread thread_;
};

// Removes the proxy variables, so a client started after it talks to the loopback server directly.
void unsetProxyVariables();

} // namespace testsupport
