#pragma once
// The title bar every editor screen has, and the routing of the device back key to `funBack`.

#include <string>
#include <variant>

#include "engine/Engine.h"
#include "lurvando/frame/settings.h"

namespace lurvando {

// The five display objects of a bar, in the order screens read them.
struct TopBar {
    engine::Display bar, back, title, menu, check;
};

// A title that is a number is an index into words; any other title is shown unchanged.
using Title = std::variant<int, std::string>;

// Builds the bar into `group`: the bar rectangle (which swallows every touch on it), the back
// button, the title, the menu button and the check button (transparent until a screen shows it),
// each button with its ripple. Sets g.funBack to backCell (none when null). A button calls its
// cell with no argument on release, looked up at that moment.
TopBar topBar(engine::Engine& e, engine::Handle group, const Title& title, CallbackCellPtr menuCell,
              CallbackCellPtr checkCell, CallbackCellPtr backCell);

// Shows text as the bar's title on its one line, a title too long for it ending with "…"
// (oneLine.h); screens that change their title go through it.
void setBarTitle(TopBar& bar, const std::string& text);

// The device key listener: on the release of "back" or "deleteBack", while g.funBack holds a
// cell, calls it with "systemBack" and consumes the key. Installed once when the module loads.
void installBackKeyListener(engine::Input& input);

}  // namespace lurvando
