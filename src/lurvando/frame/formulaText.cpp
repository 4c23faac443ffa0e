/*
 * Collects the name lists of the open project and uses them to turn formula tokens into display
 * text. A failed read yields an empty list instead of stopping the others, so drawing goes on with
 * fewer names. loadFormula takes its names from the lists it is handed, matching them by token
 * kind and id, and leaves symbols and function tokens to formulaName.
 */
#include "lurvando/frame/formulaText.h"

#include <unordered_map>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

template <class T>
std::vector<T> orEmpty(Result<std::vector<T>> r) {
    return r ? std::move(r).value() : std::vector<T>{};
}

// Decides the spacing in loadFormula. Numbers, the listed signs and brackets, and an empty text
// are not words; a non-number token whose value is no string, such as a variable's id, is one.
bool isWordToken(const FormulaToken& t) {
    if (t.kind == "number") return false;
    if (const auto* s = std::get_if<std::string>(&t.value))
        return !(*s == "-" || *s == "+" || *s == "÷" || *s == "×" || *s == "(" || *s == ")" || s->empty());
    return true;
}

}  // namespace

DrawLists readDrawLists(const ObjectRef& object) {
    DrawLists d;
    SceneRef scene = object.sceneRef();
    d.functions = orEmpty(funsL::readFunctions(scene));
    auto objects = orEmpty(funsL::readObjects(scene));
    d.objects = objectsOnly(objects);
    // The id comes from the first entry left after objectsOnly, so this must follow the filtering,
    // and a scene without objects has no such entry to read.
    if (!d.objects.empty()) d.backgroundImages = orEmpty(funsL::readImages({object.project, object.scene, d.objects[0].id}));
    d.scenes = orEmpty(funsL::readScenes(object.project));
    d.images = orEmpty(funsL::readImages(object));
    d.sounds = orEmpty(funsL::readSounds(object));
    d.globalVariables = orEmpty(funsL::readVariables(object.project, DataFile::Variables));
    d.globalArrays = orEmpty(funsL::readVariables(object.project, DataFile::Arrays));
    d.localVariables = orEmpty(funsL::readVariables(object, DataFile::Variables));
    d.localArrays = orEmpty(funsL::readVariables(object, DataFile::Arrays));
    return d;
}

DrawLists readOpenDrawLists() {
    if (auto object = openObject()) return readDrawLists(*object);
    DrawLists d;
    if (auto project = openProject()) {
        d.scenes = orEmpty(funsL::readScenes(*project));
        d.globalVariables = orEmpty(funsL::readVariables(*project, DataFile::Variables));
        d.globalArrays = orEmpty(funsL::readVariables(*project, DataFile::Arrays));
    }
    return d;
}

std::string formulaName(std::string_view value) {
    const FormulaTokenRow* row = findFormulaToken(value);
    return row && row->word ? words(row->word) : std::string(value);
}

std::string loadFormula(const Formula& tokens, std::optional<std::size_t> cursor, const DrawLists& lists) {
    std::unordered_map<std::string, std::string> names;
    // The prefix keeps equal ids of different kinds apart: id 3 can be both "globalVariable_3" and
    // "localArray_3". If an id occurs twice in one list, the later name wins.
    auto enter = [&](const std::vector<VariableEntry>& list, const std::string& prefix) {
        for (const auto& e : list) names[prefix + e.id.text()] = e.name;
    };
    enter(lists.globalVariables, "globalVariable_");
    enter(lists.localVariables, "localVariable_");
    enter(lists.globalArrays, "globalArray_");
    enter(lists.localArrays, "localArray_");

    std::string out;
    for (std::size_t i = 1; i <= tokens.size(); ++i) {
        const FormulaToken& t = tokens[i - 1];
        const std::string* text = std::get_if<std::string>(&t.value);
        const std::int32_t* number = std::get_if<std::int32_t>(&t.value);
        bool opening = text && *text == "(";
        // Two spaces go in when either neighbour is a word, but not before "(", which stays
        // attached to the name in front. Number tokens join up: 1, 2, + and a local variable x
        // give 12+  "x".
        if (i > 1 && !opening && (isWordToken(t) || isWordToken(tokens[i - 2]))) out += "  ";
        // Placed after the spacing, so the mark touches the token it precedes. A cursor of 0 or
        // beyond tokens + 1 draws no mark.
        if (cursor && *cursor == i) out += "│";
        if (t.kind == "number") {
            out += number ? std::to_string(*number) : (text ? *text : std::string());
        } else if (t.kind == "text") {
            out += "'" + (text ? *text : std::string()) + "'";
        } else if (isDataKind(t.kind)) {
            auto it = number ? names.find(t.kind + "_" + std::to_string(*number)) : names.end();
            bool variable = t.kind == "globalVariable" || t.kind == "localVariable";
            // An id that is in none of the lists still shows a general word, so the token stays
            // visible in the formula.
            std::string name = it != names.end() ? it->second : words(variable ? 380 : 381);
            out += variable ? "\"" + name + "\"" : "*" + name + "*";
        } else {
            out += formulaName(text ? *text : std::string());
        }
    }
    if (cursor && *cursor == tokens.size() + 1) out += "│";
    return out;
}

}  // namespace lurvando
