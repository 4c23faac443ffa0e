#pragma once
// A particle emitter: particles born at a steady rate, moved by gravity, speed and accelerations
// (gravity mode) or circling their centre at a shrinking or growing radius (radial mode), changing
// size, rotation and colour over their life. The emitter is simulated by the ParticleSystem at the
// frame's particle stage and drawn by the renderer as one textured batch in its place in the
// display tree (a display object of kind emitter).
//
// Units: content units and seconds; angles in degrees, where an emission angle of 0 points right
// and 90 up (counterclockwise on screen), and particle rotations turn clockwise like display
// objects. Gravity and accelerations are units per second squared on the display axes (y down).
//
// Cost: update is linear in the live particles (no allocation once the pool has grown to
// maxParticles); a particle is one quad when drawn.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "engine/core/Geometry.h"

namespace engine {
class Texture;
}

namespace engine::particles {

enum class EmitterMode : std::uint8_t { Gravity, Radial };

// Blend factors, by the OpenGL constants that emitter descriptions use for them.
enum class BlendFactor : int {
    Zero = 0,
    One = 1,
    SrcColor = 0x300,
    OneMinusSrcColor = 0x301,
    SrcAlpha = 0x302,
    OneMinusSrcAlpha = 0x303,
    DstAlpha = 0x304,
    OneMinusDstAlpha = 0x305,
    DstColor = 0x306,
    OneMinusDstColor = 0x307,
    SrcAlphaSaturate = 0x308,
};
// The factor for an OpenGL constant; nothing for any other value.
std::optional<BlendFactor> blendFactorFromGl(double value);

// Bounds on what a description may ask for (descriptions come from shared projects).
constexpr int kMaxParticles = 5000;  // per emitter
constexpr int kMaxEmitters = 64;     // alive at once in one ParticleSystem

struct EmitterDef {
    EmitterMode mode = EmitterMode::Gravity;
    int maxParticles = 100;         // alive at once; clamped to 0..kMaxParticles
    bool absolutePosition = false;  // true: emitted particles keep their place when the emitter moves
    double angle = 90, angleVariance = 0;       // degrees
    double lifespan = 1, lifespanVariance = 0;  // seconds; a particle whose life comes out <= 0 is not born
    double startSize = 16, startSizeVariance = 0;    // units (negative sizes: 0)
    double finishSize = 16, finishSizeVariance = 0;
    double rotationStart = 0, rotationStartVariance = 0;  // degrees
    double rotationEnd = 0, rotationEndVariance = 0;
    // Gravity mode.
    double speed = 100, speedVariance = 0;  // units per second
    double sourcePositionVarianceX = 0, sourcePositionVarianceY = 0;
    double gravityX = 0, gravityY = 0;
    double radialAcceleration = 0, radialAccelVariance = 0;
    double tangentialAcceleration = 0, tangentialAccelVariance = 0;
    // Radial mode: particles start at maxRadius and reach minRadius at the end of their life.
    double maxRadius = 100, maxRadiusVariance = 0;
    double minRadius = 0, minRadiusVariance = 0;
    double rotatePerSecond = 0, rotatePerSecondVariance = 0;  // degrees around the centre
    // Colours, fractions 0..1; each component of a particle's colour is clamped to 0..1.
    Color startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color finishColor{1, 1, 1, 1}, finishColorVariance{0, 0, 0, 0};
    BlendFactor blendSource = BlendFactor::SrcAlpha;
    BlendFactor blendDestination = BlendFactor::OneMinusSrcAlpha;
    double duration = -1;  // seconds of emission; negative: without end
};

struct Particle {
    float x, y;    // relative to the origin
    float ox, oy;  // the origin in the emitter's parent (absolute mode), else 0
    float vx, vy;
    float radialAccel, tangentialAccel;
    float angle, degreesPerSecond, radius, radiusDelta;  // radial mode
    float r, g, b, a, dr, dg, db, da;
    float size, sizeDelta;
    float rotation, rotationDelta;
    float timeToLive;
};

class Emitter {
public:
    // Values outside their bounds are clamped; non-finite numbers are taken as 0.
    Emitter(const EmitterDef& def, std::shared_ptr<Texture> texture, std::uint32_t seed = 1);

    // Advances by dt seconds. `position` is where the emitter stands in its parent now (the
    // origin of new particles in absolute mode).
    void update(double dt, Vec2 position);

    const EmitterDef& def() const { return def_; }
    Texture* texture() const { return texture_.get(); }
    const std::vector<Particle>& particles() const { return particles_; }
    std::size_t count() const { return particles_.size(); }
    // The duration has run out and the last particle died.
    bool finished() const;

    // How the renderer blends this emitter, found on its first draw: an SDL blend mode value and
    // whether the check was made. Opaque to everything else.
    int resolvedBlend = 0;
    bool blendChecked = false;

private:
    void emit(Vec2 position);
    float spread(double base, double variance);

    EmitterDef def_;
    std::shared_ptr<Texture> texture_;
    std::vector<Particle> particles_;
    std::minstd_rand rng_;
    double emitCounter_ = 0;
    double elapsed_ = 0;
    bool first_ = true;
};

}  // namespace engine::particles
