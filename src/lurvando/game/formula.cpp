#include "lurvando/game/formula.h"

#include <cctype>

#include "engine/core/Log.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/words.h"

namespace lurvando::game {
namespace {

bool isLuaName(std::string_view s) {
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

// The game's side of the translation: the running object's fields and the program's variables.
class GameSource : public FormulaSource {
public:
    explicit GameSource(std::string_view target) : target_(target) {}

    std::string data(bool local, bool list, std::int32_t id) const override {
        return (local ? target_ + "." : std::string()) + (list ? "list_" : "var_") + std::to_string(id);
    }
    std::string value(const FormulaTokenRow& row) const override {
        if (row.use == TokenUse::Language) return luaString(deviceLanguageTag());
        std::string text(row.game);
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, target_);
        return text;
    }

private:
    std::string target_;
};

}  // namespace

void setFormulaLanguage(std::string_view code) { setDeviceLanguage(code); }

std::string translateFormula(const Formula& tokens, std::string_view targetName) {
    if (!isLuaName(targetName)) throw BuildError("invalid object expression in a formula");
    if (engine::log::debugEnabled()) engine::log::debug("formula " + formulaText(tokens));
    FormulaTranslation t = translateTokens(tokens, GameSource(targetName));
    if (t.fault) throw BuildError(t.fault->log, words(t.fault->word) + " " + t.fault->token);
    if (engine::log::debugEnabled()) engine::log::debug("expression " + t.expression);
    return t.expression;
}

}  // namespace lurvando::game
