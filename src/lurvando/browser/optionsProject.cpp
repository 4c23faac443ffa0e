#include "lurvando/browser/screens.h"
namespace lurvando {
void scene_options(const std::string&, const std::string&) {}
}
