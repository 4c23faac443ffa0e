#include "lurvando/formula/checkFormula.h"

#include <cstdio>
#include <map>
#include <string_view>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

// The pieces that stand for token values in a checked expression. Values without a row (the
// angular velocity, touch counts and the like) stand for 0.
const std::map<std::string, std::string, std::less<>>& checkExpressions() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"+", "+"}, {"-", "-"}, {"(", "("}, {")", ")"}, {"<", "<"}, {">", ">"}, {",", ","},
        {"÷", "/"}, {"×", "*"}, {"≤", "<="}, {"≥", ">="}, {"≠", "~="}, {"=", "=="},
        {"true", "true"}, {"false", "false"}, {"not", "not"}, {"and", "and"}, {"or", "or"},
        {"sinus", "allFunsRedRorms.sin"}, {"cosine", "allFunsRedRorms.cos"}, {"tangent", "allFunsRedRorms.tan"},
        {"arcsine", "allFunsRedRorms.asin"}, {"arccosine", "allFunsRedRorms.acos"},
        {"arctangent", "allFunsRedRorms.atan"}, {"arctangent2", "allFunsRedRorms.atan2"},
        {"naturalLogarithm", "math.log"}, {"decimalLogarithm", "math.log10"}, {"pi", "math.pi"},
        {"root", "math.sqrt"}, {"absoluteValue", "math.abs"}, {"modulo", "math.fmod"},
        {"exponent", "math.exp"}, {"degree", "math.pow"}, {"roundDown", "math.floor"},
        {"maximum", "math.max"}, {"minimum", "math.min"}, {"round", "math.round"},
        {"random", "allFunsRedRorms.random"}, {"roundUp", "allFunsRedRorms.roundUp"},
        {"ternaryExpression", "allFunsRedRorms.ternaryExpression"},
        {"characterFromText", "allFunsRedRorms.characterFromText"}, {"length", "utf8.len"},
        {"connect", "allFunsRedRorms.connect"}, {"connect2", "allFunsRedRorms.connect"},
        {"regularExpression", "allFunsRedRorms.regularExpression"}, {"lengthArray", "#"},
        {"elementArray", "allFunsRedRorms.get0"}, {"indexArray", "allFunsRedRorms.get0"},
        {"containsArray", "allFunsRedRorms.getFalse"}, {"levelingArray", "allFunsRedRorms.getNil"},
        {"transparency", "(0)"}, {"brightness", "(100)"}, {"size", "(100)"}, {"numberImage", "(1)"},
        {"direction", "(90)"}, {"directionView", "(90)"},
        {"touchesObject", "false"}, {"touchesEdge", "false"}, {"touchesFinger", "false"}, {"touchDisplay", "false"},
        {"color", "(0)"}, {"positionX", "(0)"}, {"positionY", "(0)"}, {"layer", "(0)"}, {"speedX", "(0)"},
        {"speedY", "(0)"}, {"touchDisplayX", "(0)"}, {"indexThisTouch", "(0)"}, {"timer", "(0)"},
        {"year", "(0)"}, {"month", "(0)"}, {"dayWeek", "(0)"}, {"day", "(0)"}, {"hour", "(0)"},
        {"minute", "(0)"}, {"second", "(0)"}, {"positionCameraX", "(0)"}, {"positionCameraY", "(0)"},
        {"displayPositionColor", "allFunsRedRorms.getHEX"},
        {"touchDisplayXId", "allFunsRedRorms.get0"}, {"touchDisplayYId", "allFunsRedRorms.get0"},
        {"touchDisplayId", "allFunsRedRorms.getFalse"},
    };
    return table;
}

bool isDataToken(std::string_view kind) {
    return kind == "globalVariable" || kind == "localVariable" || kind == "globalArray" || kind == "localArray";
}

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

std::string checkExpression(const Formula& formula, const CheckSamples& samples) {
    std::string out = "(";
    for (const auto& t : formula) {
        const std::string* text = std::get_if<std::string>(&t.value);
        const std::int32_t* number = std::get_if<std::int32_t>(&t.value);
        if (t.kind == "number") {
            // Digits and the point run together into one numeral.
            if (number && *number >= 0 && *number <= 9) out += char('0' + *number);
            else if (text && *text == ".") out += ".";
            else out += " 0 ";
        } else if (t.kind == "text") {
            out += " " + luaString(normaliseLineBreaks(text ? *text : std::string())) + " ";
        } else if (isDataToken(t.kind)) {
            out += t.kind.find("Array") != std::string::npos ? " {} " : " 0 ";
        } else if (!text) {
            out += " 0 ";
        } else if (*text == "language") {
            out += " " + luaString(samples.languageTag) + " ";
        } else if (*text == "countImages") {
            out += " " + std::to_string(samples.imageNames.size()) + " ";
        } else if (*text == "nameImage") {
            out += " " + luaString(samples.imageNames.empty() ? std::string() : samples.imageNames.front()) + " ";
        } else if (auto it = checkExpressions().find(*text); it != checkExpressions().end()) {
            out += " " + it->second + " ";
        } else {
            out += " 0 ";
        }
    }
    return out + ")";
}

std::string luaNumberText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", value);
    return buf;
}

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
    auto value = funsL::checkFormula(checkExpression(formula, samples));
    if (value)
        if (auto list = std::get_if<FormulaList>(&*value)) return FormulaValue(encodeList(*list));
    return value;
}

std::string formulaValueText(const std::optional<FormulaValue>& value) {
    if (!value) return words(384);
    if (auto b = std::get_if<bool>(&*value)) return words(*b ? 373 : 374);
    if (auto d = std::get_if<double>(&*value)) return luaNumberText(*d);
    if (auto s = std::get_if<std::string>(&*value)) return *s == "nan" ? words(385) : *s;
    return encodeList(std::get<FormulaList>(*value));
}

}  // namespace lurvando::formula
