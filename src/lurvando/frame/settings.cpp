#include "lurvando/frame/settings.h"

#include <algorithm>

namespace lurvando {

Globals g;

LayoutConstants layoutFor(double W) {
    LayoutConstants c;
    c.fontSize1 = std::min(W / 20, 32.5);
    c.fontSize2 = std::min(W / 24, 25.0);
    c.fontSize0 = c.fontSize1 * 1.125;
    c.roundedRect = c.fontSize1 / 8;
    return c;
}

void resetGlobals(const ScreenMetrics& m) {
    Globals fresh;
    fresh.W = m.visibleWidth;
    fresh.H = m.contentHeight;
    fresh.CENTER_X = m.contentWidth / 2;
    fresh.CENTER_Y = m.originY + m.contentHeight / 2;
    LayoutConstants c = layoutFor(fresh.W);
    fresh.fontSize1 = c.fontSize1;
    fresh.fontSize2 = c.fontSize2;
    fresh.fontSize0 = c.fontSize0;
    fresh.roundedRect = c.roundedRect;
    g = std::move(fresh);
}

void resetGlobals(double contentWidth, double contentHeight) {
    ScreenMetrics m;
    m.contentWidth = m.visibleWidth = contentWidth;
    m.contentHeight = m.visibleHeight = contentHeight;
    resetGlobals(m);
}

}  // namespace lurvando
