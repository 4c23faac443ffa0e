/*
 * Shows one notice at a time and keeps the others in a queue. show starts a toast at once when
 * current_ is null and queues it otherwise. poll, registered for the whole life of the object,
 * sets the alpha from the time since startMs_, removes a finished toast and starts the next.
 */
#include <algorithm>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/toast/Toasts.h"

namespace engine::services {

double toastDurationMs(ToastLength length) { return length == ToastLength::Long ? 3500 : 2000; }

InAppToasts::InAppToasts(Engine& engine) : engine_(engine) {
    poller_ = engine_.tasks().addPoller([this] { poll(); });
}

InAppToasts::~InAppToasts() {
    // The poller's lambda holds this, so it must not outlive the object.
    engine_.tasks().removePoller(poller_);
    if (current_) engine_.stage().remove(current_);
}

void InAppToasts::show(const std::string& text, ToastLength length) {
    if (text.empty()) return;
    if (!current_) {
        start({text, length});
        return;
    }
    if (queue_.size() >= kMaxWaiting) {
        log::warning("too many notices waiting; dropped: " + text);
        return;
    }
    queue_.push_back({text, length});
}

void InAppToasts::start(const Pending& p) {
    Stage& stage = engine_.stage();
    // Sized by the shorter side, so a toast looks the same in portrait and in landscape.
    double w = engine_.contentWidth(), h = engine_.contentHeight();
    // For a content area of 720 by 1280, side is 720, the font size 30, the widest text 576 and
    // the padding 27 by 15.
    double side = std::min(w, h);
    double fontSize = side / 24, maxTextWidth = side * 0.8;
    double padX = fontSize * 0.9, padY = fontSize * 0.5;

    Display group = stage.newGroup(stage.overlay());
    group.setTag("toast");
    // The 1 by 1 size is a placeholder, as the real one depends on the label measured below.
    Display pill = stage.newRoundedRect(group.handle(), 0, 0, 1, 1, fontSize * 0.6);
    pill.setFillColor(Color::rgb255(50, 50, 50, 235));
    TextOptions to;
    to.text = p.text;
    to.fontSize = fontSize;
    to.align = TextAlign::Center;
    Display label = stage.newText(group.handle(), to);
    // Must precede the box computation, because wrapping changes the label's height.
    if (label.width() > maxTextWidth) label.setWidth(maxTextWidth);  // wraps
    label.setFillColor(Color{1, 1, 1, 1});
    double boxW = label.width() + 2 * padX, boxH = label.height() + 2 * padY;
    pill.setWidth(boxW).setHeight(boxH);
    group.setPosition(w / 2, h - side / 5 - boxH / 2);
    group.setAlpha(0);

    current_ = group.handle();
    startMs_ = engine_.timeMs();
    durationMs_ = toastDurationMs(p.length);
}

void InAppToasts::poll() {
    if (!current_) return;
    Stage& stage = engine_.stage();
    double elapsed = engine_.timeMs() - startMs_;
    // A group that something else removed ends the toast early, so it cannot hold up the queue.
    if (elapsed >= durationMs_ || !stage.alive(current_)) {
        stage.remove(current_);
        current_ = {};
        if (!queue_.empty()) {
            // Moved out first, since pop_front destroys the element that start still has to read.
            Pending next = std::move(queue_.front());
            queue_.pop_front();
            start(next);
        }
        return;
    }
    // The smallest of full, fade-in and fade-out wins. For a 2000 ms toast, 75 ms gives 75 / 150 =
    // 0.5, 1000 ms gives 1, and 1800 ms gives 200 / 400 = 0.5.
    double alpha = std::min({1.0, elapsed / kFadeInMs, (durationMs_ - elapsed) / kFadeOutMs});
    Display(&stage, current_).setAlpha(std::max(0.0, alpha));
}

}  // namespace engine::services
