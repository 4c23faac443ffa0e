// Sprite benchmark: N rotated, alpha-blended 64x64 sprites that move every frame, drawn through
// the engine (display tree walk, transforms, batching) and through a bare batched
// SDL_RenderGeometry loop drawing the same sprites, in the same run and the same window, on both
// of the engine's frame paths: into the content-sized target then copied into the window
// ("target"), and straight into the window at its scale ("window", what the app draws).
//
//   ./build/bench_sprites [frames]
//
// Prints frames per second for both on both paths at N = 1000, 5000 and 20000; the last line is
// "overhead <engine time / bare time at N = 5000, window path>".

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "benchCommon.h"
#include "engine/Engine.h"
#include "engine/EngineSdl.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

using Clock = std::chrono::steady_clock;

namespace {

// Positions are in content units and angles in degrees. The three speeds are added once per frame
// with no time step, so the path depends only on the number of frames.
struct Sprite {
    double x, y, vx, vy, rot, spin;
};

std::vector<Sprite> makeSprites(int n, double w, double h) {
    // The fixed seed gives engineRun and bareRun the same sprites for the same count and area, so
    // both loops move and draw equal work.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> ux(0, w), uy(0, h), uv(-3, 3), ur(0, 360);
    std::vector<Sprite> s(n);
    for (auto& p : s) p = {ux(rng), uy(rng), uv(rng), uv(rng), ur(rng), uv(rng)};
    return s;
}

// A sprite may pass an edge by one step before it turns. With x = w - 1 and vx = 2 it lands on w +
// 1, vx becomes -2, and the next frame brings it back to w - 1.
void move(Sprite& p, double w, double h) {
    p.x += p.vx, p.y += p.vy, p.rot += p.spin;
    if (p.x < 0 || p.x > w) p.vx = -p.vx;
    if (p.y < 0 || p.y > h) p.vy = -p.vy;
}

// Makes the 64x64 picture: a soft disc, so alpha blending is real work.
std::string makePicture() {
    // engineRun finds the picture through BaseDir::Temporary and bareRun through this same
    // directory, so both draw the same pixels.
    auto file = engine::Paths::temporaryDir() / "bench_sprite.png";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Distance from the centre, scaled so that 1 is the disc's rim. Pixel (31, 31) gives
            // about 0.022 and alpha 249; a corner gives about 1.39, which the clamp below turns
            // into alpha 0.
            double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = Uint8(255 * x / 63), p[1] = Uint8(255 * y / 63), p[2] = 200;
            p[3] = Uint8(std::clamp(1.0 - d, 0.0, 1.0) * 255);
        }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return "bench_sprite.png";
}

double engineRun(engine::Engine& e, engine::FramePath path, int n, int frames) {
    e.renderer().setFramePath(path);
    auto& stage = e.stage();
    double w = e.contentWidth(), h = e.contentHeight();
    auto sprites = makeSprites(n, w, h);
    auto layer = stage.newGroup();
    std::vector<engine::Display> objs;
    objs.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto d = stage.newImage(layer.handle(), "bench_sprite.png", engine::BaseDir::Temporary);
        d.setAlpha(0.7);
        objs.push_back(d);
    }
    e.step(2);  // upload the texture
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < n; ++i) {
            move(sprites[i], w, h);
            objs[i].setPosition(sprites[i].x, sprites[i].y).setRotation(sprites[i].rot);
        }
        e.step(1);
    }
    SDL_Renderer* r = engine::EngineSdl::renderer(e);
    SDL_RenderFlush(r);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    layer.remove();
    return secs;
}

// The bare loop on a path: into a content-sized target then copied into the letterbox, or
// straight into the window, the sprites scaled into the letterbox as the engine scales them.
double bareRun(engine::Engine& e, engine::FramePath path, int n, int frames) {
    SDL_Renderer* r = engine::EngineSdl::renderer(e);
    int w = int(e.contentWidth()), h = int(e.contentHeight());
    auto sprites = makeSprites(n, w, h);
    auto tex = e.graphics().loadTexture(engine::Paths::temporaryDir() / "bench_sprite.png");
    SDL_Texture* t = tex->get(r);
    const bool direct = path == engine::FramePath::Window;
    SDL_Texture* target =
        direct ? nullptr : SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    const SDL_Rect box = e.renderer().letterbox();
    const float sx = direct ? float(box.w) / float(w) : 1, sy = direct ? float(box.h) / float(h) : 1;
    const float ox = direct ? float(box.x) : 0, oy = direct ? float(box.y) : 0;
    // Sampled as the engine samples pictures on that path: blended where the window shrinks them.
    SDL_SetTextureScaleMode(t, direct && box.w < w ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    std::vector<SDL_Vertex> verts(std::size_t(n) * 4);
    std::vector<int> idx(std::size_t(n) * 6);
    for (int i = 0; i < n; ++i) {
        int b = i * 4;
        int* q = &idx[std::size_t(i) * 6];
        q[0] = b, q[1] = b + 1, q[2] = b + 2, q[3] = b, q[4] = b + 2, q[5] = b + 3;
    }
    SDL_Color c{255, 255, 255, Uint8(0.7 * 255 + 0.5)};
    // Into an offscreen window the engine finishes each frame after presenting it (else the GL
    // driver holds the frames undrawn, and their memory, without end): the bare loop does as much.
    void (*finish)() = nullptr;
    const char* video = SDL_GetCurrentVideoDriver();
    if (direct && video && std::string(video) == "offscreen" && e.rendererName().rfind("opengl", 0) == 0)
        finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}
        for (int i = 0; i < n; ++i) {
            Sprite& p = sprites[i];
            move(p, w, h);
            double a = p.rot * M_PI / 180, cs = std::cos(a) * 32, sn = std::sin(a) * 32;
            SDL_Vertex* v = &verts[std::size_t(i) * 4];
            float px = float(p.x), py = float(p.y);
            auto at = [&](double x, double y) { return SDL_FPoint{ox + float(x) * sx, oy + float(y) * sy}; };
            v[0] = {at(px - cs + sn, py - sn - cs), c, {0, 0}};
            v[1] = {at(px + cs + sn, py + sn - cs), c, {1, 0}};
            v[2] = {at(px + cs - sn, py + sn + cs), c, {1, 1}};
            v[3] = {at(px - cs - sn, py - sn + cs), c, {0, 1}};
        }
        if (direct) {
            bench::clearLetterbox(r, box, {4, 34, 44, 255});
            SDL_RenderSetClipRect(r, &box);
            SDL_RenderGeometry(r, t, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
            SDL_RenderSetClipRect(r, nullptr);
            SDL_RenderPresent(r);
            if (finish) finish();
        } else {
            SDL_SetRenderTarget(r, target);
            SDL_SetRenderDrawColor(r, 4, 34, 44, 255);
            SDL_RenderClear(r);
            SDL_RenderGeometry(r, t, verts.data(), int(verts.size()), idx.data(), int(idx.size()));
            bench::presentTarget(r, target, box);
        }
    }
    SDL_RenderFlush(r);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (target) SDL_DestroyTexture(target);
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
    engine::Engine e;
    engine::EngineConfig cfg;
    cfg.windowWidth = 360;
    cfg.windowHeight = 720;
    cfg.title = "bench_sprites";
    if (!e.init(cfg)) return 1;
    makePicture();
    std::printf("renderer %s, content %gx%g, %d frames per run\n", e.rendererName().c_str(), e.contentWidth(),
                e.contentHeight(), frames);
    double overhead = 0;
    for (int n : {1000, 5000, 20000}) {
        int f = n >= 20000 ? std::max(10, frames / 4) : frames;
        for (auto [path, name] : {std::pair{engine::FramePath::Target, "target"}, {engine::FramePath::Window, "window"}}) {
            double bare = bareRun(e, path, n, f);
            double eng = engineRun(e, path, n, f);
            double bare2 = bareRun(e, path, n, f);  // again, so warm-up does not favour either side
            bare = std::min(bare, bare2);
            std::printf("N=%-6d %-6s engine %8.1f fps   bare %8.1f fps   ratio %.3f\n", n, name, f / eng, f / bare,
                        eng / bare);
            if (n == 5000 && path == engine::FramePath::Window) overhead = eng / bare;
        }
    }
    std::printf("overhead %.3f\n", overhead);
    e.shutdown();
    return 0;
}
