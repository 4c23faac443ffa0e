/*
 * Runs timed property changes: to() queues an entry, update() advances the whole queue, and the
 * cancel functions only set a flag on the entries they match. Entries leave running_ only at the
 * end of update(), so its loop can go by index while completion callbacks add or cancel
 * transitions. Start times come from the clock last stored by update() or setClock(), so
 * transitions queued between two clock changes share one start time.
 */
#include "engine/time/Transitions.h"

#include <algorithm>
#include <cmath>

#include "engine/display/Stage.h"

namespace engine {

double ease(Easing e, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (e) {
        case Easing::Linear: return t;
        case Easing::InQuad: return t * t;
        case Easing::OutQuad: return t * (2 - t);
        // The two halves meet at t = 0.5, where both give 0.5; t = 0.25 gives 0.125 and t = 0.75
        // gives 0.875.
        case Easing::InOutQuad: return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Easing::OutSine: return std::sin(t * M_PI / 2);
        case Easing::InSine: return 1 - std::cos(t * M_PI / 2);
        case Easing::InOutSine: return -(std::cos(M_PI * t) - 1) / 2;
    }
    return t;
}

bool easingByName(const std::string& name, Easing& out) {
    static const std::pair<const char*, Easing> names[] = {
        {"linear", Easing::Linear},       {"inQuad", Easing::InQuad},   {"outQuad", Easing::OutQuad},
        {"inOutQuad", Easing::InOutQuad}, {"outSine", Easing::OutSine}, {"inSine", Easing::InSine},
        {"inOutSine", Easing::InOutSine}};
    for (auto& [n, e] : names)
        if (name == n) {
            out = e;
            return true;
        }
    return false;
}

// A removed object's transitions are not looked for when it goes (a walk of every transition per
// removed object made ending a game quadratic): each one counts as ended from then on and is
// dropped by the next update, which checks its target first.
Transitions::Transitions(Stage& stage) : stage_(stage) {}

Transitions::Id Transitions::to(Handle target, TransitionParams params) {
    // Ids count up from 1, so 0 cannot be mistaken for a transition.
    if (!stage_.alive(target)) return 0;
    if (!std::isfinite(params.timeMs) || params.timeMs < 0) params.timeMs = 0;
    if (!std::isfinite(params.delayMs) || params.delayMs < 0) params.delayMs = 0;
    Running r{nextId_++, target, std::move(params), now_, false, false, {}};
    running_.push_back(std::move(r));
    return running_.back().id;
}

// True only if this call stopped a transition whose object still exists; a second call with the
// same id, or one after the end, gives false.
bool Transitions::cancel(Id id) {
    for (auto& r : running_)
        if (r.id == id && !r.cancelled) {
            r.cancelled = true;
            return stage_.alive(r.target);
        }
    return false;
}

void Transitions::cancelObject(Handle target) {
    for (auto& r : running_)
        if (r.target == target) r.cancelled = true;
}

void Transitions::cancelObject(Handle target, std::uint32_t owner) {
    for (auto& r : running_)
        if (r.target == target && r.p.owner == owner) r.cancelled = true;
}

void Transitions::cancelOwner(std::uint32_t owner) {
    for (auto& r : running_)
        if (r.p.owner == owner) r.cancelled = true;
}

void Transitions::cancelAll() {
    for (auto& r : running_) r.cancelled = true;
}

std::size_t Transitions::count() const {
    return std::size_t(std::count_if(running_.begin(), running_.end(),
                                     [&](const Running& r) { return !r.cancelled && stage_.alive(r.target); }));
}

namespace {
// The order must match the targets array in update(), whose index is stored as Prop::which.
enum { PX, PY, PAlpha, PXScale, PYScale, PRotation, PWidth, PHeight };

double readProp(Display& d, int which) {
    switch (which) {
        case PX: return d.x();
        case PY: return d.y();
        case PAlpha: return d.alpha();
        case PXScale: return d.xScale();
        case PYScale: return d.yScale();
        case PRotation: return d.rotation();
        case PWidth: return d.width();
        case PHeight: return d.height();
    }
    return 0;
}

void writeProp(Display& d, int which, double v) {
    switch (which) {
        case PX: d.setX(v); break;
        case PY: d.setY(v); break;
        case PAlpha: d.setAlpha(v); break;
        case PXScale: d.setXScale(v); break;
        case PYScale: d.setYScale(v); break;
        case PRotation: d.setRotation(v); break;
        case PWidth: d.setWidth(v); break;
        case PHeight: d.setHeight(v); break;
    }
}
}  // namespace

void Transitions::update(std::uint64_t frame, double nowMs) {
    // Comes first so that a transition made in a completion callback starts at nowMs.
    setClock(frame, nowMs);
    // Entries added by callbacks during the loop lie beyond n and get their first step in the next
    // update.
    std::size_t n = running_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (running_[i].cancelled) continue;
        Display d(&stage_, running_[i].target);
        if (!d.alive()) {
            running_[i].cancelled = true;
            continue;
        }
        // With start 1000, delay 100 and time 200, an update at 1150 gives elapsed 50, so k is
        // ease(0.25).
        double elapsed = nowMs - running_[i].start - running_[i].p.delayMs;
        if (elapsed < -1e-6) continue;
        Running& r = running_[i];
        if (!r.started) {
            r.started = true;
            const std::optional<double>* targets[] = {&r.p.x,      &r.p.y,        &r.p.alpha, &r.p.xScale,
                                                      &r.p.yScale, &r.p.rotation, &r.p.width, &r.p.height};
            // A target that is not finite is left out, but the transition still runs its time and
            // completes.
            for (int w = 0; w < 8; ++w)
                if (*targets[w] && std::isfinite(**targets[w])) r.props.push_back({w, readProp(d, w), **targets[w]});
        }
        // A time of 0 is done at once, which also keeps it away from the division below.
        bool done = r.p.timeMs <= 0 || elapsed >= r.p.timeMs - 1e-6;
        double k = done ? 1.0 : ease(r.p.easing, elapsed / r.p.timeMs);
        for (auto& pr : r.props) writeProp(d, pr.which, done ? pr.to : pr.from + (pr.to - pr.from) * k);
        if (done) {
            r.cancelled = true;
            // The callback and the handle are taken out of r before the call: the callback may
            // call to(), which can reallocate running_ and leave r dangling.
            auto cb = std::move(r.p.onComplete);
            Handle target = r.target;
            if (cb && stage_.alive(target)) cb(target);
        }
    }
    running_.erase(std::remove_if(running_.begin(), running_.end(), [](const Running& r) { return r.cancelled; }),
                   running_.end());
}

}  // namespace engine
