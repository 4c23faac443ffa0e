#pragma once
// "корректность формулы": evaluates a formula's expression text and gives its value, or nothing
// when the text does not compile, fails while it runs, runs too long, takes too much memory or
// gives nothing or a function.
//
// Every call builds a fresh, small Lua 5.1 state and closes it afterwards, so nothing an
// expression does survives into the next check. The state is the safety boundary, whatever text
// it is given: it holds only `allFunsRedRorms` (made anew each call), `math` (without randomseed,
// plus `math.round`) and `utf8.len`; no base library (no load, loadstring, getmetatable, _G,
// getfenv, setfenv, rawset, pcall), no string, table, io, os, coroutine, package or debug
// library, and strings have no metatable. An instruction budget (count hook) and a memory cap
// (its own allocator) end a runaway or huge expression. `regularExpression` refuses patterns
// whose matching could take very long (see formulaCheck.cpp) so no C call can run unbounded.
// Cost: one state of about 20 KiB per call plus the expression's own work.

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

namespace funsL {

// "корректность формулы": the first value of "return " + expressionText, or nothing. A table is
// given as a list when its elements 1..#t are numbers and texts (as encodeList needs), else
// nothing; a function or any other kind of value is nothing.
std::optional<FormulaValue> checkFormula(std::string_view expressionText, const FormulaCheckLimits& limits = {});

}  // namespace funsL
}  // namespace lurvando
