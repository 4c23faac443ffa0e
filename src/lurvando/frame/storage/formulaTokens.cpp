/*
 * Turns a formula, stored as a list of tokens, into the text of one Lua expression. Each token
 * name is looked up through a hash index over a fixed table, and translateTokens joins the pieces
 * from left to right. Rows marked Shared are written directly from the table, while data names and
 * other values come from the FormulaSource passed in; GameFormulaSource is the one for the running
 * game. The Lua functions that many rows call are defined by formulaFunctionsText, whose text must
 * run before such an expression. A bad token ends the translation with a fault and an empty text.
 */
#include "lurvando/frame/storage/formulaTokens.h"

#include <unordered_map>

#include "lurvando/frame/storage/luaString.h"

namespace lurvando {
namespace {

using U = TokenUse;

// A row that both sides write alike.
FormulaTokenRow same(std::string_view name, int word, std::string_view game) {
    // The fourth field stays empty because translateTokens writes the game text of a Shared row
    // whatever the source is.
    return {name, word, game, {}, U::Shared};
}

// Built on the first call and never changed after that, so pointers to its rows stay valid. Each
// name must occur once: rowIndex keeps the first row of a repeated name, and a second would never
// be found.
const std::vector<FormulaTokenRow>& rows() {
    // An "@" in a game text stands for the running object, and GameFormulaSource::value puts the
    // object's Lua name there. Texts that compute something are bracketed or are a call, so that
    // neighbouring operators cannot split them: "2 * (0 - @.y)" still negates first. The
    // transparency row turns an alpha of 0.25 into math.round(0.75 * 100) = 75.
    static const std::vector<FormulaTokenRow> all = {
        // Operators, brackets and the comma show as themselves.
        same("-", 0, "-"), same("+", 0, "+"), same("÷", 0, "/"), same("×", 0, "*"), same("(", 0, "("),
        same(")", 0, ")"), same("=", 0, "=="), same("≠", 0, "~="), same("<", 0, "<"), same("≤", 0, "<="),
        same(">", 0, ">"), same("≥", 0, ">="), same(",", 0, ","),
        // Logic.
        same("and", 370, "and"), same("or", 371, "or"), same("not", 372, "not"), same("true", 373, "true"),
        same("false", 374, "false"),
        // Maths. random draws on each side from the one formula function.
        same("sinus", 293, "lurvandoFuns.sin"), same("cosine", 294, "lurvandoFuns.cos"),
        same("tangent", 295, "lurvandoFuns.tan"), same("naturalLogarithm", 296, "math.log"),
        same("decimalLogarithm", 297, "math.log10"), same("pi", 298, "math.pi"), same("root", 299, "math.sqrt"),
        {"random", 300, "lurvandoFuns.random", "allFunsRedRorms.random", U::Sampled},
        same("absoluteValue", 301, "math.abs"), same("round", 302, "math.round"), same("modulo", 303, "lurvandoFuns.modulo"),
        same("arcsine", 304, "lurvandoFuns.asin"), same("arccosine", 305, "lurvandoFuns.acos"),
        same("arctangent", 306, "lurvandoFuns.atan"), same("arctangent2", 307, "lurvandoFuns.atan2"),
        same("exponent", 308, "math.exp"), same("degree", 309, "math.pow"), same("roundDown", 310, "math.floor"),
        same("roundUp", 311, "lurvandoFuns.roundUp"), same("maximum", 312, "math.max"), same("minimum", 313, "math.min"),
        same("ternaryExpression", 314, "lurvandoFuns.ternaryExpression"),
        // Texts.
        same("length", 316, "utf8.len"), same("characterFromText", 317, "lurvandoFuns.characterFromText"),
        same("connect", 318, "lurvandoFuns.connect"), same("connect2", 318, "lurvandoFuns.connect"),
        same("regularExpression", 319, "lurvandoFuns.regularExpression"),
        // Lists: the check runs the same functions on its sample lists.
        same("levelingArray", 320, "lurvandoFuns.levelingArray"), same("lengthArray", 322, "#"),
        same("elementArray", 323, "lurvandoFuns.getEllementArray"),
        same("containsArray", 324, "lurvandoFuns.containsElementArray"),
        same("indexArray", 325, "lurvandoFuns.getIndexElementArray"),
        // Values of the running object.
        {"transparency", 328, "math.round((1 - @.alpha) * 100)", "(0)", U::Sampled},
        {"brightness", 329, "@.property_brightness", "(100)", U::Sampled},
        {"color", 330, "@.property_color", "(0)", U::Sampled},
        {"numberImage", 331, "@.numberImage", "(1)", U::Sampled},
        {"nameImage", 332, "listNamesImages[@.numberImage]", {}, U::ImageName},
        {"countImages", 333, "#listNamesImages", {}, U::ImageCount},
        {"positionX", 335, "@.x", "(0)", U::Sampled},
        {"positionY", 336, "(0 - @.y)", "(0)", U::Sampled},
        {"size", 337, "@.property_size", "(100)", U::Sampled},
        {"direction", 338, "@.rotation", "(90)", U::Sampled},
        {"directionView", 339, "(@.rotation / 2)", "(90)", U::Sampled},
        {"touchesObject", 341, "(@.isTouchObject == true)", "false", U::Sampled},
        {"touchesFinger", 343, "(@.isTouch == true)", "false", U::Sampled},
        {"speedX", 344, "lurvandoFuns.getLinearVelocity(@, \"x\")", "(0)", U::Sampled},
        {"speedY", 345, "lurvandoFuns.getLinearVelocity(@, \"y\")", "(0)", U::Sampled},
        {"angularVelocity", 346, "lurvandoFuns.getAngularVelocity(@)", "(0)", U::Sampled},
        // The screen, touches, time and the camera.
        {"displayPositionColor", 348, "lurvandoFuns.displayPositionColor", "allFunsRedRorms.getHEX", U::Sampled},
        {"language", 349, {}, {}, U::Language},
        {"touchDisplayX", 351, "globalConstants.touchX", "(0)", U::Sampled},
        {"touchDisplayY", 352, "globalConstants.touchY", "(0)", U::Sampled},
        {"touchDisplay", 353, "globalConstants.isTouch", "false", U::Sampled},
        {"touchDisplayXId", 354, "globalConstants.getTouchXId", "allFunsRedRorms.get0", U::Sampled},
        {"touchDisplayYId", 355, "globalConstants.getTouchYId", "allFunsRedRorms.get0", U::Sampled},
        {"touchDisplayId", 356, "lurvandoFuns.getIsTouchId", "allFunsRedRorms.getFalse", U::Sampled},
        {"countTouchDisplay", 357, "globalConstants.touchId", "(0)", U::Sampled},
        {"countTouch", 358, "lurvandoFuns.getCountTouch()", "(0)", U::Sampled},
        // The index of the touch that started a handler: no game keeps one.
        {"indexThisTouch", 359, {}, {}, U::ShownOnly},
        {"timer", 361, "os.time()", "(0)", U::Sampled},
        {"year", 362, "tonumber(os.date('%Y'))", "(0)", U::Sampled},
        {"month", 363, "tonumber(os.date('%m'))", "(0)", U::Sampled},
        {"day", 364, "tonumber(os.date('%d'))", "(0)", U::Sampled},
        {"dayWeek", 365, "tonumber(os.date('%w'))", "(0)", U::Sampled},
        {"hour", 366, "tonumber(os.date('%H'))", "(0)", U::Sampled},
        {"minute", 367, "tonumber(os.date('%M'))", "(0)", U::Sampled},
        {"second", 368, "tonumber(os.date('%S'))", "(0)", U::Sampled},
        {"positionCameraX", 473, "(0 - cameraGroup.x)", "(0)", U::Sampled},
        {"positionCameraY", 474, "(cameraGroup.y + 0)", "(0)", U::Sampled},
        // The layer of the object: every game object stands in one layer.
        same("layer", 0, "0"),
    };
    return all;
}

// The keys are views of the names in the table, so nothing is copied; this works because the table
// outlives every lookup. The values are positions in rows(), which is built first, by the call
// inside the lambda.
const std::unordered_map<std::string_view, std::size_t>& rowIndex() {
    static const std::unordered_map<std::string_view, std::size_t> index = [] {
        std::unordered_map<std::string_view, std::size_t> m;
        for (std::size_t i = 0; i < rows().size(); ++i) m.emplace(rows()[i].name, i);
        return m;
    }();
    return index;
}

// word is an index into the words table: callers pass 501 for an unknown token and 502 for one
// whose value does not fit its kind. The token itself is given both alone and at the end of the
// message.
FormulaTranslation fault(int word, const FormulaToken& t, std::string_view what) {
    std::string shown = formulaTokenText(t);
    return {{}, FormulaFault{word, shown, std::string(what) + " " + shown}};
}

}  // namespace

const std::vector<FormulaTokenRow>& formulaTokenRows() { return rows(); }

const FormulaTokenRow* findFormulaToken(std::string_view name) {
    auto it = rowIndex().find(name);
    return it == rowIndex().end() ? nullptr : &rows()[it->second];
}

bool isFormulaTokenName(std::string_view name) {
    const FormulaTokenRow* row = findFormulaToken(name);
    // A ShownOnly row such as indexThisTouch can be found by findFormulaToken but has no
    // translation, so it is no valid name here, just as translateTokens answers it with fault 501.
    return row && row->use != TokenUse::ShownOnly;
}

// lurvandoFuns is a local of this Lua text, so the code that uses it has to follow in the same
// chunk. The math functions are kept in locals when the text runs, so later changes to the math
// table do not reach them. The trigonometric functions work in degrees: sin(30) gives about 0.5. A
// lookup that finds nothing gives "" from getEllementArray and 0 from getIndexElementArray.
// characterFromText needs a utf8.sub, which Lua's standard library does not have.
std::string_view formulaFunctionsText() {
    // In modulo, `%` takes the sign of the divisor, so mixed signs are corrected: for -7 and 3,
    // `%` gives 2, and 2 - 3 = -1 is math.fmod's result. In random, the bound test is written with
    // `not` because a NaN fails both comparisons and is thereby caught. The line added without
    // LuaJIT starts with a line break, as otherwise it would run into the closing `end`. An
    // undefined LURVANDO_LUAJIT counts as 0, so that line is added then too.
    return R"LUA(local mathSin, mathCos, mathTan, mathAsin, mathAcos, mathAtan, mathAtan2 = math.sin, math.cos, math.tan, math.asin, math.acos, math.atan, math.atan2
local mathRad, mathDeg, mathFloor, mathMin, mathMax, mathFmod, mathAbs = math.rad, math.deg, math.floor, math.min, math.max, math.fmod, math.abs
local lurvandoFuns = {}
lurvandoFuns.sin = function(v) return mathSin(mathRad(v)) end
lurvandoFuns.cos = function(v) return mathCos(mathRad(v)) end
lurvandoFuns.tan = function(v) return mathTan(mathRad(v)) end
lurvandoFuns.asin = function(v) return mathDeg(mathAsin(v)) end
lurvandoFuns.acos = function(v) return mathDeg(mathAcos(v)) end
lurvandoFuns.atan = function(v) return mathDeg(mathAtan(v)) end
lurvandoFuns.atan2 = function(y, x) return mathDeg(mathAtan2(y, x)) end
lurvandoFuns.roundUp = function(v) return mathFloor(v) + 1 end
-- math.fmod's result (the sign of the dividend, NaN for a zero divisor or an infinite dividend,
-- the dividend for an infinite divisor) from `%`, which compiled code keeps; math.fmod itself
-- leaves compiled code. Anything but two numbers goes to math.fmod for its coercion and errors.
lurvandoFuns.modulo = function(a, b)
  if type(a) ~= "number" or type(b) ~= "number" then return mathFmod(a, b) end
  if b == 0 or a - a ~= 0 or b ~= b then return 0 / 0 end
  if b - b ~= 0 then return a end
  local m = a % b
  if (a < 0) ~= (b < 0) then
    if m == 0 then return a * 0 end
    return m - b
  end
  -- Operands of one sign (as a loop's usually are all along): `%` gives the result but for the
  -- sign of a zero, set here without a test of the result, which would send every pass that
  -- gives zero out of the compiled loop. Where `%` rounds (a huge a over a tiny b) the result
  -- keeps a's sign as math.fmod's does.
  if a == 0 then return a end
  if a < 0 then return -mathAbs(m) end
  return m
end
-- A random draw: random(a, b) a whole number between the bounds in either order, random(n) one
-- between 1 and n, random() a fraction from 0 up to 1. The bounds are cut to whole numbers towards
-- zero and numeral texts read as their numbers, as math.random takes them; a bound that is no
-- number, or beyond the whole numbers math.random converts (NaN too), fails the formula.
do
  local mathRandom = math.random
  local function bound(v)
    if type(v) == "string" then v = tonumber(v) end
    if type(v) ~= "number" or not (v > -2147483648 and v < 2147483648) then
      error("random: a bound must be a number from -2147483647 to 2147483647", 3)
    end
    return v
  end
  lurvandoFuns.random = function(...)
    local count = select("#", ...)
    if count == 0 then return mathRandom() end
    if count > 2 then error("random: at most two bounds", 2) end
    local a, b = ...
    if count == 1 then a, b = 1, a end
    a, b = bound(a), bound(b)
    if a > b then a, b = b, a end
    return mathRandom(a, b)
  end
end
lurvandoFuns.connect = function(a, b, c)
  if c == nil then c = "" end
  for _, v in ipairs({a, b, c}) do
    local kind = type(v)
    if kind ~= "string" and kind ~= "number" then error("connect: text or number expected, got " .. kind, 2) end
  end
  return a .. b .. c
end
lurvandoFuns.ternaryExpression = function(condition, a, b)
  if condition and a then return a end
  return b
end
lurvandoFuns.regularExpression = function(pattern, text) return (string.match(text, pattern)) end
lurvandoFuns.characterFromText = function(position, text) return utf8.sub(text, position, position) end
lurvandoFuns.getEllementArray = function(index, list)
  local value = list[index]
  if value == nil then return "" end
  return value
end
lurvandoFuns.containsElementArray = function(list, value)
  for i = 1, #list do
    if list[i] == value then return true end
  end
  return false
end
lurvandoFuns.getIndexElementArray = function(list, value)
  for i = 1, #list do
    if list[i] == value then return i end
  end
  return 0
end
lurvandoFuns.levelingArray = function(list) return list end)LUA"
#if !LURVANDO_LUAJIT
           // PUC Lua compiles nothing: its math.fmod, one C call, is faster than the function above.
           "\nlurvandoFuns.modulo = mathFmod"
#endif
        ;
}

std::string GameFormulaSource::data(bool local, bool list, std::int32_t id) const {
    // With a target named "obj", the object's own list 7 becomes "obj.list_7" and the global
    // variable 3 becomes "var_3". Whatever creates the data in the game has to use these same
    // names.
    return (local ? target_ + "." : std::string()) + (list ? "list_" : "var_") + std::to_string(id);
}

std::string GameFormulaSource::value(const FormulaTokenRow& row) const {
    // The language row has no game text; its value is the language tag, written as a Lua string.
    if (row.use == TokenUse::Language) return luaString(languageTag_);
    std::string text(row.game);
    // Each search starts again from the front, so target_ must not itself contain "@", or the loop
    // would never end.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, target_);
    return text;
}

// Strings pass through luaString and numbers are written bare, so in a message the digit 5 and the
// text "5" can be told apart.
std::string formulaTokenText(const FormulaToken& t) {
    std::string v = std::holds_alternative<std::string>(t.value) ? luaString(std::get<std::string>(t.value))
                                                                 : std::to_string(std::get<std::int32_t>(t.value));
    return "[" + luaString(t.kind) + ", " + v + "]";
}

// Checks the tokens one at a time, not the grammar: two operators in a row pass here and fail only
// when Lua compiles the text. The digits 1 and 2, a ".", the digit 5, a "+" and the digit 3 give
// "(12.5 + 3)". An empty list gives "()" without a fault.
FormulaTranslation translateTokens(const Formula& tokens, const FormulaSource& source) {
    std::string out = "(";
    for (const auto& t : tokens) {
        // get_if gives null for the type the token does not hold, so each branch below can test
        // the value's type and its content together.
        const std::string* text = std::get_if<std::string>(&t.value);
        const std::int32_t* number = std::get_if<std::int32_t>(&t.value);
        if (t.kind == "number") {
            // A number arrives one digit per token and is added without spaces, so that
            // neighbouring digits form one numeral. A token holding 10 is therefore a fault, not
            // two digits.
            if (number && *number >= 0 && *number <= 9) out += char('0' + *number);
            else if (text && *text == ".") out += ".";
            else return fault(502, t, "invalid number token");
        } else if (t.kind == "text") {
            if (!text) return fault(502, t, "invalid text token");
            // The spaces keep the piece from running into its neighbours, as a digit followed by
            // `and` would. The branches below add them for the same reason.
            out += " " + luaString(normaliseLineBreaks(*text)) + " ";
        } else if (isDataKind(t.kind)) {
            // Ids of variables and lists start at 1, so zero and negative ids are faults.
            if (!number || *number < 1) return fault(502, t, "invalid variable token");
            // rfind with position 0 can match only at the very start, so this asks whether the
            // kind begins with "local". "Array" may stand anywhere in the kind and selects a list
            // instead of a variable.
            bool local = t.kind.rfind("local", 0) == 0;
            bool list = t.kind.find("Array") != std::string::npos;
            out += " " + source.data(local, list, *number) + " ";
        } else {
            // The kind must be "function" or repeat the value: kind "+" with value "+" passes,
            // while kind "timer" with value "minute" is a fault.
            if (!text || (t.kind != "function" && t.kind != *text)) return fault(501, t, "unknown formula token");
            const FormulaTokenRow* row = findFormulaToken(*text);
            if (!row || row->use == TokenUse::ShownOnly) return fault(501, t, "unknown formula token");
            // Only text from the table or the source is written here, never the token's own, so an
            // unknown name cannot reach the Lua code.
            out += " " + (row->use == TokenUse::Shared ? std::string(row->game) : source.value(*row)) + " ";
        }
    }
    // The outer brackets let the caller place the result inside a larger expression as one
    // operand. In Lua they also cut a call that returns several values down to its first.
    return {out + ")", std::nullopt};
}

}  // namespace lurvando
