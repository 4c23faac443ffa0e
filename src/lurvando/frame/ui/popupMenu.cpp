/*
 * Builds a menu over an invisible catcher and wires both to one shared State, so a single touch
 * decides how the menu ends. Each entry's listener and the catcher's listener test `done` first,
 * set it when they act, run the caller's function and then call `finish`. The objects outlive
 * openPopupMenu through the listeners, which hold the engine by pointer, so the engine must
 * outlive the menu.
 */
#include "lurvando/frame/ui/popupMenu.h"

#include <memory>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

namespace lurvando {

using namespace engine;

void openPopupMenu(Engine& e, PopupMenuOptions o) {
    Stage& st = e.stage();
    Engine* ep = &e;
    // With W 700 and itemWidth 350 an entry is 100 high and entry 1 is centred at y 150. Its x
    // centre of -175 makes it span -350 to 0, left of the menu's origin.
    const double W = g.W, ih = W / 7, iw = o.itemWidth;
    const double band = o.haloWidth > 0 ? o.haloWidth : iw;
    Display catcher = st.newImage({}, "images/notVisible.png", BaseDir::Resource, W, e.contentHeight());
    if (!catcher) {
        catcher = st.newRect({}, 0, 0, W, e.contentHeight());
        catcher.setFillColor({0, 0, 0, 0.004f});
    }
    catcher.setPosition(g.CENTER_X, g.CENTER_Y).setTag("menuCatcher");
    Display menu = st.newGroup();
    menu.setTag("popupMenu");
    menu.setPosition(o.rightX, o.topY);
    struct State {
        bool done = false;
        std::vector<std::pair<Display, std::uint64_t>> items;
    };
    auto state = std::make_shared<State>();
    // Entries lose their listeners here because the menu stays on the stage for the 200 ms fade,
    // while the catcher goes at once.
    auto finish = [ep, catcher, menu, state]() mutable {
        state->done = true;
        for (auto& [d, id] : state->items) d.removeTouchListener(id);
        catcher.remove();
        fadeOutAndRemove(*ep, menu, 200);
    };
    // Shared, so that the listeners of all entries call one function object instead of a copy
    // each.
    auto chosen = std::make_shared<std::function<void(const std::string&)>>(std::move(o.chosen));
    for (std::size_t i = 0; i < o.entries.size(); ++i) {
        const double cy = (double(i) + 0.5) * ih;
        Display item = st.newRect(menu.handle(), -iw / 2, cy, iw, ih);
        item.setFillColor(colors::kMenuItem).setTag("menuItem:" + o.entries[i].second);
        TextOptions to;
        to.text = words(o.entries[i].first);
        to.fontSize = g.fontSize1;
        Display cap = st.newText(menu.handle(), to);
        cap.setAnchor(0, 0.5).setPosition(-iw / 1.1, cy);
        Display clip = st.newContainer(menu.handle(), band, ih);
        clip.setPosition(-band / 2, cy);
        // Scaled to 1.1 the circle is wider than its band; the container cuts it off, so it cannot
        // spill onto the neighbouring entries.
        Display halo = st.newCircle(clip.handle(), 0, 0, band / 2);
        halo.setFillColor({1, 1, 1, 0.25f}).setAlpha(0);
        halo.setScale(0.25, 0.25);
        std::string action = o.entries[i].second;
        std::uint64_t id = item.addTouchListener([ep, halo, state, finish, chosen, action](const TouchEvent& ev) mutable {
            if (state->done) return true;
            if (ev.phase == TouchPhase::Began) haloTo(*ep, halo, 1.1, 1, 150);
            else if (ev.phase == TouchPhase::Moved) haloTo(*ep, halo, 0.25, 0, 150);
            else if (ev.phase == TouchPhase::Ended) {
                // Done first, so that nothing the action opens can reach this menu again.
                state->done = true;
                if (*chosen) (*chosen)(action);
                finish();
            }
            return true;
        });
        state->items.push_back({item, id});
    }
    catcher.addTouchListener([state, finish, dismissed = std::move(o.dismissed)](const TouchEvent& ev) mutable {
        if (state->done) return true;
        if (ev.phase == TouchPhase::Ended) {
            state->done = true;
            if (dismissed) dismissed();
            finish();
        }
        return true;
    });
    // The order matters: the menu is raised last, otherwise the catcher would lie over the entries
    // and take their touches.
    catcher.toFront();
    menu.toFront();
    menu.setScale(0.3, 0.3);
    menu.setAlpha(0);
    TransitionParams p;
    p.timeMs = 150;
    p.easing = Easing::OutQuad;
    p.xScale = p.yScale = 1;
    p.alpha = 1;
    e.transitions().to(menu.handle(), p);
}

}  // namespace lurvando
