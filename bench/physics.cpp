// Physics benchmark: 500 dynamic bodies with outlines traced from a concave picture fall onto a
// static floor and pile up, for 600 frames. Timed through the engine (the world hooked into the
// frame's physics and collision stages, each body attached to a picture on the stage that the
// step moves, collision listeners on every body, rendering off) and through a bare Box2D loop
// stepping an identical world (same shapes, positions and settings; positions read back each
// step), in the same run. Times are the thread's processor time, so other programs on a shared
// machine do not count; each is run three times, alternating which goes first, and the fastest
// run counts.
//
//   ./build/bench_physics [frames]
//
// Prints the mean and the 95th percentile of the frame time of both, and on its last line
// "physics/bare <engine time / bare time>".

#include <SDL.h>
#include <SDL_image.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "engine/Engine.h"
#include "engine/physics/Outline.h"
#include "engine/physics/World.h"

using namespace engine;

namespace {

// Processor time of this thread, milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kBodies = 500;
constexpr int kPicture = 32;     // pixels, shown at 32 units
constexpr double kCoarseness = 4;
constexpr double kDensity = 3, kFriction = 0.3, kBounce = 0.3;

// A five-pointed star: concave, so its outline is several convex pieces.
std::string makePicture() {
    auto file = Paths::temporaryDir() / "bench_physics_star.png";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kPicture, kPicture, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x) {
            double dx = x + 0.5 - kPicture / 2.0, dy = y + 0.5 - kPicture / 2.0;
            double a = std::atan2(dy, dx), r = std::hypot(dx, dy);
            double edge = kPicture / 2.0 * (0.55 + 0.45 * std::cos(5 * a));
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = 240, p[1] = 200, p[2] = 40, p[3] = r <= edge ? 255 : 0;
        }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return file.string();
}

struct Box {
    double x, y, w, h;
};
// The floor, as wide as the screen (content units, centre and size).
const Box kStatics[] = {{360, 1380, 720, 40}};

Vec2 start(int i) { return {60.0 + (i % 20) * 30.0, 80.0 + (i / 20) * 36.0}; }

struct Timing {
    double totalMs = 0;
    std::vector<double> frames;
    double p95() const {
        std::vector<double> v = frames;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
    }
};

Timing runEngine(Engine& e, const std::shared_ptr<const physics::Outline>& outline, const std::string& file, int frames,
                 long& events, double& checksum) {
    Stage& st = e.stage();
    auto world = std::make_shared<physics::World>(st, false);
    auto stepHook = e.addStageHook(FrameStage::Physics, [world](double dt) { world->step(dt); });
    auto deliverHook = e.addStageHook(FrameStage::Collisions, [world](double) { world->deliverCollisions(); });
    Display group = st.newGroup();
    for (const Box& b : kStatics) {
        Display r = st.newRect(group.handle(), b.x, b.y, b.w, b.h);
        world->addBody(r.handle(), {physics::BodyType::Static, kDensity, kFriction, kBounce, nullptr});
    }
    for (int i = 0; i < kBodies; ++i) {
        Display im = st.newImage(group.handle(), file, BaseDir::Temporary);
        Vec2 p = start(i);
        im.setPosition(p.x, p.y);
        world->addBody(im.handle(), {physics::BodyType::Dynamic, kDensity, kFriction, kBounce, outline});
        world->addCollisionListener(im.handle(), [&events](const physics::CollisionEvent&) { ++events; });
    }
    Timing t;
    for (int f = 0; f < frames; ++f) {
        double t0 = cpuMs();
        e.step(1);
        double ms = cpuMs() - t0;
        t.totalMs += ms;
        t.frames.push_back(ms);
    }
    checksum = 0;
    for (std::size_t i = std::size(kStatics); i < group.numChildren(); ++i) checksum += group.child(i).y();
    e.removeStageHook(stepHook);
    e.removeStageHook(deliverHook);
    e.step(1);  // the hooks go
    group.remove();
    return t;
}

Timing runBare(const std::shared_ptr<const physics::Outline>& outline, int frames, double& checksum) {
    const double k = physics::kUnitsPerMetre;
    b2World world(b2Vec2(0, 9.8f));
    world.SetAllowSleeping(false);
    b2FixtureDef fd;
    fd.density = float(kDensity), fd.friction = float(kFriction), fd.restitution = float(kBounce);
    for (const Box& b : kStatics) {
        b2BodyDef bd;
        bd.position.Set(float(b.x / k), float(b.y / k));
        b2Body* body = world.CreateBody(&bd);
        b2PolygonShape s;
        s.SetAsBox(float(b.w / 2 / k), float(b.h / 2 / k));
        fd.shape = &s;
        body->CreateFixture(&fd);
    }
    std::vector<b2PolygonShape> shapes;
    for (const auto& piece : outline->pieces) {
        std::vector<b2Vec2> v;
        for (const Vec2& p : piece) v.push_back(b2Vec2(float((p.x - kPicture / 2.0) / k), float((p.y - kPicture / 2.0) / k)));
        b2PolygonShape s;
        s.Set(v.data(), int32(v.size()));
        shapes.push_back(s);
    }
    std::vector<b2Body*> bodies;
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        Vec2 p = start(i);
        bd.position.Set(float(p.x / k), float(p.y / k));
        b2Body* body = world.CreateBody(&bd);
        for (const auto& s : shapes) {
            fd.shape = &s;
            body->CreateFixture(&fd);
        }
        bodies.push_back(body);
    }
    std::vector<double> xs(bodies.size()), ys(bodies.size()), rs(bodies.size());
    Timing t;
    for (int f = 0; f < frames; ++f) {
        double t0 = cpuMs();
        world.Step(1.0f / 60, 8, 3);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const b2Vec2& p = bodies[i]->GetPosition();
            xs[i] = p.x * k, ys[i] = p.y * k, rs[i] = bodies[i]->GetAngle() * 180 / M_PI;
        }
        double ms = cpuMs() - t0;
        t.totalMs += ms;
        t.frames.push_back(ms);
    }
    checksum = 0;
    for (std::size_t i = 0; i < ys.size(); ++i) checksum += ys[i];
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    Engine e;
    EngineConfig c;
    c.hidden = true;
    c.windowWidth = 360;
    c.windowHeight = 720;
    if (!e.init(c)) {
        std::fprintf(stderr, "cannot start the engine\n");
        return 1;
    }
    e.setRenderingEnabled(false);
    std::string file = makePicture();
    physics::OutlineCache cache(e.graphics());
    auto outline = cache.get(file, kCoarseness);
    if (!outline || outline->box) {
        std::fprintf(stderr, "the picture was not traced\n");
        return 1;
    }
    std::size_t vertices = 0;
    for (auto& p : outline->pieces) vertices += p.size();
    std::printf("bodies %d, frames %d, outline %zu pieces (%zu vertices), rendering off\n", kBodies, frames,
                outline->pieces.size(), vertices);

    Timing engineBest, bareBest;
    engineBest.totalMs = bareBest.totalMs = 1e300;
    long events = 0;
    double checksum = 0, engineSum = 0;
    for (int round = 0; round < 3; ++round) {
        long heard = 0;
        Timing te, tb;
        if (round % 2 == 0) {
            te = runEngine(e, outline, "bench_physics_star.png", frames, heard, engineSum);
            tb = runBare(outline, frames, checksum);
        } else {
            tb = runBare(outline, frames, checksum);
            te = runEngine(e, outline, "bench_physics_star.png", frames, heard, engineSum);
        }
        events = heard;
        if (te.totalMs < engineBest.totalMs) engineBest = te;
        if (tb.totalMs < bareBest.totalMs) bareBest = tb;
    }
    std::printf("engine: %.3f ms per frame, 95%% of frames within %.3f ms, %ld collision events heard\n",
                engineBest.totalMs / frames, engineBest.p95(), events);
    std::printf("bare:   %.3f ms per frame, 95%% of frames within %.3f ms\n", bareBest.totalMs / frames,
                bareBest.p95());
    std::printf("same simulation: %s (sum of y %.3f and %.3f)\n", std::fabs(engineSum - checksum) < 1e-3 * kBodies ? "yes" : "no",
                engineSum, checksum);
    std::printf("engine frame within 16 ms: %s\n", engineBest.totalMs / frames <= 16 ? "yes" : "no");
    std::printf("physics/bare %.3f\n", engineBest.totalMs / bareBest.totalMs);
    return 0;
}
