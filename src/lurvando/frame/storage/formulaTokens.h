#pragma once
// The token catalogue: the names a formula token may carry besides numbers, texts and variable or
// list ids (operators, functions, sensor and object values). The project import checks formulas
// against it; the game builder has one Lua row for every name but `language`, which it writes from
// the device language, and is tested to agree with it.

#include <string_view>
#include <vector>

namespace lurvando {

// Every token name of the catalogue, in no further order.
const std::vector<std::string_view>& formulaTokenNames();

// True when value is a token name of the catalogue. Cost: one hash lookup.
bool isFormulaTokenName(std::string_view value);

}  // namespace lurvando
