/*
 * Drives a scrolling list of rows whose behaviour hangs on one string, mode: the bar cells look up
 * their action by it, and row touches, menus and selection check or change it. "back" is the
 * resting mode; "copy" and "delete" are selections, "rename" waits for a row, and "block" holds
 * while a row menu or a game is up. A touch starts on a row or its buttons and is handed to the
 * scroll view once it turns into a scroll. Row data (position, name, mark) outlives the row's
 * display objects, which a lazy list makes and drops as it scrolls. Callbacks that outlive a call
 * hold the screen weakly and do nothing once it is gone.
 */
#include "lurvando/browser/listScreen.h"

#include <cmath>

#include "engine/core/Log.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/listRules.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/oneLine.h"
#include "lurvando/frame/ui/popupMenu.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando::browser {

using namespace engine;

void countNotice(int singularIndex, long long count) {
    if (count == 0) return;
    funsL::notify(countText(singularIndex, count));
}

ListScreen::ListScreen(Engine& engine, std::string name) : ScreenShell(engine, std::move(name)) {
    W = g.W;
    // Row height follows the width: W = 750 gives rows of 200.
    h = W / 3.75;
    // Without this a press still waiting when the screen is left could start a drag 250 ms later.
    beforeLeave = [this] { cancelLongPress(); };
}

void copyFailedNotice(const Error& error) {
    engine::log::warning("not copied: " + error.message);
    // The log gets the technical message; the user sees the reason, or words(485) when there is
    // none.
    funsL::notify(words(488) + ": " + (error.reason.empty() ? words(485) : error.reason));
}

// Returns true when the screen has become read-only. A missing record is no obstacle and gives
// false; any other error sets readOnly and keeps the notice in readOnlyNotice as well as showing
// it.
bool ListScreen::refuseUnreadable(const Error& error, const std::string& recordPath) {
    if (error.kind == ErrorKind::Missing) return false;
    readOnly = true;
    // The qualified name is needed because the member of the same name hides the function.
    readOnlyNotice = lurvando::readOnlyNotice(error, recordPath);
    funsL::notify(readOnlyNotice);
    return true;
}

// Turns a display y into a y inside the scrolled content. With the view's top at 100 and scrollY()
// at -300, display y 250 becomes 250 - 100 + 300 = 450.
double ListScreen::listY(double displayY) const { return displayY - viewTop() - (scroll ? scroll->scrollY() : 0); }

void ListScreen::build(const std::string& t) {
    // Kept because the bar title is replaced during a selection or rename and put back from here.
    title = t;
    ScreenShell::build(title, true);
}

// Fills the tables that give the bar cells their meaning. A press on the menu cell runs
// modeActions[mode], the check cell runs "check" + mode, and an action picked in a menu runs
// "start" + action. No "check" action is set here.
void ListScreen::installActions(std::vector<std::pair<int, std::string>> mainEntries) {
    auto back = std::make_shared<MenuRecord>(MenuRecord{"back", "startmenu", std::move(mainEntries)});
    auto copy = std::make_shared<MenuRecord>(MenuRecord{"copy", "copyAll", {{10, "copyAll"}}});
    auto del = std::make_shared<MenuRecord>(MenuRecord{"delete", "deleteAll", {{10, "deleteAll"}}});
    // The closed and the open mode share one record, so openModeMenu() finds it from the first and
    // toggleAll() from the second, and a label changed through one is seen through the other.
    menuModes = {{"back", back}, {"startmenu", back}, {"copy", copy}, {"copyAll", copy},
                 {"delete", del}, {"deleteAll", del}};
    std::weak_ptr<ListScreen> weak = weak_from_this();
    modeActions["back"] = [weak] {
        if (auto s = weak.lock()) s->openModeMenu();
    };
    auto selectAllEntry = [weak] {
        auto s = weak.lock();
        if (!s) return;
        auto rowsIn = s->selectionRows ? s->selectionRows() : s->rows;
        bool all = true;
        // With every offered row marked the entry becomes 11, otherwise 10; toggleAll() reads the
        // same number to decide whether to mark or unmark. No rows at all counts as all marked.
        for (auto& r : rowsIn) all = all && r->isCopySlot;
        s->menuModes[s->mode]->entries[0].first = all ? 11 : 10;
        s->openModeMenu();
    };
    modeActions["copy"] = selectAllEntry;
    modeActions["delete"] = selectAllEntry;
    modeActions["startcopy"] = modeActions["startdelete"] = [weak] {
        if (auto s = weak.lock()) s->startSelection();
    };
    modeActions["startcopyAll"] = modeActions["startdeleteAll"] = [weak] {
        if (auto s = weak.lock()) s->toggleAll();
    };
    menuCell->slot = [weak](std::optional<std::string>) {
        auto s = weak.lock();
        if (!s) return;
        auto it = s->modeActions.find(s->mode);
        if (it != s->modeActions.end() && it->second) {
            // Called through a copy, so the action may replace its own entry in modeActions while
            // it runs.
            auto fn = it->second;
            fn();
        }
    };
    checkCell->slot = [weak](std::optional<std::string>) {
        auto s = weak.lock();
        if (!s) return;
        auto it = s->modeActions.find("check" + s->mode);
        if (it != s->modeActions.end() && it->second) {
            auto fn = it->second;
            fn();
        }
    };
    backCell->slot = [weak](std::optional<std::string> arg) {
        auto s = weak.lock();
        if (!s) return;
        // A filter that returns false swallows the press before the mode is looked at.
        if (s->backFilter && !s->backFilter(arg)) return;
        // A call that carries an argument counts only in the resting mode; it never ends a rename
        // or a selection.
        if (arg && s->mode != "back") return;
        if (s->mode == "back") {
            if (s->backTarget) {
                auto fn = s->backTarget;
                fn();
            }
        } else if (s->mode == "rename") {
            if (s->endRename) s->endRename();
        } else if (s->mode == "copy" || s->mode == "delete") {
            s->cancelSelection();
        }
    };
}

// Runs the same action as the check cell, but with all marks cleared first, so markedRows() is
// empty when it looks. Leaving the selection mode is up to that action; nothing here changes mode.
void ListScreen::cancelSelection() {
    for (auto& r : rows) r->isCopySlot = false;
    auto it = modeActions.find("check" + mode);
    if (it != modeActions.end() && it->second) {
        auto fn = it->second;
        fn();
    }
}

RowPtr ListScreen::makeRow(double y, double iconX, double nameWidth, const std::string& name,
                           const std::optional<std::string>& iconPath, bool withIcon, bool menuButton, Menu2 menu2) {
    auto row = std::make_shared<Row>();
    row->height = h;
    row->aimPosY = y;
    row->elementName = name;
    buildRowView(row, y, iconX, nameWidth, iconPath, withIcon, menuButton, menu2);
    return row;
}

// Builds the display objects of a row around its vertical centre, y, in the content group. It
// reads the name and height from the row, so these must be set before the call.
void ListScreen::buildRowView(const RowPtr& row, double y, double iconX, double nameWidth,
                              const std::optional<std::string>& iconPath, bool withIcon, bool menuButton,
                              Menu2 menu2) {
    Stage& st = e.stage();
    const std::string& name = row->elementName;
    row->group = st.newGroup(content.handle());
    row->group.setPosition(0, y);
    Handle gh = row->group.handle();
    row->rect = st.newRect(gh, W / 2, 0, W, row->height);
    row->rect.setFillColor(colors::kRow);
    row->rect.setTag("row:" + name);
    const double fw = h / 1.3, fh = h / 1.4;
    if (withIcon) {
        row->container = st.newContainer(gh, fw, fh);
        row->container.setPosition(iconX, 0);
        if (iconPath) {
            Display img = st.newIcon(row->container.handle(), *iconPath, BaseDir::Documents, fw, fh);
            if (img) {
                double iw = img.width(), ih = img.height();
                if (iw > 0 && ih > 0) {
                    // Scales the picture to cover the frame and not just fit in it. With W = 750
                    // the frame is about 153.8 by 142.9: a 300 by 300 picture first gets 0.476,
                    // which is only 142.9 wide, so the scale rises to 0.513 and the height
                    // overflows.
                    double sc = fh / ih;
                    if (iw * sc < fw) sc = fw / iw;
                    img.setScale(sc, sc);
                }
                img.setPosition(0, 0);
            }
        }
        row->stroke = st.newRect(gh, iconX, 0, fw, fh);
        row->stroke.setFillNone();
        row->stroke.setStrokeColor(colors::kAccent);
        row->stroke.setStrokeWidth(3);
    }
    TextOptions o;
    o.fontSize = g.fontSize0;
    row->name = st.newText(gh, o);
    row->nameWidth = nameWidth;
    showOneLine(row->name, name, nameWidth);
    row->name.setAnchor(0, 0.5);
    row->name.setPosition(iconX + fw / 1.5, 0);
    row->name.setFillColor(colors::kAccent);
    const double side = h / 4.5;
    if (menuButton) {
        row->menu = st.newImage(gh, "images/menu.png", BaseDir::Resource, side, side);
        // If the picture cannot be made, a plain square takes its place so the row menu can still
        // be opened.
        if (!row->menu) row->menu = st.newRect(gh, 0, 0, side, side);
        row->menu.setPosition(W / 1.11, 0);
        row->menu.setFillColor(colors::kAccent);
        row->menu.setTag("rowMenu:" + name);
        std::weak_ptr<ListScreen> weak = weak_from_this();
        std::weak_ptr<Row> wr = row;
        row->menu.addTouchListener([weak, wr](const TouchEvent& ev) {
            auto s = weak.lock();
            auto r = wr.lock();
            if (!s || !r) return true;
            if (ev.phase == TouchPhase::Began) {
                // While held_ names this row, refreshRows() leaves it alone, so a scroll cannot
                // drop the view that has the touch.
                s->held_ = r;
                s->e.input().setFocus(ev.target, ev.id);
            } else if (ev.phase == TouchPhase::Moved) {
                // Unlike the row itself, the button has no tolerance: the first move gives the
                // touch to the scroll view, and the menu does not open on release.
                s->held_.reset();
                s->e.input().setFocus({}, ev.id);
                if (s->scroll) s->scroll->takeFocus(ev);
            } else {
                s->held_.reset();
                s->e.input().setFocus({}, ev.id);
                if (ev.phase == TouchPhase::Ended && s->mode == "back") s->openRowMenu(r);
            }
            return true;
        });
    }
    if (menu2 == Menu2::Handle) {
        row->menu2 = st.newImage(gh, "images/menu2.png", BaseDir::Resource, side, side);
        // Kept so that the selection can move menu2 from a fixed point and put it back exactly; W
        // = 750 gives about 52.3.
        row->menu2RestX = W - W / 1.075;
        row->menu2.setPosition(row->menu2RestX, 0);
        row->menu2.setFillColor({0, 0, 0, 1});
        row->menu2.setAlpha(0.5);
    } else if (menu2 == Menu2::HiddenCheckbox) {
        row->menu2 = st.newImage(gh, "images/checkbox_1.png", BaseDir::Resource, side, side);
        row->menu2RestX = W - W / 1.075;
        row->menu2.setPosition(row->menu2RestX, 0);
        row->menu2.setAlpha(0);
    }
    if (row->menu2) row->menu2.setTag("rowCheck:" + name);
    attachRowTouch(row);
}

// Turns the list into a lazy one: makeView is called for a row when it comes near the view. The
// scroll view must exist by now, or moves are not followed. No row is built here; that waits for
// refreshRows().
void ListScreen::makeLazy(std::function<void(const RowPtr&)> makeView) {
    makeView_ = std::move(makeView);
    std::weak_ptr<ListScreen> weak = weak_from_this();
    if (scroll)
        scroll->setOnMove([weak](double) {
            if (auto s = weak.lock()) s->refreshRows();
        });
}

// Makes the views of rows near the visible part and drops the others. It walks all rows on each
// call, and on a lazy list it is called on each move of the content.
void ListScreen::refreshRows() {
    if (!makeView_ || !scroll || !alive()) return;
    const double margin = kRowMargin * h;
    // scrollY() is 0 or negative, so the sign is turned to get content coordinates. At -1000 in a
    // view 800 high the range is 1000 to 1800, widened by the margin at both ends; a row 200 high
    // centred at 950 reaches 1050 and counts as near.
    const double top = -scroll->scrollY() - margin, bottom = -scroll->scrollY() + scroll->height() + margin;
    const RowPtr held = held_.lock();
    for (const RowPtr& r : rows) {
        if (r == held) continue;
        const double y = restingY ? restingY(r) : r->aimPosY;
        const bool near = !r->hidden && y + r->height / 2 > top && y - r->height / 2 < bottom;
        if (near && !r->made()) {
            makeView_(r);
            // A view made during a selection missed startSelection(), so it gets its selection
            // look here.
            if (r->made() && selecting_) {
                if (r->menu) r->menu.setAlpha(0);
                if (r->selectable) showCheckbox(r);
            }
        } else if (!near && r->made()) {
            dropView(r);
        }
    }
}

// Removes only the display objects; position, name and mark stay in the row, so the view can be
// made again later.
void ListScreen::dropView(const RowPtr& row) {
    if (!row->made()) return;
    e.transitions().cancelObject(row->group.handle());
    if (row->menu2) e.transitions().cancelObject(row->menu2.handle());
    row->group.remove();
    for (Display* d : {&row->group, &row->rect, &row->stroke, &row->container, &row->name, &row->menu, &row->menu2,
                       &row->triangle})
        *d = Display();
    // The listener went with menu2. A value left here would make restoreRow() undo a shift that a
    // new view never had.
    row->checkListener = 0;
}

void ListScreen::placeRow(const RowPtr& row, double y) {
    row->aimPosY = y;
    if (!row->made()) return;
    // A glide still running would overwrite the new position at the next update.
    e.transitions().cancelObject(row->group.handle());
    row->group.setY(y);
}

void ListScreen::glideRow(const RowPtr& row, double y, double ms) {
    // The row takes its destination as its position at once, before the glide has moved it. Menus
    // and refreshRows() rely on this.
    row->aimPosY = y;
    if (!row->made()) return;
    TransitionParams tp;
    tp.timeMs = ms;
    tp.easing = Easing::InOutQuad;
    tp.y = y;
    // The new glide starts from where the row is drawn: one on its way from 0 to 400 and
    // redirected at 300 to 200 turns back from 300.
    e.transitions().cancelObject(row->group.handle());
    e.transitions().to(row->group.handle(), tp);
}

void ListScreen::setRowName(const RowPtr& row, const std::string& name) {
    row->elementName = name;
    if (!row->made()) return;
    showOneLine(row->name, name, row->nameWidth);
    row->rect.setTag("row:" + name);
    if (row->menu) row->menu.setTag("rowMenu:" + name);
    if (row->menu2) row->menu2.setTag("rowCheck:" + name);
}

void ListScreen::cancelLongPress() {
    // longPending says whether longTimer still has to fire, so the id of a timer that has run is
    // not cancelled.
    if (longPending) e.timers().cancel(longTimer);
    longPending = false;
}

// Tells taps, scrolls and drags apart on one row. A press starts a 250 ms timer if the row may be
// dragged; a counted move before it fires makes the touch a scroll, while a timer that fires first
// makes it a drag.
void ListScreen::attachRowTouch(const RowPtr& row) {
    std::weak_ptr<ListScreen> weak = weak_from_this();
    std::weak_ptr<Row> wr = row;
    // Per-touch state: whether a counted move happened.
    auto moved = std::make_shared<bool>(false);
    row->rect.addTouchListener([weak, wr, moved](const TouchEvent& ev) {
        auto s = weak.lock();
        auto r = wr.lock();
        if (!s || !r) return true;
        Input& in = s->e.input();
        switch (ev.phase) {
            case TouchPhase::Began: {
                *moved = false;
                s->held_ = r;
                r->rect.setFillColor(colors::kRowPressed);
                in.setFocus(ev.target, ev.id);
                if (s->mode == "back" && s->canLongPress && s->canLongPress(r)) {
                    s->longPending = true;
                    // Copied because the timer runs after the event is gone.
                    double downY = ev.yStart;
                    s->longTimer = s->e.timers().add(250, [weak, wr, downY](const TimerEvent&) {
                        auto s2 = weak.lock();
                        auto r2 = wr.lock();
                        if (!s2 || !r2 || !s2->longPending) return;
                        s2->longPending = false;
                        s2->dragging = true;
                        // The row's centre jumps to where the finger came down, and the row goes
                        // in front of the others.
                        r2->group.setY(s2->listY(downY));
                        r2->group.toFront();
                    });
                }
                return true;
            }
            case TouchPhase::Moved: {
                // Only vertical distance from the starting point counts: after a press at 500, a
                // move to 520 is ignored and one to 521 counts.
                if (std::abs(ev.y - ev.yStart) <= 20) return true;
                if (!*moved) {
                    *moved = true;
                    s->cancelLongPress();
                }
                if (s->dragging) {
                    double y = s->listY(ev.y);
                    r->group.setY(y);
                    if (s->onDragMove) s->onDragMove(r, y);
                } else {
                    r->rect.setFillColor(colors::kRow);
                    // The focus is let go and held_ cleared before the scroll view takes the
                    // touch, so the row may be dropped as it scrolls away.
                    in.setFocus({}, ev.id);
                    s->held_.reset();
                    if (s->scroll) s->scroll->takeFocus(ev);
                }
                return true;
            }
            case TouchPhase::Ended:
            case TouchPhase::Cancelled: {
                s->held_.reset();
                r->rect.setFillColor(colors::kRow);
                in.setFocus({}, ev.id);
                // Has to be read before cancelLongPress() clears it.
                bool wasPending = s->longPending;
                bool noLongPress = !(s->canLongPress && s->canLongPress(r));
                // A quick tap has no counted move and did not become a drag. On a row that can be
                // dragged, release after 100 ms finds the timer pending and is quick; release
                // after 400 ms finds it fired and is not. A row without long press is quick
                // however long it was held.
                bool quick = (wasPending || (noLongPress && !s->dragging)) && !*moved;
                s->cancelLongPress();
                bool wasDragging = s->dragging;
                // Cleared before the callbacks, so they find the touch finished.
                s->dragging = false;
                if (s->mode == "rename" && !*moved) {
                    if (s->onRename) s->onRename(r);
                    return true;
                }
                if (s->onRowEnd) s->onRowEnd(r, quick);
                // onRowEnd may have closed the screen, so the drop is reported only if it is still
                // alive.
                if (wasDragging && s->onDrop && s->alive()) s->onDrop(r);
                return true;
            }
        }
        return true;
    });
}

void ListScreen::openMenu(const std::vector<std::pair<int, std::string>>& entries, double anchorX, double anchorY,
                          double itemWidth, std::function<void(const std::string&)> chosen,
                          std::function<void()> dismissed) {
    PopupMenuOptions o;
    o.entries = entries;
    o.rightX = anchorX;
    o.topY = anchorY;
    o.itemWidth = itemWidth;
    o.haloWidth = W / 1.8;
    o.chosen = std::move(chosen);
    o.dismissed = std::move(dismissed);
    openPopupMenu(e, std::move(o));
}

void ListScreen::openModeMenu() {
    auto it = menuModes.find(mode);
    if (it == menuModes.end()) return;
    // The menu callbacks share the record, so it lasts until the menu closes.
    auto record = it->second;
    mode = record->open;
    std::weak_ptr<ListScreen> weak = weak_from_this();
    // The gap above the menu equals the one at its right: W = 750 puts the right edge at about
    // 735.3 and the top about 14.7 below the content's top.
    double top = g.CENTER_Y - e.contentHeight() / 2;
    openMenu(
        record->entries, W / 1.02, top + (W - W / 1.02), W / 1.5,
        [weak](const std::string& action) {
            auto s = weak.lock();
            if (!s) return;
            // The action becomes the mode, then its start action runs: picking "copy" sets mode
            // "copy" and calls startSelection() through "startcopy".
            s->mode = action;
            auto a = s->modeActions.find("start" + action);
            if (a != s->modeActions.end() && a->second) {
                auto fn = a->second;
                fn();
            }
        },
        [weak, record] {
            if (auto s = weak.lock()) s->mode = record->back;
        });
}

// Opens the menu of one row just below its button. The scroll view must exist. The mode is "block"
// until the menu closes, so the bar's back cell and other rows' menus do not respond.
void ListScreen::openRowMenu(const RowPtr& row) {
    mode = "block";
    std::weak_ptr<ListScreen> weak = weak_from_this();
    auto entries = rowMenuEntries ? rowMenuEntries(row) : std::vector<std::pair<int, std::string>>{};
    // The resting centre, not the drawn one: a row still gliding to its place after a drag or
    // a removal already has its anchor there.
    double y = viewTop() + row->aimPosY + scroll->scrollY() + (row->menu ? row->menu.height() : 0) / 1.25;
    openMenu(
        entries, W, y, W / 1.8,
        [weak, row](const std::string& action) {
            auto s = weak.lock();
            if (!s) return;
            // Reset before onRowMenu, so that the action can set a mode of its own.
            s->mode = "back";
            if (s->onRowMenu) s->onRowMenu(row, action);
        },
        [weak] {
            if (auto s = weak.lock()) s->mode = "back";
        });
}

// Expects mode to be "copy" or "delete" already, as openModeMenu() sets it. Menu buttons vanish on
// all rows, but checkboxes appear only on those selectionRows offers.
void ListScreen::startSelection() {
    setBarTitle(bar, words(mode == "copy" ? 4 : 5));
    bar.check.setAlpha(1);
    selecting_ = true;
    for (auto& r : rows)
        if (r->menu) r->menu.setAlpha(0);
    auto sel = selectionRows ? selectionRows() : rows;
    for (auto& r : sel) {
        r->isCopySlot = false;
        // Recorded on rows without a view too, so refreshRows() knows which of them need a
        // checkbox later.
        r->selectable = true;
        if (r->made()) showCheckbox(r);
    }
}

// Shifts the row's parts by a relative amount, so each call must be matched by one restoreRow()
// before the next; a second call in a row would shift them twice. A nonzero checkListener marks a
// shifted row.
void ListScreen::showCheckbox(const RowPtr& r) {
    std::weak_ptr<ListScreen> weak = weak_from_this();
    const double side = h / 4.5;
    for (Display d : {r->stroke, r->container, r->name})
        if (d) d.setX(d.x() + selectionShift);
    if (!r->menu2) {
        r->menu2 = e.stage().newImage(r->group.handle(), "images/checkbox_1.png", BaseDir::Resource, side, side);
        r->menu2RestX = W - W / 1.075;
        r->menu2.setTag("rowCheck:" + r->elementName);
    }
    r->menu2.setFillImage(r->isCopySlot ? "images/checkbox_2.png" : "images/checkbox_1.png", BaseDir::Resource);
    r->menu2.setFillColor(colors::kAccent);
    r->menu2.setAlpha(1);
    r->menu2.setX(r->menu2RestX + W / 40);
    std::weak_ptr<Row> wr = r;
    Engine* ep = &e;
    r->checkListener = r->menu2.addTouchListener([weak, wr, ep](const TouchEvent& ev) {
        auto s = weak.lock();
        auto row = wr.lock();
        if (!s || !row) return true;
        auto scaleTo = [ep, row](double sc, double ms) {
            TransitionParams p;
            p.timeMs = ms;
            p.xScale = p.yScale = sc;
            // Stops the previous scaling, so a fast press and release do not pull the checkbox two
            // ways.
            ep->transitions().cancelObject(row->menu2.handle());
            ep->transitions().to(row->menu2.handle(), p);
        };
        if (ev.phase == TouchPhase::Began) {
            scaleTo(0.75, 100);
            ep->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Moved) {
            scaleTo(1, 200);
            ep->input().setFocus({}, ev.id);
            // A scroll that begins on a checkbox leaves the mark as it was, since the view takes
            // the touch before release.
            if (s->scroll) s->scroll->takeFocus(ev);
        } else {
            row->isCopySlot = !row->isCopySlot;
            row->menu2.setFillImage(row->isCopySlot ? "images/checkbox_2.png" : "images/checkbox_1.png",
                                    BaseDir::Resource);
            row->menu2.setFillColor(colors::kAccent);
            scaleTo(1, 200);
            ep->input().setFocus({}, ev.id);
        }
        return true;
    });
}

// Expects mode to be "copyAll" or "deleteAll" and returns it to "copy" or "delete". Rows without a
// view are marked as well; showCheckbox() picks their picture from the mark when they are made.
void ListScreen::toggleAll() {
    auto record = menuModes[mode];
    mode = record->back;
    bool mark = record->entries[0].first == 10;
    auto sel = selectionRows ? selectionRows() : rows;
    for (auto& r : sel) {
        r->isCopySlot = mark;
        if (r->made() && r->menu2) {
            r->menu2.setFillImage(mark ? "images/checkbox_2.png" : "images/checkbox_1.png", BaseDir::Resource);
            r->menu2.setFillColor(colors::kAccent);
        }
    }
}

// Asks for a new name, starting from the present one and checking it against taken. renamed runs
// only on confirmation, closed after either outcome.
void ListScreen::renameRowDialog(const RowPtr& row, int titleWord, int labelWord, std::vector<std::string> taken,
                                 std::function<void(const std::string&)> renamed, std::function<void()> closed) {
    newInputLine(
        e, words(titleWord), words(labelWord),
        [taken = std::move(taken)](const std::string& t) { return checkName(t, taken); }, row->elementName,
        [renamed = std::move(renamed), closed = std::move(closed)](InputResult r) {
            if (r.isOk && renamed) renamed(replaceLineBreaks(r.value));
            if (closed) closed();
        });
}

// Leaves the marks on the rows; they last until a new selection or cancelSelection() clears them.
std::vector<RowPtr> ListScreen::endSelection() {
    auto chosen = markedRows();
    endSelectionLayout();
    return chosen;
}

// Goes by list order, and includes marked rows that have no view at the moment.
std::vector<RowPtr> ListScreen::markedRows() const {
    std::vector<RowPtr> out;
    for (auto& r : rows)
        if (r->isCopySlot) out.push_back(r);
    return out;
}

void ListScreen::restoreRow(const RowPtr& r) {
    // Only a row whose checkbox was shown has anything to undo; the others just get their menu
    // button back.
    if (r->checkListener) {
        r->menu2.removeTouchListener(r->checkListener);
        r->checkListener = 0;
        for (Display d : {r->stroke, r->container, r->name})
            if (d) d.setX(d.x() - selectionShift);
        r->menu2.setX(r->menu2RestX);
        r->menu2.setScale(1, 1);
        // This must agree with the Menu2 kind the screen builds its rows with: "projects" gets its
        // hidden checkbox back, other screens the faint handle.
        if (screenName == "projects") {
            r->menu2.setFillImage("images/checkbox_1.png", BaseDir::Resource);
            r->menu2.setAlpha(0);
        } else {
            r->menu2.setFillImage("images/menu2.png", BaseDir::Resource);
            r->menu2.setFillColor({0, 0, 0, 1});
            r->menu2.setAlpha(0.5);
        }
    }
    if (r->menu) r->menu.setAlpha(1);
}

void ListScreen::endSelectionLayout() {
    mode = "back";
    setBarTitle(bar, title);
    bar.check.setAlpha(0);
    // From here on refreshRows() makes new views in their normal look.
    selecting_ = false;
    for (auto& r : rows) {
        restoreRow(r);
        r->selectable = false;
    }
}

// Changes the bar only; setting mode to "rename" is left to the caller, while leaveRenameTitle()
// resets it itself.
void ListScreen::enterRenameTitle() {
    bar.menu.setAlpha(0);
    setBarTitle(bar, words(6));
}

void ListScreen::leaveRenameTitle() {
    mode = "back";
    bar.menu.setAlpha(1);
    setBarTitle(bar, title);
}

void ListScreen::setScrollHeight(double bottom, bool clamp) {
    if (!scroll) return;
    double y = scroll->scrollY();
    // Leaves empty space below the last row: with W = 750 the content ends 500 units under bottom.
    scroll->setContentHeight(bottom + W / 1.5);
    // The view keeps its position in range by itself; without the clamp the old position stays
    // when the view allows it.
    if (!clamp) scroll->setScrollY(y);
}

// Places a round button at the lower right, with higher levels stacked above. At W = 750 level 0
// sits 168.75 above the content's bottom, and each level adds about 164. The touch listener keeps
// act, so act should hold the screen weakly or the button would keep the screen alive.
Display ListScreen::floatingButton(int level, const std::string& tag, std::function<void()> act,
                                   const std::string& picture, bool pictureFill) {
    Stage& st = e.stage();
    const double r = W / 11.5;
    const double x = g.CENTER_X + W / 2 - W / 8;
    const double y = contentBottom() - W / 8 - 75 - level * 1.75 * W / 8;
    Display halo = st.newCircle(outer.handle(), x, y, r);
    halo.setFillColor({1, 1, 1, 0.25f});
    halo.setAlpha(0);
    double rest = level == 0 ? 0.5 : 0.75;
    halo.setScale(rest, rest);
    Display b = st.newCircle(outer.handle(), x, y, r);
    if (pictureFill) {
        // A picture that cannot be loaded leaves a plainly coloured button.
        if (!b.setFillImage(picture, BaseDir::Resource)) b.setFillColor(colors::kAddButton);
    } else {
        b.setFillColor(colors::kAddButton);
    }
    b.setTag(tag);
    if (!pictureFill) {
        if (picture.empty()) {
            TextOptions o;
            o.text = "+";
            o.fontSize = g.fontSize0 * 1.75;
            o.align = TextAlign::Center;
            Display cap = st.newText(outer.handle(), o);
            cap.setPosition(x, y);
        } else {
            double side = g.fontSize0 * 1.75;
            st.newImage(outer.handle(), picture, BaseDir::Resource, side, side).setPosition(x, y);
        }
    }
    Engine* ep = &e;
    b.addTouchListener([ep, halo, act](const TouchEvent& ev) {
        if (ev.phase == TouchPhase::Began) {
            haloTo(*ep, halo, 1, 1, 100);
            ep->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
            haloTo(*ep, halo, 0.75, 0, 100);
            ep->input().setFocus({}, ev.id);
            if (act) act();
        }
        return true;
    });
    return b;
}

void ListScreen::addPlay() {
    std::weak_ptr<ListScreen> weak = weak_from_this();
    floatingButton(1, "button.play", [weak] {
        auto s = weak.lock();
        // The mode is "block" while the game runs, so another press cannot start a second one.
        if (!s || s->mode != "back") return;
        s->outer.setVisible(false);
        s->mode = "block";
        runGame([weak] {
            auto s2 = weak.lock();
            if (!s2) return;
            // The background colour is set anew because the game may have changed it.
            s2->e.setBackgroundColor(colors::kBackground);
            s2->outer.setVisible(true);
            s2->mode = "back";
        });
    }, "images/play.png", false);
}

}  // namespace lurvando::browser
