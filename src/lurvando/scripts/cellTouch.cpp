#include "lurvando/scripts/cellTouch.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Log.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/browser/listRules.h"
#include "lurvando/browser/projectNumbers.h"
#include "lurvando/browser/services.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"
#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;

namespace {

// A choice row under the finger: a shade lighter than the menu colour, the popup's own.
const Color kRowPressed = Color::rgb255(55, 55, 55);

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

std::vector<std::string> labelsFrom(const std::vector<ChoiceRow>& rows, std::size_t first) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < rows.size(); ++i) out.push_back(rows[i].label);
    return out;
}

std::vector<std::string> namesOf(const std::vector<NamedId>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

// --- the popup -------------------------------------------------------------------------------

// What a pick acts on: the tapped cell, found again through its block's group, since the column
// may change while a dialog or a file pick is up.
struct CellTarget {
    std::weak_ptr<Editor> editor;
    Handle block;
    int idParameter = 0;
    std::string kind;       // the layout's choice kind
    std::string blockName;
};

Editor* editorOf(const CellTarget& t, std::size_t* index) {
    auto ed = t.editor.lock();
    if (!ed || !ed->outer.alive()) return nullptr;
    for (std::size_t i = 0; i < ed->blockViews.size(); ++i)
        if (ed->blockViews[i].group.handle() == t.block) {
            if (i >= ed->scriptList.size() || t.idParameter < 1 ||
                std::size_t(t.idParameter) > ed->scriptList[i].params.size())
                return nullptr;
            *index = i;
            return ed.get();
        }
    return nullptr;
}

ChoiceParam* paramOf(Editor& ed, std::size_t i, int idParameter) {
    return std::get_if<ChoiceParam>(&ed.scriptList[i].params[std::size_t(idParameter) - 1]);
}

ParamCell* cellOf(Editor& ed, std::size_t i, int idParameter) {
    for (auto& c : ed.blockViews[i].cells)
        if (c.idParameter == idParameter) return &c;
    return nullptr;
}

void setLabel(Editor& ed, std::size_t i, int idParameter, const std::string& label) {
    if (ParamCell* c = cellOf(ed, i, idParameter)) c->second.setText(label);
}

void writeScripts(Editor& ed) {
    if (!ed.scriptsReadable || !ed.object) return;
    if (auto r = funsL::writeScripts(*ed.object, ed.scriptList); !r) log::warning("scripts not stored: " + r.error().message);
}

// Stores a choice in the tapped cell, relabels it and writes scripts.txt.
void storeChoice(const CellTarget& t, const ChoiceParam& value, const std::string& label) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = value;
    else return;
    writeScripts(*ed);
    setLabel(*ed, i, t.idParameter, label);
}

// Sets the id of the cell's choice in place (its kind unchanged), relabels it, writes scripts.txt.
void storeId(const CellTarget& t, Id id, const std::string& label) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    ChoiceParam* p = paramOf(*ed, i, t.idParameter);
    if (!p) return;
    p->value = id;
    setLabel(*ed, i, t.idParameter, label);
    writeScripts(*ed);
}

struct Popup {
    Engine* e = nullptr;
    std::weak_ptr<Editor> editor;
    Display group, catcher;
    std::shared_ptr<widgets::ScrollView> view;
    bool closed = false;
};

void closePopup(Popup& p, double fadeMs) {
    if (p.closed) return;
    p.closed = true;
    p.catcher.remove();
    if (fadeMs > 0) fadeOutAndRemove(*p.e, p.group, fadeMs);
    else p.group.remove();
    if (auto ed = p.editor.lock()) ed->isBusy = false;
}

// The pick action of a kind; returns true when it opened a dialog, which then stands in the
// popup's place.
using Pick = std::function<bool(const ChoiceRow&)>;

void openPopup(Editor& ed, std::size_t index, const ParamCell& cell, std::vector<ChoiceRow> rows, Pick pick) {
    Engine& e = ed.e;
    Stage& st = e.stage();
    const double W = g.W, H = e.contentHeight();
    const BlockView& view = ed.blockViews[index];
    auto p = std::make_shared<Popup>();
    p->e = &e;
    p->editor = currentEditorWeak();
    p->catcher = st.newImage({}, "images/notVisible.png", BaseDir::Resource, W, H);
    p->catcher.setPosition(g.CENTER_X, g.CENTER_Y).setTag("choice.catcher");

    const double width = W / 1.45, rowH = W / 8;
    const double height = std::min(rowH * double(rows.size()), H / 3);
    // The top edge stands at the tapped box's centre less the offset by which the block's content
    // group sits below the block's centre line (W/10 for heads, W/40 for the others).
    const double top = view.group.y() + ed.scroll->scrollY() + ed.scroll->view().worldBounds().y + cell.hit.y() -
                       cell.heightParameters / 2;
    p->group = st.newGroup();
    p->group.setPosition(g.CENTER_X, top).setTag("choice.popup");
    widgets::ScrollViewOptions o;
    o.parent = p->group.handle();
    o.left = -width / 2;
    o.top = 0;
    o.width = width;
    o.height = height;
    o.contentHeight = rowH * double(rows.size());
    p->view = widgets::ScrollView::create(e, o);
    p->group.setScale(0.25, 0.25).setAlpha(0);
    TransitionParams in;
    in.timeMs = 100;
    in.easing = Easing::OutQuad;
    in.xScale = in.yScale = 1;
    in.alpha = 1;
    e.transitions().to(p->group.handle(), in);
    ed.isBusy = true;

    std::weak_ptr<Popup> weak = p;
    auto shared = std::make_shared<Pick>(std::move(pick));
    Handle content = p->view->content().handle();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        Display r = st.newRect(content, width / 2, rowH * (double(k) + 0.5), width, rowH);
        r.setFillColor(colors::kMenuItem).setTag("choice.row:" + std::to_string(k + 1));
        TextOptions t;
        t.text = rows[k].label;
        t.fontSize = g.fontSize2;
        Display label = st.newText(content, t);
        label.setAnchor(0, 0.5).setPosition(W / 50, r.y());
        ChoiceRow row = rows[k];
        r.addTouchListener([weak, r, row, shared](const TouchEvent& ev) {
            auto pp = weak.lock();
            if (!pp || pp->closed) return true;
            Display self = r;
            if (ev.phase == TouchPhase::Began) {
                self.setFillColor(kRowPressed);
                pp->e->input().setFocus(ev.target, ev.id);
            } else if (ev.phase == TouchPhase::Moved) {
                self.setFillColor(colors::kMenuItem);
                pp->e->input().setFocus({}, ev.id);
                pp->view->takeFocus(ev);
            } else {
                self.setFillColor(colors::kMenuItem);
                pp->e->input().setFocus({}, ev.id);
                // Closed first, so a dialog the pick opens finds the editor no longer busy; a
                // dialog takes the popup's place at once rather than under its fade.
                closePopup(*pp, 200);
                if ((*shared)(row)) pp->group.remove();
            }
            return true;
        });
    }
    // The catcher holds the popup alive as long as it stands.
    p->catcher.addTouchListener([p](const TouchEvent& ev) {
        if (ev.phase == TouchPhase::Ended) closePopup(*p, 100);
        return true;
    });
}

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
    return browser::uniqueName(name, taken);
}

namespace {

// --- creations and picks ---------------------------------------------------------------------

void newScene(const CellTarget& t, const ObjectRef& open) {
    auto scenes = funsL::readScenes(open.project);
    if (!scenes) return;
    auto taken = namesOf(*scenes);
    auto ed = t.editor.lock();
    if (!ed) return;
    newInputLine(
        ed->e, words(26), words(27), [taken](const std::string& text) { return browser::checkName(text, taken); },
        browser::uniqueName(words(28), taken), [t, open](InputResult r) {
            std::size_t i = 0;
            if (!r.isOk || !editorOf(t, &i)) return;
            std::string name = browser::replaceLineBreaks(r.value);
            auto id = browser::takeSceneId(open.project);
            if (!id) return;
            if (auto c = funsL::createScene({open.project, *id}); !c) {
                log::warning("scene not created: " + c.error().message);
                return;
            }
            auto list = funsL::readScenes(open.project);
            if (!list) return;
            list->push_back({name, *id});
            (void)funsL::writeScenes(open.project, *list);
            storeId(t, *id, name);
        });
}

void importMedia(const CellTarget& t, const ObjectRef& owner) {
    auto ed = t.editor.lock();
    const auto& sv = browser::services();
    if (!ed || !sv.dialogs) return;
    const bool sound = t.kind == "sounds";
    PickCallback done = [t, owner, sound](const PickedFile& picked) {
        std::size_t i = 0;
        if (!picked.ok || !editorOf(t, &i)) return;
        auto id = funsL::takeId(owner.project, sound ? Counter::Sound : Counter::Image);
        if (!id) return;
        auto added = sound ? funsL::addSoundToObject(owner, *id) : funsL::addImageToObject(owner, *id);
        if (!added) {
            log::warning("file not imported: " + added.error().message);
            return;
        }
        auto list = sound ? funsL::readSounds(owner) : funsL::readImages(owner);
        if (!list) return;
        std::string name = importedName(picked.origFileName.value_or(""), namesOf(*list));
        list->push_back({name, *id});
        (void)(sound ? funsL::writeSounds(owner, *list) : funsL::writeImages(owner, *list));
        storeId(t, *id, name);
    };
    if (sound) {
        Engine* e = &ed->e;
        funsL::importSound(*sv.dialogs, [e](int delayMs, std::function<void()> fn) {
            e->timers().add(delayMs, [fn](const TimerEvent&) { fn(); });
        }, done);
    } else {
        funsL::importImage(*sv.dialogs, done);
    }
}

std::optional<Id> heldFunction(const CellTarget& t) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return std::nullopt;
    const ChoiceParam* p = paramOf(*ed, i, t.idParameter);
    if (!p || !p->value) return std::nullopt;
    if (const Id* id = std::get_if<Id>(&*p->value)) return *id;
    return std::nullopt;
}

void newFunction(const CellTarget& t, const ObjectRef& open, std::vector<std::string> taken) {
    auto ed = t.editor.lock();
    if (!ed) return;
    newInputLine(
        ed->e, words(257), words(258), [taken](const std::string& text) { return browser::checkName(text, taken); },
        browser::uniqueName(words(259), taken), [t, open](InputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            std::string name = browser::replaceLineBreaks(r.value);
            auto functions = funsL::readFunctions(open.sceneRef());
            if (!functions) return;
            auto id = nextFreeIdInProject(open, NewEntry::Function);
            if (!id) return;
            functions->insert(functions->begin(), FunctionEntry{*id, name, 1});
            if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = {"function", *id};
            writeScripts(*ed);
            (void)funsL::writeFunctions(open.sceneRef(), *functions);
            setLabel(*ed, i, t.idParameter, name);
        });
}

void renameFunction(const CellTarget& t, const ObjectRef& open, std::vector<std::string> taken) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    const ParamCell* cell = cellOf(*ed, i, t.idParameter);
    std::string current = cell ? cell->second.text() : std::string();
    newInputLine(
        ed->e, words(260), "", [taken](const std::string& text) { return browser::checkName(text, taken); }, current,
        [t, open](InputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            auto held = heldFunction(t);
            if (!held) return;
            auto functions = funsL::readFunctions(open.sceneRef());
            if (!functions) return;
            std::string name = browser::replaceLineBreaks(r.value);
            auto it = std::find_if(functions->begin(), functions->end(), [&](const FunctionEntry& f) { return f.id == *held; });
            if (it == functions->end()) return;
            it->name = name;
            // Every cell of the open object's scripts that names the function shows its new name.
            for (std::size_t b = 0; b < ed->scriptList.size() && b < ed->blockViews.size(); ++b)
                for (std::size_t k = 0; k < ed->scriptList[b].params.size(); ++k)
                    if (const auto* c = std::get_if<ChoiceParam>(&ed->scriptList[b].params[k]);
                        c && c->kind == "function" && c->value == std::optional<std::variant<Id, std::string>>(*held))
                        setLabel(*ed, b, int(k) + 1, name);
            (void)funsL::writeFunctions(open.sceneRef(), *functions);
        });
}

void pickFunction(const CellTarget& t, const ObjectRef& open, const ChoiceRow& row) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed || !row.value.value) return;
    const Id picked = std::get<Id>(*row.value.value);
    auto previous = heldFunction(t);
    if (previous == picked) return;
    auto functions = funsL::readFunctions(open.sceneRef());
    if (!functions) return;
    if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = row.value;
    writeScripts(*ed);
    for (auto& f : *functions)
        if (f.id == picked) {
            if (f.useCount < Id::kMax) ++f.useCount;
            break;
        }
    if (previous)
        for (auto it = functions->begin(); it != functions->end(); ++it)
            if (it->id == *previous) {
                if (it->useCount > 0) --it->useCount;
                // A stored count may lag behind the blocks (a copy of a block names the function
                // too); the entry goes only once no block of the scene still names it.
                if (it->useCount < 1) {
                    std::size_t uses = functionUsesInScene(open.sceneRef(), *previous);
                    if (uses == 0) functions->erase(it);
                    else it->useCount = std::int32_t(std::min<std::size_t>(uses, Id::kMax));
                }
                break;
            }
    (void)funsL::writeFunctions(open.sceneRef(), *functions);
    setLabel(*ed, i, t.idParameter, row.label);
}

void newData(const CellTarget& t, const ObjectRef& open, std::vector<std::string> taken) {
    auto ed = t.editor.lock();
    if (!ed) return;
    const bool variables = t.kind == "variables";
    inputLineData(
        ed->e, words(variables ? 249 : 254), words(250),
        [taken](const std::string& text) { return browser::checkName(text, taken); },
        browser::uniqueName(words(variables ? 251 : 255), taken), [t, open, variables](DataInputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            std::string name = browser::replaceLineBreaks(r.value);
            const bool global = r.locality != "local";
            const DataFile file = variables ? DataFile::Variables : DataFile::Arrays;
            auto list = global ? funsL::readVariables(open.project, file) : funsL::readVariables(open, file);
            if (!list) return;
            NewEntry entry = variables ? (global ? NewEntry::GlobalVariable : NewEntry::LocalVariable)
                                       : (global ? NewEntry::GlobalArray : NewEntry::LocalArray);
            auto id = nextFreeIdInProject(open, entry);
            if (!id) return;
            list->insert(list->begin(), VariableEntry{*id, name, std::nullopt});
            (void)(global ? funsL::writeVariables(open.project, file, *list) : funsL::writeVariables(open, file, *list));
            setLabel(*ed, i, t.idParameter, name);
            if (ChoiceParam* p = paramOf(*ed, i, t.idParameter))
                *p = {std::string(global ? "global" : "local") + (variables ? "Variable" : "Array"), *id};
            writeScripts(*ed);
        });
}

// The pick action of a cell's kind over the rows as they were read at the release.
Pick pickFor(const CellTarget& t, const ObjectRef& open, const DrawLists& lists, const std::vector<ChoiceRow>& rows) {
    const std::string& kind = t.kind;
    if (kind == "scenes")
        return [t, open](const ChoiceRow& row) {
            if (row.action == RowAction::Create) return newScene(t, open), true;
            storeChoice(t, row.value, row.label);
            return false;
        };
    if (kind == "backgrounds" || kind == "images" || kind == "sounds") {
        ObjectRef owner = open;
        if (kind == "backgrounds" && !lists.objects.empty()) owner.object = lists.objects.front().id;
        return [t, owner](const ChoiceRow& row) {
            if (row.action == RowAction::Create) return importMedia(t, owner), false;
            storeChoice(t, row.value, row.label);
            return false;
        };
    }
    if (kind == "function") {
        auto taken = labelsFrom(rows, 2);
        return [t, open, taken](const ChoiceRow& row) {
            if (row.action == RowAction::NewFunction) return newFunction(t, open, taken), true;
            if (row.action == RowAction::RenameFunction) return renameFunction(t, open, taken), true;
            pickFunction(t, open, row);
            return false;
        };
    }
    if (kind == "variables" || kind == "arrays") {
        auto taken = labelsFrom(rows, 1);
        return [t, open, taken](const ChoiceRow& row) {
            if (row.action == RowAction::Create) return newData(t, open, taken), true;
            storeChoice(t, row.value, row.label);
            return false;
        };
    }
    return [t](const ChoiceRow& row) {
        storeChoice(t, row.value, row.label);
        return false;
    };
}

bool sameData(const DrawLists& a, const DrawLists& b) {
    return a.globalVariables == b.globalVariables && a.localVariables == b.localVariables &&
           a.globalArrays == b.globalArrays && a.localArrays == b.localArrays;
}

// Every formula cell and every variable or list choice of the column shows what the files now
// name: the data pad of the formula editor renames and deletes variables and lists.
void relabelData(Editor& ed, const DrawLists& lists) {
    for (std::size_t b = 0; b < ed.scriptList.size() && b < ed.blockViews.size(); ++b) {
        const BlockRecord& r = ed.scriptList[b];
        for (ParamCell& c : ed.blockViews[b].cells) {
            if (c.idParameter < 1 || std::size_t(c.idParameter) > r.params.size()) continue;
            const BlockParam& p = r.params[std::size_t(c.idParameter) - 1];
            if (const auto* f = std::get_if<Formula>(&p); f && c.tag == "cell")
                c.third.setText(loadFormula(*f, std::nullopt, lists));
            else if (const auto* choice = std::get_if<ChoiceParam>(&p);
                     choice && c.tag == "function" && (c.typeParameter == "variables" || c.typeParameter == "arrays"))
                c.second.setText(choiceLabel(c.typeParameter, *choice, r.name, lists));
        }
    }
}

// Opens the formula editor on a formula cell's parameter; it edits the record in the column in
// place, writes scripts.txt and sets the cell's text when it closes (and every cell that shows a
// variable or list when the editor's data pad changed one).
void openFormulaCell(Editor& ed, std::size_t blockIndex, std::size_t paramIndex, Display cellText) {
    formula::FormulaEditorArgs a;
    a.script = &ed.scriptList;
    a.blockIndex = blockIndex;
    a.paramIndex = paramIndex;
    Engine* ep = &ed.e;
    std::vector<BlockRecord>* list = &ed.scriptList;
    a.preview = [ep, list, blockIndex] {
        BlockView v = createBlock(*ep, (*list)[blockIndex], readOpenDrawLists());
        return formula::BlockPreview{v.group, v.height};
    };
    // The names a formula shows are read anew for every redraw, as the block drawing reads them.
    a.formulaText = [](const Formula& f, std::optional<std::size_t> cursor) {
        return loadFormula(f, cursor, readOpenDrawLists());
    };
    std::weak_ptr<Editor> weak = currentEditorWeak();
    a.onClose = [cellText, weak, before = readOpenDrawLists()](const std::string& text) mutable {
        cellText.setText(text);
        auto ed = weak.lock();
        if (!ed) return;
        DrawLists now = readOpenDrawLists();
        if (!sameData(before, now)) relabelData(*ed, now);
    };
    formula::openFormulaEditor(ed.e, std::move(a));
}

void onCellTouch(const std::weak_ptr<Editor>& weak, Handle block, int idParameter, const TouchEvent& ev) {
    auto ed = weak.lock();
    if (!ed) return;
    std::size_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < ed->blockViews.size(); ++i)
        if (ed->blockViews[i].group.handle() == block) index = i, found = true;
    if (!found || index >= ed->scriptList.size()) return;
    ParamCell* cell = cellOf(*ed, index, idParameter);
    if (!cell) return;
    const bool formula = cell->tag == "cell";
    Input& in = ed->e.input();
    if (ev.phase == TouchPhase::Began) {
        if (formula) cell->second.setYScale(2);
        in.setFocus(ev.target, ev.id);
        return;
    }
    if (ev.phase == TouchPhase::Moved) {
        if (std::abs(ev.y - ev.yStart) > kPressSlop) {
            if (formula) cell->second.setYScale(1);
            in.setFocus({}, ev.id);
            ed->scroll->takeFocus(ev);
        }
        return;
    }
    in.setFocus({}, ev.id);
    if (formula) {
        cell->second.setYScale(1);
        if (idParameter >= 1) openFormulaCell(*ed, index, std::size_t(idParameter - 1), cell->third);
        return;
    }
    if (!ed->object) return;
    CellTarget t{weak, block, idParameter, cell->typeParameter, ed->scriptList[index].name};
    DrawLists lists = readDrawLists(*ed->object);
    auto rows = choiceRows(t.kind, t.blockName, lists, *ed->object);
    if (rows.empty()) return;
    Pick pick = pickFor(t, *ed->object, lists, rows);
    openPopup(*ed, index, *cell, std::move(rows), std::move(pick));
}

}  // namespace

void attachCellTouch(Editor& ed, BlockView& view) {
    std::weak_ptr<Editor> weak = currentEditorWeak();
    if (weak.lock().get() != &ed) return;
    Handle block = view.group.handle();
    for (auto& cell : view.cells) {
        int id = cell.idParameter;
        cell.hit.addTouchListener([weak, block, id](const TouchEvent& ev) {
            auto ed = weak.lock();
            if (!ed || ed->isDragging()) return false;
            onCellTouch(weak, block, id, ev);
            return true;
        });
    }
}

void inputLineData(Engine& e, const std::string& title, const std::string& subtitle,
                   std::function<std::string(const std::string&)> check, const std::string& initial,
                   std::function<void(DataInputResult)> callback) {
    const double W = g.W, w = W / 1.08 - 2 * W / 17, side = w / 12.5;
    auto locality = std::make_shared<std::string>("global");
    InputLineExtra extra;
    TextOptions probe;
    probe.text = words(17);
    probe.fontSize = g.fontSize1;
    Display measure = e.stage().newText({}, probe);
    const double cancelH = measure.height() + W / 30;
    measure.remove();
    extra.height = 2 * side + 2 * cancelH;
    Engine* ep = &e;
    extra.build = [ep, locality, side, cancelH, W](Handle group) {
        Stage& st = ep->stage();
        // The options stand where the buttons' tops first stood: above the buttons' centre line
        // by the room made for them and half a button.
        double y = -(2 * side + 2 * cancelH) - cancelH / 2;
        // Each option has both circles, the selected one shown: images/circle_checkbox_2.png
        // tinted for the selected option, images/circle_checkbox_1.png for the other.
        std::vector<Display> on, off, texts;
        const char* names[2] = {"global", "local"};
        for (int k = 0; k < 2; ++k) {
            TextOptions o;
            o.text = words(k == 0 ? 252 : 253);
            o.width = W / 1.4;
            Display t = st.newText(group, o);
            // Each option is as high as its circle, so the two circles stand apart.
            const double rowH = std::max(t.height(), side * 1.15);
            t.setAnchor(0.5, 0.5).setPosition(1.1 * g.CENTER_X, y + rowH / 2).setTag(std::string("data.option:") + names[k]);
            const double cx = g.CENTER_X - W / 2.75, cy = y + rowH / 2;
            Display c2 = st.newImage(group, "images/circle_checkbox_2.png", BaseDir::Resource, side, side);
            c2.setPosition(cx, cy).setFillColor(colors::kAccent).setVisible(k == 0);
            c2.setTag(std::string("data.selected:") + names[k]);
            Display c1 = st.newImage(group, "images/circle_checkbox_1.png", BaseDir::Resource, side, side);
            c1.setPosition(cx, cy).setVisible(k != 0);
            on.push_back(c2);
            off.push_back(c1);
            texts.push_back(t);
            y += rowH;
        }
        for (int k = 0; k < 2; ++k) {
            auto select = [locality, on, off, k, names](const TouchEvent& ev) {
                if (ev.phase != TouchPhase::Ended || *locality == names[k]) return true;
                *locality = names[k];
                for (std::size_t j = 0; j < 2; ++j) {
                    Display(on[j]).setVisible(int(j) == k);
                    Display(off[j]).setVisible(int(j) != k);
                }
                return true;
            };
            Display(on[std::size_t(k)]).addTouchListener(select);
            Display(off[std::size_t(k)]).addTouchListener(select);
            Display(texts[std::size_t(k)]).addTouchListener(select);
        }
    };
    newInputLineUntrimmedWithExtra(
        e, title, subtitle, check ? Validator(std::move(check)) : Validator(), initial,
        [locality, callback](InputResult r) {
            if (callback) callback({r.isOk, r.value, r.isOk ? *locality : std::string()});
        },
        extra);
}

}  // namespace lurvando::scripts
