#pragma once
// Work handed to the frame loop. Services that finish work on other threads (web requests, file
// dialogs, audio completion) post a callback here; the engine runs the posted callbacks and the
// registered pollers once per frame, at the start of the frame, on the main thread. Nothing here
// touches SDL, so services can be tested with a FrameTasks of their own and run() called by hand.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class FrameTasks {
public:
    using Id = std::uint64_t;

    // Calls fn once per frame until removed. Cost: one call per frame.
    Id addPoller(std::function<void()> fn);
    // Safe to call from inside a poller; the poller is dropped before the next frame.
    void removePoller(Id id);

    // Thread-safe: fn runs on the main thread at the next run().
    void post(std::function<void()> fn);

    // Runs the posted callbacks (in the order posted), then every poller. A callback posted while
    // this runs waits for the next run().
    void run();

    std::size_t pendingPosts() const;

private:
    struct Poller {
        Id id;
        std::function<void()> fn;
        bool removed = false;
    };
    std::vector<Poller> pollers_;
    Id nextId_ = 1;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace engine
