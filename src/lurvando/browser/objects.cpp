#include "lurvando/browser/screens.h"
namespace lurvando {
void scene_objects(const std::string&, const std::string&, const std::string&, int) {}
}
