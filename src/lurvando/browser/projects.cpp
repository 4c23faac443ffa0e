// The project list: the user's projects in one of the two stored orders, with opening, creating,
// copying, deleting, renaming, importing, the order switch and the community links.

#include <algorithm>

#include "engine/core/Log.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/browser/listScreen.h"
#include "lurvando/browser/newProject.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/mainScene.h"
#include "lurvando/frame/storage/projectTransfer.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

using namespace engine;
using browser::ListScreen;
using browser::RowPtr;

// The list's state is kept in parallel: s->rows and ids run in display order, while projects has
// an order of its own that ids points into with one-based positions. With ids {3, 1, 2} the top
// row shows projects[2]. Each insert or removal must therefore change all three, or rows open,
// rename and delete the wrong project.
struct ProjectsScreen {
    std::shared_ptr<ListScreen> s;
    std::vector<ProjectListEntry> projects;
    ProjectOrder ids;  // row i shows projects[ids[i] - 1]
};
using ScreenPtr = std::shared_ptr<ProjectsScreen>;

std::vector<std::string> namesOf(const std::vector<ProjectListEntry>& list) {
    std::vector<std::string> out;
    for (auto& p : list) out.push_back(p.name);
    return out;
}

// The stored list and orders, to change and store again in one atomic write.
std::optional<ProjectIndex> storedIndex() {
    auto s = funsL::readSettings();
    if (!s) return std::nullopt;
    ProjectIndex index = s->index;
    // Positions from the settings are later used as indices, so both orders are repaired against
    // the project count before a caller sees them.
    index.byOpening = repairedOrder(index.byOpening, index.projects.size());
    index.byCreation = repairedOrder(index.byCreation, index.projects.size());
    return index;
}

// Stores the list and orders; a failed write is shown in a notice and the caller shows the stored
// list (the screen built anew from the settings, or the row put back).
bool storeIndex(const ProjectIndex& index) { return funsL::landed(funsL::writeProjectIndex(index)); }

// A project the list no longer names: its folder goes. One that cannot be removed is only waste,
// since new project numbers pass over existing folders; the user's change has landed.
void removeProjectFolder(Id project) {
    if (auto r = funsL::deleteFolder(project); !r) engine::log::warning("project folder left behind: " + r.error().message);
}

// Renumbers and moves the rows after one is inserted or erased. Slots count from 1 and a row's y
// is its middle: with h = 100 the first two rows get slots 1 and 2 at y 50 and 150.
void placeRows(ListScreen& s) {
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        s.rows[i]->idSlot = int(i) + 1;
        s.placeRow(s.rows[i], s.h * (double(i) + 0.5));
    }
}

double rowsBottom(ListScreen& s) { return s.h * double(s.rows.size()); }

// Gives the one-based position in projects of the project a row shows, or 0 when the row is no
// longer in the list. Callers test for 0 before they subtract 1 to get an index.
int positionOf(const ProjectsScreen& p, const RowPtr& row) {
    auto it = std::find(p.s->rows.begin(), p.s->rows.end(), row);
    if (it == p.s->rows.end()) return 0;
    return p.ids[std::size_t(it - p.s->rows.begin())];
}

RowPtr buildRow(ProjectsScreen& p, int slot, const ProjectListEntry& entry) {
    ListScreen& s = *p.s;
    std::string icon = entry.folder() + "/icon.png";
    std::optional<std::string> iconPath;
    if (funsL::fileExists(icon)) iconPath = icon;
    auto row = s.makeRow(s.h * (slot - 0.5), 0.55 * s.h, s.W / 1.75, entry.name, iconPath, true, true,
                         ListScreen::Menu2::HiddenCheckbox);
    row->idSlot = slot;
    row->elementId = entry.project.value();
    return row;
}

// Records the opening, leaves the list and goes to the project. The new order is stored but p->ids
// is left alone, since this screen is on its way out.
void openRow(const ScreenPtr& p, const RowPtr& row) {
    auto it = std::find(p->s->rows.begin(), p->s->rows.end(), row);
    if (it == p->s->rows.end()) return;
    std::size_t slot = std::size_t(it - p->s->rows.begin());
    int pos = p->ids[slot];
    ProjectOrder opened = orderAfterOpen(p->ids, pos);
    engine::log::info("opening order: " + encodeProjectOrder(opened));
    // The new order holds positions in the list on screen. Stored beside a list of another length
    // it would name missing projects or skip some, so it is written only when both counts agree.
    if (auto index = storedIndex(); index && index->projects.size() == p->projects.size()) {
        index->byOpening = opened;
        storeIndex(*index);
    }
    // Taken by value before the screen is left, so that the calls below do not lean on the list's
    // own storage.
    ProjectListEntry entry = p->projects[std::size_t(pos - 1)];
    p->s->leave(nullptr);
    auto scenes = funsL::readScenes(entry.project);
    // A project with exactly one scene skips the scene list and opens that scene's objects. No
    // scenes, several scenes or a failed read lead to the scene list.
    if (scenes && scenes->size() == 1) {
        // The scene list is bypassed on this path, so the current project's folder and name are
        // set here before the objects screen is built.
        g.IDPROJECT = entry.folder();
        g.NMPROJECT = entry.name;
        const NamedId& sc = scenes->front();
        scene_objects(entry.folder() + "/scene_" + sc.id.text() + "/objects", entry.name, sc.name, sc.id.value());
    } else {
        scene_scenes(entry.folder(), entry.name);
    }
}

// Copies one project from its row menu: number, folder, stored list, and only then the list on
// screen, so a step that fails earlier adds no row.
void copyRow(const ScreenPtr& p, const RowPtr& row) {
    int pos = positionOf(*p, row);
    if (pos == 0) return;
    // Read before a number is taken, because the failure branch writes this snapshot's counter
    // back.
    auto before = funsL::readSettings();
    if (!before) return;
    auto n = takeProjectNumber();
    if (!n) return browser::copyFailedNotice(n.error());
    const ProjectListEntry& src = p->projects[std::size_t(pos - 1)];
    ProjectListEntry entry{uniqueName(src.name, namesOf(p->projects)), *n};
    if (auto r = funsL::copyProject(src.project, *n); !r) {
        // Nothing was made: the number goes back, so the counter is as it was.
        browser::copyFailedNotice(r.error());
        funsL::landed(funsL::writeSetting(kKeyCounterProjects, Json(before->counterProjects)));
        return;
    }
    auto index = storedIndex();
    if (!index) return;
    appendProject(*index, entry);
    if (!storeIndex(*index)) {
        p->s->leave(scene_projects);
        return;
    }
    // The copy goes to the end of projects, so no existing position changes, and its own position
    // is the new size. With ids {2, 1, 3} the copy becomes position 4 and ids {4, 2, 1, 3}, which
    // puts it in the top row.
    p->projects.push_back(entry);
    p->ids.insert(p->ids.begin(), int(p->projects.size()));
    auto newRow = buildRow(*p, 1, entry);
    p->s->rows.insert(p->s->rows.begin(), newRow);
    placeRows(*p->s);
    p->s->setScrollHeight(rowsBottom(*p->s), false);
}

void deleteRow(const ScreenPtr& p, const RowPtr& row) {
    auto it = std::find(p->s->rows.begin(), p->s->rows.end(), row);
    if (it == p->s->rows.end()) return;
    std::size_t slot = std::size_t(it - p->s->rows.begin());
    int pos = p->ids[slot];
    // The list stops naming the project before its folder goes; a list not stored keeps the row.
    if (auto index = storedIndex()) {
        removeProject(*index, pos);
        if (!storeIndex(*index)) return;
    }
    // The project's number must be read before the erase below, after which pos refers to the next
    // project or to none.
    removeProjectFolder(p->projects[std::size_t(pos - 1)].project);
    row->group.remove();
    p->s->rows.erase(it);
    p->projects.erase(p->projects.begin() + (pos - 1));
    // Erasing from projects moves later entries down by one, so the order has to follow: removing
    // position 1 from {3, 1, 2} must leave {2, 1}.
    p->ids = orderAfterRemove(p->ids, pos);
    if (p->projects.empty()) {
        p->s->leave(scene_projects);
        return;
    }
    placeRows(*p->s);
    p->s->setScrollHeight(rowsBottom(*p->s), true);
    browser::countNotice(37, 1);
}

// Serves both the row menu, which passes no closed callback, and rename mode, which passes one to
// end the mode. The position is looked up when the name arrives, not when the dialog opens, as the
// screen or the row may be gone by then.
void renameDialog(const ScreenPtr& p, const RowPtr& row, std::function<void()> closed) {
    std::weak_ptr<ProjectsScreen> weak = p;
    p->s->renameRowDialog(row, 39, 40, namesOf(p->projects), [weak, row](const std::string& name) {
        auto p2 = weak.lock();
        if (!p2) return;
        int pos = positionOf(*p2, row);
        if (pos <= 0) return;
        if (auto index = storedIndex(); index && index->projects.size() == p2->projects.size()) {
            renameProject(*index, pos, name);
            if (!storeIndex(*index)) return;  // the row keeps the stored name
        }
        p2->projects[std::size_t(pos - 1)].name = name;
        p2->s->setRowName(row, name);
    }, std::move(closed));
}

// Copies the selected rows in one go. The counter is advanced in the local c and written once
// after the loop, along with the list, instead of once per copy.
void checkCopy(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    auto chosen = s.endSelection();
    auto settings = funsL::readSettings();
    if (!settings) return;
    int c = settings->counterProjects;
    auto index = storedIndex();
    bool any = false;
    for (const auto& row : chosen) {
        auto it = std::find(s.rows.begin(), s.rows.end(), row);
        int pos = p->ids[std::size_t(it - s.rows.begin())];
        auto n = nextFreeProjectNumber(c);
        if (!n) break;
        const ProjectListEntry src = p->projects[std::size_t(pos - 1)];
        // projects already holds the copies made earlier in this loop, so two copies in one run
        // cannot be given the same name unnoticed.
        ProjectListEntry entry{uniqueName(src.name, namesOf(p->projects)), *n};
        if (auto r = funsL::copyProject(src.project, *n); !r) {
            browser::copyFailedNotice(r.error());  // the number stays free for the next copy
            continue;
        }
        c = n->value();
        any = true;
        // Unlike the single copy, this one goes to the front of projects, so each existing
        // position rises by one. ids, the stored index and the rows must all take the same insert
        // before the next pass looks up a position. Copying A and then B leaves B's copy on top.
        p->projects.insert(p->projects.begin(), entry);
        p->ids = orderAfterInsertFirst(p->ids);
        if (index) insertProjectFirst(*index, entry);
        // Each new row is built at slot 1, so several copies overlap until placeRows spreads them
        // after the loop.
        s.rows.insert(s.rows.begin(), buildRow(*p, 1, entry));
    }
    // The counter first: a list that names the copies never meets a counter below them.
    if (!funsL::landed(funsL::writeSetting(kKeyCounterProjects, Json(c))) || (any && index && !storeIndex(*index))) {
        s.leave(scene_projects);
        return;
    }
    placeRows(s);
    s.setScrollHeight(rowsBottom(s), false);
}

// Removes the selected rows from the screen and the index first, then stores once. Positions are
// looked up afresh on each pass because every removal shifts the later ones.
void checkDelete(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    auto chosen = s.endSelection();
    auto index = storedIndex();
    int removed = 0;
    std::vector<Id> gone;
    for (const auto& row : chosen) {
        auto it = std::find(s.rows.begin(), s.rows.end(), row);
        std::size_t slot = std::size_t(it - s.rows.begin());
        int pos = p->ids[slot];
        // Numbers are collected here because the entry is erased a few lines below, while its
        // folder is removed only after the list is stored.
        gone.push_back(p->projects[std::size_t(pos - 1)].project);
        row->group.remove();
        s.rows.erase(it);
        p->projects.erase(p->projects.begin() + (pos - 1));
        p->ids = orderAfterRemove(p->ids, pos);
        if (index) removeProject(*index, pos);
        ++removed;
    }
    if (removed == 0) return;
    // The folders go once the list without them is stored; otherwise the stored list is shown.
    if (index && !storeIndex(*index)) {
        s.leave(scene_projects);
        return;
    }
    for (Id project : gone) removeProjectFolder(project);
    browser::countNotice(37, removed);
    if (s.rows.empty()) {
        s.leave(scene_projects);
        return;
    }
    placeRows(s);
    s.setScrollHeight(rowsBottom(s), true);
}

// Undoes what startrename set up: the title goes back and the row menu buttons, hidden during the
// mode, show again. Both endRename and the close of the rename dialog come through here.
void endRenameMode(const ScreenPtr& p) {
    p->s->leaveRenameTitle();
    for (auto& r : p->s->rows) r->menu.setAlpha(1);
}

// The import's listener: runs once the archive is unpacked and checked, whatever screen is shown.
void addImported(const std::string& folder) {
    auto id = parseProjectFolderName(folder);
    if (!id) return;
    auto options = funsL::readOptions(*id);
    if (!options) {
        funsL::notify(words(267));
        return;
    }
    auto index = storedIndex();
    if (!index) return;
    // Options without a name fall back to the same default word the new project dialog offers, and
    // uniqueName then keeps it apart from the stored names.
    std::string name = options->name.value_or(words(43));
    appendProject(*index, {uniqueName(name, namesOf(index->projects)), *id});
    storeIndex(*index);
    // The list is built again only when it is what the user sees; any other screen stays.
    if (g.SCENE && *g.SCENE == "projects") {
        auto it = g.SCENES.find("projects");
        if (it != g.SCENES.end()) {
            auto* e = engine::Engine::current();
            // The old list is not left through leave on this path, so its objects are taken off
            // the stage by their keys before the new one is built.
            for (auto key : it->second)
                if (e) e->stage().remove(engine::Handle::fromKey(key));
        }
        scene_projects();
    }
    funsL::notify(words(266));
}

}  // namespace

// Builds the list from the settings each time it is called, which is why the failure paths above
// use it to drop unsaved changes from the screen.
void scene_projects() {
    Engine* ep = Engine::current();
    if (!ep) return;
    auto p = std::make_shared<ProjectsScreen>();
    p->s = std::make_shared<ListScreen>(*ep, "projects");
    ListScreen& s = *p->s;
    s.keep(p);
    s.build(words(1));
    setProjectsScreen([] { scene_projects(); });

    bool byOpening = true;
    // The switch is stored as the text "true" or "false", not as a JSON boolean. A missing or
    // non-text value counts as the opening order.
    if (auto sort = funsL::readSetting(kKeySorting); sort && sort->is_string()) byOpening = sort->get<std::string>() == "true";
    if (auto listing = funsL::getProjects(byOpening)) {
        p->projects = listing->projects;
        p->ids = listing->ids;
    }
    for (std::size_t i = 0; i < p->ids.size(); ++i)
        s.rows.push_back(buildRow(*p, int(i) + 1, p->projects[std::size_t(p->ids[i] - 1)]));
    s.setScrollHeight(rowsBottom(s), false);

    // Handlers stored on the ListScreen capture this weak pointer, because p owns the ListScreen
    // and a shared capture would make a cycle. Each one locks it and does nothing if the screen is
    // gone.
    std::weak_ptr<ProjectsScreen> weak = p;
    // Floating buttons: "+", then the two community links above it.
    s.floatingButton(0, "button.plus", [weak] {
        auto p2 = weak.lock();
        if (!p2 || p2->s->mode != "back") return;
        // The names are captured by value, so the dialog's check does not need the screen to stay
        // alive.
        std::vector<std::string> taken = namesOf(p2->projects);
        browser::inputLineProject(
            p2->s->e, words(40), [taken](const std::string& t) { return checkName(t, taken); },
            uniqueName(words(43), taken), [weak](const browser::ProjectInput& r) {
                auto p3 = weak.lock();
                if (!p3 || !r.isOk) return;
                browser::createProject(*p3->s, r.value, r.orientation);
            });
    }, "", false);
    // The handler captures the pointer and not the text, so the url must outlive the button.
    // Without a url service a tap does nothing.
    auto link = [](const char* url) {
        return [url] {
            if (auto* u = services().urls) (void)u->openUrl(url);
        };
    };
    s.floatingButton(1, "button.channel", link(kCommunityChannelUrl), "images/icon_telegram.jpg", true);
    s.floatingButton(2, "button.chat", link(kCommunityChatUrl), "images/icon_discord.png", true);

    // The names return in the modeActions keys below, as in startimport and checkcopy, so the two
    // must be changed together.
    s.installActions({{36, "import"}, {4, "copy"}, {5, "delete"}, {6, "rename"}, {41, "isSort"}});
    s.selectionShift = s.W / 7;
    s.backTarget = [weak] {
        if (auto p2 = weak.lock()) p2->s->leave(scene_main);
    };
    s.modeActions["back"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        bool sorted = true;
        if (auto sort = funsL::readSetting(kKeySorting); sort && sort->is_string()) sorted = sort->get<std::string>() == "true";
        // Index 4 is the isSort entry, the fifth in the installActions list; reordering that list
        // means changing this index. The label is chosen anew at each opening of the menu.
        p2->s->menuModes["back"]->entries[4].first = sorted ? 41 : 42;
        p2->s->openModeMenu();
    };
    s.modeActions["startimport"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        // Import has no rows to select, so the mode returns to "back" at once; row taps and the
        // "+" button respond only in that mode.
        p2->s->mode = "back";
        const auto& sv = services();
        // addImported is a plain function that holds nothing of this screen, so it can run after
        // the user has moved elsewhere.
        if (sv.dialogs && sv.archiver) funsL::importProject(*sv.dialogs, *sv.archiver, addImported);
    };
    s.modeActions["startisSort"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        bool sorted = true;
        if (auto sort = funsL::readSetting(kKeySorting); sort && sort->is_string()) sorted = sort->get<std::string>() == "true";
        p2->s->mode = "back";
        // The flipped value must be stored before the screen is rebuilt, since the new screen
        // reads its order from the settings. If the write fails, the current list stays.
        if (funsL::landed(funsL::writeSetting(kKeySorting, Json(sorted ? "false" : "true")))) p2->s->leave(scene_projects);
    };
    s.modeActions["startrename"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        p2->s->enterRenameTitle();
        // The row menus are hidden while a row is being picked for renaming; endRenameMode brings
        // them back.
        for (auto& r : p2->s->rows) r->menu.setAlpha(0);
    };
    s.endRename = [weak] {
        if (auto p2 = weak.lock()) endRenameMode(p2);
    };
    s.onRename = [weak](const RowPtr& row) {
        auto p2 = weak.lock();
        if (!p2) return;
        renameDialog(p2, row, [weak] {
            if (auto p3 = weak.lock()) endRenameMode(p3);
        });
    };
    s.modeActions["checkcopy"] = [weak] {
        if (auto p2 = weak.lock()) checkCopy(p2);
    };
    s.modeActions["checkdelete"] = [weak] {
        if (auto p2 = weak.lock()) checkDelete(p2);
    };
    s.onRowEnd = [weak](const RowPtr& row, bool quick) {
        auto p2 = weak.lock();
        if (p2 && quick && p2->s->mode == "back") openRow(p2, row);
    };
    s.rowMenuEntries = [](const RowPtr&) {
        return std::vector<std::pair<int, std::string>>{{4, "copy"}, {5, "delete"}, {6, "rename"}, {9, "options"}};
    };
    s.onRowMenu = [weak](const RowPtr& row, const std::string& action) {
        auto p2 = weak.lock();
        if (!p2) return;
        if (action == "copy") copyRow(p2, row);
        else if (action == "delete") deleteRow(p2, row);
        else if (action == "rename") renameDialog(p2, row, nullptr);
        else if (action == "options") {
            int pos = positionOf(*p2, row);
            if (pos == 0) return;
            ProjectListEntry entry = p2->projects[std::size_t(pos - 1)];
            // The entry is captured by value so that the options screen can be opened without this
            // list's data.
            p2->s->leave([entry] { scene_options(entry.folder(), entry.name); });
        }
    };
}

}  // namespace lurvando
