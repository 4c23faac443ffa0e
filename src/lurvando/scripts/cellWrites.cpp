// What a picked row writes: the choice stored in the cell, or what the list creates first (a new
// scene, an imported image or sound, a new or renamed scene function, a new variable or list).

#include <algorithm>
#include <memory>

#include "engine/core/Log.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/unreadableNotice.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/cellTarget.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;
using column::writeList;

namespace cells {

// Writes index only on success, so callers test the result before they use it. The pointer does
// not own the editor: each callback asks for it again instead of keeping it while a dialog is up.
Editor* editorOf(const CellTarget& t, std::size_t* index) {
    auto ed = t.editor.lock();
    if (!ed || !ed->outer.alive()) return nullptr;
    for (std::size_t i = 0; i < ed->blockViews.size(); ++i)
        if (ed->blockViews[i].group.handle() == t.block) {
            // Ids run from 1 to the number of parameters: on a record with 3 parameters, 0 and 4
            // both give null.
            if (i >= ed->scriptList.size() || t.idParameter < 1 ||
                std::size_t(t.idParameter) > ed->scriptList[i].params.size())
                return nullptr;
            *index = i;
            return ed.get();
        }
    return nullptr;
}

// Checks no range itself, so i and idParameter must have passed editorOf first; id 1 reads
// params[0]. The pointer leads into the record, so writing through it changes the column's script
// in memory, and writeList then stores it.
ChoiceParam* paramOf(Editor& ed, std::size_t i, int idParameter) {
    return std::get_if<ChoiceParam>(&ed.scriptList[i].params[std::size_t(idParameter) - 1]);
}

// The index must be within blockViews. The pointer leads into the view's own cells and lasts only
// as long as that view.
ParamCell* cellOf(Editor& ed, std::size_t i, int idParameter) {
    for (auto& c : ed.blockViews[i].cells)
        if (c.idParameter == idParameter) return &c;
    return nullptr;
}

// Changes the shown text alone, never the record; a parameter without a cell is passed over.
void setLabel(Editor& ed, std::size_t i, int idParameter, const std::string& label) {
    if (ParamCell* c = cellOf(ed, i, idParameter)) c->second.setText(label);
}

namespace {

// Skips the rows before `first`, which offer actions and are no names: with 5 rows and first = 2
// it returns the labels of rows 2, 3 and 4. Too few rows give an empty list.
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

// Stores a choice in the tapped cell, relabels it and writes scripts.txt.
void storeChoice(const CellTarget& t, const ChoiceParam& value, const std::string& label) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    // A parameter that holds a formula by now has no choice to replace, so nothing is written.
    if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = value;
    else return;
    // A write that failed drew the column again from the file; the old views are gone.
    if (writeList(*ed)) setLabel(*ed, i, t.idParameter, label);
}

// Sets the id of the cell's choice in place (its kind unchanged), relabels it, writes scripts.txt.
void storeId(const CellTarget& t, Id id, const std::string& label) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    ChoiceParam* p = paramOf(*ed, i, t.idParameter);
    if (!p) return;
    p->value = id;
    // The label is set before the write, while index i still fits the views: a failed write draws
    // the column anew from the file, and that drawing must not be relabelled.
    setLabel(*ed, i, t.idParameter, label);
    writeList(*ed);
}

void newScene(const CellTarget& t, const ObjectRef& open) {
    auto scenes = funsL::readScenes(open.project);
    if (!scenes) return;
    // These names serve the dialog's check and its suggested name; the list itself is read again
    // after the answer.
    auto taken = namesOf(*scenes);
    auto ed = t.editor.lock();
    if (!ed) return;
    newInputLine(
        ed->e, words(26), words(27), [taken](const std::string& text) { return checkName(text, taken); },
        uniqueName(words(28), taken), [t, open](InputResult r) {
            std::size_t i = 0;
            // The cell is looked for before an id is taken or a file made, so a block that went
            // away during the dialog leaves no new scene behind.
            if (!r.isOk || !editorOf(t, &i)) return;
            std::string name = replaceLineBreaks(r.value);
            auto id = takeSceneId(open.project);
            if (!funsL::landed(id) || !funsL::landed(funsL::createScene({open.project, *id}))) return;
            // Read again here, so that the entry is added to the list as it stands now and not to
            // the one from before the dialog.
            auto list = funsL::readScenes(open.project);
            if (!list) return;
            list->push_back({name, *id});
            // The cell names the scene only once the scenes list holds it.
            if (!funsL::landed(funsL::writeScenes(open.project, *list))) return;
            storeId(t, *id, name);
        });
}

void importMedia(const CellTarget& t, const ObjectRef& owner) {
    auto ed = t.editor.lock();
    const auto& sv = services();
    if (!ed || !sv.dialogs) return;
    const bool sound = t.kind == "sounds";
    PickCallback done = [t, owner, sound](const PickedFile& picked) {
        std::size_t i = 0;
        // The notice comes before the test of the pick, which would otherwise return without it.
        notifyIfNotCopied(picked);
        if (!picked.ok || !editorOf(t, &i)) return;
        auto list = sound ? funsL::readSounds(owner) : funsL::readImages(owner);
        // A missing list is no failure: it counts as empty and is created further down with its
        // first entry.
        if (!list && !list.missing()) {
            // A list that cannot be read is never written over (its copy is kept aside).
            funsL::notify(unreadableFileText(list.error(), recordPath(owner, sound ? Record::Sounds : Record::Images)));
            return;
        }
        auto id = takeMediaId(owner, sound ? Counter::Sound : Counter::Image, list.valueOr({}));
        if (!funsL::landed(id)) return;
        // The file before the list that names it.
        if (!funsL::landed(sound ? funsL::addSoundToObject(owner, *id) : funsL::addImageToObject(owner, *id))) return;
        // Reached without a list only when it was missing, so starting from an empty one
        // overwrites nothing.
        if (!list) list = std::vector<NamedId>{};
        // The name is made unique against the list just read. A pick without an original file name
        // passes an empty text.
        std::string name = importedName(picked.origFileName.value_or(""), namesOf(*list));
        list->push_back({name, *id});
        // The cell names the file only once its list holds it.
        if (!funsL::landed(sound ? funsL::writeSounds(owner, *list) : funsL::writeImages(owner, *list))) return;
        storeId(t, *id, name);
    };
    if (sound) {
        // The delays of the sound import run on the engine's timers. The callback captures the
        // engine and not the editor, so a waiting import does not keep the editor alive.
        Engine* e = &ed->e;
        funsL::importSound(*sv.dialogs, [e](int delayMs, std::function<void()> fn) {
            e->timers().add(delayMs, [fn](const TimerEvent&) { fn(); });
        }, done);
    } else {
        funsL::importImage(*sv.dialogs, done);
    }
}

// Gives the function id the cell names at this moment. It is empty when the editor or block is
// gone, the parameter holds a formula, nothing is chosen, or the choice is a text and not an id.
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
        ed->e, words(257), words(258), [taken](const std::string& text) { return checkName(text, taken); },
        uniqueName(words(259), taken), [t, open](InputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            std::string name = replaceLineBreaks(r.value);
            // The functions belong to the scene, not to the object. They are read after the
            // answer, so the write below keeps what was added while the dialog stood.
            auto functions = funsL::readFunctions(open.sceneRef());
            if (!functions) return;
            auto id = nextFreeIdInProject(open, NewEntry::Function);
            if (!id) return;
            // The new entry goes to the front and starts with a use count of 1, for the cell that
            // is about to name it.
            functions->insert(functions->begin(), FunctionEntry{*id, name, 1});
            // The function is stored before the block names it.
            if (!funsL::landed(funsL::writeFunctions(open.sceneRef(), *functions))) return;
            if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = {"function", *id};
            if (writeList(*ed)) setLabel(*ed, i, t.idParameter, name);
        });
}

void renameFunction(const CellTarget& t, const ObjectRef& open, std::vector<std::string> taken) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed) return;
    const ParamCell* cell = cellOf(*ed, i, t.idParameter);
    // The dialog starts with the name the cell shows, or with an empty text when the cell is not
    // found.
    std::string current = cell ? cell->second.text() : std::string();
    newInputLine(
        ed->e, words(260), "", [taken](const std::string& text) { return checkName(text, taken); }, current,
        [t, open](InputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            // The function is read from the cell at the answer, not at the opening, so the rename
            // meets the one the cell names now.
            auto held = heldFunction(t);
            if (!held) return;
            auto functions = funsL::readFunctions(open.sceneRef());
            if (!functions) return;
            std::string name = replaceLineBreaks(r.value);
            auto it = std::find_if(functions->begin(), functions->end(), [&](const FunctionEntry& f) { return f.id == *held; });
            if (it == functions->end()) return;
            // Blocks name a function by its id, so a rename writes the functions list alone;
            // scripts.txt stays as it is and only the labels change.
            it->name = name;
            if (!funsL::landed(funsL::writeFunctions(open.sceneRef(), *functions))) return;
            // Every cell of the open object's scripts that names the function shows its new name.
            for (std::size_t b = 0; b < ed->scriptList.size() && b < ed->blockViews.size(); ++b)
                for (std::size_t k = 0; k < ed->scriptList[b].params.size(); ++k)
                    if (const auto* c = std::get_if<ChoiceParam>(&ed->scriptList[b].params[k]);
                        c && c->kind == "function" && c->value == std::optional<std::variant<Id, std::string>>(*held))
                        setLabel(*ed, b, int(k) + 1, name);
        });
}

// Moves one use from the function held before to the picked one. The order matters: the old id is
// read before it is overwritten, and the counts change only after the block is written.
void pickFunction(const CellTarget& t, const ObjectRef& open, const ChoiceRow& row) {
    std::size_t i = 0;
    Editor* ed = editorOf(t, &i);
    if (!ed || !row.value.value) return;
    // A function row has to carry an id here: std::get throws on a text value.
    const Id picked = std::get<Id>(*row.value.value);
    auto previous = heldFunction(t);
    // Picking the same function again leaves the block and the counts alone. An empty cell never
    // equals the picked id, so it goes on.
    if (previous == picked) return;
    // Read before the record is touched, so an unreadable list leaves the cell with its old
    // choice.
    auto functions = funsL::readFunctions(open.sceneRef());
    if (!functions) return;
    if (ChoiceParam* p = paramOf(*ed, i, t.idParameter)) *p = row.value;
    // A write that failed drew the column again from the file: the uses stay as they were.
    if (!writeList(*ed)) return;
    for (auto& f : *functions)
        if (f.id == picked) {
            // The count stops at Id::kMax instead of growing past it.
            if (f.useCount < Id::kMax) ++f.useCount;
            break;
        }
    if (previous)
        for (auto it = functions->begin(); it != functions->end(); ++it)
            if (it->id == *previous) {
                // A count of 3 becomes 2 and no scan is needed. A count of 1 becomes 0 and the
                // scene is searched: with no use left the entry goes, with 2 uses found the count
                // is set to 2.
                if (it->useCount > 0) --it->useCount;
                // A stored count may lag behind the blocks (a copy of a block names the function
                // too); the entry goes only once no block of the scene still names it.
                if (it->useCount < 1) {
                    std::size_t uses = functionUsesInScene(open.sceneRef(), *previous);
                    if (uses == 0) functions->erase(it);
                    else it->useCount = std::int32_t(std::min<std::size_t>(uses, Id::kMax));
                }
                // The loop has to end here, since erase makes the iterator invalid.
                break;
            }
    setLabel(*ed, i, t.idParameter, row.label);
    funsL::landed(funsL::writeFunctions(open.sceneRef(), *functions));
}

void newData(const CellTarget& t, const ObjectRef& open, std::vector<std::string> taken) {
    auto ed = t.editor.lock();
    if (!ed) return;
    const bool variables = t.kind == "variables";
    inputLineData(
        ed->e, words(variables ? 249 : 254), words(250),
        [taken](const std::string& text) { return checkName(text, taken); },
        uniqueName(words(variables ? 251 : 255), taken), [t, open, variables](DataInputResult r) {
            std::size_t i = 0;
            Editor* ed = editorOf(t, &i);
            if (!r.isOk || !ed) return;
            std::string name = replaceLineBreaks(r.value);
            // Whatever is not "local" counts as global and goes to the project's file; a local
            // entry goes to the open object's file.
            const bool global = r.locality != "local";
            const DataFile file = variables ? DataFile::Variables : DataFile::Arrays;
            auto list = global ? funsL::readVariables(open.project, file) : funsL::readVariables(open, file);
            if (!list) return;
            // The id is asked for by kind and place together, so a local list asks with LocalArray
            // and a global variable with GlobalVariable.
            NewEntry entry = variables ? (global ? NewEntry::GlobalVariable : NewEntry::LocalVariable)
                                       : (global ? NewEntry::GlobalArray : NewEntry::LocalArray);
            auto id = nextFreeIdInProject(open, entry);
            if (!id) return;
            list->insert(list->begin(), VariableEntry{*id, name, std::nullopt});
            // The entry is stored before the block names it.
            if (!funsL::landed(global ? funsL::writeVariables(open.project, file, *list)
                                      : funsL::writeVariables(open, file, *list)))
                return;
            setLabel(*ed, i, t.idParameter, name);
            // The stored kind is put together from place and type: a local list gives
            // "localArray", a global variable "globalVariable". This differs from the cell's own
            // kind, which is "arrays" or "variables".
            if (ChoiceParam* p = paramOf(*ed, i, t.idParameter))
                *p = {std::string(global ? "global" : "local") + (variables ? "Variable" : "Array"), *id};
            writeList(*ed);
        });
}

}  // namespace

// The returned action copies the target and what else it needs, because it runs later, when the
// caller's lists and rows may be gone. Its result follows the comma: the call opens the dialog,
// then true or false is returned.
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
        // A background belongs to the first object of the list, so its images are read and written
        // there even when another object is open. With no objects, and for images and sounds, the
        // open object is the owner.
        if (kind == "backgrounds" && !lists.objects.empty()) owner.object = lists.objects.front().id;
        return [t, owner](const ChoiceRow& row) {
            // False, since an import puts no dialog of the editor in the popup's place.
            if (row.action == RowAction::Create) return importMedia(t, owner), false;
            storeChoice(t, row.value, row.label);
            return false;
        };
    }
    if (kind == "function") {
        // Taken names start at the third row here, and at the second for variables and lists, so
        // the action rows before them do not block a name.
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
    // Kinds without a branch above create nothing; their rows are only stored.
    return [t](const ChoiceRow& row) {
        storeChoice(t, row.value, row.label);
        return false;
    };
}

}  // namespace cells

}  // namespace lurvando::scripts
