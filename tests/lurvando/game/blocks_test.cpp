// The translation table against the block catalogue, and the number door into program text.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/blockNames.h"
#include "lurvando/game/blocks.h"

using namespace lurvando;
using namespace lurvando::game;

namespace {

bool translated(BlockFamily f) {
    for (BlockFamily t : translatedFamilies())
        if (t == f) return true;
    return false;
}

}  // namespace

// For every family the builder translates, the catalogue's slice is exactly the family's
// translations, the closers of its openers and, for control, `else`; no translated name or closer
// stands outside the catalogue or under another family there; heads are never translated.
TEST(BlockTable, CatalogueTranslationsAndClosersAgreeFamilyByFamily) {
    const BlockTable& table = blockTable();
    std::set<std::string> seen;
    for (const CatalogueBlock& row : blockCatalogue()) {
        EXPECT_TRUE(seen.insert(std::string(row.name)).second) << "catalogue names " << row.name << " twice";
        EXPECT_TRUE(isBlockName(row.name)) << row.name;
        EXPECT_EQ(isEventHeadName(row.name), row.family == BlockFamily::events) << row.name;
        if (!translated(row.family)) {
            EXPECT_EQ(table.find(row.name), nullptr) << row.name << " is translated outside its family";
            EXPECT_FALSE(table.isCloser(row.name)) << row.name;
            continue;
        }
        const BlockEntry* entry = table.find(row.name);
        bool closer = table.isCloser(row.name);
        bool otherBranch = row.name == kElseName;
        EXPECT_EQ(int(entry != nullptr) + int(closer) + int(otherBranch), 1)
            << row.name << " must be exactly one of: a translation, a closer, else";
        if (entry) {
            EXPECT_EQ(entry->family, row.family) << row.name;
        }
        if (closer) {
            EXPECT_EQ(table.closers().find(row.name)->second, row.family) << row.name;
        }
        if (otherBranch) {
            EXPECT_EQ(row.family, BlockFamily::control);
        }
    }
    for (const auto& [name, entry] : table.entries()) {
        // A palette-only name ("if (2)") is no stored block, yet a script that holds it builds.
        const BlockTemplate* paletteOnly = findTemplate(name);
        EXPECT_TRUE(isBlockName(name) || (paletteOnly && !paletteOnly->stored))
            << name << " is translated but not in the catalogue";
        EXPECT_NE(entry.translate, nullptr) << name;
        EXPECT_TRUE(entry.closer.empty() || table.isCloser(entry.closer)) << name;
        EXPECT_FALSE(entry.bare && !entry.closer.empty()) << name << ": an opener always opens a unit";
    }
    for (const auto& [name, family] : table.closers()) EXPECT_TRUE(isBlockName(name)) << name;
    EXPECT_TRUE(translated(BlockFamily::control));
    EXPECT_FALSE(isCloserName(kElseName));
    EXPECT_FALSE(isBlockName("Start"));
    EXPECT_FALSE(isBlockName(""));
}

// The editor's columns of the same rows: openers and closers nest as the builder pairs them.
TEST(BlockTable, TheEditorsNestingAgreesWithTheBuildersClosers) {
    const BlockTable& table = blockTable();
    for (const BlockTemplate& t : allBlocks()) {
        if (!t.stored) continue;
        const BlockEntry* entry = table.find(t.name);
        SCOPED_TRACE(std::string(t.name));
        EXPECT_EQ(t.nesting == Nesting::Closes, table.isCloser(t.name));
        if (t.nesting == Nesting::Opens) {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->closer, t.closer);
        } else if (entry && t.name != "ifElse (2)") {
            EXPECT_TRUE(entry->closer.empty()) << "the builder opens a body the editor does not nest";
        }
    }
}

TEST(BlockTable, ANameEnteredTwiceIsRefused) {
    BlockCode (*none)(const BlockRecord&, BuildContext&) = [](const BlockRecord&, BuildContext&) { return BlockCode{}; };
    BlockTable t;
    t.block("hide", none);
    EXPECT_THROW(t.block("hide", none), std::logic_error);
    EXPECT_THROW(t.opener("hide", none, "endHide"), std::logic_error);
    t.opener("if", none, "endIf");
    t.beginFamily(BlockFamily::data);
    EXPECT_THROW(t.opener("ifNot", none, "endIf"), std::logic_error);  // a closer of two families
}

// Each number as Lua reads it back: the same value, and safe after a minus or a name.
TEST(LuaNumber, FiniteNumbersRoundTripAndNegativesAreBracketed) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {720, "720"},
        {1420, "1420"},
        {0.5, "0.5"},
        {-3, "(-3)"},
        {-0.25, "(-0.25)"},
        {0.1, "0.10000000000000001"},
        {1.0 / 3, "0.33333333333333331"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e20, "1e+20"},
        {-1e300, "(-1.0000000000000001e+300)"},
        {5e-324, "4.9406564584124654e-324"},
        {2147483647, "2147483647"},
    };
    lua_State* L = luaL_newstate();
    for (const Case& c : cases) {
        std::string text = luaNumber(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        // "1 -" before a negative would start a comment without the brackets.
        std::string chunk = "local n = 1 -" + text + "\nreturn " + text + ", n";
        ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << chunk;
        ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << chunk;
        EXPECT_EQ(lua_tonumber(L, -2), c.value) << text;
        EXPECT_EQ(lua_tonumber(L, -1), 1 - c.value) << text;
        lua_pop(L, 2);
    }
    lua_close(L);
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double v : refused) EXPECT_THROW(luaNumber(v), BuildError) << v;
}

// Plain numbers are the formulas whose expression cannot fail: only they let a block stand bare or
// be a protected call of a prelude function without a function of its own.
TEST(LiteralNumber, DigitsAPointAndALeadingMinusOnly) {
    auto digit = [](std::int32_t d) { return FormulaToken{"number", d}; };
    const FormulaToken point{"number", std::string(".")}, minus{"-", std::string("-")};
    struct Case {
        const char* what;
        Formula f;
        bool literal;
    };
    const Case cases[] = {
        {"5", {digit(5)}, true},
        {"-2.5", {minus, digit(2), point, digit(5)}, true},
        {".5", {point, digit(5)}, true},
        {"empty", {}, false},
        {"a point alone", {point}, false},
        {"a minus alone", {minus}, false},
        {"two points", {digit(1), point, digit(2), point, digit(3)}, false},
        {"a minus inside", {digit(1), minus, digit(2)}, false},
        {"a text", {FormulaToken{"text", std::string("5")}}, false},
        {"a variable", {FormulaToken{"globalVariable", std::int32_t(1)}}, false},
        {"a digit out of range", {digit(12)}, false},
    };
    for (const auto& c : cases) {
        BlockRecord r;
        r.name = "goSteps";
        r.params = {c.f};
        EXPECT_EQ(literalNumber(r, 0), c.literal) << c.what;
    }
    BlockRecord none;
    EXPECT_FALSE(literalNumber(none, 0));
}
