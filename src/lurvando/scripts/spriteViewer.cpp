// The image viewer: one picture of the object over the hidden script editor, on a backdrop that a
// tap on nothing switches between black and white; Back shows the editor again.

#include <algorithm>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/scripts/mediaTabs.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts {

using namespace engine;

namespace {

// An overlay without a name of its own: SCENE stays "scripts" while it is shown.
struct Viewer {
    explicit Viewer(Engine& e) : overlay(e) {}
    ScreenShell::Overlay overlay;
    Display group;
    CallbackCellPtr backCell;
    std::uint64_t touchListener = 0;
    bool white = false;  // the backdrop; black on every entry
};

// The viewer on screen. Its own touch listener holds it, so it goes with that listener (and with
// the engine's input, should the engine go first).
std::weak_ptr<Viewer>& shown() {
    static std::weak_ptr<Viewer> v;
    return v;
}

void leaveViewer(Engine& e) {
    auto v = shown().lock();
    if (!v) return;
    shown().reset();
    e.input().removeListener(v->touchListener);
    v->overlay.close();
    if (Editor* ed = currentEditor(); ed && ed->outer.alive()) registerWheelScroll(ed->scroll);
    e.setBackgroundColor(colors::kBackground);
}

}  // namespace

double viewerScale(double width, double height, double areaWidth, double areaHeight) {
    if (width <= 0 || height <= 0 || (width <= areaWidth && height <= areaHeight)) return 1;
    return std::min(areaWidth / width, areaHeight / height);
}

void scene_viewsprite(const std::string& imagePath, const std::string& title) {
    Engine* ep = Engine::current();
    if (!ep) return;
    Engine& e = *ep;
    leaveViewer(e);
    auto v = std::make_shared<Viewer>(e);
    shown() = v;
    Stage& st = e.stage();
    v->backCell = std::make_shared<CallbackCell>();
    v->backCell->slot = [ep](std::optional<std::string>) { leaveViewer(*ep); };
    v->overlay.open("", v->backCell);
    v->group = st.newGroup();
    v->group.setTag("viewer");
    v->overlay.add(v->group);
    TopBar bar = topBar(e, v->group.handle(), title, nullptr, nullptr, v->backCell);
    bar.menu.setAlpha(0);
    e.setBackgroundColor({0, 0, 0, 1});
    v->white = false;
    // Untrusted bytes: the engine's decoder refuses what it cannot read or what is too large, and
    // the viewer then shows the backdrop alone.
    Display picture = st.newImage(v->group.handle(), imagePath, BaseDir::Documents);
    if (picture) {
        picture.setPosition(g.CENTER_X, g.CENTER_Y).setTag("viewer.picture");
        // One picture pixel per content unit; a picture larger than the content area is scaled
        // down about the centre to fit inside it, whole.
        double sc = viewerScale(picture.width(), picture.height(), e.contentWidth(), e.contentHeight());
        picture.setScale(sc, sc);
    }
    v->touchListener = e.input().addTouchListener([v2 = v, ep](const TouchEvent& ev) {
        if (ev.phase == TouchPhase::Began) {
            v2->white = !v2->white;
            ep->setBackgroundColor(v2->white ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1});
        }
        return true;
    });
}

}  // namespace lurvando::scripts
