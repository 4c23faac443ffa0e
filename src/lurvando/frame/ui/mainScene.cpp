/*
 * Shows a notice, then calls the registered project list constructor, if any; the function-local
 * static holding it exists before first use.
 */
#include "lurvando/frame/ui/mainScene.h"

#include "lurvando/frame/storage/funsL.h"

namespace lurvando {
namespace {
std::function<void()>& projectsScreen() {
    static std::function<void()> fn;
    return fn;
}
}  // namespace

void setProjectsScreen(std::function<void()> constructor) { projectsScreen() = std::move(constructor); }

void scene_main() {
    funsL::notify("в процессе разработки");
    if (auto fn = projectsScreen()) fn();
}

}  // namespace lurvando
