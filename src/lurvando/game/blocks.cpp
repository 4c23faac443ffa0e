/*
 * Builds the lookup from block names to translators and supplies the helpers translators use to
 * read parameters and report build failures. On the first lookup, blockTable runs the register
 * functions listed in kFamilies, and each stamps its entries with the family set just before it.
 * Later lookups read that same constant table. Translators fetch formulas through formulaParam and
 * choices through choiceParam, and a parameter that cannot be used as a formula becomes a
 * BuildError whose log and shown texts blockError assembles.
 */
#include "lurvando/game/blocks.h"

#include "lurvando/frame/words.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace lurvando::game {

namespace blocks {
void registerMotion(BlockTable& table);
void registerLooks(BlockTable& table);
void registerSound(BlockTable& table);
void registerPhysics(BlockTable& table);
void registerPen(BlockTable& table);
void registerParticles(BlockTable& table);
void registerControl(BlockTable& table);
void registerClones(BlockTable& table);
void registerData(BlockTable& table);
void registerCamera(BlockTable& table);
}  // namespace blocks

namespace {

// A row ties a family to the function that fills its slice. Both the table and translatedFamilies
// are derived from these rows, so a new family needs a row here and a declaration above.
struct FamilyRegistration {
    BlockFamily family;
    void (*registerBlocks)(BlockTable&);
};

// The families the builder translates, one line each.
const FamilyRegistration kFamilies[] = {
    {BlockFamily::motion, &blocks::registerMotion},
    {BlockFamily::looks, &blocks::registerLooks},
    {BlockFamily::sound, &blocks::registerSound},
    {BlockFamily::physics, &blocks::registerPhysics},
    {BlockFamily::pen, &blocks::registerPen},
    {BlockFamily::particles, &blocks::registerParticles},
    {BlockFamily::control, &blocks::registerControl},
    {BlockFamily::clones, &blocks::registerClones},
    {BlockFamily::data, &blocks::registerData},
    {BlockFamily::camera, &blocks::registerCamera},
};

}  // namespace

// The name is copied into the key. emplace leaves an existing entry untouched and reports false,
// so a duplicate name throws instead of silently replacing the first translator.
void BlockTable::block(std::string_view name, BlockTranslator translate, bool bare) {
    if (!entries_.emplace(std::string(name), BlockEntry{translate, {}, bare, family_}).second)
        throw std::logic_error("block \"" + std::string(name) + "\" is translated twice");
}

// The entry keeps only a view of the closer's characters, so they must outlive the table, as
// string literals do; closers_ holds its own copy.
void BlockTable::opener(std::string_view name, BlockTranslator translate, std::string_view closer) {
    if (!entries_.emplace(std::string(name), BlockEntry{translate, closer, false, family_}).second)
        throw std::logic_error("block \"" + std::string(name) + "\" is translated twice");
    // Several openers may share one closer, so finding it already present is fine as long as the
    // family matches. Otherwise the closer could not be assigned to one family.
    auto [it, added] = closers_.emplace(std::string(closer), family_);
    if (!added && it->second != family_)
        throw std::logic_error("closer \"" + std::string(closer) + "\" ends blocks of two families");
}

const BlockEntry* BlockTable::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

bool BlockTable::isCloser(std::string_view name) const { return closers_.count(name) != 0; }

const BlockTable& blockTable() {
    // Initialised once, even with concurrent first callers. If a registration throws, the static
    // stays uninitialised and the next call builds it again.
    static const BlockTable table = [] {
        BlockTable t;
        for (const FamilyRegistration& f : kFamilies) {
            // Must precede the register function, because block and opener copy the current family
            // into what they add.
            t.beginFamily(f.family);
            f.registerBlocks(t);
        }
        return t;
    }();
    return table;
}

const std::vector<BlockFamily>& translatedFamilies() {
    static const std::vector<BlockFamily> families = [] {
        std::vector<BlockFamily> v;
        for (const FamilyRegistration& f : kFamilies) v.push_back(f.family);
        return v;
    }();
    return families;
}

const BlockEntry* findBlock(std::string_view name) { return blockTable().find(name); }

bool isCloserName(std::string_view name) { return blockTable().isCloser(name); }

namespace {
// The log text is fixed here, while word is an index into the words table; 0 means the detail
// alone is shown.
struct FaultText {
    BuildFault fault;
    const char* log;  // "<n>" takes the detail
    int word;
};
const FaultText kFaults[] = {
    {BuildFault::MissingParameter, "missing parameter <n>", 489},
    {BuildFault::NotAFormula, "parameter <n> is not a formula", 490},
    {BuildFault::BadFormula, "a formula that cannot be built:", 0},  // the formula's own words follow
    {BuildFault::NoVariable, "no variable chosen", 491},
    {BuildFault::NoAlignment, "no alignment chosen", 492},
    {BuildFault::NoPlace, "no place chosen", 493},
    {BuildFault::UnknownPlace, "unknown place", 494},
    {BuildFault::NoBodyType, "no body type chosen", 495},
    {BuildFault::UnknownBodyType, "unknown body type", 496},
    {BuildFault::NoFunction, "no function chosen", 497},
    {BuildFault::NoBackgroundImage, "no background image chosen", 498},
    {BuildFault::UnknownHead, "unknown event head", 499},
    {BuildFault::BadValue, "a value that cannot be built:", 500},
    {BuildFault::NoBlendFactor, "no blend factor chosen in parameter <n>", 506},
    {BuildFault::UnknownBlendFactor, "unknown blend factor in parameter <n>", 507},
};

// Only the first mark is replaced: "missing parameter <n>" with "2" gives "missing parameter 2".
// Without a mark, a nonempty detail follows after a space.
std::string withDetail(std::string text, const std::string& detail) {
    auto at = text.find("<n>");
    if (at != std::string::npos) return text.replace(at, 3, detail);
    return detail.empty() ? text : text + " " + detail;
}
}  // namespace

BuildError blockError(const BlockRecord& record, const BuildContext& ctx, BuildFault fault, const std::string& detail) {
    // The first row is the fallback, so a fault with no row of its own would read as a missing
    // parameter.
    const FaultText* f = &kFaults[0];
    for (const auto& k : kFaults)
        if (k.fault == fault) f = &k;
    // Stays empty when no scene has the object's scene id; the message is still built.
    std::string sceneName;
    for (const auto& s : ctx.scenes)
        if (s.id == ctx.object.scene) sceneName = s.name;
    std::string log = withDetail(f->log, detail) + " in block \"" + record.name + "\" of object " +
                      ctx.object.object.text() + " \"" + ctx.objectName + "\"";
    std::string shown = f->word ? withDetail(words(f->word), detail) : detail;
    shown += " — " + wordsWith(504, {{"<block>", record.name}, {"<object>", ctx.objectName}, {"<scene>", sceneName}});
    return BuildError(log, shown);
}

// Parameter positions count from 0 in code but from 1 in messages, so index 0 is reported as
// parameter 1.
std::string formulaParam(const BlockRecord& record, std::size_t index, const BuildContext& ctx) {
    if (index >= record.params.size()) throw blockError(record, ctx, BuildFault::MissingParameter, std::to_string(index + 1));
    const auto* f = std::get_if<Formula>(&record.params[index]);
    if (!f) throw blockError(record, ctx, BuildFault::NotAFormula, std::to_string(index + 1));
    try {
        return translateFormula(*f, ctx.target);
    } catch (const BuildError& e) {
        // Only the shown text of this error is used. The log is rebuilt below from the formula's
        // own message, so the cause is kept along with the block and object.
        BuildError b = blockError(record, ctx, BuildFault::BadFormula, e.shown.empty() ? words(502) : e.shown);
        throw BuildError(std::string(e.what()) + " in block \"" + record.name + "\" of object " +
                             ctx.object.object.text() + " \"" + ctx.objectName + "\"",
                         b.shown);
    }
}

// Each number token must be a single digit or the one point, so 12 is two tokens. A minus counts
// only in front of something else.
bool literalNumber(const BlockRecord& record, std::size_t index) {
    if (index >= record.params.size()) return false;
    const auto* f = std::get_if<Formula>(&record.params[index]);
    if (!f || f->empty()) return false;
    bool digit = false, point = false;
    for (std::size_t i = 0; i < f->size(); ++i) {
        const FormulaToken& t = (*f)[i];
        if (i == 0 && t.kind == "-" && f->size() > 1) continue;
        if (t.kind != "number") return false;
        const auto* n = std::get_if<std::int32_t>(&t.value);
        const auto* s = std::get_if<std::string>(&t.value);
        if (n && *n >= 0 && *n <= 9) digit = true;
        else if (s && *s == "." && !point) point = true;
        else return false;
    }
    // Without this a lone point, or a minus and a point, would pass as a number.
    return digit;
}

const ChoiceParam* choiceParam(const BlockRecord& record, std::size_t index) {
    if (index >= record.params.size()) return nullptr;
    return std::get_if<ChoiceParam>(&record.params[index]);
}

BlockCode blocks::callBlock(const BlockRecord& record, BuildContext& ctx, const std::string& fn,
                            std::size_t formulas) {
    std::string args = ctx.target;
    // Stays true with zero formulas, so such a call always takes the pcall form.
    bool literal = true;
    for (std::size_t i = 0; i < formulas; ++i) {
        // formulaParam throws for a missing or non-formula parameter before literalNumber looks at
        // it.
        args += ", " + formulaParam(record, i, ctx);
        literal = literal && literalNumber(record, i);
    }
    if (literal) return code("pcall(" + fn + ", " + args + ")", true);
    return code(fn + "(" + args + ")");
}

// The pointer refers into the record, so it is valid only while the record lives unchanged.
const Id* blocks::chosenId(const BlockRecord& record, std::size_t index) {
    const ChoiceParam* c = choiceParam(record, index);
    return c && c->value ? std::get_if<Id>(&*c->value) : nullptr;
}

std::string luaNumber(double value) {
    if (!std::isfinite(value)) throw BuildError("a number that is not finite");
    char buf[40];
    // Whole values below 1e15 print without exponent or fraction, so 720 gives "720". Others get
    // 17 significant digits, enough to read back the same double. The sign is left to the return,
    // so negative zero prints as "0".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(value));
    else
        std::snprintf(buf, sizeof buf, "%.17g", std::fabs(value));
    // A negative number is bracketed so that it never meets a minus before it ("- -1" would
    // start a comment).
    return value < 0 ? "(-" + std::string(buf) + ")" : std::string(buf);
}

}  // namespace lurvando::game
