#pragma once
// Small value types shared by the display tree, the renderer and input. Content units throughout:
// x grows to the right, y grows downwards, angles in degrees clockwise.

#include <cmath>

namespace engine {

struct Vec2 {
    double x = 0, y = 0;
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
    double right() const { return x + w; }
    double bottom() const { return y + h; }
    bool contains(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
    bool empty() const { return !(w > 0 && h > 0); }
    double centerX() const { return x + w / 2; }
    double centerY() const { return y + h / 2; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;  // fractions 0..1
    bool operator==(const Color&) const = default;
    static Color rgb255(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
};

// 2x3 affine matrix: [a c tx; b d ty].
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine make(double x, double y, double rotationDeg, double sx, double sy) {
        if (rotationDeg == 0) return {sx, 0, 0, sy, x, y};  // most objects: no trigonometry per frame
        double r = rotationDeg * (M_PI / 180.0);
        double cs = std::cos(r), sn = std::sin(r);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    // False when the matrix cannot be inverted (a zero scale): such an object is hit nowhere.
    bool invert(Affine& out) const {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) return false;
        double id = 1.0 / det;
        out = {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
        return true;
    }
};

}  // namespace engine
