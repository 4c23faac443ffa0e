#pragma once
// The web service over libcurl: a small pool of worker threads, one transfer each at a time.
//
// Only http and https are spoken, also after redirects (up to maxRedirects). Only public
// addresses are reached: every connection, the first and each one after a redirect, is checked on
// the address it is about to connect to (after name resolution, so a name that resolves to a local
// address is caught as well), and one on this machine or the local network (see isPublicAddress)
// is refused, so that a game cannot read the services that listen only there. No proxy is used
// (one named in the environment included): through it the address reached could not be checked. A transfer fails
// when connecting takes longer than connectTimeout, when the whole takes longer than
// totalTimeout, or when the body would exceed maxBodyBytes (the transfer is aborted there; a
// download then leaves no file). Certificates are verified as curl does by default.
//
// Create and destroy on the main thread, before destroying its FrameTasks. The destructor aborts
// the transfers in flight and joins the workers (within about a second); no callback runs after.

#include "engine/services/web/WebCore.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::services::web {

struct WebOptions {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds totalTimeout{60000};
    std::size_t maxBodyBytes = 32u * 1024 * 1024;
    long maxRedirects = 10;
    int workers = 4;  // threads started as requests need them, up to this many
    // Tests only: the connections to addresses on this machine or the local network that may go
    // ahead, by address (as text) and port; empty: none. The test servers listen on 127.0.0.1.
    // Games have no way to set it.
    std::function<bool(const std::string& address, unsigned port)> allowLocal;
};

class CurlWeb final : public WebCore {
public:
    explicit CurlWeb(FrameTasks& tasks, WebOptions options = {});
    ~CurlWeb() override;

    // Transfers queued or on a worker (a dropped one counts until its worker lets go of it).
    std::size_t transfersRunning() const { return running_.load(); }

private:
    void send(Transfer transfer) override;
    void workerLoop();
    Outcome perform(const Transfer& transfer);

    const WebOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Transfer> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::atomic<bool> abortAll_{false};
    std::atomic<std::size_t> running_{0};
};

}  // namespace engine::services::web
