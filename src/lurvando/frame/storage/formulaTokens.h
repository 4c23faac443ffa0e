#pragma once
// The formula token table: one row for every name a formula token may carry besides numbers,
// texts and variable or list ids (operators, words of logic, functions, sensor and object values).
// A row says how the editors show the token, what a game writes for it and what the formula check
// writes in its place. The import checks stored formulas against it (isFormulaTokenName), the
// editors show tokens by it, the game builder and the check translate by it, through the one loop
// below, and the pads make their snippets from its names.
//
// The formula functions (lurvandoFuns: degrees trigonometry, connect, the list functions, ...) are
// one Lua text, formulaFunctionsText(), which the game's program and the check's state both run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando {

// What the check writes for a token, beside what the game writes.
enum class TokenUse : std::uint8_t {
    Shared,      // both write the row's game text (operators, words, math, the formula functions)
    Sampled,     // the game writes its game text, the check the row's fixed check text instead
    Language,    // the device language as a text literal, which each side reads for itself
    ImageCount,  // the game writes its game text; the check, the edited object's number of images
    ImageName,   // the game writes its game text; the check, the name of the object's first image
    ShownOnly,   // shown by the editors but translated by neither: the build stops, the check fails
};

struct FormulaTokenRow {
    std::string_view name;
    // The words index of the display name; 0 for the symbols, which show as themselves, and for
    // `layer`, which no editor makes and which shows as its name.
    int word = 0;
    // The Lua text of the token in a game; "@" stands for the object expression. Empty for the
    // rows that the source writes (Language) or that nothing translates (ShownOnly).
    std::string_view game;
    // Sampled: the check's Lua text (a fixed sample, or a function of the check's state).
    std::string_view check;
    TokenUse use = TokenUse::Shared;
};

// Every row, in the order of the editors' groups. Built once; never changes.
const std::vector<FormulaTokenRow>& formulaTokenRows();
// The row of a token name; null for a name without one. Cost: one hash lookup.
const FormulaTokenRow* findFormulaToken(std::string_view name);
// True when a stored formula may hold the name: it has a row that both sides translate.
bool isFormulaTokenName(std::string_view name);

// The formula functions as Lua text: defines the local table lurvandoFuns and the cached math
// locals mathSin .. mathMax that it and the game's blocks use. The text reads the global math as
// it runs (random keeps the math.random it finds); its functions read type, error, ipairs, select,
// tonumber, string.match and utf8.sub when called, and nothing of a running game.
std::string_view formulaFunctionsText();

// How one side writes what only it knows: variables, lists and the values of a running game.
class FormulaSource {
public:
    virtual ~FormulaSource() = default;
    // A variable or list token with a valid id (1 or more), of the object (local) or the project.
    virtual std::string data(bool local, bool list, std::int32_t id) const = 0;
    // A row whose use is not Shared (nor ShownOnly).
    virtual std::string value(const FormulaTokenRow& row) const = 0;
};

// The game's side: a project variable or list is the global var_<id> or list_<id>, an object's its
// field of that name on `target` (a Lua name, the running object), a value of the running game its
// row's game text on `target`, the language the given tag. The formula check writes a game's text
// through it too, to measure what a game will compile.
class GameFormulaSource : public FormulaSource {
public:
    GameFormulaSource(std::string target, std::string languageTag)
        : target_(std::move(target)), languageTag_(std::move(languageTag)) {}
    std::string data(bool local, bool list, std::int32_t id) const override;
    std::string value(const FormulaTokenRow& row) const override;

private:
    std::string target_, languageTag_;
};

// Why a formula does not translate: the words index of the message (501 an unknown token, 502 a
// token of a known kind that holds a wrong value), the token as the log shows it, and a log text.
struct FormulaFault {
    int word = 0;
    std::string token;
    std::string log;
};

struct FormulaTranslation {
    std::string expression;            // "( 1 + 2 )"; empty when fault is set
    std::optional<FormulaFault> fault;
};

// The one translation loop: the bracketed Lua expression of `tokens`. A number token becomes a
// digit 0..9 or ".", written with no blank so that digits run into one numeral; a text token only
// a luaString literal of its text with normalised line breaks; a variable or list token only
// through source.data with its id; any other token only through its row, whose kind is "function"
// or the token's name. Anything else is a fault and no expression. Cost: linear in the tokens.
FormulaTranslation translateTokens(const Formula& tokens, const FormulaSource& source);

// A token as the log and the build's error show it: ["kind", value], texts escaped.
std::string formulaTokenText(const FormulaToken& token);

}  // namespace lurvando
