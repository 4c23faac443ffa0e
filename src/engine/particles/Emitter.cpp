/*
 * Simulates one emitter's particles on the CPU. The constructor cleans a private copy of the
 * definition, and the later steps rely on its bounds. Each update first ages, moves and compacts
 * the living particles, then turns elapsed time into births through emit, which draws the random
 * values with spread and stores every change as a rate per second. Motion is kept relative to an
 * origin, so only a particle's ox and oy depend on where the emitter stood at its birth.
 */
#include "engine/particles/Emitter.h"

#include <algorithm>
#include <cmath>

namespace engine::particles {
namespace {

double finite(double v) { return std::isfinite(v) ? v : 0; }

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

Color finiteColor(Color c) {
    auto f = [](float v) { return std::isfinite(v) ? v : 0.f; };
    return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

constexpr double kDegrees = M_PI / 180.0;

}  // namespace

// The named constants from 0x300 to 0x308 have no gaps, so a whole number in that range can be
// cast directly: 770 is SrcAlpha, 770.5 gives nothing. NaN fails each comparison and gives nothing
// as well.
std::optional<BlendFactor> blendFactorFromGl(double value) {
    if (value == 0) return BlendFactor::Zero;
    if (value == 1) return BlendFactor::One;
    if (value >= 0x300 && value <= 0x308 && value == std::floor(value)) return BlendFactor(int(value));
    return std::nullopt;
}

// The seed fixes the random sequence, and 0 counts as 1. The number table below points into def_,
// the emitter's own copy, so the caller's definition stays untouched.
Emitter::Emitter(const EmitterDef& def, std::shared_ptr<Texture> texture, std::uint32_t seed)
    : def_(def), texture_(std::move(texture)), rng_(seed ? seed : 1) {
    double* numbers[] = {&def_.angle, &def_.angleVariance, &def_.lifespan, &def_.lifespanVariance, &def_.startSize,
                         &def_.startSizeVariance, &def_.finishSize, &def_.finishSizeVariance, &def_.rotationStart,
                         &def_.rotationStartVariance, &def_.rotationEnd, &def_.rotationEndVariance, &def_.speed,
                         &def_.speedVariance, &def_.sourcePositionVarianceX, &def_.sourcePositionVarianceY,
                         &def_.gravityX, &def_.gravityY, &def_.radialAcceleration, &def_.radialAccelVariance,
                         &def_.tangentialAcceleration, &def_.tangentialAccelVariance, &def_.maxRadius,
                         &def_.maxRadiusVariance, &def_.minRadius, &def_.minRadiusVariance, &def_.rotatePerSecond,
                         &def_.rotatePerSecondVariance, &def_.duration};
    // Has to run before the clamp, which would let NaN through and turn an infinity into a limit
    // instead of 0.
    for (double* v : numbers) *v = finite(*v);
    // Beyond these no particle could show anything sensible; they also keep float maths finite.
    for (double* v : numbers) *v = std::clamp(*v, -1e7, 1e7);
    def_.maxParticles = std::clamp(def_.maxParticles, 0, kMaxParticles);
    def_.startColor = finiteColor(def_.startColor);
    def_.startColorVariance = finiteColor(def_.startColorVariance);
    def_.finishColor = finiteColor(def_.finishColor);
    def_.finishColorVariance = finiteColor(def_.finishColorVariance);
    // Small emitters get their whole pool at once; larger ones grow past 256 only when they need
    // to.
    particles_.reserve(std::size_t(std::min(def_.maxParticles, 256)));
}

float Emitter::spread(double base, double variance) {
    if (variance == 0) return float(base);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    return float(base + variance * d(rng_));
}

// A negative duration never finishes. A duration of 0 is finished from the start, as update then
// emits nothing.
bool Emitter::finished() const { return def_.duration >= 0 && elapsed_ >= def_.duration && particles_.empty(); }

void Emitter::emit(Vec2 position) {
    double life = spread(def_.lifespan, def_.lifespanVariance);
    // Written so that NaN is refused too. It also protects the division by life below.
    if (!(life > 0)) return;
    // Zeroing matters: ox and oy stay 0 unless the position is absolute, and the fields of the
    // other mode are left at 0.
    Particle p{};
    p.timeToLive = float(life);
    if (def_.absolutePosition) p.ox = float(position.x), p.oy = float(position.y);

    auto colour = [&](const Color& base, const Color& var) {
        return Color{clamp01(spread(base.r, var.r)), clamp01(spread(base.g, var.g)), clamp01(spread(base.b, var.b)),
                     clamp01(spread(base.a, var.a))};
    };
    Color start = colour(def_.startColor, def_.startColorVariance);
    Color end = colour(def_.finishColor, def_.finishColorVariance);
    // Turns a total change into a rate per second: size 16 to 4 over a life of 2 seconds gives -6.
    float inv = float(1.0 / life);
    p.r = start.r, p.g = start.g, p.b = start.b, p.a = start.a;
    p.dr = (end.r - start.r) * inv, p.dg = (end.g - start.g) * inv;
    p.db = (end.b - start.b) * inv, p.da = (end.a - start.a) * inv;

    float startSize = std::max(0.f, spread(def_.startSize, def_.startSizeVariance));
    float endSize = std::max(0.f, spread(def_.finishSize, def_.finishSizeVariance));
    p.size = startSize;
    p.sizeDelta = (endSize - startSize) * inv;
    float rotStart = spread(def_.rotationStart, def_.rotationStartVariance);
    float rotEnd = spread(def_.rotationEnd, def_.rotationEndVariance);
    p.rotation = rotStart;
    p.rotationDelta = (rotEnd - rotStart) * inv;

    float angle = spread(def_.angle, def_.angleVariance);
    if (def_.mode == EmitterMode::Gravity) {
        p.x = spread(0, def_.sourcePositionVarianceX);
        p.y = spread(0, def_.sourcePositionVarianceY);
        float speed = spread(def_.speed, def_.speedVariance);
        p.vx = float(std::cos(angle * kDegrees)) * speed;
        // The minus sign turns the angle upwards on an axis that points down: at 90 degrees vy is
        // -speed.
        p.vy = -float(std::sin(angle * kDegrees)) * speed;
        p.radialAccel = spread(def_.radialAcceleration, def_.radialAccelVariance);
        p.tangentialAccel = spread(def_.tangentialAcceleration, def_.tangentialAccelVariance);
    } else {
        p.radius = spread(def_.maxRadius, def_.maxRadiusVariance);
        float endRadius = spread(def_.minRadius, def_.minRadiusVariance);
        p.radiusDelta = (endRadius - p.radius) * inv;
        p.angle = angle;
        p.degreesPerSecond = spread(def_.rotatePerSecond, def_.rotatePerSecondVariance);
        // Placed already at birth, because a new particle is not moved until the next update.
        p.x = float(std::cos(angle * kDegrees)) * p.radius;
        p.y = -float(std::sin(angle * kDegrees)) * p.radius;
    }
    particles_.push_back(p);
}

void Emitter::update(double dt, Vec2 position) {
    // A zero, negative or NaN step changes nothing, not even the elapsed time.
    if (!(dt > 0)) return;
    const float fdt = float(dt);
    // Age and move the living first, so a particle born this frame starts where it was emitted.
    std::size_t n = particles_.size();
    for (std::size_t i = 0; i < n;) {
        Particle& p = particles_[i];
        p.timeToLive -= fdt;
        if (p.timeToLive <= 0) {
            // The last living particle fills the gap, and i stays put so that this one is
            // processed in turn. Removal is cheap, but particle order is not kept.
            p = particles_[n - 1];
            --n;
            continue;
        }
        if (def_.mode == EmitterMode::Gravity) {
            float rx = 0, ry = 0;
            float len = std::sqrt(p.x * p.x + p.y * p.y);
            // Exactly at the origin there is no outward direction, so both accelerations drop out
            // and only gravity acts.
            if (len > 0) rx = p.x / len, ry = p.y / len;
            // The outward direction turned a quarter: for a particle to the right (1, 0) it is (0,
            // 1), which is down on screen.
            float tx = -ry, ty = rx;
            float ax = float(def_.gravityX) + rx * p.radialAccel + tx * p.tangentialAccel;
            float ay = float(def_.gravityY) + ry * p.radialAccel + ty * p.tangentialAccel;
            p.vx += ax * fdt;
            p.vy += ay * fdt;
            // Uses the velocity just updated, so changing the order would change the paths.
            p.x += p.vx * fdt;
            p.y += p.vy * fdt;
        } else {
            p.angle += p.degreesPerSecond * fdt;
            p.radius += p.radiusDelta * fdt;
            float a = float(p.angle * kDegrees);
            p.x = std::cos(a) * p.radius;
            p.y = -std::sin(a) * p.radius;
        }
        // Particles whose time is up were removed above, so the time stepped here stays below the
        // full life and the colour does not run past its end value, rounding aside.
        p.r += p.dr * fdt, p.g += p.dg * fdt, p.b += p.db * fdt, p.a += p.da * fdt;
        p.size = std::max(0.f, p.size + p.sizeDelta * fdt);
        p.rotation += p.rotationDelta * fdt;
        ++i;
    }
    particles_.resize(n);

    // Judged before elapsed_ grows, so the frame in which the duration runs out still emits: with
    // duration 1 and steps of 0.4, the frames starting at 0, 0.4 and 0.8 do.
    bool emitting = def_.duration < 0 || elapsed_ < def_.duration;
    elapsed_ += dt;
    // Also keeps zero out of the two divisions below.
    if (!emitting || def_.maxParticles == 0 || !(def_.lifespan > 0)) return;
    // A steady rate that keeps maxParticles alive over one lifespan.
    double rate = def_.maxParticles / def_.lifespan;
    double interval = 1.0 / rate;
    // The first particle is born on the first frame, whatever the rate.
    emitCounter_ += first_ ? std::max(dt, interval) : dt;
    first_ = false;
    // Births that come out with no life still count, so the loop is bounded by maxParticles.
    int attempts = def_.maxParticles;
    while (emitCounter_ >= interval) {
        if (particles_.size() >= std::size_t(def_.maxParticles) || attempts-- <= 0) {
            // Time owed while the pool is full is cut to one interval; otherwise it would pile up
            // and come out as a burst once particles die.
            emitCounter_ = std::min(emitCounter_, interval);
            break;
        }
        // The remainder carries over: at an interval of 0.01, a later step of 0.016 from an empty
        // counter gives one birth and leaves 0.006.
        emitCounter_ -= interval;
        emit(position);
    }
}

}  // namespace engine::particles
