/*
 * Accepts connections on one thread and serves each on another: serve() reads a request up to its
 * blank line, asks the handler for a Reply, records the request and sends the answer. The request
 * list, the hold counter and the flags are shared under mutex_, and changed_ wakes whoever waits
 * on them. A test can therefore wait for a request or a held reply, look at the client's state,
 * and then call release(). The destructor releases and joins every thread before it closes the
 * listening socket.
 */
#pragma once
// A tiny blocking HTTP/1.1 server on 127.0.0.1 for the web tests: an ephemeral port, a thread
// per connection, one request per connection ("Connection: close"), and replies that can be held
// back until the test releases them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace webtest {

struct SeenRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (any case), or nullopt.
    std::optional<std::string> header(const std::string& name) const {
        auto same = [](const std::string& a, const std::string& b) {
            // The size check comes first because this form of std::equal reads as many characters
            // from b as a has. The casts matter too: tolower() is undefined for negative char
            // values.
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
                   });
        };
        for (const auto& [n, v] : headers)
            if (same(n, name)) return v;
        return std::nullopt;
    }
};

struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength = true;       // false: the body ends when the connection closes
    bool holdBeforeReply = false;  // send nothing until release()
    // Content-Length still gives the full size, so the client sees an unfinished body during the
    // hold. 0 holds right after the headers, and a value above the body size is capped to it.
    std::optional<std::size_t> holdAfterBody;  // send this many body bytes, then wait for release()
};

class TestHttpServer {
public:
    using Handler = std::function<Reply(const SeenRequest&)>;

    explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname() below reads back which one it
        // was.
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0) {
            ::close(listen_);
            // Makes listening() false and tells the destructor that there is no socket to shut
            // down or close.
            listen_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, when port_ is known and all members are constructed, including those
        // declared after acceptor_.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~TestHttpServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Connection threads waiting in hold() need this to finish; without it the joins below
            // would never return.
            released_ = true;
        }
        changed_.notify_all();
        // Wakes the accept() that acceptLoop() is blocked in, which then sees stopping_. The
        // descriptor is closed only after the joins, so its number cannot be reused while the
        // acceptor still runs.
        if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        // Joined outside the lock, because a serve() still running needs mutex_ to record its
        // request. The acceptor has ended by now, so no thread can be added after the swap.
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& t : connections) t.join();
        if (listen_ >= 0) ::close(listen_);
    }

    bool listening() const { return listen_ >= 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Waits, within a bound, until n requests have arrived / n replies are being held.
    bool waitForRequests(std::size_t n, std::chrono::seconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return seen_.size() >= n; });
    }
    bool waitForHeld(std::size_t n, std::chrono::seconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return held_ >= n; });
    }

    // Lets every held reply go on, and every later one pass without holding.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    void acceptLoop() {
        for (;;) {
            int c = ::accept(listen_, nullptr, nullptr);
            // Taken only after accept() returns, so a blocked accept never holds up the other
            // threads. Testing stopping_ and adding the thread under one lock keeps new
            // connections out once the destructor has set the flag.
            std::lock_guard lock(mutex_);
            if (stopping_) {
                if (c >= 0) ::close(c);
                return;
            }
            if (c < 0) continue;
            connections_.emplace_back([this, c] {
                serve(c);
                ::close(c);
            });
        }
    }

    static void sendAll(int fd, const char* data, std::size_t n) {
        while (n > 0) {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
            if (k <= 0) return;
            data += k;
            n -= static_cast<std::size_t>(k);
        }
    }

    void hold() {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    void serve(int fd) {
        std::string in;
        char buf[4096];
        while (in.find("\r\n\r\n") == std::string::npos) {
            // The headers may arrive in several pieces. Each wait for more is limited to 5
            // seconds, so a silent client is dropped unrecorded and cannot block the destructor's
            // join for good.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            ssize_t k = ::recv(fd, buf, sizeof buf, 0);
            if (k <= 0) return;
            in.append(buf, static_cast<std::size_t>(k));
        }
        SeenRequest req;
        std::size_t lineEnd = in.find("\r\n");
        std::string first = in.substr(0, lineEnd);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // 4: "/a".
        std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = lineEnd + 2;
        for (;;) {
            std::size_t e = in.find("\r\n", pos);
            if (e == std::string::npos || e == pos) break;
            std::string line = in.substr(pos, e - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::size_t v = line.find_first_not_of(' ', colon + 1);
                req.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
            }
            pos = e + 2;
        }
        // Runs on the connection's thread without the lock, so a handler may be called for several
        // connections at once and must guard any state it shares. It has returned by the time
        // waitForRequests() counts the request.
        Reply reply = handler_(req);
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(req);
        }
        changed_.notify_all();

        if (reply.holdBeforeReply) hold();
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [n, v] : reply.headers) head += n + ": " + v + "\r\n";
        if (reply.sendLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        sendAll(fd, head.data(), head.size());
        // With a 10 byte body and holdAfterBody 4, 4 bytes go out, then the hold, then 6. Without
        // holdAfterBody the whole body goes here and the last sendAll() has nothing left to send.
        std::size_t first_part = std::min(reply.body.size(), reply.holdAfterBody.value_or(reply.body.size()));
        sendAll(fd, reply.body.data(), first_part);
        if (reply.holdAfterBody) hold();
        sendAll(fd, reply.body.data() + first_part, reply.body.size() - first_part);
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> connections_;
    std::vector<SeenRequest> seen_;
    // Counts holds entered and never goes down: a reply using both hold points adds two, and one
    // passing through after release() still counts.
    std::size_t held_ = 0;
    bool released_ = false;
    bool stopping_ = false;
};

}  // namespace webtest
