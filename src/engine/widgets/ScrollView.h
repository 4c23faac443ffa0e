#pragma once
// A vertical scroll view: a clipping container of a fixed size that shows part of a taller content
// group. No bounce, no background of its own, no horizontal scrolling.
//
// Position: the content group's y inside the view, 0 with the content's top at the view's top and
// negative once scrolled down; it always lies in [minScrollY(), 0], where
// minScrollY() = min(0, view height - content height). Every way of moving the content (a drag, a
// set, an animated scroll, a change of the content height) keeps it in that range.
//
// Touches: a touch that begins on the view and that no child takes is followed by the view, which
// drags the content with the finger (the touch's focus stays with the view until it ends). A child
// that took a touch can hand it over with takeFocus(event): from then on the child hears nothing
// more of that touch and the view drags the content on from the finger's current point. The view
// has no wheel listener; whoever moves it with the wheel uses scrollY()/setScrollY().
//
// Lifetime: the view's display objects own it (its touch listener holds it), so it lives as long
// as its container is on the stage, whether or not the caller keeps the pointer; once the
// container is removed every call does nothing and reads give the last values.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/display/Stage.h"
#include "engine/input/Input.h"

namespace engine {
class Engine;
}

namespace engine::widgets {

struct ScrollViewOptions {
    Handle parent;              // a live group, or null for the stage's root
    double left = 0, top = 0;   // the view's top-left corner in the parent, units
    double width = 0;           // units; negative or not finite is 0
    double height = 0;          // units; negative or not finite is 0
    double contentHeight = 0;   // units; the height the content scrolls through
};

class ScrollView : public std::enable_shared_from_this<ScrollView> {
public:
    // Builds the view in the engine's stage. Cost: three display objects and one touch listener.
    static std::shared_ptr<ScrollView> create(Engine& engine, const ScrollViewOptions& options);

    // The clipping container (anchor at its top-left corner): move it or insert it like any object.
    Display view() const { return Display(stage_, container_); }
    // The group that holds what scrolls; (0, 0) is the content's top-left corner.
    Display content() const { return Display(stage_, content_); }
    bool alive() const;

    double width() const { return width_; }
    double height() const { return height_; }

    // Sets the scrollable height (negative or not finite: 0) and clamps the position to the new
    // range at once. A running animated scroll whose goal falls outside the new range ends there
    // and calls its callback.
    void setContentHeight(double h);
    double contentHeight() const { return contentHeight_; }

    double scrollY() const;
    double minScrollY() const;
    // Moves the content at once to y, clamped; a running animated scroll is dropped without its
    // callback. Not finite: ignored.
    void setScrollY(double y);
    // Moves the content to y (clamped) over timeMs on an out-quad curve, then calls onComplete
    // once. With timeMs <= 0 the move and the callback happen at once, inside this call. A later
    // scroll, setScrollY or a drag that begins on the view drops a running one without its
    // callback; the callback is not called either when the view is removed first.
    void scrollTo(double y, double timeMs, std::function<void()> onComplete = {});
    bool scrolling() const { return animating_; }

    // Takes over a touch in progress from the child that holds it (call it from the child's
    // listener with the event it got). The child hears nothing more of the touch; the view drags
    // the content from this event's point on.
    void takeFocus(const TouchEvent& event);
    // The touch the view is dragging with, or -1.
    std::int64_t draggingTouch() const { return dragging_ ? dragTouch_ : -1; }

    // Called with the new position every time the content is placed (a drag, a set, an animated
    // scroll, a change of the content height), after it moved; one callback, null for none. A
    // long list uses it to show only the rows near the view.
    void setOnMove(std::function<void(double scrollY)> fn) { onMove_ = std::move(fn); }

private:
    ScrollView(Engine& engine) : engine_(engine) {}
    bool onTouch(const TouchEvent& e);
    void place(double y);  // sets the content's y, clamped
    void stopAnimation();
    void stepAnimation();
    double clamp(double y) const;

    Engine& engine_;
    Stage* stage_ = nullptr;
    Handle container_, background_, content_;
    double width_ = 0, height_ = 0, contentHeight_ = 0;

    bool dragging_ = false;
    std::int64_t dragTouch_ = 0;
    double dragStartTouchY_ = 0, dragStartScrollY_ = 0;

    bool animating_ = false;
    std::uint64_t poller_ = 0;
    double animFrom_ = 0, animTo_ = 0, animStartMs_ = 0, animTimeMs_ = 0;
    std::function<void()> animDone_;
    std::function<void(double)> onMove_;
};

}  // namespace engine::widgets
