/*
 * Converts colour texts and builds a picker that reads its colours back from the rendered screen
 * instead of computing them. White and black gradients lie over a square filled with the hue.
 * Touching a band samples the hue, refills the square and then samples under the aim; dragging in
 * the square samples only under the aim. Both paths end in reportAim, which passes the colour to
 * the callback. The listeners share one Picker and keep it alive, and do nothing when it has no
 * callback.
 */
#include "lurvando/frame/ui/paletteAndHex.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lurvando {

bool isCorrectHex(std::string_view text) {
    if (text.size() != 7) return false;
    int digits = 0;
    for (char c : text) {
        if (c == '#') continue;
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        ++digits;
    }
    // Seven bytes with six digits leave exactly one "#", which may stand anywhere: "12#3456"
    // passes.
    return digits == 6;
}

std::array<double, 4> hexToRgb(std::string_view text) {
    if (!isCorrectHex(text)) return {0, 0, 0, 1};
    std::string d;
    for (char c : text)
        if (c != '#') d.push_back(c);
    // For "#FF8000", part(1) reads "80", which is 128, and gives 0.502. The check above guarantees
    // two hex digits, so stoi cannot throw.
    auto part = [&](int i) { return std::stoi(d.substr(std::size_t(i) * 2, 2), nullptr, 16) / 255.0; };
    return {part(0), part(1), part(2), 1};
}

// Expects values on the 0 to 255 scale, not the fractions hexToRgb returns.
std::string rgbToHex(const std::vector<double>& values) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "#";
    for (double v : values) {
        std::string digits;
        // Infinity divided by 16 stays infinite, so without this the loop below would not end.
        v = std::isfinite(v) ? std::floor(v) : 0;
        while (v > 0) {
            // The lowest digit comes first, hence the insertion at the front: 43 gives "B", then
            // "2B".
            digits.insert(digits.begin(), hex[int(std::fmod(v, 16))]);
            v = std::floor(v / 16);
        }
        if (digits.empty()) digits = "00";
        else if (digits.size() == 1) digits = "0" + digits;
        out += digits;
    }
    return out;
}

namespace {

constexpr double kSide = 500;
// The square thus spans -316.67 to 183.33; with the bands ending at 316.67 the whole is centred on
// the group's origin.
constexpr double kSquareX = -200.0 / 3;  // the square's centre x

// Touches and samples use display coordinates, the aim and marker group units. The two conversions
// are inverses for a non-zero scale and account for the group's own position and scale only, not
// for a parent's.
struct Picker {
    engine::Engine* e;
    engine::Display group, hue, aim, marker;
    std::function<void(std::array<double, 3>)> callback;

    engine::Vec2 toGroup(double x, double y) const {
        double sx = group.xScale() != 0 ? group.xScale() : 1, sy = group.yScale() != 0 ? group.yScale() : 1;
        return {(x - group.x()) / sx, (y - group.y()) / sy};
    }
    engine::Vec2 toScreen(double x, double y) const {
        return {x * group.xScale() + group.x(), y * group.yScale() + group.y()};
    }
    void reportAim() {
        engine::Vec2 p = toScreen(aim.x(), aim.y());
        // Copied so that a pending sample can still deliver after the Picker is gone.
        auto cb = callback;
        e->sampleColor(p.x, p.y, [cb](bool ok, engine::Color c) {
            if (ok && cb) cb({c.r, c.g, c.b});
        });
    }
};

}  // namespace

engine::Display newPickerColor(engine::Engine& e, engine::Handle parent,
                               std::function<void(std::array<double, 3>)> callback) {
    using namespace engine;
    Stage& st = e.stage();
    auto p = std::make_shared<Picker>();
    p->e = &e;
    p->callback = std::move(callback);
    p->group = st.newGroup(parent);
    Handle g = p->group.handle();

    p->hue = st.newRect(g, kSquareX, 0, kSide, kSide);
    p->hue.setFillColor({1, 0, 0, 1});
    p->aim = st.newRoundedRect(g, kSquareX + kSide / 2, -kSide / 2, 50, 50, 25);
    // Hollow, because the colour is sampled at its centre and a fill would be read instead of the
    // square; the marker is hollow for the same reason.
    p->aim.setFillNone();
    p->aim.setStrokeWidth(5);
    p->aim.setTag("picker.aim");
    // Saturation from the left (white) and value from the top (black below): two soft layers.
    auto white = st.newRect(g, kSquareX, 0, kSide, kSide);
    white.setFillGradient({1, 1, 1, 1}, {1, 1, 1, 0}, GradientDirection::Right);
    auto black = st.newRect(g, kSquareX, 0, kSide, kSide);
    black.setFillGradient({0, 0, 0, 0}, {0, 0, 0, 1}, GradientDirection::Down);
    black.setTag("picker.square");
    // The aim was created before the two gradient layers and would otherwise be covered by them.
    p->aim.toFront();

    // Each band ends in the colour the next one starts with, and red at both ends closes the hue
    // circle.
    const Color stops[] = {{1, 0, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}};
    double band = kSide / 6;
    std::vector<Display> bands;
    for (int i = 0; i < 6; ++i) {
        auto b = st.newRect(g, 233.33 + band / 2, -kSide / 2 + band * (i + 0.5), band, band);
        b.setFillGradient(stops[i], stops[i + 1], GradientDirection::Down);
        b.setTag("picker.band." + std::to_string(i + 1));
        bands.push_back(b);
    }
    p->marker = st.newRoundedRect(g, 275, -kSide / 2, 100, kSide / 30, kSide / 90);
    p->marker.setFillNone();
    p->marker.setStrokeWidth(5);

    Input& in = e.input();
    auto moveAim = [p](double x, double y) {
        Vec2 q = p->toGroup(x, y);
        // Keeps the aim one unit inside the square, x from -315.67 to 182.33, so that the sample
        // is not taken beyond its edge.
        q.x = std::clamp(q.x, -250 + kSquareX + 1, 250 - 1 + kSquareX);
        q.y = std::clamp(q.y, -249.0, 249.0);
        p->aim.setPosition(q.x, q.y);
        p->reportAim();
    };
    black.addTouchListener([p, &in, moveAim](const TouchEvent& ev) {
        if (!p->callback) return true;
        if (ev.phase == TouchPhase::Began) {
            in.clearKeyboardOwner();
            in.setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            moveAim(ev.x, ev.y);
        } else {
            in.setFocus({}, ev.id);
        }
        return true;
    });
    for (auto& b : bands) {
        b.addTouchListener([p, &in](const TouchEvent& ev) {
            if (!p->callback) return true;
            if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
                in.setFocus({}, ev.id);
                return true;
            }
            // A press goes on to the sampling below, so a tap is enough to pick a hue, whereas the
            // square's aim moves only on a drag.
            if (ev.phase == TouchPhase::Began) {
                in.clearKeyboardOwner();
                in.setFocus(ev.target, ev.id);
            }
            Vec2 q = p->toGroup(ev.x, ev.y);
            p->marker.setY(std::clamp(q.y, -249.0, 249.0));
            Vec2 s = p->toScreen(p->marker.x(), p->marker.y());
            std::weak_ptr<Picker> weak = p;
            p->e->sampleColor(s.x, s.y, [weak](bool ok, Color c) {
                auto pk = weak.lock();
                if (!pk || !ok) return;
                // The square is refilled before the aim is sampled, so that the callback gets the
                // aim's colour under the new hue, not the hue itself.
                pk->hue.setFillColor({c.r, c.g, c.b, 1});
                pk->reportAim();
            });
            return true;
        });
    }
    return p->group;
}

}  // namespace lurvando
