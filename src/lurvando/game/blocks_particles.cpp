// Particle emitter blocks. Each object keeps its emitters in its own `objectsParticles`, keyed by
// the value of the block's key formula; an emitter is put into the world group above everything
// in it, at the centre of the game area. The engine bounds what shared projects may ask for: at
// most 64 emitters alive in a game (one more fails its block) and 0..5000 particles per emitter.

#include <array>
#include <string_view>

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// The blend factors by the stored value of a `GL` choice: the OpenGL constants of the same name.
struct BlendRow {
    std::string_view stored;
    int factor;
};
constexpr BlendRow kBlendFactors[] = {
    {"GL_ZERO", 0},
    {"GL_ONE", 1},
    {"GL_SRC_COLOR", 768},
    {"SRC_COLOR", 768},
    {"GL_ONE_MINUS_SRC_COLOR", 769},
    {"GL_SRC_ALPHA", 770},
    {"GL_ONE_MINUS_SRC_ALPHA", 771},
    {"GL_DST_ALPHA", 772},
    {"GL_ONE_MINUS_DST_ALPHA", 773},
    {"GL_DST_COLOR", 774},
    {"GL_ONE_MINUS_DST_COLOR", 775},
    {"GL_SRC_ALPHA_SATURATE", 776},
};

std::string blendFactor(const BlockRecord& r, std::size_t index, const BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, index);
    const std::string* stored = c && c->value ? std::get_if<std::string>(&*c->value) : nullptr;
    if (!stored) throw blockError(r, ctx, BuildFault::NoBlendFactor, std::to_string(index + 1));
    for (const BlendRow& row : kBlendFactors)
        if (row.stored == *stored) return std::to_string(row.factor);
    throw blockError(r, ctx, BuildFault::UnknownBlendFactor, std::to_string(index + 1));
}

// The emitter's keys for the numeric formulas, in stored order.
constexpr std::array<std::string_view, 20> kRadialKeys = {
    "maxParticles",      "absolutePosition",        "angle",         "angleVariance",
    "maxRadius",         "maxRadiusVariance",       "minRadius",     "minRadiusVariance",
    "rotatePerSecond",   "rotatePerSecondVariance", "lifespan",      "lifespanVariance",
    "startSize",         "startSizeVariance",       "finishSize",    "finishSizeVariance",
    "rotationStart",     "rotationStartVariance",   "rotationEnd",   "rotationEndVariance"};
constexpr std::array<std::string_view, 24> kGravityKeys = {
    "maxParticles",        "absolutePosition",        "angle",
    "angleVariance",       "speed",                   "speedVariance",
    "sourcePositionVarianceX", "sourcePositionVarianceY", "gravityX",
    "gravityY",            "radialAcceleration",      "radialAccelVariance",
    "tangentialAcceleration", "tangentialAccelVariance", "lifespan",
    "lifespanVariance",    "startSize",               "startSizeVariance",
    "finishSize",          "finishSizeVariance",      "rotationStart",
    "rotationStartVariance", "rotationEnd",           "rotationEndVariance"};

template <std::size_t N>
BlockCode createEmitter(const BlockRecord& r, BuildContext& ctx, const char* mode,
                        const std::array<std::string_view, N>& keys) {
    const Id* image = chosenId(r, 1);
    if (!image) return {};
    // Every formula and choice is checked before any code is made, so a bad record stops the build.
    std::string key = formulaParam(r, 0, ctx);
    std::string fields;
    for (std::size_t i = 0; i < N; ++i) {
        std::string value = formulaParam(r, 2 + i, ctx);
        // Gravity along y is handed over negated: a positive value pulls up.
        if (keys[i] == "gravityY") value = "-" + value;
        fields += std::string(keys[i]) + " = " + value + ",\n";
    }
    std::string colours[4];
    for (std::size_t i = 0; i < 4; ++i) colours[i] = formulaParam(r, 2 + N + i, ctx);
    std::string source = blendFactor(r, 2 + N + 4, ctx), destination = blendFactor(r, 2 + N + 5, ctx);
    std::string path = ctx.ownFolder + " .. " + luaString("/image_" + image->text() + ".png");

    // nil and NaN cannot key a table: an emitter made under one could never be recorded, nor
    // deleted, and would count against the game's emitters to its end. Nothing is made then.
    std::string s = "local key = " + key + "\n";
    s += "if key == nil or key ~= key then error(\"an emitter key must not be nil or NaN\") end\n";
    s += "local startColor, startVariance = hexToRgb(" + colours[0] + "), hexToRgb(" + colours[1] + ")\n";
    s += "local finishColor, finishVariance = hexToRgb(" + colours[2] + "), hexToRgb(" + colours[3] + ")\n";
    s += "finishVarianceRgb = finishVariance\n";
    s += "if objectsParticles[key] then\nobjectsParticles[key]:remove()\nobjectsParticles[key] = nil\nend\n";
    s += "local emitter = gfx.emitter{image = " + path + ", folder = \"documents\", mode = \"" + mode + "\",\n";
    s += fields;
    s += "startColor = {startColor[1], startColor[2], startColor[3], 1},\n"
         "startColorVariance = {startVariance[1], startVariance[2], startVariance[3], 0},\n"
         "finishColor = {finishColor[1], finishColor[2], finishColor[3], 1},\n"
         "finishColorVariance = {finishVariance[1], finishVariance[2], finishVariance[3], 0},\n";
    s += "blendSource = " + source + ", blendDestination = " + destination + ", duration = -1}\n";
    s += "cameraGroup:insert(emitter)\nemitter.x, emitter.y = 0, 0\nobjectsParticles[key] = emitter";
    return code(s);
}

BlockCode createRadialParticle(const BlockRecord& r, BuildContext& ctx) {
    return createEmitter(r, ctx, "radial", kRadialKeys);
}

BlockCode createLinearParticle(const BlockRecord& r, BuildContext& ctx) {
    return createEmitter(r, ctx, "gravity", kGravityKeys);
}

// Game y grows upwards; the display's downwards.
BlockCode setPositionParticle(const BlockRecord& r, BuildContext& ctx) {
    std::string key = formulaParam(r, 0, ctx), x = formulaParam(r, 1, ctx), y = formulaParam(r, 2, ctx);
    return code("local key, x, y = " + key + ", " + x + ", " + y +
                "\nlocal emitter = objectsParticles[key]\nif emitter then emitter.x, emitter.y = x, -y end");
}

BlockCode editPositionXParticle(const BlockRecord& r, BuildContext& ctx) {
    std::string key = formulaParam(r, 0, ctx), dx = formulaParam(r, 1, ctx);
    return code("local key, dx = " + key + ", " + dx +
                "\nlocal emitter = objectsParticles[key]\nif emitter then emitter.x = emitter.x + dx end");
}

BlockCode editPositionYParticle(const BlockRecord& r, BuildContext& ctx) {
    std::string key = formulaParam(r, 0, ctx), dy = formulaParam(r, 1, ctx);
    return code("local key, dy = " + key + ", " + dy +
                "\nlocal emitter = objectsParticles[key]\nif emitter then emitter.y = emitter.y - dy end");
}

BlockCode deleteParticle(const BlockRecord& r, BuildContext& ctx) {
    return code("local key = " + formulaParam(r, 0, ctx) +
                "\nif objectsParticles[key] then objectsParticles[key]:remove() end\nobjectsParticles[key] = nil");
}

BlockCode deleteAllParticles(const BlockRecord&, BuildContext&) {
    return code("for _, emitter in pairs(objectsParticles) do emitter:remove() end\nobjectsParticles = {}");
}

}  // namespace

void registerParticles(BlockTable& t) {
    t.block("createRadialParticle", &createRadialParticle);
    t.block("createLinearParticle", &createLinearParticle);
    t.block("setPositionParticle", &setPositionParticle);
    t.block("editPositionXParticle", &editPositionXParticle);
    t.block("editPositionYParticle", &editPositionYParticle);
    t.block("deleteParticle", &deleteParticle);
    t.block("deleteAllParticles", &deleteAllParticles);
}

}  // namespace lurvando::game::blocks
