/*
 * Assembles the common frame of a screen and takes it down again. build creates the outer group,
 * hangs the scroll view and the bar in it, and publishes the name and groups through g. keep
 * stores the screen's owner in a map under its name. leave undoes this in a fixed order: hook,
 * groups, map entry, next screen.
 */
#include "lurvando/frame/ui/screenShell.h"

#include <algorithm>
#include <map>

#include "lurvando/frame/ui/mouseWheel.h"

namespace lurvando {

namespace {
std::map<std::string, std::shared_ptr<void>>& keptScreens() {
    static std::map<std::string, std::shared_ptr<void>> kept;
    return kept;
}
}  // namespace

ScreenShell::ScreenShell(engine::Engine& engine, std::string name)
    : e(engine),
      screenName(std::move(name)),
      menuCell(std::make_shared<CallbackCell>()),
      checkCell(std::make_shared<CallbackCell>()),
      backCell(std::make_shared<CallbackCell>()) {}

// W / 6.5 repeats the bar height that topBar computes; the two must change together.
double ScreenShell::viewTop() const { return g.CENTER_Y - e.contentHeight() / 2 + g.W / 6.5 + topInset; }
double ScreenShell::contentBottom() const { return g.CENTER_Y + e.contentHeight() / 2; }

void ScreenShell::build(const Title& title, bool wheelScrolls) {
    engine::Stage& st = e.stage();
    outer = st.newGroup();
    outer.setTag("screen." + screenName);
    engine::widgets::ScrollViewOptions so;
    so.parent = outer.handle();
    so.left = 0;
    so.top = viewTop();
    so.width = g.W;
    // A large topInset on a low display would otherwise give a negative height.
    so.height = std::max(0.0, contentBottom() - viewTop());
    scroll = engine::widgets::ScrollView::create(e, so);
    content = scroll->content();
    g.SCENE = screenName;
    setContent(content);
    if (!wheelUntouched) {
        if (wheelScrolls) {
            registerWheelScroll(scroll);
            g.select_Scroll = scroll->view().handle().key();
        } else {
            registerWheelScroll(nullptr);
            g.select_Scroll.reset();
        }
    }
    bar = topBar(e, outer.handle(), title, menuCell, checkCell, backCell);
}

void ScreenShell::setContent(engine::Display group) {
    content = group;
    if (outerFirst)
        g.SCENES[screenName] = {outer.handle().key(), content.handle().key()};
    else
        g.SCENES[screenName] = {content.handle().key(), outer.handle().key()};
}

void ScreenShell::setContentHeight(double height) {
    if (scroll) scroll->setContentHeight(height);
}

// A second owner under the same name replaces the first, whose reference is dropped here.
void ScreenShell::keep(std::shared_ptr<void> owner) { keptScreens()[screenName] = std::move(owner); }

void ScreenShell::leave(const std::function<void()>& next) {
    if (beforeLeave) {
        auto fn = beforeLeave;
        fn();
    }
    content.remove();
    outer.remove();
    std::shared_ptr<void> hold;
    if (auto it = keptScreens().find(screenName); it != keptScreens().end()) {
        // The entry goes before next runs, because next may build a screen of the same name and
        // keep its state there; erasing afterwards would drop the new one.
        hold = std::move(it->second);
        keptScreens().erase(it);
    }
    if (next) next();
}

}  // namespace lurvando
