#pragma once
// `scene_main`, where Back on the project list leads: it shows the notice "в процессе разработки"
// and builds the project list anew. It builds nothing of its own and leaves SCENE as it was.

#include <functional>

namespace lurvando {

// The project list's constructor, set by the project browser when it loads.
void setProjectsScreen(std::function<void()> constructor);

void scene_main();

}  // namespace lurvando
