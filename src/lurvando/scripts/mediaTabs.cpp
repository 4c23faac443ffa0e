#include "lurvando/scripts/mediaTabs.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/frame/projectNumbers.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/mediaImport.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/ui/popupMenu.h"
#include "lurvando/frame/unreadableNotice.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts {

using namespace engine;
namespace audio = engine::services::audio;

namespace {


// The one place where the audio service pointer is kept, null until setPreviewAudio assigns
// through the returned reference.
audio::Audio*& audioSlot() {
    static audio::Audio* a = nullptr;
    return a;
}

// Worked out from the current width at each call; a width of 750 gives rows of 200.
double rowHeight() { return g.W / 3.75; }

std::string rowTag(MediaKind kind) { return kind == MediaKind::Images ? "image" : "sound"; }

// Writes the tab's list whole. A list that could not be read is never written over: its rows were
// never shown. A failed write is shown in a notice and the tab is built again from the file, so its
// rows show what is stored; the tab written is then no longer the shown one.
bool writeList(Editor& ed, const MediaTab& tab) {
    if (!tab.readOnlyNotice.empty()) return false;
    auto r = tab.kind == MediaKind::Images ? funsL::writeImages(tab.object, tab.list)
                                           : funsL::writeSounds(tab.object, tab.list);
    if (funsL::landed(r)) return true;
    const MediaKind kind = tab.kind;
    const double scrollY = ed.scroll->scrollY();
    leaveMediaTab(ed);
    newContent(ed);
    buildMediaTab(ed, kind);
    ed.scroll->setScrollY(scrollY);
    return false;
}

// A snapshot for the checks on taken names; it does not follow later changes of the list.
std::vector<std::string> namesOf(const MediaTab& tab) {
    std::vector<std::string> out;
    out.reserve(tab.list.size());
    for (const auto& n : tab.list) out.push_back(n.name);
    return out;
}

// A picture scaled to cover a box of w x h, centred in it (the box clips the excess).
void coverBox(Display& picture, double w, double h) {
    double iw = picture.width(), ih = picture.height();
    // A picture without a size would make the ratios below divide by zero.
    if (iw <= 0 || ih <= 0) return;
    // The larger ratio leaves no part of the box bare. A 400 x 200 picture in a 150 x 140 box
    // gives max(0.7, 0.375) = 0.7, so it is drawn 280 x 140 and the box cuts off 65 at either
    // side.
    double sc = std::max(h / ih, w / iw);
    picture.setScale(sc, sc);
    picture.setPosition(0, 0);
}

void setIconPicture(Display icon, bool stop) {
    if (!icon.alive()) return;  // a removed icon is never changed
    // The shown size is taken before the fill changes, because the new picture may have another
    // natural size. An icon 100 wide at scale 1.5 shows 150; if the new picture is 120 wide, the
    // scale becomes 1.25.
    double w = icon.width() * icon.xScale(), h = icon.height() * icon.yScale();
    icon.setFillImage(stop ? "images/stop.png" : "images/play.png", BaseDir::Resource);
    // The tag says which picture shows: "soundPlay:<sound id>" or "soundStop:<sound id>".
    std::string tag = icon.tag();
    // The part from the colon on is kept, so the sound's id survives the swap: "soundPlay:4"
    // becomes "soundStop:4". A tag without a colon stays as it is.
    if (auto colon = tag.find(':'); colon != std::string::npos)
        icon.setTag((stop ? "soundStop" : "soundPlay") + tag.substr(colon));
    // The picture swaps in place, at the same size.
    if (icon.width() > 0 && icon.height() > 0) icon.setScale(w / icon.width(), h / icon.height());
}

// The returned copy keeps the tab alive for its caller, even if the editor lets go of it
// meanwhile.
std::shared_ptr<MediaTab> shownTab(Editor& ed) { return ed.mediaTab; }

// Puts the rows where their indexes say, at once and without a slide, to close the gap after a
// removal. With R = 200 the centres are 100, 300, 500.
void relayout(MediaTab& tab) {
    const double R = rowHeight();
    for (std::size_t i = 0; i < tab.rows.size(); ++i) {
        auto& r = *tab.rows[i];
        r.idSlot = int(i) + 1;
        r.yGoalPos = R * (double(i) + 0.5);
        // A slide still running from a swap would go on pulling the row away from the y set next.
        tab.e.transitions().cancelObject(r.group.handle());
        r.group.setY(r.yGoalPos);
    }
}

// Leaves free space of W / 1.5 under the last row: with W = 750, three rows need 600 + 500 = 1100.
// Without a tab only the free space counts.
void setContentHeight(Editor& ed) {
    double rowsHeight = rowHeight() * double(ed.mediaTab ? ed.mediaTab->rows.size() : 0);
    ed.scroll->setContentHeight(rowsHeight + g.W / 1.5);
}

void playOrStop(Editor& ed, const MediaRowPtr& row);
void openRowMenu(Editor& ed, const MediaRowPtr& row);

// One move of a dragged row: at most one swap with a neighbour.
void dragTo(Editor& ed, MediaTab& tab, const MediaRowPtr& row, double y) {
    const double R = rowHeight();
    // The dragged row follows the finger while `yGoalPos` stays in its slot; the distance between
    // the two decides on a swap.
    row->group.setY(y);
    std::size_t i = std::size_t(row->idSlot - 1);
    std::size_t j;
    // Half a row past the resting centre is the threshold: with R = 200, a row resting at 300
    // swaps down beyond 400 and up below 200. The index checks stop the first and last rows at the
    // ends.
    if (y > row->yGoalPos + R / 2 && i + 1 < tab.rows.size()) j = i + 1;
    else if (y < row->yGoalPos - R / 2 && i > 0) j = i - 1;
    else return;
    // Row and entry swap together, or a later delete or rename would hit the wrong entry. Nothing
    // is stored until the drag ends.
    std::swap(tab.rows[i], tab.rows[j]);
    std::swap(tab.list[i], tab.list[j]);
    // After the swap, index i holds the neighbour.
    auto& other = *tab.rows[i];
    double dir = j > i ? 1 : -1;
    // The neighbour moves against `dir`, the dragged row with it. For a row going down from 300
    // with R = 200, its goal becomes 500 and the neighbour's goes from 500 to 300.
    other.idSlot -= int(dir);
    other.yGoalPos -= dir * R;
    row->idSlot += int(dir);
    row->yGoalPos += dir * R;
    TransitionParams p;
    p.timeMs = 200;
    p.easing = Easing::OutQuad;
    p.y = other.yGoalPos;
    // The neighbour may still be sliding from an earlier swap; two slides would fight over its y.
    ed.e.transitions().cancelObject(other.group.handle());
    ed.e.transitions().to(other.group.handle(), p);
}

void attachRowTouch(Editor& ed, const std::shared_ptr<MediaTab>& tabp, const MediaRowPtr& row) {
    std::weak_ptr<MediaTab> wt = tabp;
    std::weak_ptr<MediaRow> wr = row;
    Editor* edp = &ed;
    row->rect.addTouchListener([wt, wr, edp](const TouchEvent& ev) {
        auto tab = wt.lock();
        auto r = wr.lock();
        Editor* ed = currentEditor();
        if (!tab || !r || ed != edp || ed->mediaTab != tab) return true;
        Input& in = tab->e.input();
        switch (ev.phase) {
            case TouchPhase::Began: {
                r->rect.setFillColor(colors::kRowPressed);
                in.setFocus(ev.target, ev.id);
                tab->cancelLongPress();
                tab->dragging = false;
                tab->pending = true;
                tab->longTimer = tab->e.timers().add(250, [wt, wr](const TimerEvent&) {
                    auto t = wt.lock();
                    auto r2 = wr.lock();
                    if (!t || !r2 || !t->pending) return;
                    t->longTimer = 0;
                    t->pending = false;
                    t->dragging = true;
                    r2->group.toFront();
                });
                return true;
            }
            case TouchPhase::Moved:
                if (tab->pending) {
                    // Any move before the long press fires scrolls the list instead.
                    tab->cancelLongPress();
                    r->rect.setFillColor(colors::kRow);
                    in.setFocus({}, ev.id);
                    ed->scroll->takeFocus(ev);
                } else if (tab->dragging) {
                    dragTo(*ed, *tab, r, ev.y - ed->viewTop() - ed->scroll->scrollY());
                }
                return true;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled: {
                r->rect.setFillColor(colors::kRow);
                in.setFocus({}, ev.id);
                if (tab->pending) {
                    tab->cancelLongPress();
                    if (tab->kind == MediaKind::Images) {
                        registerWheelScroll(nullptr);  // the list hidden under the viewer does not scroll
                        std::string name = r->name.text();
                        scene_viewsprite(r->path, name);
                    }
                } else if (tab->dragging) {
                    tab->dragging = false;
                    r->group.setY(r->yGoalPos);
                    writeList(*ed, *tab);
                }
                return true;
            }
        }
        return true;
    });
}

// The row's menu icon and, on the sounds tab, its play icon: a press captures the touch, any move
// hands it to the scroll view, the release acts.
void attachButton(Editor& ed, Display button, std::function<void(Editor&)> act) {
    Editor* edp = &ed;
    button.addTouchListener([edp, act](const TouchEvent& ev) {
        // The captured pointer is only compared, never followed; `act` gets the current editor.
        Editor* ed = currentEditor();
        if (ed != edp) return true;
        Input& in = ed->e.input();
        if (ev.phase == TouchPhase::Began) {
            in.setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            in.setFocus({}, ev.id);
            ed->scroll->takeFocus(ev);
        } else {
            // The touch is given up before `act` runs, since that may open a popup.
            in.setFocus({}, ev.id);
            act(*ed);
        }
        return true;
    });
}

MediaRowPtr buildRow(Editor& ed, const std::shared_ptr<MediaTab>& tab, std::size_t index) {
    Stage& st = ed.e.stage();
    const double W = g.W, R = rowHeight();
    const NamedId& entry = tab->list[index];
    auto row = std::make_shared<MediaRow>();
    row->idSlot = int(index) + 1;
    row->yGoalPos = R * (double(index) + 0.5);
    row->path = (tab->kind == MediaKind::Images ? imageFile(tab->object, entry.id) : soundFile(tab->object, entry.id));
    row->group = st.newGroup(ed.content.handle());
    row->group.setPosition(0, row->yGoalPos);
    Handle gh = row->group.handle();
    row->rect = st.newRect(gh, W / 2, 0, W, R);
    row->rect.setFillColor(colors::kRow).setTag(rowTag(tab->kind) + "Row:" + entry.id.text());
    const double bx = 0.55 * R, bw = R / 1.3, bh = R / 1.4;
    Display box = st.newContainer(gh, bw, bh);
    box.setPosition(bx, 0);
    if (tab->kind == MediaKind::Images) {
        // Untrusted bytes: the engine's decoder refuses what it cannot read or what is too large,
        // and the row then shows its frame on the row colour, with its name and menu.
        row->icon = st.newIcon(box.handle(), row->path, BaseDir::Documents, bw, bh);
        if (row->icon) coverBox(row->icon, bw, bh);
    } else {
        row->icon = st.newImage(box.handle(), "images/play.png", BaseDir::Resource);
        if (row->icon) {
            coverBox(row->icon, bw, bh);
            row->icon.setTag("soundPlay:" + entry.id.text());
        }
    }
    Display frame = st.newRect(gh, bx, 0, bw, bh);
    frame.setFillNone();
    frame.setStrokeColor(colors::kAccent);
    frame.setStrokeWidth(3);
    TextOptions o;
    o.text = entry.name;
    o.width = W / 1.75;
    o.height = g.fontSize0 * 1.15;
    o.fontSize = g.fontSize0;
    row->name = st.newText(gh, o);
    row->name.setAnchor(0, 0.5).setPosition(bx + bw / 1.5, 0).setFillColor(colors::kAccent);
    row->name.setTag(rowTag(tab->kind) + "Name:" + entry.id.text());
    const double side = R / 4.5;
    row->menu = st.newImage(gh, "images/menu.png", BaseDir::Resource, side, side);
    if (!row->menu) row->menu = st.newRect(gh, 0, 0, side, side);
    row->menu.setPosition(W / 1.11, 0).setFillColor(colors::kAccent);
    row->menu.setTag(rowTag(tab->kind) + "Menu:" + entry.id.text());

    attachRowTouch(ed, tab, row);
    std::weak_ptr<MediaRow> wr = row;
    attachButton(ed, row->menu, [wr](Editor& e) {
        if (auto r = wr.lock(); r && e.editorMode == EditorMode::Back) openRowMenu(e, r);
    });
    if (tab->kind == MediaKind::Sounds && row->icon) {
        attachButton(ed, row->icon, [wr](Editor& e) {
            if (auto r = wr.lock()) playOrStop(e, r);
        });
    }
    return row;
}

void deleteRow(Editor& ed, MediaTab& tab, const MediaRowPtr& row) {
    auto it = std::find(tab.rows.begin(), tab.rows.end(), row);
    if (it == tab.rows.end()) return;
    std::size_t i = std::size_t(it - tab.rows.begin());
    tab.rows.erase(it);
    tab.list.erase(tab.list.begin() + std::ptrdiff_t(i));
    row->group.remove();
    relayout(tab);
    writeList(ed, tab);
}

void renameRow(Editor& ed, const std::shared_ptr<MediaTab>& tab, const MediaRowPtr& row) {
    bool images = tab->kind == MediaKind::Images;
    auto taken = namesOf(*tab);
    std::weak_ptr<MediaTab> wt = tab;
    std::weak_ptr<MediaRow> wr = row;
    newInputLine(
        ed.e, words(images ? 268 : 270), words(images ? 269 : 271),
        [taken](const std::string& t) { return checkName(t, taken); }, row->name.text(),
        [wt, wr](InputResult r) {
            auto t = wt.lock();
            auto rw = wr.lock();
            if (!t || !rw || !r.isOk) return;
            auto it = std::find(t->rows.begin(), t->rows.end(), rw);
            if (it == t->rows.end()) return;
            std::string name = replaceLineBreaks(r.value);
            rw->name.setText(name);
            t->list[std::size_t(it - t->rows.begin())].name = name;
            if (Editor* ed = currentEditor(); ed && ed->mediaTab == t) writeList(*ed, *t);
        });
}

void openRowMenu(Editor& ed, const MediaRowPtr& row) {
    auto tab = shownTab(ed);
    if (!tab) return;
    ed.editorMode = EditorMode::Block;
    Editor* edp = &ed;
    std::weak_ptr<MediaTab> wt = tab;
    std::weak_ptr<MediaRow> wr = row;
    PopupMenuOptions o;
    o.entries = {{5, "delete"}, {6, "rename"}};
    // The popup hangs left and down from its top-right corner, just under the row's menu icon.
    o.rightX = g.W;
    o.topY = ed.viewTop() + row->group.y() + ed.scroll->scrollY() + row->menu.height() / 1.25;
    o.itemWidth = g.W / 1.8;
    o.chosen = [edp, wt, wr](const std::string& action) {
        Editor* ed = currentEditor();
        if (ed != edp) return;
        ed->editorMode = EditorMode::Back;
        auto t = wt.lock();
        auto r = wr.lock();
        if (!t || !r || ed->mediaTab != t) return;
        if (action == "delete") deleteRow(*ed, *t, r);
        else renameRow(*ed, t, r);
    };
    o.dismissed = [edp] {
        if (Editor* ed = currentEditor(); ed == edp) ed->editorMode = EditorMode::Back;
    };
    openPopupMenu(ed.e, std::move(o));
}

void playOrStop(Editor& ed, const MediaRowPtr& row) {
    PreviewState& pv = *ed.preview;
    // Must be worked out before stopPreview, which clears `active`.
    bool same = pv.active && pv.icon.handle() == row->icon.handle();
    // Whatever is playing ends first, which keeps the preview to one sound.
    stopPreview(ed);
    if (same) return;  // a second tap stops the preview
    audio::Audio* a = previewAudio();
    // The log gets the reason, the user a fixed notice. `active` is still false on these paths, so
    // no icon is left showing stop.
    auto failed = [](const std::string& why) {
        log::warning("sound preview: " + why);
        funsL::notify(words(508));
    };
    if (!a) return failed("no audio service");
    // The format is recognised from the bytes, whatever the file's name says.
    audio::LoadResult loaded = a->load(Paths::documentsDir() / row->path, audio::LoadMode::Stream);
    if (!loaded.ok()) return failed(loaded.error);
    // The end of the sound may come after the editor is gone; the callback then still releases the
    // sound but finds no state to change.
    std::weak_ptr<PreviewState> wp = ed.preview;
    audio::PlayOptions o;
    o.onComplete = [a, wp](const audio::PlaybackEnd& end) {
        // The stream no longer plays: it goes now, whether it ended or was stopped.
        a->release(end.sound);
        // An old sound may report its end after a new one has started. Comparing the playbacks
        // keeps it from resetting the new preview's icon.
        auto p = wp.lock();
        if (!p || !p->active || p->playback != end.playback) return;  // a stopped preview changes no icon
        p->active = false;
        setIconPicture(p->icon, false);
    };
    audio::PlayResult played = a->play(loaded.sound, o);
    if (!played.ok()) {
        // The sound is already loaded here, so this failure path has to give it back itself.
        a->release(loaded.sound);
        return failed(played.error);
    }
    pv.active = true;
    pv.icon = row->icon;
    pv.playback = played.playback;
    setIconPicture(row->icon, true);
}

}  // namespace

// The pointer is not owned. The service must outlast the sounds it plays, as their end callbacks
// use it directly.
void setPreviewAudio(audio::Audio* a) { audioSlot() = a; }
audio::Audio* previewAudio() { return audioSlot(); }

// Works with or without a running timer, 0 meaning none. It leaves `dragging` alone; callers that
// end a drag reset that themselves.
void MediaTab::cancelLongPress() {
    if (longTimer) e.timers().cancel(longTimer);
    longTimer = 0;
    pending = false;
}

// "photos/cat.v2.png" gives "cat.v2", and ".hidden" stays ".hidden".
std::string mediaName(const std::string& origFileName) {
    std::string file = fileNamePart(origFileName);
    std::size_t dot = file.rfind('.');
    return (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
}

void stopPreview(Editor& ed) {
    PreviewState& pv = *ed.preview;
    if (!pv.active) return;
    // Cleared before the stop, so if stopping triggers the end callback, that finds no active
    // preview and leaves the icon alone.
    pv.active = false;
    setIconPicture(pv.icon, false);
    if (audio::Audio* a = previewAudio()) a->stop(pv.playback);
}

void buildMediaTab(Editor& ed, MediaKind kind) {
    leaveMediaTab(ed);
    if (!ed.object) {
        ed.scroll->setContentHeight(g.W / 1.5);
        return;
    }
    auto tab = std::make_shared<MediaTab>(ed.e, *ed.object);
    tab->kind = kind;
    auto list = kind == MediaKind::Images ? funsL::readImages(*ed.object) : funsL::readSounds(*ed.object);
    if (list) {
        tab->list = std::move(list).value();
    } else if (!list.missing()) {
        // Shown empty and read-only: an import would otherwise write a one-entry list over every
        // name, the order and the start image the file still holds.
        tab->readOnlyNotice =
            unreadableFileText(list.error(), recordPath(*ed.object, kind == MediaKind::Images ? Record::Images
                                                                                             : Record::Sounds)) +
            "; " + words(478);
        funsL::notify(tab->readOnlyNotice);
    }
    ed.mediaTab = tab;
    for (std::size_t i = 0; i < tab->list.size(); ++i) tab->rows.push_back(buildRow(ed, tab, i));
    setContentHeight(ed);
}

void leaveMediaTab(Editor& ed) {
    if (!ed.mediaTab) return;
    if (ed.mediaTab->kind == MediaKind::Sounds) stopPreview(ed);
    ed.mediaTab->cancelLongPress();
    ed.mediaTab->dragging = false;
    // From here on pending callbacks drop out, as the tab is either gone or no longer the shown
    // one.
    ed.mediaTab.reset();
}

void importMedia(Editor& ed) {
    auto tab = shownTab(ed);
    const auto& sv = services();
    if (!tab || !sv.dialogs) return;
    if (!tab->readOnlyNotice.empty()) return funsL::notify(tab->readOnlyNotice);
    MediaKind kind = tab->kind;
    Editor* edp = &ed;
    auto imported = [edp, kind](const PickedFile& picked) {
        Editor* ed = currentEditor();
        // The pick acts on the latest build of its tab.
        notifyIfNotCopied(picked);
        if (ed != edp || !ed->mediaTab || ed->mediaTab->kind != kind || !picked.ok) return;
        auto t = ed->mediaTab;
        auto id = takeMediaId(t->object, kind == MediaKind::Images ? Counter::Image : Counter::Sound, t->list);
        if (!funsL::landed(id)) return;
        // The file before the list: a kill between the two leaves a file no list names, never a
        // listed picture or sound without its file.
        auto copied = kind == MediaKind::Images ? funsL::addImageToObject(t->object, *id)
                                                : funsL::addSoundToObject(t->object, *id);
        if (!copied) {
            log::warning("picked file not copied: " + copied.error().message);
            funsL::notify(words(509) + ": " + (copied.error().reason.empty() ? words(485) : copied.error().reason));
            return;
        }
        std::string name = uniqueName(mediaName(picked.origFileName.value_or("")), namesOf(*t));
        t->list.push_back({name, *id});
        // A failed write has built the tab again from the file.
        if (!writeList(*ed, *t)) return;
        t->rows.push_back(buildRow(*ed, t, t->list.size() - 1));
        setContentHeight(*ed);
    };
    if (kind == MediaKind::Images) {
        funsL::importImage(*sv.dialogs, imported);
    } else {
        Engine* ep = &ed.e;
        funsL::importSound(
            *sv.dialogs,
            [ep](int ms, std::function<void()> fn) {
                ep->timers().add(ms, [fn = std::move(fn)](const TimerEvent&) { fn(); });
            },
            imported);
    }
}

}  // namespace lurvando::scripts
