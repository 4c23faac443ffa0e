#pragma once
// The formula editor's check: a formula becomes a Lua expression in which every value that exists
// only in a running game (object properties, sensors, variables, lists) stands as a fixed sample,
// and the frame's formula check ("корректность формулы") evaluates it.
//
// The expression is written by the token table's one translation loop (formulaTokens.h), the one
// the game builder uses, with the check's samples as its source: a variable stands as 0 and a list
// as an empty table, a value of the running game as its row's sample, and the formula functions
// run from the text a game runs. A token the game cannot translate fails the check.

#include <optional>
#include <string>
#include <vector>

#include "lurvando/frame/formulaCheck.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::formula {

// What the samples of a check are read from, anew at each check.
struct CheckSamples {
    std::string languageTag = "en-EN";    // `language`: deviceLanguageTag()
    std::vector<std::string> imageNames;  // `countImages`, `nameImage`: the edited object's images
};

// The samples now: the device language and the images list of g.IDOBJECT (empty when it is not
// set or cannot be read).
CheckSamples readCheckSamples();

// The bracketed expression text for a formula ("( 1 + 2 )"); nothing for a formula holding a token
// that does not translate.
std::optional<std::string> checkExpression(const Formula& formula, const CheckSamples& samples);

// checkFormula: the value of the formula, or nothing when it is invalid, which a formula is too
// when a game could not compile it (formulaFitsGame). A list comes back as its encodeList text, so
// the result is nothing, false, true, a number or a text.
std::optional<FormulaValue> checkFormula(const Formula& formula, const CheckSamples& samples);
inline std::optional<FormulaValue> checkFormula(const Formula& formula) {
    return checkFormula(formula, readCheckSamples());
}

// encodeList: the elements joined with line feeds; numbers written as Lua writes them.
std::string encodeList(const FormulaList& list);

// A number as the game's Lua writes it (tostring; %.14g: 1 ÷ 3 gives 0.33333333333333, 1 ÷ 0 inf;
// NaN as that Lua writes it).
std::string luaNumberText(double value);

// The value display's text: words[384] for nothing, words[373] true, words[374] false, a number as
// luaNumberText, words[385] for the text "nan", any other text unchanged.
std::string formulaValueText(const std::optional<FormulaValue>& value);

}  // namespace lurvando::formula
