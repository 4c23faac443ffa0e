/*
 * Puts screens on the stage and takes them off again, keeping the shared registration in `g`
 * (SCENE, SCENES, dialogHosts, funBack, select_Scroll) in step with what is shown. `build`
 * registers a screen and `leave` removes it before the next constructor runs; an Overlay saves the
 * registration on `open` and puts it back on `close`. The state given to `keep` lives in a map
 * under the screen's name until `leave` takes it out. dialogHost reads the same registration to
 * place dialogs.
 */
#include "lurvando/frame/ui/screenShell.h"

#include <algorithm>
#include <map>

#include "engine/core/Memory.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/ui/tweens.h"

namespace lurvando {

namespace {
std::map<std::string, std::shared_ptr<void>>& keptScreens() {
    static std::map<std::string, std::shared_ptr<void>> kept;
    return kept;
}
}  // namespace

// The groups below are collected before SCENES[name] is cleared, since the overlay may bear the
// name of the screen under it and would otherwise find nothing to hide or show again.
void ScreenShell::Overlay::open(const std::string& name, CallbackCellPtr backCell, bool hideBelow) {
    if (open_) return;
    open_ = true;
    name_ = name;
    sceneBefore_ = g.SCENE;
    backBefore_ = g.funBack;
    below_.clear();
    groups_.clear();
    engine::Stage& st = e_.stage();
    if (g.SCENE)
        if (auto it = g.SCENES.find(*g.SCENE); it != g.SCENES.end())
            for (std::uint64_t key : it->second)
                if (engine::Handle h = engine::Handle::fromKey(key); st.alive(h)) below_.emplace_back(&st, h);
    if (hideBelow)
        for (engine::Display d : below_) d.setAlpha(0);
    // Stays empty when SCENES had no entry under this name, which tells `close` to erase the entry
    // rather than restore one.
    entryBefore_.reset();
    if (!name_.empty()) {
        if (auto it = g.SCENES.find(name_); it != g.SCENES.end()) entryBefore_ = it->second;
        g.SCENE = name_;
        g.SCENES[name_].clear();
    }
    g.funBack = std::move(backCell);
}

void ScreenShell::Overlay::add(engine::Display group) {
    if (!open_) return;
    groups_.push_back(group);
    if (!name_.empty()) g.SCENES[name_].push_back(group.handle().key());
}

// The registration and back key return at once even with a fade, so the overlay's groups may still
// be visible for fadeMs while the screen below is already in charge.
void ScreenShell::Overlay::close(double fadeMs) {
    if (!open_) return;
    open_ = false;
    for (engine::Display d : groups_) {
        if (fadeMs > 0) fadeOutAndRemove(e_, d, fadeMs);
        else d.remove();
    }
    groups_.clear();
    for (engine::Display d : below_) d.setAlpha(1);
    below_.clear();
    if (!name_.empty()) {
        if (entryBefore_) g.SCENES[name_] = *entryBefore_;
        else g.SCENES.erase(name_);
        g.SCENE = sceneBefore_;
    }
    g.funBack = std::move(backBefore_);
    backBefore_.reset();
}

ScreenShell::ScreenShell(engine::Engine& engine, std::string name)
    : e(engine),
      screenName(std::move(name)),
      menuCell(std::make_shared<CallbackCell>()),
      checkCell(std::make_shared<CallbackCell>()),
      backCell(std::make_shared<CallbackCell>()) {}

// With W 650, CENTER_Y 600, a content height of 1200 and topInset 80 the top is 600 - 600 + 100 +
// 80 = 180; contentBottom is 1200, leaving the scroll view 1020 high. `build` reads topInset here,
// so it must be set before.
double ScreenShell::viewTop() const { return g.CENTER_Y - e.contentHeight() / 2 + g.W / 6.5 + topInset; }
double ScreenShell::contentBottom() const { return g.CENTER_Y + e.contentHeight() / 2; }

void ScreenShell::build(const Title& title, bool wheelScrolls) {
    engine::Stage& st = e.stage();
    // Must come before SCENE and funBack are changed below, because the overlay records their
    // values for the screen underneath.
    if (overlay) {
        over_ = std::make_unique<Overlay>(e);
        over_->open(screenName, backCell);
    }
    outer = st.newGroup();
    outer.setTag("screen." + screenName);
    engine::widgets::ScrollViewOptions so;
    so.parent = outer.handle();
    so.left = 0;
    so.top = viewTop();
    so.width = g.W;
    so.height = std::max(0.0, contentBottom() - viewTop());
    scroll = engine::widgets::ScrollView::create(e, so);
    content = scroll->content();
    g.SCENE = screenName;
    setContent(content);
    // Erasing drops a host left under the same name, so dialogHost falls through to the last group
    // in SCENES.
    if (dialogsInOuter) g.dialogHosts[screenName] = outer.handle().key();
    else g.dialogHosts.erase(screenName);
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

// Replaces the whole SCENES entry and needs `outer` to exist. The content replaced is not removed
// here; that is up to the caller. The order decides which group dialogHost finds last.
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

// A second call under the same name lets go of the owner kept before.
void ScreenShell::keep(std::shared_ptr<void> owner) { keptScreens()[screenName] = std::move(owner); }

// Without an overlay SCENE and SCENES keep this screen's values until `next` registers another;
// with no `next`, dialogHost finds those groups gone and returns the root.
void ScreenShell::leave(const std::function<void()>& next) {
    if (beforeLeave) {
        // Called through a copy, so the function may reset beforeLeave while it runs.
        auto fn = beforeLeave;
        fn();
    }
    // Erased only while it still names this outer group, so a host registered by another screen of
    // the same name survives.
    if (auto it = g.dialogHosts.find(screenName); it != g.dialogHosts.end() && it->second == outer.handle().key())
        g.dialogHosts.erase(it);
    content.remove();
    outer.remove();
    if (over_) over_->close();
    // The map entry goes before `next` runs, so `next` can keep a new screen under the same name.
    // `hold` keeps this shell alive to the end of the function, as `e` is still read after `next`.
    std::shared_ptr<void> hold;
    if (auto it = keptScreens().find(screenName); it != keptScreens().end()) {
        hold = std::move(it->second);
        keptScreens().erase(it);
    }
    if (next) next();
    // What the rows of the screen left took goes back to the system rather than staying resident
    // in the allocator: at the next frame, once the renderer has let go of its textures too.
    engine::Engine& engine = e;
    // Captures the engine and not `this`, since the shell may be destroyed before the task runs.
    e.tasks().post([&engine] {
        engine.graphics().sweepCaches();
        engine.renderer().releaseBuffers();
        engine::releaseFreedMemory();
    });
}

engine::Handle dialogHost(engine::Engine& e) {
    engine::Stage& st = e.stage();
    if (g.SCENE) {
        if (auto it = g.dialogHosts.find(*g.SCENE); it != g.dialogHosts.end())
            if (engine::Handle h = engine::Handle::fromKey(it->second); st.alive(h)) return h;
        if (auto it = g.SCENES.find(*g.SCENE); it != g.SCENES.end() && !it->second.empty())
            if (engine::Handle h = engine::Handle::fromKey(it->second.back()); st.alive(h)) return h;
    }
    return st.root();
}

}  // namespace lurvando
