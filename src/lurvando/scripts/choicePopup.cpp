// The popup of a choice cell: its rows in a scroll view under the tapped cell, over a catcher.

#include <algorithm>
#include <memory>

#include "engine/widgets/ScrollView.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/scripts/cellTarget.h"

namespace lurvando::scripts {

using namespace engine;

namespace cells {
namespace {

// A choice row under the finger: a shade lighter than the menu colour, the popup's own.
const Color kRowPressed = Color::rgb255(55, 55, 55);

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

}  // namespace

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
    // group sits below the block's centre line (W/10 for heads, W/40 for the others), lifted so
    // that a popup of a cell near the bottom keeps every row on the screen.
    const double at = view.group.y() + ed.scroll->scrollY() + ed.scroll->view().worldBounds().y + cell.hit.y() -
                      cell.heightParameters / 2;
    const double screenTop = g.CENTER_Y - H / 2;
    const double top = std::clamp(at, screenTop, screenTop + H - height);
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

}  // namespace cells

}  // namespace lurvando::scripts
