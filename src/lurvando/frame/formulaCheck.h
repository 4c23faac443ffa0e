#pragma once
// "корректность формулы": evaluates a formula's expression text and gives its value, or nothing
// when the text does not compile, fails while it runs, runs too long, takes too much memory or
// gives nothing or a function.
//
// Every call makes a fresh engine Lua state (engine::lua::State, the state type games run on) and
// closes it afterwards, so nothing an expression does survives into the next check. The state is
// trimmed to what the expressions call: `lurvandoFuns`, the formula functions of the token table
// run from the same text a game runs (formulaTokens.h); `allFunsRedRorms`, the check's stand-ins
// for what reads a running game (getHEX, getFalse, get0) beside random, the formula functions' own
// draw; `math` (the engine's, with round, pow, log10 and fmod, without randomseed) and `utf8.len`;
// no base library (no load, loadstring, getmetatable, _G, pcall), no string, table, os or
// coroutine library, and texts have no metatable. The engine's instruction budget and memory cap
// end a runaway or huge expression; `regularExpression` runs on the engine's pattern matcher,
// which spends the same budget as it backtracks, so an ordinary pattern always runs and a runaway
// one ends as nothing.
// Cost: one state of some tens of KiB per call plus the expression's own work.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lurvando {

// An element of a list value: a number or a text.
using FormulaScalar = std::variant<double, std::string>;
using FormulaList = std::vector<FormulaScalar>;

// A checked formula's value: false and true, a number, a text, or a list (a table's elements 1
// to its length; the formula editor shows it through encodeList).
using FormulaValue = std::variant<bool, double, std::string, FormulaList>;

struct FormulaCheckLimits {
    std::size_t maxInstructions = 1'000'000;  // Lua VM instructions per check
    std::size_t maxMemoryBytes = 8u << 20;    // everything the state allocates
};

// The room a game leaves one formula. Both Lua builds compile at most 200 syntax levels (a bracket,
// a call's arguments, a unary operator, an operand of a higher operator: each as the parser
// counts it) and 250 registers a function; a game spends some of them on the blocks and the
// bodies around a formula, three or four levels a body. A formula within kFormulaLevels and
// kFormulaRegisters builds in any block's cell (the camera's, whose code nests its cells deepest,
// included) inside kFormulaBodies nested bodies of any kind (the game's tests hold the build to
// this); deeper nesting leaves a formula less room.
inline constexpr int kFormulaLevels = 100;
inline constexpr int kFormulaRegisters = 200;
inline constexpr int kFormulaBodies = 16;

// True when `gameExpression`, a formula's expression as a game writes it (GameFormulaSource),
// compiles within that room on this Lua: kFormulaLevels levels counted as brackets are (the
// translation's own outer bracket included) and kFormulaRegisters registers. It is compiled, never
// run. Cost: a fresh engine state and one compile of the text; the first call also measures the
// parser's levels once.
bool formulaFitsGame(std::string_view gameExpression);

namespace funsL {

// "корректность формулы": the first value of "return " + expressionText, or nothing. A table is
// given as a list when its elements 1..#t are numbers and texts (as encodeList needs), else
// nothing; a function or any other kind of value is nothing.
std::optional<FormulaValue> checkFormula(std::string_view expressionText, const FormulaCheckLimits& limits = {});

}  // namespace funsL
}  // namespace lurvando
