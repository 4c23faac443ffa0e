// Camera and screen blocks. The camera is the offset of the scene's world layer (cameraGroup) in
// its root group; the fixed layer (notCameraGroup) stays put. The translations name the scene's
// locals focusCameraObject, focusCameraTimer, areaWidth and areaHeight (the game area in its own
// units: displayHeight wide in landscape), the layers and, when the project keeps its aspect
// ratio, the bars blackRectTop and blackRectBottom.

#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// The first block starts the follow (a loop on the scheduler) with its percentages; a later one,
// while a follow runs, only changes the followed object. Each frame the followed object is held within the dead zone of
// X % of half the area's width and Y % of half its height around the middle.
BlockCode focusCameraToObject(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    std::string x = formulaParam(r, 0, ctx), y = formulaParam(r, 1, ctx);
    return code("if focusCameraObject == nil then\nfocusCameraObject = " + t +
                "\nfocusCameraTimer = timer.loop(0, function()\nlocal zoneX = areaWidth / 2 * " + x +
                " / 100\nlocal zoneY = areaHeight / 2 * " + y +
                " / 100\nlocal ox, oy = focusCameraObject.x, focusCameraObject.y\n"
                "cameraGroup.x = -ox + math.max(math.min(ox + cameraGroup.x, zoneX), -zoneX)\n"
                "cameraGroup.y = -oy + math.max(math.min(oy + cameraGroup.y, zoneY), -zoneY)\nend, 0)\n" +
                t + ".timerCamera = focusCameraTimer\nelse\nfocusCameraObject = " + t + "\nend");
}

// The camera keeps its offset.
BlockCode removeFocusCameraToObject(const BlockRecord&, BuildContext&) {
    return code("if focusCameraObject ~= nil then\ntimer.cancel(focusCameraTimer)\n"
                "focusCameraObject, focusCameraTimer = nil, nil\nend");
}

// On top of the other layer, at the same coordinates.
BlockCode removeObjectCamera(const BlockRecord&, BuildContext& ctx) {
    return code("notCameraGroup:insert(" + ctx.target + ")");
}
BlockCode insertObjectCamera(const BlockRecord&, BuildContext& ctx) {
    return code("cameraGroup:insert(" + ctx.target + ")");
}

// Only a shown text that is still on the stage moves.
BlockCode moveShown(const BlockRecord& r, BuildContext& ctx, const char* layer) {
    auto v = dataChoice(r, 0, false);
    if (!v) return {};
    return code("local shown = " + shownPlace(*v, ctx) + "\nif shown and shown.parent then " + layer +
                ":insert(shown) end");
}
BlockCode removeVariableCamera(const BlockRecord& r, BuildContext& ctx) { return moveShown(r, ctx, "notCameraGroup"); }
BlockCode insertVariableCamera(const BlockRecord& r, BuildContext& ctx) { return moveShown(r, ctx, "cameraGroup"); }

// The first number is red, the second blue, the third green: stored projects rely on this order.
BlockCode setBackgroundColor(const BlockRecord& r, BuildContext& ctx) {
    std::string red = formulaParam(r, 0, ctx), blue = formulaParam(r, 1, ctx), green = formulaParam(r, 2, ctx);
    return code("local red, blue, green = " + red + ", " + blue + ", " + green +
                "\ngfx.setBackground(red / 255, green / 255, blue / 255)");
}

// A text that is no "#RRGGBB" colour gives black.
BlockCode setBackgroundColorHex(const BlockRecord& r, BuildContext& ctx) {
    return code("local colour = hexToRgb(" + formulaParam(r, 0, ctx) +
                ")\ngfx.setBackground(colour[1], colour[2], colour[3])");
}

// Locks the orientation, then scales and places the root group for it, and with the project's
// aspect ratio kept lays the bars beside (landscape) or above and below (portrait) the area.
BlockCode orientation(BuildContext& ctx, bool landscape) {
    const bool keep = ctx.options.aspectRatio.value_or(false);
    const std::string sx = luaNumber(ctx.sx), sy = luaNumber(ctx.sy);
    const std::string w = luaNumber(ctx.displayWidth), h = luaNumber(ctx.displayHeight);
    std::string s = landscape ? "gfx.setOrientation(\"landscape\")" : "gfx.setOrientation(\"portrait\")";
    s += "\nmainGroup.xScale, mainGroup.yScale = " + (keep ? sx + ", " + sx : landscape ? sy + ", " + sx : sx + ", " + sy);
    s += landscape ? "\nmainGroup.x, mainGroup.y = CENTER_Y, CENTER_X" : "\nmainGroup.x, mainGroup.y = CENTER_X, CENTER_Y";
    s += landscape ? "\nareaWidth, areaHeight = " + h + ", " + w : "\nareaWidth, areaHeight = " + w + ", " + h;
    if (!keep) return code(s);
    if (landscape) {
        s += "\nfor _, bar in ipairs({blackRectTop, blackRectBottom}) do bar.width, bar.height = gfx.height, gfx.width end";
        s += "\nblackRectTop.anchorX, blackRectTop.anchorY = 1, 0.5\nblackRectTop.x, blackRectTop.y = -" + h + " / 2, 0";
        s += "\nblackRectBottom.anchorX, blackRectBottom.anchorY = 0, 0.5\nblackRectBottom.x, blackRectBottom.y = " + h +
             " / 2, 0";
    } else {
        s += "\nfor _, bar in ipairs({blackRectTop, blackRectBottom}) do bar.width, bar.height = gfx.width, gfx.height end";
        s += "\nblackRectTop.anchorX, blackRectTop.anchorY = 0.5, 1\nblackRectTop.x, blackRectTop.y = 0, -" + h + " / 2";
        s += "\nblackRectBottom.anchorX, blackRectBottom.anchorY = 0.5, 0\nblackRectBottom.x, blackRectBottom.y = 0, " + h +
             " / 2";
    }
    return code(s);
}
BlockCode setHorizontalOrientation(const BlockRecord&, BuildContext& ctx) { return orientation(ctx, true); }
BlockCode setVerticalOrientation(const BlockRecord&, BuildContext& ctx) { return orientation(ctx, false); }

}  // namespace

void registerCamera(BlockTable& t) {
    t.block("focusCameraToObject", &focusCameraToObject);
    t.block("removeFocusCameraToObject", &removeFocusCameraToObject);
    t.block("removeObjectCamera", &removeObjectCamera);
    t.block("insertObjectCamera", &insertObjectCamera);
    t.block("removeVariableCamera", &removeVariableCamera);
    t.block("insertVariableCamera", &insertVariableCamera);
    t.block("setBackgroundColor", &setBackgroundColor);
    t.block("setBackgroundColorHex", &setBackgroundColorHex);
    t.block("setHorizontalOrientation", &setHorizontalOrientation);
    t.block("setVerticalOrientation", &setVerticalOrientation);
}

}  // namespace lurvando::game::blocks
