#pragma once
// Animated changes of display properties on the engine's clock. A transition captures the
// object's values when it starts (after its delay) and moves each named property to its target
// along an easing curve; at the end it sets the targets exactly, then calls onComplete. A
// transition whose object is removed ends silently (no onComplete).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class Stage;

enum class Easing { Linear, OutQuad, InOutQuad, OutSine, InSine, InOutSine, InQuad };

double ease(Easing e, double t);  // t in 0..1
// Easing by name ("linear", "outQuad", ...); false for an unknown name.
bool easingByName(const std::string& name, Easing& out);

struct TransitionParams {
    double timeMs = 500;
    double delayMs = 0;
    Easing easing = Easing::Linear;
    std::optional<double> x, y, alpha, xScale, yScale, rotation, width, height;
    std::function<void(Handle)> onComplete;
    std::uint32_t owner = 0;
};

class Transitions {
public:
    using Id = std::uint64_t;
    explicit Transitions(Stage& stage);

    // Null target or a removed object: returns 0 and does nothing.
    Id to(Handle target, TransitionParams params);
    bool cancel(Id id);
    void cancelObject(Handle target);
    // Only the object's transitions that carry this owner tag (a game's, leaving the system's).
    void cancelObject(Handle target, std::uint32_t owner);
    void cancelOwner(std::uint32_t owner);
    void cancelAll();
    std::size_t count() const;

    void update(std::uint64_t frame, double nowMs);
    void setClock(std::uint64_t frame, double nowMs) { frame_ = frame, now_ = nowMs; }

private:
    struct Prop {
        int which;
        double from, to;
    };
    struct Running {
        Id id;
        Handle target;
        TransitionParams p;
        double start;
        bool started = false;
        bool cancelled = false;
        std::vector<Prop> props;
    };
    Stage& stage_;
    std::vector<Running> running_;
    Id nextId_ = 1;
    std::uint64_t frame_ = 0;
    double now_ = 0;
};

}  // namespace engine
