#pragma once
// The small animations every screen and dialog repeats: fading a dialog in as it opens, fading an
// object out before it goes, and the press halo (a translucent circle that grows in on a press and
// shrinks away after).

#include "engine/Engine.h"

namespace lurvando {

// Shows d transparent at once and fades it to opaque over timeMs.
void fadeIn(engine::Engine& e, engine::Display d, double timeMs);

// Fades d to transparent over timeMs, then removes it. A tween already running on d stops first,
// so a fade-in that has not finished cannot bring it back. A removed d: nothing happens.
void fadeOutAndRemove(engine::Engine& e, engine::Display d, double timeMs = 200);

// Tweens a halo to the given scale (both axes) and alpha over timeMs, replacing any tween still
// running on it, so quick presses never stack animations.
void haloTo(engine::Engine& e, engine::Display halo, double scale, double alpha, double timeMs,
            engine::Easing easing = engine::Easing::Linear);

}  // namespace lurvando
