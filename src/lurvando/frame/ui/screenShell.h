#pragma once
// The frame every editor screen stands in: an outer group tagged "screen.<name>", a scroll view
// filling the display under the title bar, the title bar with its three cells, the screen's
// registration in SCENE and SCENES, the mouse wheel, the screen state kept alive while it is
// shown, and leaving.
//
// How a new screen uses it:
//   1. Make the screen's state object, holding a ScreenShell made with the engine and the screen's
//      name (or derive from ScreenShell, as the lists' ListScreen does).
//   2. shell.keep(state) so the state lives while the screen is shown; listeners then hold only
//      weak pointers to it.
//   3. Fill backCell (and menuCell, checkCell where the bar's buttons act) and set beforeLeave if
//      the screen has something to stop when it goes (a timer, a long press, the keyboard).
//   4. shell.build(title, wheel) and put the screen's objects into shell.content (list units: y 0
//      is the top of the scroll view) or into shell.outer (display units, above the list).
//   5. shell.setContentHeight(...) once the content is laid out.
//   6. To go to another screen: shell.leave(next), with next the other screen's constructor.
// A screen opened over another (a formula pad over the formula editor) sets overlay before build:
// the screen below is then hidden instead of removed and comes back when this one leaves.
// Overlays laid out otherwise (the formula editor, the image viewer, the colour chooser) stand on a
// ScreenShell::Overlay of their own. Nothing else registers a screen or removes its groups. (The
// block categories and palette, which replace each other over the script editor, are plain shell
// screens; the editor hides and shows itself around them.)

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/widgets/ScrollView.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/createTopBar.h"

namespace lurvando {

class ScreenShell {
public:
    // A screen opened over the screen on top, which it hides instead of removing. open records
    // what is registered (SCENE, the entry SCENES has under the overlay's name, the groups of the
    // screen below, g.funBack), hides those groups (alpha 0) when asked, makes the overlay's name
    // SCENE when it has one, and gives the back key to backCell. close removes the overlay's
    // groups (at once, or fading out), shows the groups below again (alpha 1) and puts back SCENE,
    // that SCENES entry and funBack as they were. Overlays stack: each records the one under it,
    // so they close in the reverse order of opening. Costs nothing per frame.
    class Overlay {
    public:
        explicit Overlay(engine::Engine& e) : e_(e) {}
        Overlay(const Overlay&) = delete;
        Overlay& operator=(const Overlay&) = delete;

        // name empty: SCENE and SCENES stay as they are (the image viewer, the colour chooser),
        // and the dialogs of the screen below stay its own. Refused (nothing happens) while open.
        void open(const std::string& name, CallbackCellPtr backCell, bool hideBelow = true);
        // A group of the overlay: listed, in the order added, in SCENES[name] when named, and
        // removed on close. Made by the caller, anywhere in the tree (the colour chooser's go into
        // the formula editor's group).
        void add(engine::Display group);
        // Refused when not open. fadeMs > 0 fades the groups out over that time before they go.
        void close(double fadeMs = 0);
        bool isOpen() const { return open_; }

    private:
        engine::Engine& e_;
        bool open_ = false;
        std::string name_;
        std::optional<std::string> sceneBefore_;
        std::optional<std::vector<std::uint64_t>> entryBefore_;
        std::vector<engine::Display> below_, groups_;
        CallbackCellPtr backBefore_;
    };

    ScreenShell(engine::Engine& e, std::string screenName);
    ScreenShell(const ScreenShell&) = delete;
    ScreenShell& operator=(const ScreenShell&) = delete;

    engine::Engine& e;
    std::string screenName;
    engine::Display outer, content;
    std::shared_ptr<engine::widgets::ScrollView> scroll;
    TopBar bar;
    // The bar's buttons call these on release, looked up at that moment, so a screen may fill
    // them before or after build. backCell is also what the device back key calls.
    CallbackCellPtr menuCell, checkCell, backCell;
    // Runs first when the screen leaves, while its objects still exist.
    std::function<void()> beforeLeave;
    // Room kept free between the bar and the scroll view (the script editor's tab bar), units.
    double topInset = 0;
    // SCENES[name] lists the outer group first, then the content (the script editor and the
    // screens over it); otherwise the content first, as the lists and the options screen do.
    bool outerFirst = false;
    // build leaves the mouse wheel's registration as it is, whatever it is asked: a screen over
    // another whose list the wheel cannot move while it is hidden, and which must still find its
    // list registered when it shows again.
    bool wheelUntouched = false;
    // Set before build: the screen opens over the one on top as an Overlay, and leave shows that
    // one again with its registration and back key, before next runs.
    bool overlay = false;
    // The screen's dialogs stand in the outer group, over everything and whole however far the
    // list is scrolled (the script editor and the pads, whose last SCENES group is the content);
    // otherwise in the last group SCENES lists for it. Set before build.
    bool dialogsInOuter = false;

    // Builds the outer group, the scroll view, the title bar (a number is a words index) and
    // registers the screen: SCENE is its name, SCENES[name] its content and outer groups, its
    // dialogs' host (dialogHost) and g.funBack its back cell. wheelScrolls: the mouse wheel moves this screen's list; otherwise
    // the wheel moves nothing while it is shown.
    void build(const Title& title, bool wheelScrolls = true);

    double viewTop() const;        // the scroll view's top on the display (the bar's bottom + topInset)
    double contentBottom() const;  // the display's bottom
    // The scrollable height of the content.
    void setContentHeight(double height);
    // Makes group (inside the scroll view) the registered content: a screen whose content is
    // replaced as a whole, as the script editor's tabs are, registers each new one.
    void setContent(engine::Display group);

    // Keeps the screen's own state (which holds this shell) alive until the screen leaves; one
    // state per screen name.
    void keep(std::shared_ptr<void> owner);
    // Runs beforeLeave, removes both groups, lets go of the kept state, then calls next (when
    // given). The state is let go only after next has run, so a caller inside a listener of
    // this screen may use it up to the call.
    void leave(const std::function<void()>& next);
    bool alive() const { return outer.alive(); }

private:
    std::unique_ptr<Overlay> over_;
};

// The group the dialogs of the screen on top (SCENE) go into: the one its shell registered, else
// the last group SCENES lists for it, else the stage's root; a group that is gone counts as none.
// The frame's dialogs ask here instead of testing which screen is open. An overlay without a name
// leaves the question to the screen below.
engine::Handle dialogHost(engine::Engine& e);

}  // namespace lurvando
