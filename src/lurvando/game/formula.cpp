/*
 * Turns a stored formula, a flat list of kind-and-value tokens, into the text of one Lua
 * expression in parentheses. `translateFormula` walks the tokens once from left to right and
 * appends a fragment for each; no syntax tree is built, so brackets, commas and operator order
 * come from the tokens themselves. Digits, texts and variable ids are written directly, while
 * operators, functions and object values are looked up in a fixed table. A token that fits none of
 * these raises `BuildError`, so stored names never enter the program as raw code.
 */
#include "lurvando/game/formula.h"

#include "lurvando/frame/words.h"

#include <cctype>
#include <map>

#include "engine/core/Log.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/luaString.h"

namespace lurvando::game {
namespace {

// The token table. "@" in a row stands for the object expression.
const std::map<std::string, std::string, std::less<>>& tokenTable() {
    // Built on the first call and shared by later ones. Rows are fragments, not always whole
    // expressions: `sinus` gives just a function name and relies on the bracket tokens after it,
    // while `timer` already contains its call. Rows that compute something carry their own
    // brackets, so `×` before `positionY` multiplies the whole of `(0 - @.y)`.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"+", "+"}, {"-", "-"}, {"(", "("}, {")", ")"}, {"<", "<"}, {">", ">"}, {",", ","},
        {"÷", "/"}, {"×", "*"}, {"≤", "<="}, {"≥", ">="}, {"=", "=="}, {"≠", "~="},
        {"true", "true"}, {"false", "false"}, {"not", "not"}, {"and", "and"}, {"or", "or"},
        {"sinus", "lurvandoFuns.sin"}, {"cosine", "lurvandoFuns.cos"}, {"tangent", "lurvandoFuns.tan"},
        {"arcsine", "lurvandoFuns.asin"}, {"arccosine", "lurvandoFuns.acos"}, {"arctangent", "lurvandoFuns.atan"},
        {"arctangent2", "lurvandoFuns.atan2"},
        {"naturalLogarithm", "math.log"}, {"decimalLogarithm", "math.log10"},
        {"pi", "math.pi"}, {"root", "math.sqrt"}, {"random", "math.random"},
        {"absoluteValue", "math.abs"}, {"round", "math.round"}, {"modulo", "math.fmod"},
        {"exponent", "math.exp"}, {"degree", "math.pow"}, {"roundDown", "math.floor"},
        {"roundUp", "lurvandoFuns.roundUp"}, {"maximum", "math.max"}, {"minimum", "math.min"},
        {"ternaryExpression", "lurvandoFuns.ternaryExpression"}, {"length", "utf8.len"},
        {"characterFromText", "lurvandoFuns.characterFromText"},
        {"connect", "lurvandoFuns.connect"}, {"connect2", "lurvandoFuns.connect"},
        {"regularExpression", "lurvandoFuns.regularExpression"},
        {"lengthArray", "#"}, {"elementArray", "lurvandoFuns.getEllementArray"},
        {"containsArray", "lurvandoFuns.containsElementArray"},
        {"indexArray", "lurvandoFuns.getIndexElementArray"},
        {"levelingArray", "lurvandoFuns.levelingArray"}, {"layer", "0"},
        {"displayPositionColor", "lurvandoFuns.displayPositionColor"},
        {"touchDisplayX", "globalConstants.touchX"}, {"touchDisplayY", "globalConstants.touchY"},
        {"touchDisplay", "globalConstants.isTouch"},
        {"touchDisplayXId", "globalConstants.getTouchXId"}, {"touchDisplayYId", "globalConstants.getTouchYId"},
        {"touchDisplayId", "lurvandoFuns.getIsTouchId"}, {"countTouchDisplay", "globalConstants.touchId"},
        {"countTouch", "lurvandoFuns.getCountTouch()"},
        {"timer", "os.time()"},
        {"year", "tonumber(os.date('%Y'))"}, {"month", "tonumber(os.date('%m'))"},
        {"day", "tonumber(os.date('%d'))"}, {"dayWeek", "tonumber(os.date('%w'))"},
        {"hour", "tonumber(os.date('%H'))"}, {"minute", "tonumber(os.date('%M'))"},
        {"second", "tonumber(os.date('%S'))"},
        {"positionCameraX", "(0 - cameraGroup.x)"}, {"positionCameraY", "(cameraGroup.y + 0)"},
        // Object values.
        {"positionX", "@.x"}, {"positionY", "(0 - @.y)"}, {"size", "@.property_size"},
        {"direction", "@.rotation"}, {"directionView", "(@.rotation / 2)"},
        {"speedX", "lurvandoFuns.getLinearVelocity(@, \"x\")"},
        {"speedY", "lurvandoFuns.getLinearVelocity(@, \"y\")"},
        {"angularVelocity", "lurvandoFuns.getAngularVelocity(@)"},
        {"transparency", "math.round((1 - @.alpha) * 100)"},
        {"numberImage", "@.numberImage"}, {"brightness", "@.property_brightness"},
        {"color", "@.property_color"}, {"nameImage", "listNamesImages[@.numberImage]"},
        {"countImages", "#listNamesImages"}, {"touchesFinger", "(@.isTouch == true)"},
        {"touchesObject", "(@.isTouchObject == true)"},
    };
    return table;
}

bool isLuaName(std::string_view s) {
    // The empty test must come first, since `s[0]` is read next. The casts matter because the
    // `<cctype>` functions are undefined for negative `char` values, which UTF-8 bytes can be.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// A token as the log shows it; texts go through the escaper so a log line stays one line.
std::string tokenText(const FormulaToken& t) {
    std::string v = std::holds_alternative<std::string>(t.value) ? luaString(std::get<std::string>(t.value))
                                                                 : std::to_string(std::get<std::int32_t>(t.value));
    return "[" + luaString(t.kind) + ", " + v + "]";
}

// The separator goes before each token except the first, so an empty formula shows as `[]`.
std::string formulaText(const Formula& tokens) {
    std::string s = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) s += (i ? ", " : "") + tokenText(tokens[i]);
    return s + "]";
}

}  // namespace

// No copy is kept here; `translateFormula` asks for the tag again at each `language` token.
void setFormulaLanguage(std::string_view code) { setDeviceLanguage(code); }

std::vector<std::string_view> translatedTokenNames() {
    // `language` is added by hand because its value is worked out during translation and has no
    // table row. The other views point at the keys of the static table, so they stay valid after
    // the return.
    std::vector<std::string_view> names{"language"};
    for (const auto& [name, row] : tokenTable()) names.push_back(name);
    return names;
}

// With target `object_7`, the tokens 1, `.`, 5, `×`, `positionX` become `(1.5 *  object_7.x )`.
std::string translateFormula(const Formula& tokens, std::string_view targetName) {
    // The target is pasted unescaped into the expression, so it must be a plain identifier before
    // anything is built.
    if (!isLuaName(targetName)) throw BuildError("invalid object expression in a formula");
    if (engine::log::debugEnabled()) engine::log::debug("formula " + formulaText(tokens));
    std::string out = "(";
    for (const auto& t : tokens) {
        const std::string* text = std::get_if<std::string>(&t.value);
        const std::int32_t* number = std::get_if<std::int32_t>(&t.value);
        if (t.kind == "number") {
            // One token holds one digit or the point, added without spaces so that neighbours
            // join: 1 then 2 reads `12`. A single token holding 12 is refused.
            if (number && *number >= 0 && *number <= 9) out += std::to_string(*number);
            else if (text && *text == ".") out += ".";
            else throw BuildError("invalid number token " + tokenText(t), words(502) + " " + tokenText(t));
        } else if (t.kind == "text") {
            if (!text) throw BuildError("invalid text token " + tokenText(t), words(502) + " " + tokenText(t));
            // Line breaks are normalised before escaping, while they are still real characters in
            // the text.
            out += " " + luaString(normaliseLineBreaks(*text)) + " ";
        } else if (t.kind == "globalVariable" || t.kind == "localVariable" || t.kind == "globalArray" ||
                   t.kind == "localArray") {
            // Ids start at 1, and only the formatted integer reaches the output.
            if (!number || *number < 1) throw BuildError("invalid variable token " + tokenText(t), words(502) + " " + tokenText(t));
            bool variable = t.kind.find("Variable") != std::string::npos;
            out += " ";
            // Local kinds become fields of the target, global ones stay bare: `localVariable` 5
            // gives `object_7.var_5`, `globalArray` 3 gives `list_3`. These spellings must match
            // the names the composer initialises.
            if (t.kind.rfind("local", 0) == 0) out += std::string(targetName) + ".";
            out += (variable ? "var_" : "list_") + std::to_string(*number) + " ";
        } else {
            // A table token has either the kind `function` or a kind equal to its value: `+` with
            // `+` passes, `+` with `-` throws.
            if (!text || (t.kind != "function" && t.kind != *text))
                throw BuildError("unknown formula token " + tokenText(t), words(501) + " " + tokenText(t));
            if (*text == "language") {
                // The tag is written as a literal, so the program keeps the language that was set
                // when it was built.
                out += " " + luaString(deviceLanguageTag()) + " ";
                continue;
            }
            auto it = tokenTable().find(*text);
            if (it == tokenTable().end()) throw BuildError("unknown formula token " + tokenText(t), words(501) + " " + tokenText(t));
            // Works on a copy, as the table is shared between calls. The loop replaces each `@`
            // and is sure to end, because the name check above keeps `@` out of the target.
            std::string row = it->second;
            for (std::size_t at; (at = row.find('@')) != std::string::npos;) row.replace(at, 1, targetName);
            out += " " + row + " ";
        }
    }
    out += ")";
    if (engine::log::debugEnabled()) engine::log::debug("expression " + out);
    return out;
}

}  // namespace lurvando::game
