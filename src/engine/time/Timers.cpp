#include "engine/time/Timers.h"

#include <algorithm>
#include <cmath>

namespace engine {

Timers::Id Timers::add(double delayMs, Callback fn, int iterations, std::uint32_t owner) {
    if (!std::isfinite(delayMs) || delayMs < 0) delayMs = 0;
    Timer t;
    t.id = nextId_++;
    t.delay = delayMs;
    t.due = now_ + delayMs;
    t.remaining = iterations <= 0 ? 0 : iterations;
    t.createdFrame = frame_;
    t.owner = owner;
    t.fn = std::move(fn);
    timers_.push_back(std::move(t));
    return timers_.back().id;
}

Timers::Timer* Timers::find(Id id) {
    for (auto& t : timers_)
        if (t.id == id && !t.cancelled) return &t;
    return nullptr;
}
const Timers::Timer* Timers::find(Id id) const {
    for (auto& t : timers_)
        if (t.id == id && !t.cancelled) return &t;
    return nullptr;
}

bool Timers::cancel(Id id) {
    Timer* t = find(id);
    if (!t) return false;
    t->cancelled = true;
    return true;
}

void Timers::cancelOwner(std::uint32_t owner) {
    for (auto& t : timers_)
        if (t.owner == owner) t.cancelled = true;
}

void Timers::cancelAll() {
    for (auto& t : timers_) t.cancelled = true;
}

bool Timers::pause(Id id) {
    Timer* t = find(id);
    if (!t || t->paused) return false;
    t->paused = true;
    t->pausedLeft = std::max(0.0, t->due - now_);
    return true;
}

bool Timers::resume(Id id) {
    Timer* t = find(id);
    if (!t || !t->paused) return false;
    t->paused = false;
    t->due = now_ + t->pausedLeft;
    t->createdFrame = frame_;  // like a new timer: not in this frame
    return true;
}

bool Timers::active(Id id) const { return find(id) != nullptr; }

std::size_t Timers::count() const {
    return std::size_t(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.cancelled; }));
}

void Timers::fire(std::uint64_t frame, double nowMs) {
    setClock(frame, nowMs);
    // Clock values are sums of 1000/60; allow for rounding so 500 ms is due exactly at frame 30.
    const double eps = 1e-6;
    // Timers added by callbacks go to the end and are skipped by the createdFrame rule; index
    // access because callbacks may grow the vector.
    std::size_t n = timers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Timer* t = &timers_[i];
        if (t->cancelled || t->paused || t->createdFrame >= frame || t->due > nowMs + eps) continue;
        t->count++;
        bool last = t->remaining > 0 && t->count >= t->remaining;
        if (last) t->cancelled = true;
        else t->due += t->delay;
        TimerEvent ev{t->id, t->count};
        Callback fn = t->fn;  // the callback may cancel (and so clear) its own timer
        if (last) timers_[i].fn = nullptr;
        fn(ev);
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.cancelled; }),
                  timers_.end());
}

}  // namespace engine
