#pragma once
// Drives the engine headless for tests: starts it with a hidden window, steps frames, injects
// touches, keys, wheel moves and text, finds display objects by text or tag and reads what the
// player would see. Injected input is queued and delivered at the start of the next frame, as
// real input is; the helpers that say "tap" step the frames themselves.

#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace engine::testing {

struct HarnessConfig {
    int windowWidth = 360;  // a 1:2 portrait window: content 720 x 1440
    int windowHeight = 720;
};

class Harness {
public:
    explicit Harness(HarnessConfig config = {});
    ~Harness();

    Engine& engine() { return engine_; }
    Stage& stage() { return engine_.stage(); }
    bool ready() const { return ready_; }

    void step(int frames = 1) { engine_.step(frames); }

    // Touch at a content point; each call queues one event and steps one frame.
    void touch(TouchPhase phase, double x, double y, std::int64_t id = 0);
    // Press and release at a point, or at the centre of an object's world bounds.
    void tap(double x, double y, std::int64_t id = 0);
    bool tap(Handle object, std::int64_t id = 0);
    // Press at `from`, move in `steps` moves to `to`, release there.
    void drag(Vec2 from, Vec2 to, int steps = 5, std::int64_t id = 0);
    void key(const std::string& name, const std::string& phase);
    void pressKey(const std::string& name);  // down then up
    void wheel(double dy);
    void text(const std::string& utf8);

    // Live objects, depth-first in drawing order.
    std::vector<Handle> findAllByText(const std::string& text) const;
    Handle findByText(const std::string& text) const;  // the first; null when none
    Handle findByTag(const std::string& tag) const;
    std::vector<Handle> findAllByTag(const std::string& tag) const;

    Rect bounds(Handle h) const { return engine_.stage().worldBounds(h); }
    double alpha(Handle h) const { return engine_.stage().worldAlpha(h); }
    long zOrder(Handle h) const { return engine_.stage().drawIndex(h); }
    Color fillColor(Handle h) const;
    // The colour at a content point; draws a frame first so the picture is current.
    Color pixel(double x, double y);

private:
    Engine engine_;
    bool ready_ = false;
};

// Colour closeness for pixel checks: every component within tol (0..1).
bool near(const Color& a, const Color& b, float tol = 0.02f);

}  // namespace engine::testing
