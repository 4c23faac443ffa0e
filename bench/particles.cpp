// Particle benchmark: 10 emitters of 2,000 live particles each (gravity mode, additive blending,
// sizes, rotations and colours changing over their life), drawn for 300 frames through the
// engine (particle stage, display tree, one batch per emitter), and beside it a bare loop that
// advances the same emitters and draws the same quads with one SDL_RenderGeometry call per
// emitter, in the same run and the same window. Both sides pay the same simulation; the ratio is
// what the engine adds to it. Times are the process's processor time (the machine may be shared;
// the software rasteriser's threads count too), the better of two bare runs.
//
//   ./build/bench_particles [frames]
//
// The last line is "particles/bare <engine time / bare time>".

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "benchCommon.h"
#include "engine/Engine.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

// Counts from an arbitrary start, so only the difference between two calls means anything.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int kEmitters = 10;
constexpr int kParticles = 2000;
// The bare run advances 1/60 s per update, so 150 updates cover 2.5 s, longer than the 2 s
// lifespan in fountain(). A longer lifespan there needs a larger count here.
constexpr int kWarmUp = 150;  // frames until every emitter holds its 2,000 particles

// Has to run before either run loads the picture. Both runs spell the file name out themselves
// instead of taking the returned one, so a rename must be made in all three places.
std::string makePicture() {
    auto file = Paths::temporaryDir() / "bench_particle.png";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // 7.5 is the middle of pixels 0 to 15. Pixel (7,7) lies 0.707 away, giving d = 0.088
            // and alpha 232; a corner gives d = 1.33, which the clamp turns into alpha 0.
            double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
            // The pitch is in bytes and may exceed 16 * 4, so rows are stepped by it. RGBA32 fixes
            // the byte order in memory, which makes p[3] the alpha on every platform.
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = Uint8(std::clamp(1.0 - d, 0.0, 1.0) * 255);
        }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return "bench_particle.png";
}

// Both runs build their emitters from this one definition, which keeps their simulation load
// comparable.
particles::EmitterDef fountain() {
    particles::EmitterDef d;
    d.maxParticles = kParticles;
    d.lifespan = 2, d.lifespanVariance = 0;
    d.angle = 90, d.angleVariance = 25;
    d.speed = 400, d.speedVariance = 80;
    d.gravityY = 300;
    d.startSize = 24, d.startSizeVariance = 6, d.finishSize = 6;
    d.rotationStart = 0, d.rotationEnd = 360, d.rotationEndVariance = 90;
    d.startColor = {1, 0.6f, 0.1f, 1}, d.startColorVariance = {0, 0.2f, 0.1f, 0};
    d.finishColor = {0.2f, 0.2f, 1, 0.2f};
    // Source alpha and one is the same equation as the SDL_BLENDMODE_ADD set in bareRun; change
    // both together.
    d.blendSource = particles::BlendFactor::SrcAlpha;
    d.blendDestination = particles::BlendFactor::One;
    return d;
}

// Centres emitter i in one of ten equal columns: on a width of 720, the first stands at x = 36 and
// the last at 684.
Vec2 placeOf(int i, const Engine& e) { return {e.contentWidth() * (i + 0.5) / kEmitters, e.contentHeight() * 0.75}; }

double engineRun(Engine& e, int frames) {
    particles::ParticleSystem system(e);
    auto layer = e.stage().newGroup();
    std::vector<Display> emitters;
    for (int i = 0; i < kEmitters; ++i) {
        auto r = system.create(layer.handle(), fountain(),
                               e.graphics().loadTexture(Paths::temporaryDir() / "bench_particle.png"));
        // With an emitter missing the two sides would no longer do equal work, so the whole
        // program ends.
        if (!r.emitter) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            std::exit(1);
        }
        Vec2 p = placeOf(i, e);
        r.emitter.setPosition(p.x, p.y);
        emitters.push_back(r.emitter);
    }
    e.step(kWarmUp);
    std::size_t alive = 0;
    for (auto& d : emitters) alive += system.emitterOf(d.handle())->count();
    double t0 = cpuSeconds();
    e.step(frames);
    // SDL queues draw commands; flushing before the clock is read charges any still pending to
    // this run. bareRun does the same.
    SDL_RenderFlush(e.renderer().sdl());
    double secs = cpuSeconds() - t0;
    std::printf("engine: %zu particles alive, %zu batches in the last frame\n", alive, e.renderer().stats().batches);
    layer.remove();
    return secs;
}

// Borrows the engine's renderer and window but never steps the engine, so it polls events, sets
// the target and presents by itself.
double bareRun(Engine& e, int frames) {
    SDL_Renderer* r = e.renderer().sdl();
    int w = int(e.contentWidth()), h = int(e.contentHeight());
    auto tex = e.graphics().loadTexture(Paths::temporaryDir() / "bench_particle.png");
    SDL_Texture* t = tex->get(r);
    SDL_Texture* target = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    std::vector<particles::Emitter> emitters;
    for (int i = 0; i < kEmitters; ++i) emitters.emplace_back(fountain(), tex, std::uint32_t(i + 1));
    for (int f = 0; f < kWarmUp; ++f)
        for (int i = 0; i < kEmitters; ++i) emitters[i].update(1.0 / 60, placeOf(i, e));
    // Sized once for a full emitter and reused by each in turn, so the timed loop allocates
    // nothing here. The live count must never exceed kParticles.
    std::vector<SDL_Vertex> verts(std::size_t(kParticles) * 4);
    std::vector<int> idx(std::size_t(kParticles) * 6);
    // Particle i owns vertices 4i to 4i+3, so the indices never change. Particle 1 gets 4, 5, 6
    // and 4, 6, 7: two triangles sharing a diagonal.
    for (int i = 0; i < kParticles; ++i) {
        int b = i * 4;
        int* q = &idx[std::size_t(i) * 6];
        q[0] = b, q[1] = b + 1, q[2] = b + 2, q[3] = b, q[4] = b + 2, q[5] = b + 3;
    }
    // Rounds to nearest, so 0.5 becomes 128. The clamp comes first because converting an
    // out-of-range float to Uint8 is undefined.
    auto channel = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    double t0 = cpuSeconds();
    for (int f = 0; f < frames; ++f) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}
        // Needed every frame, since presentTarget leaves the window as the render target.
        SDL_SetRenderTarget(r, target);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < kEmitters; ++i) {
            Vec2 at = placeOf(i, e);
            emitters[i].update(1.0 / 60, at);
            const auto& ps = emitters[i].particles();
            for (std::size_t k = 0; k < ps.size(); ++k) {
                const particles::Particle& p = ps[k];
                double hs = p.size * 0.5;
                // cs and sn already include the half size. At size 24 and rotation 0 they are 12
                // and 0, putting the corners at ±12; at 90 degrees v[0] moves from (-12,-12) to
                // (12,-12).
                double a = p.rotation * M_PI / 180, cs = std::cos(a) * hs, sn = std::sin(a) * hs;
                float px = float(at.x + p.x), py = float(at.y + p.y);
                SDL_Color c{channel(p.r), channel(p.g), channel(p.b), channel(p.a)};
                SDL_Vertex* v = &verts[k * 4];
                v[0] = {{float(px - cs + sn), float(py - sn - cs)}, c, {0, 0}};
                v[1] = {{float(px + cs + sn), float(py + sn - cs)}, c, {1, 0}};
                v[2] = {{float(px + cs - sn), float(py + sn + cs)}, c, {1, 1}};
                v[3] = {{float(px - cs - sn), float(py - sn + cs)}, c, {0, 1}};
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_ADD);
            // Passes only the live particles' part of the buffers; what lies beyond is left over
            // from earlier emitters.
            SDL_RenderGeometry(r, t, verts.data(), int(ps.size() * 4), idx.data(), int(ps.size() * 6));
        }
        // Blend mode is state of the texture, so it is put back for whatever draws with it next.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        bench::presentTarget(r, target, e.renderer().letterbox());
    }
    SDL_RenderFlush(r);
    double secs = cpuSeconds() - t0;
    SDL_DestroyTexture(target);
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    Engine e;
    EngineConfig cfg;
    cfg.windowWidth = 360;
    cfg.windowHeight = 720;
    cfg.title = "bench_particles";
    if (!e.init(cfg)) return 1;
    makePicture();
    e.setBackgroundColor({0, 0, 0, 1});
    // Both sides draw into a content-sized target copied into the window: like for like.
    e.renderer().setFramePath(FramePath::Target);
    std::printf("renderer %s, content %gx%g, %d emitters x %d particles, %d frames per run\n",
                e.rendererName().c_str(), e.contentWidth(), e.contentHeight(), kEmitters, kParticles, frames);
    double bare = bareRun(e, frames);
    double eng = engineRun(e, frames);
    double bare2 = bareRun(e, frames);  // again, so warm-up favours neither side
    bare = std::min(bare, bare2);
    std::printf("engine %7.2f ms per frame   bare %7.2f ms per frame (processor time)\n", eng * 1000 / frames,
                bare * 1000 / frames);
    std::printf("particles/bare %.3f\n", eng / bare);
    e.shutdown();
    return 0;
}
