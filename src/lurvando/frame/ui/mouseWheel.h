#pragma once
// The mouse-wheel rule of the editor's lists: the wheel moves the scroll view that the screen
// shown has registered (g.select_Scroll), and nothing while none is registered.

#include <memory>

#include "engine/Engine.h"
#include "engine/widgets/ScrollView.h"

namespace lurvando {

// Makes view the one the wheel moves (a screen calls it when it is built); null unregisters.
void registerWheelScroll(const std::shared_ptr<engine::widgets::ScrollView>& view);

// Installs the wheel listener once. For an amount d and the view's position y (0 at the top,
// negative once scrolled down): a negative d, or a positive d while y + d / 2 is below 0, sets the
// position to y + d at once (the view keeps it within its range). The wheel acts only while the
// registered view is shown (it and its ancestors visible): a screen hidden under a running game
// keeps its list where the user left it. Every wheel event is consumed while a shown view is
// registered; otherwise it passes on.
void installWheelListener(engine::Input& input);

}  // namespace lurvando
