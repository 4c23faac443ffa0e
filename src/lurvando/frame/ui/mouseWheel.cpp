#include "lurvando/frame/ui/mouseWheel.h"

#include "lurvando/frame/settings.h"

namespace lurvando {
namespace {
std::weak_ptr<engine::widgets::ScrollView>& registered() {
    static std::weak_ptr<engine::widgets::ScrollView> view;
    return view;
}
}  // namespace

void registerWheelScroll(const std::shared_ptr<engine::widgets::ScrollView>& view) {
    registered() = view;
    if (view) g.select_Scroll = view->view().handle().key();
    else g.select_Scroll.reset();
}

void installWheelListener(engine::Input& input) {
    input.addWheelListener([](const engine::WheelEvent& w) {
        auto view = registered().lock();
        if (!g.select_Scroll || !view || !view->alive() || view->view().handle().key() != *g.select_Scroll)
            return false;
        // A screen hidden under a running game keeps its registration, but its list stays where
        // the user left it.
        if (view->view().stage()->worldAlpha(view->view().handle()) <= 0) return false;
        double d = w.dy, y = view->scrollY();
        if (d < 0 || (d > 0 && y + d / 2 < 0)) view->setScrollY(y + d);
        return true;
    });
}

}  // namespace lurvando
