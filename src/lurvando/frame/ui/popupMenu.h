#pragma once
// The popup menu of the lists' row and title-bar menus: entries W/7 high in the menu colour over
// an invisible full-screen catcher, above every screen.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace lurvando {

struct PopupMenuOptions {
    // One entry per pair: the words index of its caption and the action name handed to `chosen`.
    std::vector<std::pair<int, std::string>> entries;
    // The menu hangs left and down from its top-right corner, a display point.
    double rightX = 0, topY = 0;
    double itemWidth = 0;
    // The width of the band that clips an entry's press halo (the halo's diameter); 0: itemWidth.
    double haloWidth = 0;
    // Runs once, on the release of an entry, before the menu goes; the catcher is still there.
    std::function<void(const std::string& action)> chosen;
    // Runs once when a touch ends on the catcher instead.
    std::function<void()> dismissed;
};

// Opens the menu: it grows from 30 % and transparent to full size in 150 ms (out-quad) from its
// top-right corner. A press on an entry grows its halo; a move shrinks it away; the entry under
// the finger when it lifts acts. Choosing or dismissing removes the catcher at once and fades the
// menu out over 200 ms; no entry acts after that. Entries are tagged "menuItem:<action>", the
// catcher "menuCatcher", the menu group "popupMenu".
void openPopupMenu(engine::Engine& e, PopupMenuOptions options);

}  // namespace lurvando
