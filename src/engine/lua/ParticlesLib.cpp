// gfx.emitter{...}: particle emitters as display objects. The host runs them through a particle
// system of its own, made with the first emitter and stopped when the game ends.

#include <cmath>
#include <cstring>
#include <string>

#include "engine/lua/HostImpl.h"
#include "engine/particles/ParticleSystem.h"

namespace engine::lua {
namespace {

using particles::EmitterDef;

struct NumberKey {
    const char* name;
    double EmitterDef::*field;
};

// A row here does three jobs: checkKeys accepts the name, its error text lists it, and newEmitter
// reads it into the member. An option without a row is refused as unknown.
const NumberKey kNumbers[] = {
    {"angle", &EmitterDef::angle},
    {"angleVariance", &EmitterDef::angleVariance},
    {"lifespan", &EmitterDef::lifespan},
    {"lifespanVariance", &EmitterDef::lifespanVariance},
    {"startSize", &EmitterDef::startSize},
    {"startSizeVariance", &EmitterDef::startSizeVariance},
    {"finishSize", &EmitterDef::finishSize},
    {"finishSizeVariance", &EmitterDef::finishSizeVariance},
    {"rotationStart", &EmitterDef::rotationStart},
    {"rotationStartVariance", &EmitterDef::rotationStartVariance},
    {"rotationEnd", &EmitterDef::rotationEnd},
    {"rotationEndVariance", &EmitterDef::rotationEndVariance},
    {"speed", &EmitterDef::speed},
    {"speedVariance", &EmitterDef::speedVariance},
    {"sourcePositionVarianceX", &EmitterDef::sourcePositionVarianceX},
    {"sourcePositionVarianceY", &EmitterDef::sourcePositionVarianceY},
    {"gravityX", &EmitterDef::gravityX},
    {"gravityY", &EmitterDef::gravityY},
    {"radialAcceleration", &EmitterDef::radialAcceleration},
    {"radialAccelVariance", &EmitterDef::radialAccelVariance},
    {"tangentialAcceleration", &EmitterDef::tangentialAcceleration},
    {"tangentialAccelVariance", &EmitterDef::tangentialAccelVariance},
    {"maxRadius", &EmitterDef::maxRadius},
    {"maxRadiusVariance", &EmitterDef::maxRadiusVariance},
    {"minRadius", &EmitterDef::minRadius},
    {"minRadiusVariance", &EmitterDef::minRadiusVariance},
    {"rotatePerSecond", &EmitterDef::rotatePerSecond},
    {"rotatePerSecondVariance", &EmitterDef::rotatePerSecondVariance},
    {"duration", &EmitterDef::duration},
};

struct ColorKey {
    const char* name;
    Color EmitterDef::*field;
};

// The names carry meaning beyond the lookup: newEmitter searches them for "Variance" to choose the
// default alpha, so a new variance row needs that word in its name.
const ColorKey kColors[] = {{"startColor", &EmitterDef::startColor},
                            {"startColorVariance", &EmitterDef::startColorVariance},
                            {"finishColor", &EmitterDef::finishColor},
                            {"finishColorVariance", &EmitterDef::finishColorVariance}};

// Refuses a key that no description holds, naming the valid ones.
void checkKeys(lua_State* L) {
    // The nil key starts the walk. The table must be at index 1, which newEmitter has checked
    // before the call.
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        // Only the value goes; the key stays on top, both for the tests below and for the next
        // lua_next, which takes it to find its place.
        lua_pop(L, 1);
        // The type is tested before lua_tostring, because that call turns a number key into a
        // string in place, and lua_next would then lose its place in the table.
        if (lua_type(L, -1) != LUA_TSTRING) throw Error("gfx.emitter: option names must be texts");
        const char* k = lua_tostring(L, -1);
        bool known = false;
        for (const char* n : {"image", "folder", "mode", "maxParticles", "absolutePosition", "blendSource",
                              "blendDestination"})
            known = known || !std::strcmp(n, k);
        for (auto& n : kNumbers) known = known || !std::strcmp(n.name, k);
        for (auto& c : kColors) known = known || !std::strcmp(c.name, k);
        if (!known) {
            // Copied while the key is still on the stack, since k points into memory that Lua
            // owns.
            std::string name = k;
            lua_pop(L, 1);
            std::string valid = "image, folder, mode, maxParticles, absolutePosition, blendSource, blendDestination";
            for (auto& n : kNumbers) valid += std::string(", ") + n.name;
            for (auto& c : kColors) valid += std::string(", ") + c.name;
            throw Error("gfx.emitter: unknown option '" + name + "' (valid: " + valid + ")");
        }
    }
}

// A colour {r, g, b [, a]}: fractions, alpha 1 when left out (0 for a variance).
Color readColor(lua_State* L, int index, const char* what, float alphaDefault) {
    checkTable(L, index, what);
    // The pushes below would shift a relative index, and newEmitter passes -1.
    index = absIndex(L, index);
    float v[4] = {0, 0, 0, alphaDefault};
    for (int i = 0; i < 4; ++i) {
        lua_rawgeti(L, index, i + 1);
        // The first three entries go to checkNumber even when nil; only a nil fourth is passed
        // over, which keeps alphaDefault. So {1, 0.5, 0} read with a default of 1 gives {1, 0.5,
        // 0, 1}.
        if (i < 3 || !lua_isnil(L, -1)) {
            double x = checkNumber(L, -1, what);
            // NaN and the infinities become 0, in the alpha too, where the default does not come
            // back. Finite values are not clamped to 0..1.
            v[i] = std::isfinite(x) ? float(x) : 0.f;
        }
        lua_pop(L, 1);
    }
    return {v[0], v[1], v[2], v[3]};
}

particles::BlendFactor readFactor(lua_State* L, int index, const char* what) {
    double v = checkNumber(L, index, what);
    auto f = particles::blendFactorFromGl(v);
    // An empty result means the number names no factor; the message spells out a value that is not
    // finite in words.
    if (!f)
        throw Error(std::string(what) + ": a blend factor expected (0, 1 or 768..776, as the OpenGL constants), got " +
                    (std::isfinite(v) ? std::to_string(v) : std::string("a number that is not finite")));
    return *f;
}

// gfx.emitter{image=, folder=, mode=, ...}: on top of gfx.stage, at (0, 0).
int newEmitter(lua_State* L) {
    GameHost::Impl& h = host(L);
    const char* what = "gfx.emitter";
    checkTable(L, 1, what);
    // Runs before any option is read, so a misspelt name raises an error instead of quietly
    // leaving a default in place.
    checkKeys(L);
    // Starts with the defaults of EmitterDef; an option tested for nil below leaves its member
    // untouched when absent.
    EmitterDef def;
    lua_getfield(L, 1, "image");
    std::string path = checkString(L, -1, "gfx.emitter (image)");
    lua_pop(L, 1);
    lua_getfield(L, 1, "folder");
    BaseDir base = checkFolder(L, -1, path, "gfx.emitter (folder)");
    lua_pop(L, 1);
    lua_getfield(L, 1, "mode");
    if (!lua_isnil(L, -1))
        def.mode = checkChoice(L, -1, "gfx.emitter (mode)", {"gravity", "radial"}) == 0 ? particles::EmitterMode::Gravity
                                                                                      : particles::EmitterMode::Radial;
    lua_pop(L, 1);
    lua_getfield(L, 1, "maxParticles");
    if (!lua_isnil(L, -1)) {
        double v = checkNumber(L, -1, "gfx.emitter (maxParticles)");
        // Clamped while still a double, because converting one outside the range of int is
        // undefined. So -5 gives 0 and a huge finite number gives kMaxParticles, but infinity
        // gives 0, not the cap.
        def.maxParticles = std::isfinite(v) ? int(std::clamp(v, 0.0, double(particles::kMaxParticles))) : 0;
    }
    lua_pop(L, 1);
    lua_getfield(L, 1, "absolutePosition");
    // In Lua 0 and the empty text are true as well, so absolutePosition = 0 switches it on; left
    // out, it is false.
    def.absolutePosition = lua_toboolean(L, -1) != 0;  // any true value, as the game's conditions read
    lua_pop(L, 1);
    for (const NumberKey& k : kNumbers) {
        lua_getfield(L, 1, k.name);
        if (!lua_isnil(L, -1)) def.*k.field = checkNumber(L, -1, k.name);
        lua_pop(L, 1);
    }
    for (const ColorKey& k : kColors) {
        lua_getfield(L, 1, k.name);
        // A variance without alpha gets 0, so leaving it out adds no spread to the alpha, while a
        // plain colour without one is opaque.
        bool variance = std::strstr(k.name, "Variance") != nullptr;
        if (!lua_isnil(L, -1)) def.*k.field = readColor(L, -1, k.name, variance ? 0.f : 1.f);
        lua_pop(L, 1);
    }
    lua_getfield(L, 1, "blendSource");
    if (!lua_isnil(L, -1)) def.blendSource = readFactor(L, -1, "gfx.emitter (blendSource)");
    lua_pop(L, 1);
    lua_getfield(L, 1, "blendDestination");
    if (!lua_isnil(L, -1)) def.blendDestination = readFactor(L, -1, "gfx.emitter (blendDestination)");
    lua_pop(L, 1);

    // Tested after the last option is read, as lua_getfield can run an __index function of the
    // game, and before anything is loaded or made.
    if (h.shutDown) throw Error("gfx.emitter: the game has ended");
    auto file = Paths::resolve(path, base);
    if (file.empty()) throw Error("gfx.emitter: path refused: '" + path + "'");
    Assets* assets = h.stage().assets();
    // A stage without assets ends in the same error as a picture that fails to load. Loading comes
    // before the particle system is made, so a bad path does not create one.
    auto texture = assets ? assets->loadPicture(file).texture : nullptr;
    if (!texture) throw Error("gfx.emitter: cannot load '" + path + "'");
    // Made once and kept in the host; later emitters of the game share it.
    if (!h.particles) h.particles = std::make_unique<particles::ParticleSystem>(h.engine);
    particles::CreateResult r = h.particles->create({}, def, std::move(texture));
    if (!r.emitter) throw Error("gfx.emitter: " + r.error);
    // Like every object the game makes, it goes from the stage when the game ends.
    h.created.insert(r.emitter.handle().key());
    pushObject(h, L, r.emitter.handle());
    return 1;
}

}  // namespace

// Adds to the gfx table already there, so that global must be set before this runs.
void openParticles(GameHost::Impl& h, lua_State* L) {
    lua_getglobal(L, "gfx");
    setFunctions(L, lua_gettop(L), {entry<newEmitter>("emitter")}, &h);
    lua_pop(L, 1);
}

}  // namespace engine::lua
