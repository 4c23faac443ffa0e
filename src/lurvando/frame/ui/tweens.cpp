/*
 * Each helper fills a TransitionParams and hands it to the engine's transitions under the object's
 * handle, so the target values are set here and the engine does the animating.
 */
#include "lurvando/frame/ui/tweens.h"

namespace lurvando {

void fadeIn(engine::Engine& e, engine::Display d, double timeMs) {
    d.setAlpha(0);
    engine::TransitionParams p;
    p.timeMs = timeMs;
    p.alpha = 1;
    e.transitions().to(d.handle(), p);
}

void fadeOutAndRemove(engine::Engine& e, engine::Display d, double timeMs) {
    engine::Engine* ep = &e;
    engine::TransitionParams p;
    p.timeMs = timeMs;
    p.alpha = 0;
    // Called when the fade completes, after this function has returned, so the engine must outlive
    // the tween.
    p.onComplete = [ep](engine::Handle x) { ep->stage().remove(x); };
    e.transitions().cancelObject(d.handle());
    e.transitions().to(d.handle(), p);
}

void haloTo(engine::Engine& e, engine::Display halo, double scale, double alpha, double timeMs,
            engine::Easing easing) {
    engine::TransitionParams p;
    p.timeMs = timeMs;
    p.xScale = p.yScale = scale;
    p.alpha = alpha;
    p.easing = easing;
    // Cancelling comes before to(), because the other order would drop the new tween as well.
    e.transitions().cancelObject(halo.handle());
    e.transitions().to(halo.handle(), p);
}

}  // namespace lurvando
