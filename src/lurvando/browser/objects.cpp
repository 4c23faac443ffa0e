// The objects list of one scene, with its group headers: open an object's scripts, add an object
// from a picked image, copy, delete, rename, drag, fold and unfold groups, new group, new scene,
// options and Play.

#include <algorithm>

#include "engine/core/Log.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/browser/listScreen.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/words.h"

namespace lurvando {

namespace {

using namespace engine;
using browser::ListScreen;
using browser::RowPtr;

struct ObjectsScreen {
    std::shared_ptr<ListScreen> s;
    SceneRef scene{*Id::make(1), *Id::make(1)};
    std::string objectsListPath, projectName, sceneName;
    int sceneId = 0;
    Display label, hint;
    bool renaming = false;  // rename mode: the rows stand from the top, without the background
};
using ScreenPtr = std::shared_ptr<ObjectsScreen>;

// Includes the background and the group headers, so a new name has to differ from those as well as
// from the objects.
std::vector<std::string> namesOf(const ListScreen& s) {
    std::vector<std::string> out;
    for (auto& r : s.rows) out.push_back(r->elementName);
    return out;
}

// Rebuilds the stored form from the rows on screen. Hidden rows are written like shown ones, since
// only the open flag of their header is stored; a row whose id is not valid is left out.
std::vector<ObjectsEntry> listOf(const ListScreen& s) {
    std::vector<ObjectsEntry> out;
    for (auto& r : s.rows) {
        if (r->header) out.push_back(GroupEntry{r->elementName, r->open});
        else if (auto id = Id::make(r->elementId)) out.push_back(NamedId{r->elementName, *id});
    }
    return out;
}

void loadRows(const ScreenPtr& p, const std::vector<ObjectsEntry>& entries);

// Builds the rows after the background again from objects.txt, as stored.
void reloadRows(const ScreenPtr& p) {
    auto list = funsL::readObjects(p->scene);
    if (!list) return;
    ListScreen& s = *p->s;
    const std::size_t keep = s.rows.empty() || !s.rows.front()->background ? 0 : 1;
    for (std::size_t i = keep; i < s.rows.size(); ++i) s.dropView(s.rows[i]);
    s.rows.resize(keep);
    loadRows(p, *list);
}

// Writes the rows as objects.txt. A failed write is shown in a notice and the rows are built
// again from the file, so the list shows what is stored.
bool writeList(const ScreenPtr& p) {
    if (funsL::landed(funsL::writeObjects(p->scene, listOf(*p->s)))) return true;
    reloadRows(p);
    return false;
}

// The id is dereferenced unchecked: pass the id of an object row or a freshly taken one, not that
// of a header.
ObjectRef objectRef(const ObjectsScreen& p, int id) { return {p.scene.project, p.scene.scene, *Id::make(id)}; }

// An invalid id, an unreadable image list and an empty one all give no picture, and the row is
// built without it.
std::optional<std::string> firstImage(const ObjectsScreen& p, int id) {
    auto ref = Id::make(id);
    if (!ref) return std::nullopt;
    ObjectRef o{p.scene.project, p.scene.scene, *ref};
    auto images = funsL::readImages(o);
    if (!images || images->empty()) return std::nullopt;
    return imageFile(o, images->front().id);
}

// A hidden row has no display objects; one shown again gets them when the list next looks at the
// view.
void setHidden(ListScreen& s, const RowPtr& r, bool hidden) {
    r->hidden = hidden;
    if (hidden) s.dropView(r);
}

std::vector<ObjectsRow> layoutOf(const ListScreen& s) {
    std::vector<ObjectsRow> out;
    for (auto& r : s.rows) out.push_back({r->header, r->open, r->hidden, r->height, r->aimPosY});
    return out;
}

// Stacks the shown rows after the background from 1.5 h; hidden rows keep their places.
void restack(ListScreen& s) {
    auto lay = layoutOf(s);
    stackShownRows(lay, 1.5 * s.h);
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        s.rows[i]->idSlot = int(i) + 1;
        if (s.rows[i]->hidden) s.rows[i]->aimPosY = lay[i].aimPosY;
        else s.placeRow(s.rows[i], lay[i].aimPosY);
    }
}

double lastBottom(const ListScreen& s) { return lastShownBottom(layoutOf(s)); }

// The clamp flag is set after changes that can shorten the list, such as deleting or folding, and
// left off after rows are loaded or added.
void upkeep(ListScreen& s, bool clamp) { s.setScrollHeight(lastBottom(s), clamp); }

// One row means the background alone. A group header counts as a row, so a group without objects
// already hides the hint; after a failed read there is no row at all and the hint is hidden too.
void updateHint(ObjectsScreen& p) { p.hint.setVisible(p.s->rows.size() == 1); }


// The rows are models first: the list gives them display objects while they are near the view.
RowPtr newRow(const std::string& name, int id, double height) {
    auto row = std::make_shared<browser::Row>();
    row->elementName = name;
    row->elementId = id;
    row->height = height;
    return row;
}

RowPtr objectRow(const ScreenPtr& p, const NamedId& obj) { return newRow(obj.name, obj.id.value(), p->s->h); }

RowPtr headerRow(const ScreenPtr& p, const GroupEntry& group) {
    auto row = newRow(group.name, 0, p->s->h / 2);
    row->header = true;
    row->open = group.open;
    return row;
}

// Shifts a row's icon frame, icon and name by dx (rename mode moves them left).
void shiftRow(const RowPtr& r, double dx) {
    for (Display d : {r->stroke, r->container, r->name})
        if (d) d.setX(d.x() + dx);
}

// The looks of rename mode on a row that has display objects.
void renameLook(ListScreen& s, const RowPtr& r) {
    if (r->background) {
        r->group.setVisible(false);
        return;
    }
    r->menu.setAlpha(0);
    if (!r->header) {
        r->menu2.setAlpha(0);
        shiftRow(r, -s.W / 11);
    }
}

// The display objects of a row: the background, a group header or an object with its icon.
void makeView(const ScreenPtr& p, const RowPtr& row) {
    ListScreen& s = *p->s;
    const double y = s.restingY(row);
    if (row->background) {
        auto icon = firstImage(*p, row->elementId);
        s.buildRowView(row, y, 0.55 * s.h, s.W / 2.12, icon, bool(icon), false, ListScreen::Menu2::None);
    } else if (row->header) {
        s.buildRowView(row, y, 0, s.W / 1.5, std::nullopt, false, true, ListScreen::Menu2::None);
        const double side = s.h / 4;
        row->triangle = s.e.stage().newImage(row->group.handle(), "images/triangle.png", BaseDir::Resource, side, side);
        if (!row->triangle) row->triangle = s.e.stage().newRect(row->group.handle(), 0, 0, side, side);
        row->triangle.setPosition(s.W / 11, 0);
        row->triangle.setFillColor(colors::kAccent);
        row->triangle.setRotation(row->open ? 180 : 90);
        row->name.setX(s.W / 11 + 1.25 * side);
    } else {
        s.buildRowView(row, y, 0.9 * s.h, s.W / 2.12, firstImage(*p, row->elementId), true, true,
                       ListScreen::Menu2::Handle);
    }
    if (p->renaming) renameLook(s, row);
}

// A row shown under the last shown row.
double nextRowCentre(const ListScreen& s, double height) {
    for (std::size_t i = s.rows.size(); i-- > 0;)
        if (!s.rows[i]->hidden) return s.rows[i]->aimPosY + s.rows[i]->height / 2 + height / 2;
    // Reached when no row is shown at all, as after a list that could not be read.
    return 1.5 * s.h + height / 2;
}

// The position is computed before the row joins s.rows, otherwise the search for the last shown
// row would find the new row itself. Storing the list and updating the scroll height are left to
// the caller.
void appendRow(const ScreenPtr& p, const RowPtr& row) {
    ListScreen& s = *p->s;
    // With the background alone, its bottom edge is not the place to go on from, because the label
    // lies between it and the objects. For h = 100 and a row 100 high, the centre is 150 + 50 =
    // 200.
    double y = s.rows.size() == 1 ? 1.5 * s.h + row->height / 2 : nextRowCentre(s, row->height);
    s.placeRow(row, y);
    s.rows.push_back(row);
    row->idSlot = int(s.rows.size());
    updateHint(*p);
}

bool copyObject(const ScreenPtr& p, const RowPtr& row) {
    auto id = takeObjectId(p->scene);
    if (!id) {
        browser::copyFailedNotice(id.error());
        return false;
    }
    std::string name = uniqueName(row->elementName, namesOf(*p->s));
    if (auto r = funsL::copyObject(objectRef(*p, row->elementId), objectRef(*p, id->value())); !r) {
        browser::copyFailedNotice(r.error());
        return false;
    }
    appendRow(p, objectRow(p, {name, *id}));
    return true;
}

// An object the list no longer names: its folder goes. One that cannot be removed is only waste,
// since new object ids pass over existing folders; the user's change has landed.
void removeObjectFolder(const ObjectsScreen& p, const RowPtr& row) {
    if (row->header) return;
    if (auto r = funsL::deleteFolder(objectRef(p, row->elementId)); !r)
        engine::log::warning("object folder left behind: " + r.error().message);
}

// Takes the row off the screen; its folder stays until the list without it is stored.
void removeRow(const ScreenPtr& p, const RowPtr& row) {
    ListScreen& s = *p->s;
    auto it = std::find(s.rows.begin(), s.rows.end(), row);
    if (it == s.rows.end()) return;
    std::size_t at = std::size_t(it - s.rows.begin());
    s.dropView(row);
    s.rows.erase(it);
    if (row->header)
        for (std::size_t i = at; i < s.rows.size() && s.rows[i]->hidden; ++i) setHidden(s, s.rows[i], false);
    updateHint(*p);
}

void openObject(const ScreenPtr& p, const RowPtr& row) {
    if (!hasScriptsHandler()) {
        funsL::notify("Редактор скриптов пока недоступен");
        return;
    }
    ObjectsArgs back{p->objectsListPath, p->projectName, p->sceneName, p->sceneId};
    std::string folder = p->objectsListPath.substr(0, p->objectsListPath.size() - 1) + "_" + std::to_string(row->elementId);
    std::string name = row->elementName;
    p->s->leave([name, folder, back] { openScripts(name, folder, back); });
}

// Fold or unfold the group of a header, as the walk from the header down places the rows.
void toggleGroup(const ScreenPtr& p, const RowPtr& header) {
    ListScreen& s = *p->s;
    header->open = !header->open;
    if (header->triangle) header->triangle.setRotation(header->open ? 180 : 90);
    auto it = std::find(s.rows.begin(), s.rows.end(), header);
    double bottom = header->aimPosY + header->height / 2;
    bool flag = header->open;
    for (auto r = it + 1; r != s.rows.end(); ++r) {
        auto& row = *r;
        if (row->header || flag) {
            if (row->header) flag = row->open;
            if (header->open) setHidden(s, row, false);
            if (!row->hidden) {
                s.placeRow(row, bottom + row->height / 2);
                bottom += row->height;
            }
        } else {
            setHidden(s, row, true);
        }
    }
    writeList(p);
}

void dragStep(const ScreenPtr& p, const RowPtr& r, double y) {
    ListScreen& s = *p->s;
    auto& rows = s.rows;
    int n = int(rows.size());
    auto it = std::find(rows.begin(), rows.end(), r);
    if (it == rows.end()) return;
    int slot = int(it - rows.begin()) + 1;
    int t = objectStepTarget(slot, n, r->aimPosY, r->height, y);
    if (t == 0) return;
    bool down = t > slot;
    rows.erase(it);
    RowPtr passed;
    if (down) {
        passed = rows[std::size_t(slot - 1)];
        while (t < int(rows.size()) && rows[std::size_t(t - 1)]->hidden) ++t;
    } else {
        if (rows[std::size_t(t - 1)]->hidden) {
            while (t > 1 && rows[std::size_t(t - 1)]->hidden) --t;
        }
        passed = rows[std::size_t(t - 1)];
    }
    rows.insert(rows.begin() + (t - 1), r);
    // An order that was not stored is not shown: the row stays in its slot, with the notice.
    if (!funsL::landed(funsL::writeObjects(p->scene, listOf(s)))) {
        rows.erase(rows.begin() + (t - 1));
        rows.insert(rows.begin() + (slot - 1), r);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->idSlot = int(i) + 1;
    r->aimPosY += down ? passed->height : -passed->height;
    s.glideRow(passed, passed->aimPosY + (down ? -r->height : r->height));
    s.refreshRows();
}

void drop(const ScreenPtr& p, const RowPtr& r) {
    ListScreen& s = *p->s;
    s.placeRow(r, r->aimPosY);
    auto it = std::find(s.rows.begin(), s.rows.end(), r);
    int slot = int(it - s.rows.begin()) + 1;
    if (slot > 2) {
        auto& above = s.rows[std::size_t(slot - 2)];
        if (above->hidden || (above->header && !above->open)) {
            setHidden(s, r, true);
            restack(s);
            upkeep(s, true);
        }
    }
}

void renameDialog(const ScreenPtr& p, const RowPtr& row, std::function<void()> closed) {
    std::weak_ptr<ObjectsScreen> weak = p;
    p->s->renameRowDialog(row, 13, 14, namesOf(*p->s), [weak, row](const std::string& name) {
        if (auto p2 = weak.lock()) {
            // A name not stored is put back at once: the rows stay in rename mode.
            const std::string old = row->elementName;
            p2->s->setRowName(row, name);
            if (!funsL::landed(funsL::writeObjects(p2->scene, listOf(*p2->s)))) p2->s->setRowName(row, old);
        }
    }, std::move(closed));
}

void startRename(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    s.enterRenameTitle();
    p->renaming = true;
    p->label.setVisible(false);
    double bottom = 0;
    for (const RowPtr& r : s.rows) {
        if (r->made()) renameLook(s, r);
        if (r->background || r->hidden) continue;
        r->renameY = bottom + r->height / 2;
        bottom += r->height;
        if (r->made()) r->group.setY(r->renameY);
    }
    s.setScrollHeight(bottom, true);
    s.refreshRows();
}

void endRenameMode(const ScreenPtr& p, bool withUpkeep) {
    ListScreen& s = *p->s;
    s.leaveRenameTitle();
    p->renaming = false;
    p->label.setVisible(true);
    for (const RowPtr& r : s.rows) {
        if (!r->made()) continue;
        if (r->background) {
            r->group.setVisible(true);
            continue;
        }
        r->group.setY(r->aimPosY);
        r->menu.setAlpha(1);
        if (!r->header) {
            r->menu2.setAlpha(0.5);
            shiftRow(r, s.W / 11);
        }
    }
    if (withUpkeep) upkeep(s, true);
    s.refreshRows();
}

// Returns true when the action was refused. The mode goes back to "back", as the plus button
// ignores taps in other modes.
bool refuseWhenEmpty(const ScreenPtr& p) {
    if (p->s->rows.size() > 1) return false;
    funsL::notify(words(12));
    p->s->mode = "back";
    return true;
}

void addObject(const ScreenPtr& p) {
    const auto& sv = services();
    if (!sv.dialogs) return;
    p->s->mode = "block";
    std::weak_ptr<ObjectsScreen> weak = p;
    funsL::importImage(*sv.dialogs, [weak](const PickedFile& picked) {
        auto p2 = weak.lock();
        if (!p2 || !p2->s->alive()) return;
        p2->s->mode = "back";
        notifyIfNotCopied(picked);
        if (!picked.ok) return;
        // The desktop reports the whole path: the proposed name is the file's own name.
        std::string file = fileNamePart(picked.origFileName.value_or(""));
        auto dot = file.rfind('.');
        std::string base = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
        auto taken = namesOf(*p2->s);
        newInputLine(
            p2->s->e, words(29), words(14), [taken](const std::string& t) { return checkName(t, taken); },
            uniqueName(base, taken), [weak](InputResult r) {
                auto p3 = weak.lock();
                if (!p3 || !r.isOk) return;
                std::string name = replaceLineBreaks(r.value);
                auto id = takeObjectId(p3->scene);
                if (!funsL::landed(id) || !funsL::landed(funsL::createObject(objectRef(*p3, id->value()), name))) return;
                appendRow(p3, objectRow(p3, {name, *id}));
                writeList(p3);
                upkeep(*p3->s, false);
            });
    });
}

void newScene(const ScreenPtr& p) {
    p->s->mode = "back";
    auto scenes = funsL::readScenes(p->scene.project);
    if (!scenes) {
        // The new scene would be written into a list that cannot be read: say so instead.
        if (!scenes.missing()) {
            funsL::notify(unreadableFileText(scenes.error(), recordPath(p->scene.project, Record::Scenes)));
            return;
        }
        scenes = std::vector<NamedId>{};
    }
    std::vector<std::string> taken;
    for (auto& sc : *scenes) taken.push_back(sc.name);
    std::weak_ptr<ObjectsScreen> weak = p;
    auto list = *scenes;
    newInputLine(
        p->s->e, words(26), words(27), [taken](const std::string& t) { return checkName(t, taken); },
        uniqueName(words(28), taken), [weak, list](InputResult r) mutable {
            auto p2 = weak.lock();
            if (!p2 || !r.isOk) return;
            auto id = takeSceneId(p2->scene.project);
            if (!funsL::landed(id) || !funsL::landed(funsL::createScene({p2->scene.project, *id}))) return;
            list.push_back({replaceLineBreaks(r.value), *id});
            // The objects list stays on screen when the scenes list does not take the new scene.
            if (!funsL::landed(funsL::writeScenes(p2->scene.project, list))) return;
            std::string folder = g.IDPROJECT.value_or(""), name = g.NMPROJECT.value_or(p2->projectName);
            p2->s->leave([folder, name] { scene_scenes(folder, name); });
        });
}

void newGroup(const ScreenPtr& p) {
    p->s->mode = "newGroup";
    auto taken = namesOf(*p->s);
    std::weak_ptr<ObjectsScreen> weak = p;
    newInputLine(
        p->s->e, words(24), words(25), [taken](const std::string& t) { return checkName(t, taken); },
        uniqueName(words(23), taken), [weak](InputResult r) {
            auto p2 = weak.lock();
            if (!p2) return;
            p2->s->mode = "back";
            if (!r.isOk) return;
            appendRow(p2, headerRow(p2, {replaceLineBreaks(r.value), true}));
            writeList(p2);
            upkeep(*p2->s, false);
        });
}

// The first stored entry is the background: a row at the top with no menu, tapped to open its
// scripts.
void addBackgroundRow(const ScreenPtr& p, const std::vector<ObjectsEntry>& entries) {
    ListScreen& s = *p->s;
    if (entries.empty() || !std::holds_alternative<NamedId>(entries[0])) return;
    const NamedId& bg = std::get<NamedId>(entries[0]);
    auto row = newRow(bg.name, bg.id.value(), s.h);
    row->background = true;
    row->aimPosY = s.h / 2;
    row->idSlot = 1;
    s.rows.push_back(row);
}

// The label over the objects and the hint shown while the scene has no object.
void addLabelAndHint(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    Stage& st = s.e.stage();
    TextOptions lo;
    lo.text = words(3);
    lo.fontSize = g.fontSize1;
    p->label = st.newText(s.content.handle(), lo);
    p->label.setAnchor(0, 0.5);
    // The label is centred in the band between the background row and the first object: for h =
    // 100 the band runs from 100 to 150 and the centre is 125.
    p->label.setPosition(s.W / 20, 1.25 * s.h);
    TextOptions ho;
    ho.text = words(2);
    ho.width = s.W;
    ho.fontSize = g.fontSize1 * 1.35;
    ho.align = TextAlign::Center;
    p->hint = st.newText(s.content.handle(), ho);
    p->hint.setPosition(g.CENTER_X, g.CENTER_Y);
    p->hint.setAlpha(0.75);
    p->hint.setTag("objects.hint");
}

void addFloatingButtons(const ScreenPtr& p) {
    std::weak_ptr<ObjectsScreen> weak = p;
    p->s->floatingButton(0, "button.plus", [weak] {
        auto p2 = weak.lock();
        if (!p2 || p2->s->mode != "back") return;
        if (p2->s->readOnly) funsL::notify(p2->s->readOnlyNotice);
        else addObject(p2);
    }, "", false);
    p->s->addPlay();
}

// The objects and group headers after the background, stacked from under the label. Members of
// a closed group are hidden and sit where the next shown row goes.
void loadRows(const ScreenPtr& p, const std::vector<ObjectsEntry>& entries) {
    ListScreen& s = *p->s;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (auto* o = std::get_if<NamedId>(&entries[i])) s.rows.push_back(objectRow(p, *o));
        else s.rows.push_back(headerRow(p, std::get<GroupEntry>(entries[i])));
    }
    auto lay = layoutOf(s);
    applyGroupVisibility(lay);
    double bottom = 1.5 * s.h;
    for (std::size_t i = 1; i < s.rows.size(); ++i) {
        auto& r = s.rows[i];
        r->idSlot = int(i) + 1;
        setHidden(s, r, lay[i].hidden);
        s.placeRow(r, bottom + r->height / 2);
        if (!r->hidden) bottom += r->height;
    }
    updateHint(*p);
    upkeep(s, false);
}

// Back from the objects: to the scenes list, or to the projects when the project has one scene.
void leaveToScenes(const ScreenPtr& p) {
    // The values are copied out first, so the callback does not depend on this screen. The scenes
    // are counted inside it, and a list that cannot be read leads to the scenes screen.
    Id project = p->scene.project;
    std::string folder = g.IDPROJECT.value_or(""), name = g.NMPROJECT.value_or(p->projectName);
    p->s->leave([project, folder, name] {
        auto scenes = funsL::readScenes(project);
        if (scenes && scenes->size() == 1) scene_projects();
        else scene_scenes(folder, name);
    });
}

void copyMarked(const ScreenPtr& p) {
    auto marked = p->s->markedRows();
    p->s->endSelectionLayout();
    int c = 0;
    for (auto& r : marked)
        if (copyObject(p, r)) ++c;
    if (!writeList(p)) return;
    upkeep(*p->s, false);
    browser::countNotice(19, c);
}

void deleteMarked(const ScreenPtr& p) {
    auto marked = p->s->markedRows();
    p->s->endSelectionLayout();
    for (auto& r : marked) removeRow(p, r);
    restack(*p->s);
    if (!writeList(p)) return;
    for (auto& r : marked) removeObjectFolder(*p, r);
    upkeep(*p->s, true);
    browser::countNotice(21, int(marked.size()));
}

// The main menu (copy, delete, rename, new group, new scene, options), the selection over the
// shown objects only, back (refused while a dialog is on the way), rename mode and the check
// button of a selection. Copy, delete and rename are refused while the scene has no object.
void installMenuActions(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ObjectsScreen> weak = p;
    // A list that could not be read offers only the actions that leave it untouched. The flag is
    // read once here, so it has to be settled before this call.
    if (s.readOnly) s.installActions({{8, "newScene"}, {9, "options"}});
    else s.installActions({{4, "copy"}, {5, "delete"}, {6, "rename"}, {7, "newGroup"}, {8, "newScene"}, {9, "options"}});
    s.selectionShift = s.W / 20;
    s.selectionRows = [weak] {
        std::vector<RowPtr> out;
        if (auto p2 = weak.lock())
            for (auto& r : p2->s->rows)
                if (!r->background && !r->header && !r->hidden) out.push_back(r);
        return out;
    };
    s.backFilter = [weak](std::optional<std::string>) {
        auto p2 = weak.lock();
        return p2 && p2->s->mode != "block";
    };
    s.backTarget = [weak] {
        if (auto p2 = weak.lock()) leaveToScenes(p2);
    };
    // Copy and delete start the same selection; which of them it was shows later in the "check"
    // action that runs. The captured pointer stays valid because the arguments are string
    // literals.
    auto refusing = [weak](const char* start) {
        return [weak, start] {
            auto p2 = weak.lock();
            if (!p2 || refuseWhenEmpty(p2)) return;
            if (std::string(start) == "rename") startRename(p2);
            else p2->s->startSelection();
        };
    };
    s.modeActions["startcopy"] = refusing("copy");
    s.modeActions["startdelete"] = refusing("delete");
    s.modeActions["startrename"] = refusing("rename");
    s.modeActions["startnewGroup"] = [weak] {
        if (auto p2 = weak.lock()) newGroup(p2);
    };
    s.modeActions["startnewScene"] = [weak] {
        if (auto p2 = weak.lock()) newScene(p2);
    };
    s.modeActions["startoptions"] = [weak] {
        auto p2 = weak.lock();
        if (!p2) return;
        p2->s->mode = "back";
        std::string folder = g.IDPROJECT.value_or(""), name = g.NMPROJECT.value_or(p2->projectName);
        p2->s->leave([folder, name] { scene_options(folder, name); });
    };
    // This way out of rename mode leaves the scroll height alone, while the one after a rename
    // dialog updates it.
    s.endRename = [weak] {
        if (auto p2 = weak.lock()) endRenameMode(p2, false);
    };
    s.onRename = [weak](const RowPtr& row) {
        auto p2 = weak.lock();
        if (!p2 || row->header || row->background || row->hidden) return;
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

// A release on a row: the background, or a tap on an object, opens its scripts (a selection in
// progress is dropped when the script editor is there); a tap on a header folds or unfolds its
// group. A long press on an object drags it.
void onRowReleased(const ScreenPtr& p, const RowPtr& row, bool quick) {
    ListScreen& s = *p->s;
    if (row->background || (quick && !row->header)) {
        if (s.mode == "copy" || s.mode == "delete" || s.mode == "back" || row->background) {
            if (hasScriptsHandler() && (s.mode == "copy" || s.mode == "delete")) {
                for (auto& r : s.rows) r->isCopySlot = false;
            }
            openObject(p, row);
            if (!s.alive()) return;
        }
    } else if (s.mode == "back" && row->header) {
        toggleGroup(p, row);
    }
    upkeep(s, true);
}

void installRowTouches(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ObjectsScreen> weak = p;
    // Headers and the background cannot be picked up; a header moves only when a dragged object
    // passes it.
    s.canLongPress = [](const RowPtr& r) { return !r->background && !r->header; };
    s.onDragMove = [weak](const RowPtr& row, double y) {
        if (auto p2 = weak.lock()) dragStep(p2, row, y);
    };
    s.onDrop = [weak](const RowPtr& row) {
        if (auto p2 = weak.lock()) drop(p2, row);
    };
    s.onRowEnd = [weak](const RowPtr& row, bool quick) {
        if (auto p2 = weak.lock()) onRowReleased(p2, row, quick);
    };
}

// A row's own menu: copy (objects only), delete, rename.
void installRowMenu(const ScreenPtr& p) {
    ListScreen& s = *p->s;
    std::weak_ptr<ObjectsScreen> weak = p;
    s.rowMenuEntries = [](const RowPtr& r) {
        if (r->header) return std::vector<std::pair<int, std::string>>{{5, "delete"}, {6, "rename"}};
        return std::vector<std::pair<int, std::string>>{{4, "copy"}, {5, "delete"}, {6, "rename"}};
    };
    s.onRowMenu = [weak](const RowPtr& row, const std::string& action) {
        auto p2 = weak.lock();
        if (!p2) return;
        ListScreen& ls = *p2->s;
        if (action == "copy") {
            if (copyObject(p2, row) && writeList(p2)) {
                upkeep(ls, false);
                browser::countNotice(19, 1);
            }
        } else if (action == "delete") {
            removeRow(p2, row);
            if (!writeList(p2)) return;
            removeObjectFolder(*p2, row);
            restack(ls);
            upkeep(ls, true);
            browser::countNotice(21, 1);
        } else if (action == "rename") {
            ls.mode = "block";
            renameDialog(p2, row, [weak] {
                if (auto p3 = weak.lock()) p3->s->mode = "back";
            });
        }
    };
}

}  // namespace

void scene_objects(const std::string& objectsListPath, const std::string& projectName, const std::string& sceneName,
                   int sceneId) {
    Engine* ep = Engine::current();
    if (!ep) return;
    auto pid = openProject();
    auto sid = Id::make(sceneId);
    if (!pid || !sid) return;
    g.IDSCENE = *g.IDPROJECT + "/scene_" + sid->text();
    auto p = std::make_shared<ObjectsScreen>();
    p->scene = {*pid, *sid};
    p->objectsListPath = objectsListPath;
    p->projectName = projectName;
    p->sceneName = sceneName;
    p->sceneId = sceneId;
    p->s = std::make_shared<ListScreen>(*ep, "objects");
    p->s->keep(p);
    p->s->build(projectName + ": " + sceneName);
    std::weak_ptr<ObjectsScreen> weak = p;
    p->s->restingY = [weak](const RowPtr& r) {
        auto p2 = weak.lock();
        return p2 && p2->renaming && !r->background ? r->renameY : r->aimPosY;
    };
    p->s->makeLazy([weak](const RowPtr& r) {
        if (auto p2 = weak.lock()) makeView(p2, r);
    });
    auto list = funsL::readObjects(p->scene);
    std::vector<ObjectsEntry> entries = list ? *list : std::vector<ObjectsEntry>{};
    if (!list) p->s->refuseUnreadable(list.error(), recordPath(p->scene, Record::Objects));
    addBackgroundRow(p, entries);
    addLabelAndHint(p);
    addFloatingButtons(p);
    loadRows(p, entries);
    installMenuActions(p);
    installRowTouches(p);
    installRowMenu(p);
}

}  // namespace lurvando
