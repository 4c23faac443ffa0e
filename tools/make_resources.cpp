// Draws the pictures the app ships that are ours to draw, and writes them as PNG files under the
// given resources folder:
//
//   sprites/sprite_1.png   project and scene icon of the sample project (a small landscape)
//   sprites/sprite_2.png   the sample's background, 720 x 1420 (its game area)
//   sprites/sprite_3.png   a cloud
//   sprites/sprite_4.png   a bird with its wings up
//   sprites/sprite_5.png   the same bird with its wings down
//   sprites/says.png       the tail of a speech bubble (white)
//   sprites/thinks.png     the tail of a thought bubble: three white circles
//   images/notVisible.png  a fully transparent picture (the invisible touch catcher)
//   images/back.png        the title bar's back arrow (white on transparent)
//   images/menu.png        the title bar's menu button: three dots in a column
//   images/check.png       the title bar's check mark
//   images/menu2.png       a list row's drag handle: three bars
//   images/checkbox_1.png  an empty checkbox, images/checkbox_2.png a ticked one (white, tinted)
//   images/circle_checkbox_1.png, circle_checkbox_2.png  a radio button, off and on
//   images/play.png        the Play triangle
//   images/stop.png        the Stop square (a sound preview that plays)
//   images/triangle.png    a group header's fold arrow (pointing up at rest)
//   images/mobile.png      a phone outline, upright
//   images/icon_telegram.jpg  the community channel button (a megaphone on blue; PNG bytes, the
//                          loader goes by content)
//   images/icon_discord.png   the community chat button (two speech bubbles on violet)
//   sprites/icon_1..6.png  project icons: small landscapes in six colourings
//   images/barSwitch.png   the script editor's tab bar: three fields with separators
//   images/colors.png, palette.png, rgb.png  the colour chooser's tabs: four swatches, a shaded
//                          square with a hue bar, three slider bars (coloured, for a white panel)
//   blocks/*.png           every block picture of the block catalogue, at the pixel size its
//                          template names, and the category bands blocks/block_<colour>_2.png
//
// Everything is drawn by code into a float RGBA canvas with 4 x 4 supersampling, then saved with
// SDL_image. Usage: make_resources <resources folder>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lurvando/frame/storage/blockCatalogue.h"

namespace {

struct Color {
    float r, g, b, a;
};

Color rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

Color mix(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h, Color{0, 0, 0, 0}) {}

    int width() const { return w_; }
    int height() const { return h_; }

    // Paints colour over every pixel, weighted by the share of its 4 x 4 samples inside the shape.
    void fill(const std::function<bool(float, float)>& inside, Color c, float x0 = 0, float y0 = 0, float x1 = -1,
              float y1 = -1) {
        if (x1 < 0) x1 = static_cast<float>(w_);
        if (y1 < 0) y1 = static_cast<float>(h_);
        int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        int ix1 = std::min(w_, static_cast<int>(std::ceil(x1))), iy1 = std::min(h_, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
                if (hits) blend(x, y, c, hits / 16.0f);
            }
    }

    // Paints a colour that varies over the picture, for every pixel.
    void shade(const std::function<Color(float, float)>& colorAt) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) blend(x, y, colorAt(x + 0.5f, y + 0.5f), 1.0f);
    }

    void circle(float cx, float cy, float r, Color c) {
        fill([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }, c, cx - r, cy - r,
             cx + r + 1, cy + r + 1);
    }

    void ellipse(float cx, float cy, float rx, float ry, Color c) {
        fill([=](float x, float y) { return ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry) <= 1; },
             c, cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
    }

    void polygon(const std::vector<std::pair<float, float>>& pts, Color c) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto [x, y] : pts) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        fill(
            [&pts](float x, float y) {
                bool in = false;
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    auto [xi, yi] = pts[i];
                    auto [xj, yj] = pts[j];
                    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
                }
                return in;
            },
            c, x0, y0, x1 + 1, y1 + 1);
    }

    bool save(const std::filesystem::path& file) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w_, h_, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return false;
        SDL_LockSurface(s);
        for (int y = 0; y < h_; ++y) {
            auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
            for (int x = 0; x < w_; ++x) {
                const Color& c = px_[static_cast<std::size_t>(y) * w_ + x];
                auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
                // Stored straight (not premultiplied), as PNG wants.
                float a = c.a;
                row[x * 4 + 0] = byte(a > 0 ? c.r / a : 0);
                row[x * 4 + 1] = byte(a > 0 ? c.g / a : 0);
                row[x * 4 + 2] = byte(a > 0 ? c.b / a : 0);
                row[x * 4 + 3] = byte(a);
            }
        }
        SDL_UnlockSurface(s);
        int rc = IMG_SavePNG(s, file.string().c_str());
        SDL_FreeSurface(s);
        return rc == 0;
    }

private:
    // Source-over on premultiplied colour.
    void blend(int x, int y, Color c, float coverage) {
        Color& d = px_[static_cast<std::size_t>(y) * w_ + x];
        float a = c.a * coverage;
        d.r = c.r * a + d.r * (1 - a);
        d.g = c.g * a + d.g * (1 - a);
        d.b = c.b * a + d.b * (1 - a);
        d.a = a + d.a * (1 - a);
    }

    int w_, h_;
    std::vector<Color> px_;
};

// A hill line: height above the bottom at x, a sum of two slow waves.
float hillTop(float x, float base, float amp, float phase, float period) {
    return base - amp * (0.65f * std::sin(x / period + phase) + 0.35f * std::sin(x / (period * 0.43f) + phase * 2.1f));
}

// A landscape scaled to the canvas: sky, sun, two rows of hills, a meadow.
void landscape(Canvas& c) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const float k = w / 720.0f;
    Color skyTop = rgb(86, 170, 232), skyLow = rgb(200, 232, 250);
    c.shade([&](float, float y) { return mix(skyTop, skyLow, std::clamp(y / (h * 0.75f), 0.0f, 1.0f)); });
    // The sun with a soft halo.
    const float sx = w * 0.78f, sy = h * 0.14f;
    for (int i = 6; i >= 1; --i) c.circle(sx, sy, k * (60 + i * 18.0f), rgb(255, 244, 190, 0.08f));
    c.circle(sx, sy, k * 62, rgb(255, 226, 110));
    // Far hills, then near hills, then the meadow's edge.
    c.fill([&](float x, float y) { return y > hillTop(x, h * 0.70f, h * 0.05f, 0.7f, 110 * k); }, rgb(110, 170, 120));
    c.fill([&](float x, float y) { return y > hillTop(x, h * 0.80f, h * 0.04f, 2.3f, 80 * k); }, rgb(72, 150, 80));
    Color grassTop = rgb(96, 182, 76), grassLow = rgb(52, 122, 48);
    c.fill([&](float x, float y) { return y > hillTop(x, h * 0.88f, h * 0.015f, 4.1f, 60 * k); }, grassTop);
    c.shade([&](float, float y) {
        float t = std::clamp((y - h * 0.88f) / (h * 0.12f), 0.0f, 1.0f);
        Color g = mix(grassTop, grassLow, t);
        g.a = 0.9f * std::clamp((y - h * 0.89f) / (h * 0.03f), 0.0f, 1.0f);
        return g;
    });
    // A few flowers.
    for (int i = 0; i < 14; ++i) {
        float fx = w * (0.04f + 0.07f * i) + k * 9 * std::sin(i * 2.7f);
        float fy = h * (0.93f + 0.025f * std::sin(i * 1.9f));
        Color petal = i % 3 == 0 ? rgb(255, 240, 120) : i % 3 == 1 ? rgb(255, 255, 255) : rgb(250, 150, 190);
        for (int p = 0; p < 5; ++p) {
            float a = p * 6.2832f / 5;
            c.circle(fx + std::cos(a) * 7 * k, fy + std::sin(a) * 7 * k, 5 * k, petal);
        }
        c.circle(fx, fy, 4 * k, rgb(240, 170, 40));
    }
}

// A cloud of overlapping puffs with a blue-grey belly, inside the box (x, y, w, h).
void cloud(Canvas& c, float x, float y, float w, float h) {
    struct Puff {
        float dx, dy, r;
    };
    // Centres in fractions of the box, radii in fractions of its height.
    const Puff puffs[] = {{0.20f, 0.64f, 0.28f}, {0.38f, 0.48f, 0.38f}, {0.60f, 0.45f, 0.34f},
                          {0.80f, 0.62f, 0.26f}, {0.50f, 0.66f, 0.28f}};
    for (const auto& p : puffs) c.circle(x + p.dx * w, y + p.dy * h + h * 0.03f, p.r * h, rgb(176, 196, 222));
    for (const auto& p : puffs) c.circle(x + p.dx * w, y + p.dy * h, p.r * h, rgb(255, 255, 255));
}

// A round little bird seen from the side, beak to the right. wingsUp picks the flap frame.
void bird(Canvas& c, bool wingsUp) {
    const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    const float cx = w * 0.46f, cy = h * 0.56f, r = h * 0.27f;
    Color body = rgb(236, 96, 60), belly = rgb(255, 210, 150), wing = rgb(196, 62, 44), dark = rgb(40, 30, 30);
    // Tail.
    c.polygon({{cx - r * 0.8f, cy - r * 0.1f}, {cx - r * 1.65f, cy - r * 0.55f}, {cx - r * 1.5f, cy + r * 0.25f}}, wing);
    // Far wing behind the body.
    if (wingsUp)
        c.polygon({{cx - r * 0.1f, cy - r * 0.4f}, {cx + r * 0.2f, cy - r * 1.75f}, {cx + r * 0.55f, cy - r * 0.35f}},
                  rgb(170, 52, 38));
    else
        c.polygon({{cx - r * 0.1f, cy + r * 0.2f}, {cx + r * 0.25f, cy + r * 1.45f}, {cx + r * 0.55f, cy + r * 0.25f}},
                  rgb(170, 52, 38));
    c.circle(cx, cy, r, body);
    c.ellipse(cx + r * 0.25f, cy + r * 0.35f, r * 0.62f, r * 0.5f, belly);
    // Beak and eye.
    c.polygon({{cx + r * 0.85f, cy - r * 0.25f}, {cx + r * 1.45f, cy - r * 0.05f}, {cx + r * 0.85f, cy + r * 0.15f}},
              rgb(250, 190, 40));
    c.circle(cx + r * 0.45f, cy - r * 0.35f, r * 0.2f, rgb(255, 255, 255));
    c.circle(cx + r * 0.52f, cy - r * 0.35f, r * 0.1f, dark);
    // Near wing over the body.
    if (wingsUp)
        c.polygon({{cx - r * 0.55f, cy - r * 0.1f}, {cx - r * 0.35f, cy - r * 1.9f}, {cx + r * 0.3f, cy - r * 0.15f}}, wing);
    else
        c.polygon({{cx - r * 0.55f, cy + r * 0.05f}, {cx - r * 0.2f, cy + r * 1.7f}, {cx + r * 0.3f, cy + r * 0.1f}}, wing);
    // Feet.
    c.polygon({{cx - r * 0.1f, cy + r * 0.95f}, {cx - r * 0.02f, cy + r * 1.25f}, {cx + r * 0.06f, cy + r * 0.95f}}, rgb(250, 190, 40));
    c.polygon({{cx + r * 0.2f, cy + r * 0.95f}, {cx + r * 0.28f, cy + r * 1.25f}, {cx + r * 0.36f, cy + r * 0.95f}}, rgb(250, 190, 40));
}

// A thick segment from (x0, y0) to (x1, y1) with round ends.
void stroke(Canvas& c, float x0, float y0, float x1, float y1, float width, Color col) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy, r = width / 2;
    c.fill(
        [=](float x, float y) {
            float t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0f, 1.0f) : 0;
            float px = x0 + t * dx - x, py = y0 + t * dy - y;
            return px * px + py * py <= r * r;
        },
        col, std::min(x0, x1) - r - 1, std::min(y0, y1) - r - 1, std::max(x0, x1) + r + 1, std::max(y0, y1) + r + 1);
}

bool write(const Canvas& c, const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!c.save(file)) {
        std::fprintf(stderr, "make_resources: cannot write %s: %s\n", file.string().c_str(), SDL_GetError());
        return false;
    }
    return true;
}

Color blockColour(std::string_view colour) {
    if (colour == "brown") return rgb(164, 104, 60);
    if (colour == "orange") return rgb(226, 138, 22);
    if (colour == "blue") return rgb(44, 112, 196);
    if (colour == "violet") return rgb(136, 82, 190);
    if (colour == "green") return rgb(58, 150, 72);
    if (colour == "darkgreen") return rgb(30, 104, 56);
    if (colour == "red") return rgb(200, 56, 56);
    if (colour == "gold") return rgb(196, 156, 28);
    return rgb(128, 128, 128);
}

// A block picture. Its last pixel column is stretched to the right edge of the screen, so that
// column is the plain body: a light top edge, the colour, a dark bottom edge. The part left of it
// holds the rounded left side, a notch in the top edge and the tab below the bottom edge that
// fits the notch of the block drawn under it (blocks overlap by a few pixels). A head has a cap
// rising over its left part instead of a notch.
Canvas blockPicture(int w, int h, Color body, bool event) {
    Canvas c(w, h);
    const Color light = mix(body, rgb(255, 255, 255), 0.35f), dark = mix(body, rgb(0, 0, 0), 0.35f);
    const float tab = 7, bottom = float(h) - tab;  // the tab hangs below the body
    const float top = event ? 44.0f : 0.0f;         // a head's body starts under its cap
    const float r = 8;
    auto inBody = [=](float x, float y) {
        if (y < top || y > bottom) return false;
        if (x < r && y < top + r) return (x - r) * (x - r) + (y - top - r) * (y - top - r) <= r * r;
        if (x < r && y > bottom - r) return (x - r) * (x - r) + (y - bottom + r) * (y - bottom + r) <= r * r;
        return true;
    };
    auto inNotch = [=](float x, float y) { return !event && y < tab && x > 22 && x < 52; };
    auto inTab = [=](float x, float y) { return y >= bottom && y < bottom + tab && x > 24 && x < 50; };
    auto inCap = [=](float x, float y) {
        if (!event) return false;
        // A flat arc from the left edge to x = 260, peaking at the picture's top.
        float cx = 130, rx = 130, ry = top + 4;
        float dx = (x - cx) / rx, dy = (y - (top + 4)) / ry;
        return y <= top + 4 && dx * dx + dy * dy <= 1;
    };
    auto shape = [&](float x, float y) { return (inBody(x, y) && !inNotch(x, y)) || inCap(x, y); };
    c.fill([&](float x, float y) { return shape(x, y) || inTab(x, y); }, dark);
    c.fill([&](float x, float y) { return shape(x, y) && y < bottom - 3; }, light);
    c.fill([&](float x, float y) { return shape(x, y) && shape(x, y - 3) && y < bottom - 3; }, body);
    c.fill([&](float x, float y) { return inTab(x, y) && y < bottom + tab - 2; }, body);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_resources <resources folder>\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    bool ok = true;

    Canvas icon(256, 256);
    landscape(icon);
    cloud(icon, 20, 40, 130, 70);
    // A small bird in the icon's sky.
    icon.circle(178, 118, 20, rgb(236, 96, 60));
    icon.ellipse(183, 124, 11, 9, rgb(255, 210, 150));
    icon.polygon({{193, 112}, {206, 116}, {193, 121}}, rgb(250, 190, 40));
    icon.polygon({{166, 114}, {172, 84}, {186, 114}}, rgb(196, 62, 44));
    icon.circle(186, 111, 3, rgb(40, 30, 30));
    ok &= write(icon, out / "sprites" / "sprite_1.png");

    Canvas background(720, 1420);
    landscape(background);
    ok &= write(background, out / "sprites" / "sprite_2.png");

    Canvas clouds(360, 200);
    cloud(clouds, 4, 4, 352, 192);
    ok &= write(clouds, out / "sprites" / "sprite_3.png");

    Canvas up(200, 170), down(200, 170);
    bird(up, true);
    bird(down, false);
    ok &= write(up, out / "sprites" / "sprite_4.png");
    ok &= write(down, out / "sprites" / "sprite_5.png");

    const Color white = rgb(255, 255, 255);
    Canvas back(128, 128);
    stroke(back, 30, 64, 100, 64, 12, white);
    stroke(back, 30, 64, 62, 32, 12, white);
    stroke(back, 30, 64, 62, 96, 12, white);
    ok &= write(back, out / "images" / "back.png");

    Canvas menu(128, 128);
    for (float y : {24.f, 64.f, 104.f}) menu.circle(64, y, 13, white);
    ok &= write(menu, out / "images" / "menu.png");

    Canvas check(128, 128);
    stroke(check, 18, 68, 50, 100, 14, white);
    stroke(check, 50, 100, 112, 30, 14, white);
    ok &= write(check, out / "images" / "check.png");

    Canvas handle(128, 128);
    for (float y : {34.f, 64.f, 94.f}) stroke(handle, 18, y, 110, y, 12, white);
    ok &= write(handle, out / "images" / "menu2.png");

    auto box = [&](bool ticked) {
        Canvas c(128, 128);
        stroke(c, 14, 14, 114, 14, 10, white);
        stroke(c, 114, 14, 114, 114, 10, white);
        stroke(c, 114, 114, 14, 114, 10, white);
        stroke(c, 14, 114, 14, 14, 10, white);
        if (ticked) {
            stroke(c, 32, 66, 56, 90, 12, white);
            stroke(c, 56, 90, 98, 40, 12, white);
        }
        return c;
    };
    ok &= write(box(false), out / "images" / "checkbox_1.png");
    ok &= write(box(true), out / "images" / "checkbox_2.png");

    auto radio = [&](bool on) {
        Canvas c(128, 128);
        c.fill([](float x, float y) {
            float d = std::sqrt((x - 64) * (x - 64) + (y - 64) * (y - 64));
            return d <= 58 && d >= 48;
        }, white);
        if (on) c.circle(64, 64, 30, white);
        return c;
    };
    ok &= write(radio(false), out / "images" / "circle_checkbox_1.png");
    ok &= write(radio(true), out / "images" / "circle_checkbox_2.png");

    Canvas play(128, 128);
    play.polygon({{34, 18}, {110, 64}, {34, 110}}, white);
    ok &= write(play, out / "images" / "play.png");

    Canvas stop(128, 128);
    stop.fill([](float x, float y) { return x >= 30 && x <= 98 && y >= 30 && y <= 98; }, white);
    ok &= write(stop, out / "images" / "stop.png");

    Canvas triangle(128, 128);
    triangle.polygon({{64, 24}, {112, 100}, {16, 100}}, white);
    ok &= write(triangle, out / "images" / "triangle.png");

    Canvas mobile(128, 128);
    stroke(mobile, 40, 10, 88, 10, 8, white);
    stroke(mobile, 88, 10, 88, 118, 8, white);
    stroke(mobile, 88, 118, 40, 118, 8, white);
    stroke(mobile, 40, 118, 40, 10, 8, white);
    mobile.circle(64, 104, 6, white);
    ok &= write(mobile, out / "images" / "mobile.png");

    Canvas channel(128, 128);
    channel.circle(64, 64, 64, rgb(40, 150, 210));
    channel.polygon({{34, 54}, {78, 32}, {78, 96}, {34, 74}}, white);
    stroke(channel, 40, 74, 48, 96, 8, white);
    stroke(channel, 86, 50, 96, 44, 5, white);
    stroke(channel, 86, 64, 98, 64, 5, white);
    stroke(channel, 86, 78, 96, 84, 5, white);
    ok &= write(channel, out / "images" / "icon_telegram.jpg");

    Canvas chat(128, 128);
    chat.circle(64, 64, 64, rgb(98, 100, 220));
    chat.ellipse(54, 54, 30, 22, white);
    chat.polygon({{34, 66}, {30, 86}, {50, 72}}, white);
    chat.ellipse(80, 78, 24, 17, rgb(210, 212, 255));
    chat.polygon({{96, 86}, {102, 102}, {86, 92}}, rgb(210, 212, 255));
    ok &= write(chat, out / "images" / "icon_discord.png");

    const Color skies[6] = {rgb(120, 190, 240), rgb(250, 170, 120), rgb(150, 120, 200),
                            rgb(110, 200, 170), rgb(240, 210, 110), rgb(60, 80, 140)};
    const Color hills[6] = {rgb(90, 170, 80), rgb(200, 110, 70), rgb(90, 70, 140),
                            rgb(40, 130, 100), rgb(170, 140, 60), rgb(30, 50, 90)};
    for (int i = 0; i < 6; ++i) {
        Canvas c(128, 128);
        c.shade([&](float, float y) { return mix(skies[i], rgb(255, 255, 255), y / 256.0f); });
        c.circle(92, 36, 14, rgb(255, 245, 200));
        c.ellipse(40, 128, 70, 46, hills[i]);
        c.ellipse(104, 132, 56, 36, mix(hills[i], rgb(0, 0, 0), 0.25f));
        ok &= write(c, out / "sprites" / ("icon_" + std::to_string(i + 1) + ".png"));
    }

    // Speech and thought bubble tails, drawn under the bubble's lower left corner (shown at 0.17).
    Canvas says(200, 200);
    says.polygon({{40, 0}, {150, 0}, {20, 196}}, white);
    ok &= write(says, out / "sprites" / "says.png");
    Canvas thinks(200, 200);
    thinks.circle(110, 40, 38, white);
    thinks.circle(62, 110, 26, white);
    thinks.circle(28, 170, 16, white);
    ok &= write(thinks, out / "sprites" / "thinks.png");

    // The script editor's tab bar: three fields, thin separators and a darker lower edge.
    Canvas bar(720, 97);
    bar.fill([](float, float) { return true; }, rgb(0, 43, 59));
    bar.fill([](float, float y) { return y > 93; }, rgb(0, 30, 42));
    for (int i = 1; i < 3; ++i) {
        float x = 240.0f * i;
        bar.fill([x](float px, float py) { return std::fabs(px - x) < 1.5f && py > 22 && py < 75; }, rgb(60, 100, 116));
    }
    ok &= write(bar, out / "images" / "barSwitch.png");

    // The colour chooser's tab icons, drawn to show on its white panel.
    Canvas swatches(128, 128);
    const Color four[4] = {rgb(0, 118, 205), rgb(7, 135, 7), rgb(197, 6, 14), rgb(243, 214, 5)};
    for (int i = 0; i < 4; ++i) {
        float x0 = 14 + 54.f * (i % 2), y0 = 14 + 54.f * (i / 2);
        swatches.fill([=](float x, float y) { return x >= x0 && x <= x0 + 46 && y >= y0 && y <= y0 + 46; }, four[i]);
    }
    ok &= write(swatches, out / "images" / "colors.png");

    Canvas palette(128, 128);
    palette.shade([](float x, float y) {
        if (x < 8 || x > 120 || y < 14 || y > 114) return Color{0, 0, 0, 0};
        if (x > 96) {  // the hue bar: red, blue, green, red from the top
            float t = (y - 14) / 100 * 3;
            const Color stops[4] = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(0, 200, 0), rgb(255, 0, 0)};
            int k = std::min(2, static_cast<int>(t));
            return mix(stops[k], stops[k + 1], t - k);
        }
        if (x > 86) return Color{0, 0, 0, 0};
        Color c = mix(rgb(255, 255, 255), rgb(255, 0, 0), (x - 8) / 78);
        return mix(c, rgb(0, 0, 0), (y - 14) / 100);
    });
    ok &= write(palette, out / "images" / "palette.png");

    Canvas sliders(128, 128);
    const Color bars[3] = {rgb(235, 70, 24), rgb(7, 135, 7), rgb(2, 132, 231)};
    for (int i = 0; i < 3; ++i) {
        float y = 30 + 34.f * i, knob = 40 + 26.f * i;
        stroke(sliders, 12, y, 116, y, 8, rgb(200, 200, 200));
        stroke(sliders, 12, y, knob, y, 8, bars[i]);
        sliders.circle(knob, y, 12, bars[i]);
    }
    ok &= write(sliders, out / "images" / "rgb.png");

    for (const auto& p : lurvando::blockPictures())
        ok &= write(blockPicture(p.width, p.height, blockColour(p.colour), p.event), out / p.path);

    Canvas invisible(8, 8);
    ok &= write(invisible, out / "images" / "notVisible.png");

    return ok ? 0 : 1;
}
