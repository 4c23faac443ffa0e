/*
 * Scrolls a content group by drag, by direct setting or by a timed animation, all of which go
 * through place(), where the position is clamped and the move callback runs. The animation is a
 * poller on the engine's frame tasks that calls stepAnimation(). A new press, a takeover or
 * another scroll first calls stopAnimation(), which removes the poller and forgets the completion
 * callback, so code that wants to run that callback must move it out beforehand.
 */
#include "engine/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"

namespace engine::widgets {
namespace {
double sizeOrZero(double v) { return std::isfinite(v) && v > 0 ? std::min(v, 1e7) : 0; }
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Engine& engine, const ScrollViewOptions& o) {
    // scrollTo() uses shared_from_this(), so the view has to be owned by a shared_ptr from the
    // start.
    std::shared_ptr<ScrollView> v(new ScrollView(engine));
    Stage& stage = engine.stage();
    v->stage_ = &stage;
    v->width_ = sizeOrZero(o.width);
    v->height_ = sizeOrZero(o.height);
    v->contentHeight_ = sizeOrZero(o.contentHeight);

    Display box = stage.newContainer(o.parent, v->width_, v->height_);
    box.setAnchor(0, 0);
    box.setPosition(std::isfinite(o.left) ? o.left : 0, std::isfinite(o.top) ? o.top : 0);
    // An invisible area under the content: a container is hit only where one of its children is,
    // and the view must take touches on its empty parts too. No fill, so nothing is drawn.
    Display area = stage.newRect(box.handle(), 0, 0, v->width_, v->height_);
    area.setAnchor(0, 0);
    area.setFillNone();
    Display content = stage.newGroup(box.handle());

    v->container_ = box.handle();
    v->background_ = area.handle();
    v->content_ = content.handle();
    // The listener holds the view: the view lives while its container does.
    box.addTouchListener([v](const TouchEvent& e) { return v->onTouch(e); });
    return v;
}

bool ScrollView::alive() const { return stage_ && stage_->alive(container_); }

// A height of 400 with content of 1000 gives -600; content of 300 gives 0, so it cannot scroll.
double ScrollView::minScrollY() const { return std::min(0.0, height_ - contentHeight_); }

double ScrollView::clamp(double y) const { return std::clamp(y, minScrollY(), 0.0); }

double ScrollView::scrollY() const { return content().y(); }

void ScrollView::place(double y) {
    content().setY(clamp(y));
    if (onMove_) {
        auto fn = onMove_;  // the callback may replace itself
        // The callback gets the position read back after clamping, not the requested y.
        fn(scrollY());
    }
}

void ScrollView::setContentHeight(double h) {
    if (!alive()) return;
    contentHeight_ = sizeOrZero(h);
    // With height 400 and a goal of -600, shrinking the content to 600 makes the limit -200, so
    // the scroll ends there. A goal still in range lets the animation run on, and only the current
    // position is clamped again.
    if (animating_ && clamp(animTo_) != animTo_) {
        place(animTo_);
        auto done = std::move(animDone_);
        stopAnimation();
        if (done) done();
        return;
    }
    place(scrollY());
}

void ScrollView::setScrollY(double y) {
    if (!alive() || !std::isfinite(y)) return;
    stopAnimation();
    place(y);
}

void ScrollView::scrollTo(double y, double timeMs, std::function<void()> onComplete) {
    if (!alive() || !std::isfinite(y)) return;
    stopAnimation();
    // Written as a negation so that NaN also takes the immediate path.
    if (!(timeMs > 0) || !std::isfinite(timeMs)) {
        place(y);
        if (onComplete) onComplete();
        return;
    }
    animating_ = true;
    animFrom_ = scrollY();
    animTo_ = clamp(y);
    animStartMs_ = engine_.timeMs();
    animTimeMs_ = timeMs;
    animDone_ = std::move(onComplete);
    std::weak_ptr<ScrollView> weak = shared_from_this();
    FrameTasks& tasks = engine_.tasks();
    // The poller needs its own id to remove itself, but that is known only once addPoller returns,
    // hence the shared box. The weak pointer keeps the poller from prolonging the view's life.
    auto id = std::make_shared<FrameTasks::Id>(0);
    // A view gone with its container takes its poller with it.
    *id = poller_ = tasks.addPoller([weak, id, &tasks] {
        if (auto v = weak.lock()) v->stepAnimation();
        else tasks.removePoller(*id);
    });
}

void ScrollView::stopAnimation() {
    if (poller_) engine_.tasks().removePoller(poller_);
    poller_ = 0;
    animating_ = false;
    animDone_ = nullptr;
}

void ScrollView::stepAnimation() {
    if (!animating_) return;
    if (!alive()) {
        stopAnimation();  // removed: the callback is dropped
        return;
    }
    double t = (engine_.timeMs() - animStartMs_) / animTimeMs_;
    if (t < 1) {
        // Halfway in time the curve gives 0.75, so a scroll from 0 to -600 stands at -450.
        place(animFrom_ + (animTo_ - animFrom_) * ease(Easing::OutQuad, t));
        return;
    }
    place(animTo_);
    // The state is cleared before the callback runs, so the callback can start another scroll
    // without it being stopped here.
    auto done = std::move(animDone_);
    stopAnimation();
    if (done) done();
}

void ScrollView::takeFocus(const TouchEvent& e) {
    Input& input = engine_.input();
    if (!alive() || !input.touchDown(e.id)) return;
    input.takeOver(e.id, container_);
    stopAnimation();
    dragging_ = true;
    dragTouch_ = e.id;
    // The drag starts from this event's point and the current position, so the content does not
    // jump at the handover.
    dragStartTouchY_ = e.y;
    dragStartScrollY_ = scrollY();
}

bool ScrollView::onTouch(const TouchEvent& e) {
    switch (e.phase) {
        case TouchPhase::Began:
            stopAnimation();
            dragging_ = true;
            // A second finger pressed on the view replaces the first, whose later events then fail
            // the id checks below.
            dragTouch_ = e.id;
            dragStartTouchY_ = e.y;
            dragStartScrollY_ = scrollY();
            engine_.input().setFocus(container_, e.id);
            return true;
        case TouchPhase::Moved:
            if (!dragging_ || e.id != dragTouch_) return false;
            // Measured from the start of the drag, not the last event: begun at touch y 500 and
            // scroll -100, a finger at 450 gives -150. A finger past the limit must come back the
            // same distance before the content moves again.
            place(dragStartScrollY_ + (e.y - dragStartTouchY_));
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (!dragging_ || e.id != dragTouch_) return false;
            dragging_ = false;
            return true;
    }
    return false;
}

}  // namespace engine::widgets
