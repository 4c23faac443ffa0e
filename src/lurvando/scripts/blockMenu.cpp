// The block menu: the tapped block's picture over a shade with its actions (copy, delete, switch
// on or off), each of which acts on the block with its script or body.

#include <algorithm>
#include <memory>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;
using namespace column;

namespace {

// A block-menu entry under the finger: a shade lighter than the panel, the block menu's own.
const Color kMenuEntryPressed = Color::rgb255(72, 72, 72);

void dismissBlockMenu(Editor& ed) {
    for (Display d : {ed.blockMenuShade, ed.blockMenuPanel}) fadeOutAndRemove(ed.e, d, 200);
    ed.blockMenuShade = {};
    ed.blockMenuPanel = {};
}

}  // namespace

// Fresh views are drawn for the block's whole run. The front one goes into the lists at i, ahead
// of the original, and the rest hang on it hidden as carried blocks until it is dropped. This
// function writes nothing to storage itself.
void copyBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    ed.isBusy = true;
    DrawLists lists = openLists(ed);
    Range run = blockRun(ed.scriptList, i);
    const bool carries = isEventRecord(ed.scriptList[i]) || nestingOf(ed.scriptList[i]) == Nesting::Opens;
    // The records are copied out by value, because insertAt below shifts the very list they come
    // from.
    std::vector<BlockRecord> copies(ed.scriptList.begin() + long(run.begin), ed.scriptList.begin() + long(run.end));
    BlockView view = drawView(ed, copies.front(), lists);
    view.carries = carries;
    for (std::size_t k = 1; k < copies.size(); ++k) {
        BlockView cv = drawView(ed, copies[k], lists);
        cv.group.setVisible(false);
        view.investBlocks.push_back({copies[k], std::move(cv)});
    }
    // The copied function uses wait here instead of being counted now, since the copy has not yet
    // been dropped in its place.
    ed.pendingFunctionUses = functionUses(copies);
    double y = ed.yGoalPos[i];
    insertAt(ed, i, copies.front(), std::move(view));
    ed.yGoalPos[i] = y;
    ed.blockViews[i].group.setY(y);
    layoutFrom(ed, i);
    setScrollHeight(ed);
    refreshShown(ed);
    carryFrom(ed, i);
}

void deleteBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    Range run = blockRun(ed.scriptList, i);
    auto removed = takeOut(ed, run.begin, run.end);
    std::vector<BlockRecord> records;
    for (auto& c : removed) {
        records.push_back(c.record);
        removeView(c.view);
    }
    // With the run gone, i names the block that followed it, or the end of the list when the run
    // was last; layoutFrom accepts both.
    layoutFrom(ed, i);
    clampAfterShrink(ed);
    refreshShown(ed);
    // The use counts are lowered only when writeList returns true, so they do not run ahead of a
    // list that was not stored.
    if (writeList(ed)) changeFunctionUses(ed, functionUses(records), -1);
}

void switchBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    // The tapped block alone decides the new state for its run. If an opener is on and one block
    // in its body is off, the first switch turns the whole run off and the second turns the whole
    // run on.
    const bool on = !ed.scriptList[i].on;
    Range run = blockRun(ed.scriptList, i);
    for (std::size_t k = run.begin; k < run.end; ++k) {
        ed.scriptList[k].on = on;
        setOff(ed.blockViews[k], !on);
    }
    writeList(ed);
}

void openBlockMenu(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size()) return;
    Stage& st = ed.e.stage();
    const double W = g.W, H = ed.e.contentHeight();
    std::weak_ptr<Editor> weak = weakOf(ed);
    // Whether the menu is still the open one: its listeners act only then.
    auto alive = std::make_shared<bool>(true);
    Display shade = st.newRect(ed.outer.handle(), g.CENTER_X, g.CENTER_Y, W, H);
    shade.setFillColor({0, 0, 0, 0.5}).setAlpha(0).setTag("blockMenu.shade");
    Display panel = st.newGroup(ed.outer.handle());
    panel.setAlpha(0);
    Display bg = st.newRect(panel.handle(), g.CENTER_X, g.CENTER_Y, W / 1.1, 10);
    bg.setAnchor(0.5, 0).setFillColor(colors::kPanel);
    BlockView picture = createBlock(ed.e, ed.scriptList[i], openLists(ed));
    // The picture is shrunk like the panel and cut at a fifth of the content height. A block 220
    // high gives 200, but with H at 800 the clip stops at 160 and shows the top part.
    const double scale = 1 / 1.1, ph = std::min(picture.height * scale, H / 5);
    Display clip = st.newContainer(panel.handle(), W, ph);
    clip.setPosition(g.CENTER_X, g.CENTER_Y + ph / 2);  // children sit around its centre
    st.insert(clip.handle(), picture.group.handle());
    picture.group.setScale(scale, scale).setPosition(0, -ph / 2 + picture.height * scale / 2);  // its top on the top
    const double entryTop = g.CENTER_Y + ph;
    // Just the caption follows the block's state; the action stays "off" either way, because
    // switchBlock works out the direction itself.
    const int labels[3] = {261, 262, ed.scriptList[i].on ? 263 : 264};
    const char* actions[3] = {"copy", "delete", "off"};
    for (int k = 0; k < 3; ++k) {
        Display entry = st.newRect(panel.handle(), g.CENTER_X, entryTop + W / 8 * (k + 0.5), W / 1.1, W / 8);
        entry.setFillColor(colors::kPanel).setTag(std::string("blockMenu.") + actions[k]);
        TextOptions o;
        o.text = words(labels[k]);
        o.fontSize = g.fontSize1 / 1.1;
        o.align = TextAlign::Left;
        Display label = st.newText(panel.handle(), o);
        label.setAnchor(0, 0.5).setPosition(g.CENTER_X - W / 1.1 / 2.3, entryTop + W / 8 * (k + 0.5));
        std::string action = actions[k];
        // The block is remembered by its view's handle and looked up again on release, so a list
        // that changed meanwhile cannot make the action hit a neighbour; a block that is gone ends
        // the action quietly.
        Handle viewHandle = ed.blockViews[i].group.handle();
        entry.addTouchListener([weak, alive, entry, action, viewHandle](const TouchEvent& ev) {
            auto ed = weak.lock();
            // The entries stay on the stage during the fade, so a second tap still arrives here;
            // the cleared flag keeps it from running another action.
            if (!ed || !*alive) return true;
            Display e = entry;
            if (ev.phase == TouchPhase::Began) {
                e.setFillColor(kMenuEntryPressed);
                ed->e.input().setFocus(ev.target, ev.id);
                return true;
            }
            e.setFillColor(colors::kPanel);
            if (ev.phase == TouchPhase::Moved) return true;
            ed->e.input().setFocus({}, ev.id);
            *alive = false;
            dismissBlockMenu(*ed);
            auto at = indexOf(*ed, viewHandle);
            if (!at) return true;
            if (action == "copy") {
                // The copy is lifted once the menu has begun to fade.
                std::weak_ptr<Editor> w = weak;
                std::size_t idx = *at;
                ed->isBusy = true;
                ed->e.timers().add(0, [w, idx](const TimerEvent&) {
                    if (auto e = w.lock(); e && e->outer.alive()) copyBlock(*e, idx);
                });
            } else if (action == "delete") {
                deleteBlock(*ed, *at);
            } else {
                switchBlock(*ed, *at);
            }
            return true;
        });
    }
    const double contentH = ph + 3 * W / 8 + W / 40;
    bg.setHeight(contentH);
    // Everything was laid out downwards from the screen's centre, so moving the group up by half
    // its content height centres the menu whatever the picture's height.
    panel.setY(-contentH / 2);
    auto dismissOnEnd = [weak, alive](const TouchEvent& ev) {
        auto ed = weak.lock();
        if (!ed || !*alive) return true;
        if (ev.phase == TouchPhase::Ended) {
            *alive = false;
            dismissBlockMenu(*ed);
        }
        return true;
    };
    shade.addTouchListener(dismissOnEnd);
    // The panel and the clip swallow their touches; otherwise a tap beside the entries could reach
    // the shade behind and close the menu.
    bg.addTouchListener([](const TouchEvent&) { return true; });
    clip.addTouchListener([](const TouchEvent&) { return true; });
    ed.blockMenuShade = shade;
    ed.blockMenuPanel = panel;
    for (Display d : {shade, panel}) fadeIn(ed.e, d, 100);
}

}  // namespace lurvando::scripts
