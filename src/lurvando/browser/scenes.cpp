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

struct ScenesScreen {
    std::shared_ptr<ListScreen> s;
    Id project = *Id::make(1);
    std::string folder, name;
};
using ScreenPtr = std::shared_ptr<ScenesScreen>;

std::vector<std::string> namesOf(const ListScreen& s) {
    std::vector<std::string> out;
    for (auto& r : s.rows) out.push_back(r->elementName);
    return out;
}

std::vector<NamedId> listOf(const ListScreen& s) {
    std::vector<NamedId> out;
    for (auto& r : s.rows)
        if (auto id = Id::make(r->elementId)) out.push_back({r->elementName, *id});
    return out;
}

void writeList(const ScenesScreen& p) {
    if (auto r = funsL::writeScenes(p.project, listOf(*p.s)); !r) engine::log::warning("scenes not stored: " + r.error().message);
}

double restY(const ListScreen& s, int slot) { return s.h * (slot - 0.5); }

void openScene(const ScreenPtr& p, int sceneId, const std::string& sceneName) {
    std::string path = p->folder + "/scene_" + std::to_string(sceneId) + "/objects";
    std::string projectName = p->name;
    p->s->leave([path, projectName, sceneName, sceneId] { scene_objects(path, projectName, sceneName, sceneId); });
}

RowPtr buildRow(const ScreenPtr& p, int slot, const NamedId& scene);

void placeFrom(ListScreen& s, std::size_t from) {
    for (std::size_t i = from; i < s.rows.size(); ++i) {
        s.rows[i]->idSlot = int(i) + 1;
        s.placeRow(s.rows[i], restY(s, int(i) + 1));
    }
}

bool copyScene(const ScreenPtr& p, const RowPtr& row) {
    auto id = takeSceneId(p->project);
    if (!id) return false;
    std::string newName = uniqueName(row->elementName, namesOf(*p->s));
    auto src = Id::make(row->elementId);
    if (!src) return false;
    if (auto r = funsL::copyScene({p->project, *src}, {p->project, *id}); !r) {
        browser::copyFailedNotice(r.error());
        return false;
    }
    p->s->rows.push_back(buildRow(p, int(p->s->rows.size()) + 1, {newName, *id}));
    writeList(*p);
    return true;
}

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
    std::size_t at = std::size_t(it - s.rows.begin());
    if (auto id = Id::make(row->elementId)) (void)funsL::deleteFolder(SceneRef{p->project, *id});
    row->group.remove();
    s.rows.erase(it);
    writeList(*p);
    if (s.rows.size() == 1) {
        afterSceneCountChange(p);
        return;
    }
    placeFrom(s, at);
    s.setScrollHeight(s.h * double(s.rows.size()), true);
    browser::countNotice(34, 1);
}

void renameDialog(const ScreenPtr& p, const RowPtr& row, std::function<void()> closed) {
    std::weak_ptr<ScenesScreen> weak = p;
    p->s->renameRowDialog(row, 31, 27, namesOf(*p->s), [weak, row](const std::string& name) {
        if (auto p2 = weak.lock()) {
            p2->s->setRowName(row, name);
            writeList(*p2);
        }
    }, std::move(closed));
}

void dragMove(const ScreenPtr& p, const RowPtr& row, double y) {
    ListScreen& s = *p->s;
    int n = int(s.rows.size());
    int target = sceneSlotFor(y, s.h, n);
    auto it = std::find(s.rows.begin(), s.rows.end(), row);
    if (it == s.rows.end()) return;
    int from = int(it - s.rows.begin()) + 1;
    if (target == from) return;
    s.rows.erase(it);
    s.rows.insert(s.rows.begin() + (target - 1), row);
    writeList(*p);
    int lo = std::min(from, target), hi = std::max(from, target);
    for (int i = lo; i <= hi; ++i) {
        auto& r = s.rows[std::size_t(i - 1)];
        r->idSlot = i;
        if (r == row) r->aimPosY = restY(s, i);  // the dragged row follows the finger until the drop
        else s.glideRow(r, restY(s, i));
    }
}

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
    if (auto scenes = funsL::readScenes(p->project))
        for (std::size_t i = 0; i < scenes->size(); ++i) s.rows.push_back(buildRow(p, int(i) + 1, (*scenes)[i]));
    else
        s.refuseUnreadable(scenes.error(), recordPath(p->project, Record::Scenes));
    s.setScrollHeight(s.h * double(s.rows.size()), false);
}

// "+" asks for a name and adds a new empty scene at the end of the list.
void addScene(const ScreenPtr& p) {
    std::weak_ptr<ScenesScreen> weak = p;
    auto taken = namesOf(*p->s);
    newInputLine(
        p->s->e, words(26), words(27), [taken](const std::string& t) { return checkName(t, taken); },
        uniqueName(words(28), taken), [weak](InputResult r) {
            auto p2 = weak.lock();
            if (!p2 || !r.isOk) return;
            auto id = takeSceneId(p2->project);
            if (!id) return;
            std::string name = replaceLineBreaks(r.value);
            if (auto c = funsL::createScene({p2->project, *id}); !c) {
                engine::log::warning("scene not created: " + c.error().message);
                return;
            }
            p2->s->rows.push_back(buildRow(p2, int(p2->s->rows.size()) + 1, {name, *id}));
            writeList(*p2);
            p2->s->setScrollHeight(p2->s->h * double(p2->s->rows.size()), false);
        });
}

void addFloatingButtons(const ScreenPtr& p) {
    std::weak_ptr<ScenesScreen> weak = p;
    p->s->floatingButton(0, "button.plus", [weak] {
        auto p2 = weak.lock();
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
    auto chosen = s.endSelection();
    int c = 0;
    for (const auto& row : chosen)
        if (copyScene(p, row)) ++c;
    browser::countNotice(32, c);
    s.setScrollHeight(s.h * double(s.rows.size()), false);
}

void deleteMarked(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    auto chosen = s.endSelection();
    int removed = 0;
    for (const auto& r : chosen) {
        if (auto id = Id::make(r->elementId)) (void)funsL::deleteFolder(SceneRef{p->project, *id});
        r->group.remove();
        s.rows.erase(std::find(s.rows.begin(), s.rows.end(), r));
        writeList(*p);
        ++removed;
    }
    placeFrom(s, 0);
    browser::countNotice(34, removed);
    if (!s.rows.empty()) s.setScrollHeight(s.h * double(s.rows.size()), true);
    if (s.rows.empty()) {
        // A project never stays without a scene: scene 1 anew, the counters reset.
        ProjectCounters fresh{1, 0, 0, 0};
        (void)funsL::writeCounters(p->project, fresh);
        auto one = *Id::make(1);
        (void)funsL::writeScenes(p->project, {{words(28), one}});
        (void)funsL::createScene({p->project, one});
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
    if (s.readOnly) s.installActions({{9, "options"}});
    else s.installActions({{4, "copy"}, {5, "delete"}, {6, "rename"}, {9, "options"}});
    s.selectionShift = s.W / 20;
    s.backTarget = [weak] {
        if (auto p2 = weak.lock()) p2->s->leave(scene_projects);
    };
    s.modeActions["startoptions"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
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
        p2->s->placeRow(row, restY(*p2->s, row->idSlot));
    };
    s.onRowEnd = [weak](const RowPtr& row, bool quick) {
        auto p2 = weak.lock();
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
    g.IDPROJECT = projectFolder;
    g.NMPROJECT = projectName;
    auto p = std::make_shared<ScenesScreen>();
    p->project = *pid;
    p->folder = projectFolder;
    p->name = projectName;
    p->s = std::make_shared<ListScreen>(*ep, "scenes");
    p->s->keep(p);
    p->s->build(projectName);
    loadRows(p);
    addFloatingButtons(p);
    installMenuActions(p);
    installRowTouches(p);
    installRowMenu(p);
}

}  // namespace lurvando
