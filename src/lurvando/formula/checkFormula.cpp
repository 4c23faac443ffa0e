#include "lurvando/formula/checkFormula.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

// The check's side of the translation: a variable is 0, a list an empty table, a value of the
// running game its row's sample, and the language and the object's images come from the samples.
class CheckSource : public FormulaSource {
public:
    explicit CheckSource(const CheckSamples& samples) : samples_(samples) {}

    std::string data(bool, bool list, std::int32_t) const override { return list ? "{}" : "0"; }
    std::string value(const FormulaTokenRow& row) const override {
        switch (row.use) {
            case TokenUse::Language: return luaString(samples_.languageTag);
            case TokenUse::ImageCount: return std::to_string(samples_.imageNames.size());
            case TokenUse::ImageName:
                return luaString(samples_.imageNames.empty() ? std::string() : samples_.imageNames.front());
            default: return std::string(row.check);
        }
    }

private:
    const CheckSamples& samples_;
};

}  // namespace

CheckSamples readCheckSamples() {
    CheckSamples s;
    s.languageTag = deviceLanguageTag();
    auto object = openObject();
    if (!object) return s;
    if (auto images = funsL::readImages(*object))
        for (const auto& image : *images) s.imageNames.push_back(image.name);
    return s;
}

std::optional<std::string> checkExpression(const Formula& formula, const CheckSamples& samples) {
    FormulaTranslation t = translateTokens(formula, CheckSource(samples));
    if (t.fault) return std::nullopt;
    return std::move(t.expression);
}

std::string luaNumberText(double value) {
#if LURVANDO_LUAJIT
    // LuaJIT writes every NaN as "nan" whatever its sign; PUC Lua writes what printf does ("-nan"
    // for 0 / 0 on this platform), as below.
    if (std::isnan(value)) return "nan";
#endif
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", value);
    return buf;
}

// The line feed goes before each element but the first, so there is none at the end; an empty list
// gives an empty text.
std::string encodeList(const FormulaList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += "\n";
        if (auto d = std::get_if<double>(&list[i])) out += luaNumberText(*d);
        else out += std::get<std::string>(list[i]);
    }
    return out;
}

std::optional<FormulaValue> checkFormula(const Formula& formula, const CheckSamples& samples) {
    auto expression = checkExpression(formula, samples);
    if (!expression) return std::nullopt;
    // What the game would compile: the check's own text holds samples, which take fewer levels and
    // registers than the game's values.
    if (!formulaFitsGame(translateTokens(formula, GameFormulaSource("object", samples.languageTag)).expression))
        return std::nullopt;
    auto value = funsL::checkFormula(*expression);
    if (value)
        if (auto list = std::get_if<FormulaList>(&*value)) return FormulaValue(encodeList(*list));
    return value;
}

std::string formulaValueText(const std::optional<FormulaValue>& value) {
    if (!value) return words(384);
    if (auto b = std::get_if<bool>(&*value)) return words(*b ? 373 : 374);
    if (auto d = std::get_if<double>(&*value)) return luaNumberText(*d);
    if (auto s = std::get_if<std::string>(&*value)) return *s == "nan" ? words(385) : *s;
    // Reached only by a list passed in directly, since checkFormula has already turned its lists
    // into text.
    return encodeList(std::get<FormulaList>(*value));
}

}  // namespace lurvando::formula
