// The rows of every choice kind, and the name an imported file is listed under.

#include "lurvando/scripts/cellTouch.h"

#include "lurvando/frame/listRules.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/words.h"

namespace lurvando::scripts {

using namespace engine;

namespace {

ChoiceRow store(std::string label, std::string kind, Id id) { return {std::move(label), RowAction::Store, {std::move(kind), id}}; }
ChoiceRow store(std::string label, std::string kind, std::string value) {
    return {std::move(label), RowAction::Store, {std::move(kind), std::move(value)}};
}
ChoiceRow marker(std::string label, RowAction action, std::string kind) {
    return {std::move(label), action, {std::move(kind), std::nullopt}};
}

struct FixedRow {
    int word;
    const char* value;
};

std::vector<ChoiceRow> fixedRows(std::string_view kind, std::initializer_list<FixedRow> rows) {
    std::vector<ChoiceRow> out;
    for (const auto& r : rows) out.push_back(store(words(r.word), std::string(kind), std::string(r.value)));
    return out;
}

// The GL rows: label, stored value. "GL_SRC_COLOR" keeps its short stored name, which the game
// maps to the same blend factor; "GL_ZERO" stores GL_ZERO.
constexpr std::pair<const char*, const char*> kGlRows[] = {
    {"GL_ONE", "GL_ONE"},
    {"GL_ZERO", "GL_ZERO"},
    {"GL_ONE_MINUS_DST_COLOR", "GL_ONE_MINUS_DST_COLOR"},
    {"GL_SRC_ALPHA", "GL_SRC_ALPHA"},
    {"GL_ONE_MINUS_SRC_ALPHA", "GL_ONE_MINUS_SRC_ALPHA"},
    {"GL_DST_ALPHA", "GL_DST_ALPHA"},
    {"GL_ONE_MINUS_DST_ALPHA", "GL_ONE_MINUS_DST_ALPHA"},
    {"GL_SRC_ALPHA_SATURATE", "GL_SRC_ALPHA_SATURATE"},
    {"GL_SRC_COLOR", "SRC_COLOR"},
    {"GL_ONE_MINUS_SRC_COLOR", "GL_ONE_MINUS_SRC_COLOR"},
};

}  // namespace

std::vector<ChoiceRow> choiceRows(std::string_view kind, std::string_view blockName, const DrawLists& lists,
                                  const ObjectRef& open) {
    std::vector<ChoiceRow> rows;
    const std::string k(kind);
    if (kind == "scripts") return fixedRows(kind, {{114, "thisScript"}, {115, "allScripts"}, {116, "otherScripts"}});
    if (kind == "typeRotate") return fixedRows(kind, {{134, "true"}, {135, "false"}});
    if (kind == "effectParticle") return fixedRows(kind, {{178, "in"}, {179, "out"}});
    if (kind == "onOrOff") return fixedRows(kind, {{183, "on"}, {184, "off"}});
    if (kind == "alignText") return fixedRows(kind, {{210, "center"}, {211, "left"}, {212, "right"}});
    if (kind == "isDeleteFile") return fixedRows(kind, {{222, "save"}, {223, "delete"}});
    if (kind == "typeBody") return fixedRows(kind, {{393, "dynamic"}, {394, "static"}, {395, "noPhysic"}});
    if (kind == "GL") {
        for (const auto& [label, value] : kGlRows) rows.push_back(store(label, k, std::string(value)));
        return rows;
    }
    if (kind == "goTo" || kind == "objects") {
        const bool all = kind == "objects" && blockName == "collision";
        if (kind == "goTo") {
            rows.push_back(store(words(123), k, std::string("touch")));
            rows.push_back(store(words(124), k, std::string("random")));
        } else {
            rows.push_back({words(all ? 85 : 90), RowAction::Store, {k, std::nullopt}});
        }
        for (std::size_t i = 0; i < lists.objects.size(); ++i) {
            const NamedId& o = lists.objects[i];
            if (!all && (i == 0 || o.id == open.object)) continue;
            rows.push_back(store(o.name, k, o.id));
        }
        return rows;
    }
    if (kind == "scenes") {
        rows.push_back(marker(words(87), RowAction::Create, k));
        for (const auto& s : lists.scenes)
            if (s.id != open.scene) rows.push_back(store(s.name, k, s.id));
        return rows;
    }
    if (kind == "backgrounds" || kind == "images" || kind == "sounds") {
        rows.push_back(marker(words(87), RowAction::Create, k));
        const auto& list = kind == "backgrounds" ? lists.backgroundImages : kind == "images" ? lists.images : lists.sounds;
        for (const auto& e : list) rows.push_back(store(e.name, k, e.id));
        return rows;
    }
    if (kind == "function") {
        rows.push_back(marker(words(87), RowAction::NewFunction, "functions"));
        rows.push_back(marker(words(256), RowAction::RenameFunction, "functions"));
        for (const auto& f : lists.functions) rows.push_back(store(f.name, k, f.id));
        return rows;
    }
    if (kind == "variables" || kind == "arrays") {
        const bool variables = kind == "variables";
        const std::string suffix = variables ? "Variable" : "Array";
        rows.push_back(marker(words(87), RowAction::Create, "global" + suffix));
        for (const auto& e : variables ? lists.localVariables : lists.localArrays) rows.push_back(store(e.name, "local" + suffix, e.id));
        for (const auto& e : variables ? lists.globalVariables : lists.globalArrays)
            rows.push_back(store(e.name, "global" + suffix, e.id));
        return rows;
    }
    return rows;
}

std::string importedName(std::string_view origFileName, const std::vector<std::string>& taken) {
    std::string file = fileNamePart(origFileName);
    std::size_t dot = file.rfind('.');
    std::string name = (dot != std::string::npos && dot > 0) ? file.substr(0, dot) : file;
    return uniqueName(name, taken);
}

}  // namespace lurvando::scripts
