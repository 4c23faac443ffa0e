/*
 * Checks the object's name, hands the tokens to translateTokens and turns a fault it reports into
 * a BuildError, so a faulty formula never yields an expression.
 */
#include "lurvando/game/formula.h"

#include <cctype>

#include "engine/core/Log.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/words.h"

namespace lurvando::game {
namespace {

bool isLuaName(std::string_view s) {
    // The empty test must come first, since s[0] needs a character. `target` and `_a1` pass; `2x`
    // and `a.b` do not.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string formulaText(const Formula& tokens) {
    std::string s = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) s += (i ? ", " : "") + formulaTokenText(tokens[i]);
    return s + "]";
}

}  // namespace

void setFormulaLanguage(std::string_view code) { setDeviceLanguage(code); }

std::string translateFormula(const Formula& tokens, std::string_view targetName) {
    if (!isLuaName(targetName)) throw BuildError("invalid object expression in a formula");
    // The level is asked first so that formulaText joins the tokens only when the line will be
    // logged.
    if (engine::log::debugEnabled()) engine::log::debug("formula " + formulaText(tokens));
    FormulaTranslation t = translateTokens(tokens, GameFormulaSource(std::string(targetName), deviceLanguageTag()));
    if (t.fault) throw BuildError(t.fault->log, words(t.fault->word) + " " + t.fault->token);
    if (engine::log::debugEnabled()) engine::log::debug("expression " + t.expression);
    return t.expression;
}

}  // namespace lurvando::game
