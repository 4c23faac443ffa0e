#pragma once
// Formula translation: a stored formula (a list of tokens) becomes one bracketed Lua expression of
// the game's program text.
//
// Every token reaches the text through a closed table or a checked form: a number token only as a
// digit 0..9 or ".", a text token only through luaString, a variable or list token only as a
// formatted integer id, any other token only as its row of the token table (formulaTokens.h). A
// token that is none of these stops the build with a BuildError that names it (words 501, 502).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::game {

// Why a build stopped: what() for the log, `shown` for the user in the interface's words (without
// the leading "Ошибка: ", which the runner adds); empty when the thrower has no words for it.
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
    BuildError(const std::string& logText, std::string shownText)
        : std::runtime_error(logText), shown(std::move(shownText)) {}
    std::string shown;
};

// The device language code the `language` token gives ("ru" -> "ru-RU"): sets the frame's device
// language (settings.h), which start-up takes from the system information. Only letters are kept.
void setFormulaLanguage(std::string_view code);

// The expression for `tokens`, evaluated for the object named by targetName (the handlers'
// parameter `target`), written by the token table's one translation loop (formulaTokens.h).
// targetName must be a plain Lua name. Logs the formula and the expression at debug level.
std::string translateFormula(const Formula& tokens, std::string_view targetName);

}  // namespace lurvando::game
