/*
 * Holds one shared Services value, its pointers null until setServices copies a set in.
 */
#include "lurvando/browser/services.h"

namespace lurvando::browser {
namespace {
Services& current() {
    static Services s;
    return s;
}
}  // namespace

void setServices(const Services& services) { current() = services; }
const Services& services() { return current(); }

}  // namespace lurvando::browser
