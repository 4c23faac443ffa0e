// The editor's modes by name and the top menu, which starts a selection.

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/popupMenu.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts {

using namespace engine;
using namespace column;

// These strings also serve as the popup menu's actions, so openTopMenu compares against them
// instead of repeating literals.
std::string_view name(EditorMode mode) {
    switch (mode) {
        case EditorMode::Back: return "back";
        case EditorMode::StartMenu: return "startmenu";
        case EditorMode::Delete: return "delete";
        case EditorMode::Off: return "off";
        case EditorMode::Block: return "block";
    }
    return "back";
}

void openTopMenu(Editor& ed) {
    // Leaving Back at once makes a second call return here while the menu is open.
    if (ed.isBusy || ed.editorMode != EditorMode::Back || ed.currentTab != 0) return;
    ed.editorMode = EditorMode::StartMenu;
    const double W = g.W, top = g.CENTER_Y - ed.e.contentHeight() / 2;
    std::weak_ptr<Editor> weak = weakOf(ed);
    PopupMenuOptions o;
    // An entry's action is the name of the selection mode it starts.
    o.entries = {{5, std::string(name(EditorMode::Delete))}, {265, std::string(name(EditorMode::Off))}};
    // The gap at the top equals W minus rightX: for W = 720, rightX is about 705.9 and the gap
    // about 14.1.
    o.rightX = W / 1.02;
    o.topY = top + (W - W / 1.02);
    o.itemWidth = W / 1.5;
    o.chosen = [weak](const std::string& action) {
        auto e = weak.lock();
        if (!e) return;
        // Set before startSelection, which picks its title by the mode. Any action other than
        // delete means Off.
        e->editorMode = action == name(EditorMode::Delete) ? EditorMode::Delete : EditorMode::Off;
        startSelection(*e);
    };
    o.dismissed = [weak] {
        // Without this the mode would stay StartMenu and the menu could not be opened again.
        if (auto e = weak.lock()) e->editorMode = EditorMode::Back;
    };
    openPopupMenu(ed.e, std::move(o));
}

}  // namespace lurvando::scripts
