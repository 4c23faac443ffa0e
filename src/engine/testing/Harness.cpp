/*
 * Each input helper queues a single event and steps one frame, or is built from such calls, so its
 * events have had their frame when it returns. The searches walk the root tree before the overlay
 * and collect handles, while the colour reads look at either an object's fill or the drawn
 * picture.
 */
#include "engine/testing/Harness.h"

#include <cmath>

namespace engine::testing {

Harness::Harness(HarnessConfig config) {
    EngineConfig ec;
    ec.windowWidth = config.windowWidth;
    ec.windowHeight = config.windowHeight;
    ec.hidden = true;
    ec.title = "Lurvando test";
    // A failed start only shows in ready(), so a test has to check it before using the stage.
    ready_ = engine_.init(ec);
}

Harness::~Harness() { engine_.shutdown(); }

void Harness::touch(TouchPhase phase, double x, double y, std::int64_t id) {
    engine_.input().queueTouch(phase, id, x, y);
    step();
}

void Harness::tap(double x, double y, std::int64_t id) {
    touch(TouchPhase::Began, x, y, id);
    touch(TouchPhase::Ended, x, y, id);
}

bool Harness::tap(Handle object, std::int64_t id) {
    if (!stage().alive(object)) return false;
    // The centre is taken once, so an object that moves when pressed is still released at the old
    // point.
    Rect b = bounds(object);
    tap(b.centerX(), b.centerY(), id);
    return true;
}

void Harness::drag(Vec2 from, Vec2 to, int steps, std::int64_t id) {
    touch(TouchPhase::Began, from.x, from.y, id);
    // With 0 or fewer steps the loop would send no move at all. From x 0 to 100 in 5 steps the
    // moves land on 20, 40, 60, 80 and 100, and the whole drag takes 7 frames.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        touch(TouchPhase::Moved, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, id);
    }
    touch(TouchPhase::Ended, to.x, to.y, id);
}

void Harness::key(const std::string& name, const std::string& phase) {
    KeyEvent k;
    k.name = name;
    k.phase = phase;
    engine_.input().queueKey(k);
    step();
}

void Harness::pressKey(const std::string& name) {
    key(name, "down");
    key(name, "up");
}

void Harness::wheel(double dy) {
    engine_.input().queueWheel({dy, engine_.centerX(), engine_.centerY()});
    step();
}

void Harness::text(const std::string& utf8) {
    engine_.input().queueText({TextEvent::Kind::Input, utf8, 0, 0});
    step();
}

std::vector<Handle> Harness::findAllByText(const std::string& text) const {
    std::vector<Handle> out;
    for (Handle top : {engine_.stage().root(), engine_.stage().overlay()})
        engine_.stage().walk(top, [&](DisplayObject& o) {
            // The whole string must match, and objects of other kinds are passed over.
            if (o.kind == Kind::Text && o.text == text) out.push_back(o.handle);
            return true;
        });
    return out;
}

Handle Harness::findByText(const std::string& text) const {
    auto all = findAllByText(text);
    return all.empty() ? Handle{} : all.front();
}

std::vector<Handle> Harness::findAllByTag(const std::string& tag) const {
    std::vector<Handle> out;
    for (Handle top : {engine_.stage().root(), engine_.stage().overlay()})
        engine_.stage().walk(top, [&](DisplayObject& o) {
            if (o.tag == tag) out.push_back(o.handle);
            return true;
        });
    return out;
}

Handle Harness::findByTag(const std::string& tag) const {
    auto all = findAllByTag(tag);
    return all.empty() ? Handle{} : all.front();
}

Color Harness::fillColor(Handle h) const {
    const DisplayObject* o = engine_.stage().last(h);
    return o ? o->fill.color : Color{};
}

Color Harness::pixel(double x, double y) {
    // This moves the clock too, so a running animation is read one frame further on.
    step();
    Color c{0, 0, 0, 0};
    engine_.readPixel(x, y, c);
    return c;
}

bool near(const Color& a, const Color& b, float tol) {
    // Alpha counts as well. The default 0.02 lets an 8-bit channel differ by 5 steps of 255.
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

}  // namespace engine::testing
