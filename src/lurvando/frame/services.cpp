/*
 * Holds one process-wide Services record, created on first use; setServices replaces it whole.
 */
#include "lurvando/frame/services.h"

namespace lurvando {
namespace {
Services& current() {
    static Services s;
    return s;
}
}  // namespace

void setServices(const Services& services) { current() = services; }
const Services& services() { return current(); }

}  // namespace lurvando
