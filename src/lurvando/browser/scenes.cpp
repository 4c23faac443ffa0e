// The scenes list of one project: open, add, copy, delete, rename, reorder by dragging, options
// and Play.

#include <algorithm>

#include "engine/core/Log.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/browser/listScreen.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

using namespace engine;
using browser::ListScreen;
using browser::RowPtr;

// State shared by the screen's callbacks. They capture it as a weak_ptr and lock it on entry, so a
// callback that comes after the screen is gone does nothing.
struct ScenesScreen {
    std::shared_ptr<ListScreen> s;
    // The 1 only gives the field a valid id to start with; scene_scenes replaces it with the id
    // parsed from the folder name before any row is loaded.
    Id project = *Id::make(1);
    std::string folder, name;
};
using ScreenPtr = std::shared_ptr<ScenesScreen>;

// Reads the names from the rows, so a copy or a new scene already counts here once its row has
// been pushed, before the next name is chosen.
std::vector<std::string> namesOf(const ListScreen& s) {
    std::vector<std::string> out;
    for (auto& r : s.rows) out.push_back(r->elementName);
    return out;
}

// Row order is the stored order, and idSlot plays no part in it. A row whose elementId is not a
// valid Id is left out of the result.
std::vector<NamedId> listOf(const ListScreen& s) {
    std::vector<NamedId> out;
    for (auto& r : s.rows)
        if (auto id = Id::make(r->elementId)) out.push_back({r->elementName, *id});
    return out;
}

// Writes the rows as scenes.txt; a failed write is shown in a notice and the caller puts the rows
// back as they were, so the list shows what is stored.
bool writeList(const ScenesScreen& p) { return funsL::landed(funsL::writeScenes(p.project, listOf(*p.s))); }

// A scene the list no longer names: its folder goes. One that cannot be removed is only waste,
// since new scene ids pass over existing folders; the user's change has landed.
void removeSceneFolder(const ScenesScreen& p, int sceneId) {
    if (auto id = Id::make(sceneId))
        if (auto r = funsL::deleteFolder(SceneRef{p.project, *id}); !r)
            engine::log::warning("scene folder left behind: " + r.error().message);
}

// Slots count from 1 and the result is the row's centre: with h = 100, slot 1 rests at 50 and slot
// 3 at 250.
double restY(const ListScreen& s, int slot) { return s.h * (slot - 0.5); }

// The strings are captured by value because the next screen is started from inside leave, when
// this screen and its rows may no longer be there to read from.
void openScene(const ScreenPtr& p, int sceneId, const std::string& sceneName) {
    std::string path = p->folder + "/scene_" + std::to_string(sceneId) + "/objects";
    std::string projectName = p->name;
    p->s->leave([path, projectName, sceneName, sceneId] { scene_objects(path, projectName, sceneName, sceneId); });
}

RowPtr buildRow(const ScreenPtr& p, int slot, const NamedId& scene);

// Takes a zero-based index, while idSlot counts from 1. After index 2 of five rows is erased,
// placeFrom(s, 2) gives the two rows behind it slots 3 and 4; the rows before it have not moved.
void placeFrom(ListScreen& s, std::size_t from) {
    for (std::size_t i = from; i < s.rows.size(); ++i) {
        s.rows[i]->idSlot = int(i) + 1;
        s.placeRow(s.rows[i], restY(s, int(i) + 1));
    }
}

// Returns true only when the folder was copied and the list naming the copy was stored. The list
// is written last, so scenes.txt does not name a scene whose folder failed to copy.
bool copyScene(const ScreenPtr& p, const RowPtr& row) {
    auto id = takeSceneId(p->project);
    if (!id) {
        browser::copyFailedNotice(id.error());
        return false;
    }
    // The name is made unique against the rows as they are now, so when several marked rows are
    // copied in one go, each copy also avoids the names given to the copies before it.
    std::string newName = uniqueName(row->elementName, namesOf(*p->s));
    auto src = Id::make(row->elementId);
    if (!src) return false;
    if (auto r = funsL::copyScene({p->project, *src}, {p->project, *id}); !r) {
        browser::copyFailedNotice(r.error());
        return false;
    }
    // buildRow looks for icon.png in the new scene's folder, so the row can only be built once the
    // folder has been copied.
    p->s->rows.push_back(buildRow(p, int(p->s->rows.size()) + 1, {newName, *id}));
    if (writeList(*p)) return true;
    // Takes the row off the screen and out of the list again, so the rows match the stored list
    // that does not name the copy.
    p->s->rows.back()->group.remove();
    p->s->rows.pop_back();
    return false;
}

// When a single scene is left, the list gives way to that scene's objects; with any other count
// this does nothing.
void afterSceneCountChange(const ScreenPtr& p) {
    if (p->s->rows.size() == 1) {
        auto r = p->s->rows.front();
        openScene(p, r->elementId, r->elementName);
    }
}

void deleteRow(const ScreenPtr& p, const RowPtr& row) {
    ListScreen& s = *p->s;
    auto it = std::find(s.rows.begin(), s.rows.end(), row);
    if (it == s.rows.end()) return;
    // The index is worked out before the erase, which invalidates the iterator. It serves twice:
    // to put the row back after a failed write and to tell placeFrom where the gap begins.
    std::size_t at = std::size_t(it - s.rows.begin());
    // The list stops naming the scene before its folder goes.
    s.rows.erase(it);
    if (!writeList(*p)) {
        // The row's display group has not been touched yet, so putting the pointer back at its old
        // index is enough to undo the deletion.
        s.rows.insert(s.rows.begin() + std::ptrdiff_t(at), row);
        return;
    }
    removeSceneFolder(*p, row->elementId);
    row->group.remove();
    // The screen is about to be left for the one remaining scene, so closing the gap, setting the
    // scroll height and showing the notice are skipped.
    if (s.rows.size() == 1) {
        afterSceneCountChange(p);
        return;
    }
    placeFrom(s, at);
    s.setScrollHeight(s.h * double(s.rows.size()), true);
    browser::countNotice(34, 1);
}

// closed is handed on to the row dialog and may be null: rename mode uses it to put the rows back
// in place, while the row's own menu has nothing to undo.
void renameDialog(const ScreenPtr& p, const RowPtr& row, std::function<void()> closed) {
    std::weak_ptr<ScenesScreen> weak = p;
    p->s->renameRowDialog(row, 31, 27, namesOf(*p->s), [weak, row](const std::string& name) {
        if (auto p2 = weak.lock()) {
            const std::string old = row->elementName;
            // The new name goes into the row first because writeList takes the names from the
            // rows; if the write fails, the old one is set again.
            p2->s->setRowName(row, name);
            if (!writeList(*p2)) p2->s->setRowName(row, old);
        }
    }, std::move(closed));
}

// Runs for each movement of the finger and stores the order as soon as the row reaches another
// slot, so nothing is left to write at the drop. Movement within the same slot returns before any
// write.
void dragMove(const ScreenPtr& p, const RowPtr& row, double y) {
    ListScreen& s = *p->s;
    int n = int(s.rows.size());
    int target = sceneSlotFor(y, s.h, n);
    auto it = std::find(s.rows.begin(), s.rows.end(), row);
    if (it == s.rows.end()) return;
    int from = int(it - s.rows.begin()) + 1;
    if (target == from) return;
    s.rows.erase(it);
    // The row is already out of the list, so target - 1 is the right index in both directions.
    // Dragging B to slot 4 in A B C D E leaves A C D E, and inserting at index 3 gives A C D B E.
    s.rows.insert(s.rows.begin() + (target - 1), row);
    // An order that was not stored is not shown: the row stays in its slot.
    if (!writeList(*p)) {
        s.rows.erase(s.rows.begin() + (target - 1));
        s.rows.insert(s.rows.begin() + (from - 1), row);
        return;
    }
    // Only the rows between the two slots change place. In a move from 2 to 4, slots 2, 3 and 4
    // are renumbered and the others are left alone.
    int lo = std::min(from, target), hi = std::max(from, target);
    for (int i = lo; i <= hi; ++i) {
        auto& r = s.rows[std::size_t(i - 1)];
        r->idSlot = i;
        if (r == row) r->aimPosY = restY(s, i);  // the dragged row follows the finger until the drop
        else s.glideRow(r, restY(s, i));
    }
}

// Builds the row for a given slot but does not add it to s.rows; the caller pushes it and must
// pass the slot that matches that place. An icon path is handed over only if the file exists.
RowPtr buildRow(const ScreenPtr& p, int slot, const NamedId& scene) {
    ListScreen& s = *p->s;
    std::string icon = p->folder + "/scene_" + scene.id.text() + "/icon.png";
    std::optional<std::string> iconPath;
    if (funsL::fileExists(icon)) iconPath = icon;
    auto row = s.makeRow(restY(s, slot), 0.9 * s.h, s.W / 2.12, scene.name, iconPath, true, true,
                         ListScreen::Menu2::Handle);
    row->idSlot = slot;
    row->elementId = scene.id.value();
    return row;
}

// The exact reverse of startRenameMode: the buttons show again and the row parts move back by W /
// 11. The two must be called in pairs, or the rows end up shifted sideways. upkeep also sets the
// scroll height anew.
void endRenameMode(const ScreenPtr& p, bool upkeep) {
    ListScreen& s = *p->s;
    s.leaveRenameTitle();
    for (auto& r : s.rows) {
        r->menu.setAlpha(1);
        r->menu2.setAlpha(0.5);
        for (Display d : {r->stroke, r->container, r->name}) d.setX(d.x() + s.W / 11);
    }
    if (upkeep) s.setScrollHeight(s.h * double(s.rows.size()), true);
}

void loadRows(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    // The order in the file decides the slots. When the read fails no row is built, and the list
    // screen is given the error together with the path of the record.
    if (auto scenes = funsL::readScenes(p->project))
        for (std::size_t i = 0; i < scenes->size(); ++i) s.rows.push_back(buildRow(p, int(i) + 1, (*scenes)[i]));
    else
        s.refuseUnreadable(scenes.error(), recordPath(p->project, Record::Scenes));
    s.setScrollHeight(s.h * double(s.rows.size()), false);
}

// "+" asks for a name and adds a new empty scene at the end of the list.
void addScene(const ScreenPtr& p) {
    std::weak_ptr<ScenesScreen> weak = p;
    // The names are taken once, when the dialog opens; the check of the typed text and the
    // suggested name both work on this same snapshot.
    auto taken = namesOf(*p->s);
    newInputLine(
        p->s->e, words(26), words(27), [taken](const std::string& t) { return checkName(t, taken); },
        uniqueName(words(28), taken), [weak](InputResult r) {
            auto p2 = weak.lock();
            if (!p2 || !r.isOk) return;
            auto id = takeSceneId(p2->project);
            if (!funsL::landed(id)) return;
            std::string name = replaceLineBreaks(r.value);
            // The folder is made before the row is added and the list written, so a failure here
            // leaves both the shown and the stored list unchanged.
            if (!funsL::landed(funsL::createScene({p2->project, *id}))) return;
            p2->s->rows.push_back(buildRow(p2, int(p2->s->rows.size()) + 1, {name, *id}));
            if (!writeList(*p2)) {
                p2->s->rows.back()->group.remove();
                p2->s->rows.pop_back();
                return;
            }
            p2->s->setScrollHeight(p2->s->h * double(p2->s->rows.size()), false);
        });
}

void addFloatingButtons(const ScreenPtr& p) {
    std::weak_ptr<ScenesScreen> weak = p;
    p->s->floatingButton(0, "button.plus", [weak] {
        auto p2 = weak.lock();
        // The button acts only in the plain list mode, so no scene can be added while a selection
        // or a rename is under way.
        if (!p2 || p2->s->mode != "back") return;
        if (p2->s->readOnly) funsL::notify(p2->s->readOnlyNotice);
        else addScene(p2);
    }, "", false);
    p->s->addPlay();
}

void startRenameMode(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    s.enterRenameTitle();
    for (auto& r : s.rows) {
        r->menu.setAlpha(0);
        r->menu2.setAlpha(0);
        for (Display d : {r->stroke, r->container, r->name}) d.setX(d.x() - s.W / 11);
    }
    s.setScrollHeight(s.h * double(s.rows.size()), true);
}

void copyMarked(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    // chosen is a list of its own, so the rows that copyScene appends to s.rows do not disturb the
    // loop. A copy that fails is not counted, and the loop goes on to the next row.
    auto chosen = s.endSelection();
    int c = 0;
    for (const auto& row : chosen)
        if (copyScene(p, row)) ++c;
    browser::countNotice(32, c);
    s.setScrollHeight(s.h * double(s.rows.size()), false);
}

// Stores the list after each row instead of once at the end. With three rows marked and the second
// write failing, the first is gone, the second is put back, the third is untouched and the notice
// counts 1.
void deleteMarked(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    auto chosen = s.endSelection();
    int removed = 0;
    for (const auto& r : chosen) {
        auto it = std::find(s.rows.begin(), s.rows.end(), r);
        if (it == s.rows.end()) continue;
        const auto at = it - s.rows.begin();
        s.rows.erase(it);
        // The rows not yet deleted stay, as stored.
        if (!writeList(*p)) {
            s.rows.insert(s.rows.begin() + at, r);
            break;
        }
        removeSceneFolder(*p, r->elementId);
        r->group.remove();
        ++removed;
    }
    // Marked rows can lie anywhere in the list, so the slots are renumbered from the top.
    placeFrom(s, 0);
    browser::countNotice(34, removed);
    if (!s.rows.empty()) s.setScrollHeight(s.h * double(s.rows.size()), true);
    if (s.rows.empty()) {
        // A project never stays without a scene: scene 1 anew, the counters reset.
        // The counters are reset before the new scene takes its first object id, and the scene's
        // folder is made before the list names it; the list stays empty when a write fails.
        ProjectCounters fresh{1, 0, 0, 0};
        auto one = *Id::make(1);
        // The conditions run from left to right and stop at the first write that fails, in which
        // case the scene is not opened.
        if (!funsL::landed(funsL::writeCounters(p->project, fresh)) ||
            !funsL::landed(funsL::createScene({p->project, one})) ||
            !funsL::landed(funsL::writeScenes(p->project, {{words(28), one}})))
            return;
        openScene(p, 1, words(28));
        return;
    }
    if (s.rows.size() == 1) afterSceneCountChange(p);
}

// The main menu (copy, delete, rename, options), back to the projects, rename mode and the
// check button of a selection.
void installMenuActions(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ScenesScreen> weak = p;
    // readOnly is looked at once, here, to choose the entries; with a read-only list only the
    // options remain, since the other three would write.
    if (s.readOnly) s.installActions({{9, "options"}});
    else s.installActions({{4, "copy"}, {5, "delete"}, {6, "rename"}, {9, "options"}});
    s.selectionShift = s.W / 20;
    s.backTarget = [weak] {
        if (auto p2 = weak.lock()) p2->s->leave(scene_projects);
    };
    s.modeActions["startoptions"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        // The mode goes back to the plain one before the screen is left, and the folder and name
        // are copied out because p2 is not held by the callback.
        p2->s->mode = "back";
        std::string f = p2->folder, n = p2->name;
        p2->s->leave([f, n] { scene_options(f, n); });
    };
    s.modeActions["startrename"] = [weak] {
        if (auto p2 = weak.lock()) startRenameMode(p2);
    };
    s.endRename = [weak] {
        if (auto p2 = weak.lock()) endRenameMode(p2, false);
    };
    s.onRename = [weak](const RowPtr& row) {
        auto p2 = weak.lock();
        if (!p2) return;
        // The rows were shifted by startRenameMode; the closing callback moves them back, whatever
        // came of the dialog's own write.
        renameDialog(p2, row, [weak] {
            if (auto p3 = weak.lock()) endRenameMode(p3, true);
        });
    };
    s.modeActions["checkcopy"] = [weak] {
        if (auto p2 = weak.lock()) copyMarked(p2);
    };
    s.modeActions["checkdelete"] = [weak] {
        if (auto p2 = weak.lock()) deleteMarked(p2);
    };
}

// A tap opens the scene; a long press drags it to another place in the list.
void installRowTouches(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ScenesScreen> weak = p;
    s.canLongPress = [](const RowPtr&) { return true; };
    s.onDragMove = [weak](const RowPtr& row, double y) {
        if (auto p2 = weak.lock()) dragMove(p2, row, y);
    };
    s.onDrop = [weak](const RowPtr& row) {
        auto p2 = weak.lock();
        if (!p2) return;
        // dragMove has already stored the order and updated idSlot, so the drop only moves the row
        // from under the finger to its slot.
        p2->s->placeRow(row, restY(*p2->s, row->idSlot));
    };
    s.onRowEnd = [weak](const RowPtr& row, bool quick) {
        auto p2 = weak.lock();
        // Only a quick touch in the plain list mode opens the scene; the end of a drag, or a tap
        // in another mode, does not.
        if (p2 && quick && p2->s->mode == "back") openScene(p2, row->elementId, row->elementName);
    };
}

// A row's own menu: copy, delete, rename.
void installRowMenu(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ScenesScreen> weak = p;
    s.rowMenuEntries = [](const RowPtr&) {
        return std::vector<std::pair<int, std::string>>{{4, "copy"}, {5, "delete"}, {6, "rename"}};
    };
    s.onRowMenu = [weak](const RowPtr& row, const std::string& action) {
        auto p2 = weak.lock();
        if (!p2) return;
        if (action == "copy") {
            // copyScene shows no notice on success, because copyMarked counts several copies into
            // one; the single copy is therefore reported here.
            if (copyScene(p2, row)) {
                p2->s->setScrollHeight(p2->s->h * double(p2->s->rows.size()), false);
                browser::countNotice(32, 1);
            }
        } else if (action == "delete") {
            deleteRow(p2, row);
        } else if (action == "rename") {
            renameDialog(p2, row, nullptr);
        }
    };
}

}  // namespace

void scene_scenes(const std::string& projectFolder, const std::string& projectName) {
    Engine* ep = Engine::current();
    if (!ep) return;
    auto pid = parseProjectFolderName(projectFolder);
    if (!pid) return;
    // Set only after the folder name has parsed, so a call that is refused leaves the open project
    // as it was. scene_objects relies on both values being set.
    g.IDPROJECT = projectFolder;
    g.NMPROJECT = projectName;
    auto p = std::make_shared<ScenesScreen>();
    p->project = *pid;
    p->folder = projectFolder;
    p->name = projectName;
    p->s = std::make_shared<ListScreen>(*ep, "scenes");
    // The callbacks hold p weakly and the local pointer ends with this function, so the list
    // screen is given p to keep it alive.
    p->s->keep(p);
    p->s->build(projectName);
    // Rows come before the menu actions, which pick their entries from the list's read-only state
    // at the moment they are installed.
    loadRows(p);
    addFloatingButtons(p);
    installMenuActions(p);
    installRowTouches(p);
    installRowMenu(p);
}

}  // namespace lurvando
