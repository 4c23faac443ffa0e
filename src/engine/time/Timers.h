#pragma once
// Timers on the engine's clock. The clock advances only by whole frames (60 per second), so a
// test that steps 30 frames has moved exactly 0.5 s.
//
// Rules: iterations 1 = once (the default), 0 or -1 = endless, n = n times. A timer fires when
// the clock has reached its due time, at most once per frame, and never in the frame that
// created it; a delay of 0 therefore fires once per frame from the next frame. Due timers fire in
// creation order. Each timer carries an owner tag, so one owner (a running game) can cancel all of
// its own timers without touching anyone else's.

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

struct TimerEvent {
    std::uint64_t id;
    int count;  // 1 for the first firing
};

class Timers {
public:
    using Id = std::uint64_t;
    using Callback = std::function<void(const TimerEvent&)>;

    // A delay that is negative or not finite is taken as 0.
    Id add(double delayMs, Callback fn, int iterations = 1, std::uint32_t owner = 0);
    // Safe from inside any timer callback, its own included. Returns false for an unknown id.
    bool cancel(Id id);
    void cancelOwner(std::uint32_t owner);
    void cancelAll();
    bool pause(Id id);
    bool resume(Id id);
    bool active(Id id) const;
    std::size_t count() const;

    // Runs the timers due at time nowMs of frame `frame`.
    void fire(std::uint64_t frame, double nowMs);

    // Clock of the frame being run (read by add); set by the engine before each frame's work.
    void setClock(std::uint64_t frame, double nowMs) { frame_ = frame, now_ = nowMs; }

private:
    struct Timer {
        Id id;
        double delay;
        double due;
        int remaining;  // <= 0: endless
        int count = 0;
        std::uint64_t createdFrame;
        std::uint32_t owner;
        bool cancelled = false;
        bool paused = false;
        double pausedLeft = 0;
        Callback fn;
    };
    Timer* find(Id id);
    const Timer* find(Id id) const;
    std::vector<Timer> timers_;
    Id nextId_ = 1;
    std::uint64_t frame_ = 0;
    double now_ = 0;
};

}  // namespace engine
