/*
 * Keeps one table of token names and serves it in two forms: a list in table order for going
 * through the names, and a hash set for testing one text. Both are built from the table on first
 * use and stay until the program ends, so a name added to the table reaches both.
 */
#include "lurvando/frame/storage/formulaTokens.h"

#include <unordered_set>

namespace lurvando {
namespace {

// The views point at string literals, which live as long as the program, so the list and the set
// can hold views without copying any text. A match is exact, byte for byte: "Pi" is not "pi".
constexpr std::string_view kTokens[] = {
    // Operators and words of logic.
    "+", "-", "(", ")", "<", ">", ",", "÷", "×", "≤", "≥", "=", "≠", "true", "false", "not", "and", "or",
    // Mathematics.
    "sinus", "cosine", "tangent", "arcsine", "arccosine", "arctangent", "arctangent2", "naturalLogarithm",
    "decimalLogarithm", "pi", "root", "random", "absoluteValue", "round", "modulo", "exponent", "degree",
    "roundDown", "roundUp", "maximum", "minimum", "ternaryExpression",
    // Texts and lists.
    "length", "characterFromText", "connect", "connect2", "regularExpression", "lengthArray", "elementArray",
    "containsArray", "indexArray", "levelingArray",
    // The screen, touches, time, the camera and the device.
    "layer", "displayPositionColor", "touchDisplayX", "touchDisplayY", "touchDisplay", "touchDisplayXId",
    "touchDisplayYId", "touchDisplayId", "countTouchDisplay", "countTouch", "timer", "year", "month", "day",
    "dayWeek", "hour", "minute", "second", "positionCameraX", "positionCameraY", "language",
    // Values of the running object.
    "positionX", "positionY", "size", "direction", "directionView", "speedX", "speedY", "angularVelocity",
    "transparency", "numberImage", "brightness", "color", "nameImage", "countImages", "touchesFinger",
    "touchesObject",
};

// A function-local static is built once, on the first call, even when several threads call at the
// same time. The returned reference stays valid afterwards.
const std::unordered_set<std::string_view>& tokenSet() {
    static const std::unordered_set<std::string_view> set(std::begin(kTokens), std::end(kTokens));
    return set;
}

}  // namespace

const std::vector<std::string_view>& formulaTokenNames() {
    static const std::vector<std::string_view> all(std::begin(kTokens), std::end(kTokens));
    return all;
}

bool isFormulaTokenName(std::string_view value) { return tokenSet().count(value) != 0; }

}  // namespace lurvando
