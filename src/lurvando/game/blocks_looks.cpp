// Looks and image blocks: size, transparency, brightness, tint, visibility, the image shown, the
// background's image, downloaded images and the thought and speech bubbles.

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// Width and height from the size at 100 % and the size in percent; a body is rebuilt to the new
// size (after a size or an image change).
std::string applySize(const std::string& o) {
    return o + ".width = " + o + ".origWidth * " + o + ".property_size / 100\n" + o + ".height = " + o +
           ".origHeight * " + o + ".property_size / 100\nif " + o + ".physicsReload then " + o + ".physicsReload(" + o +
           ") end";
}

// Shows image `position` (a Lua local) of `ids` (a Lua list of image ids) from `folder` (a Lua
// text expression) on `o`. The path is built first, so a position outside the list fails before
// the object changes.
std::string showImage(const std::string& o, const std::string& ids, const std::string& folder) {
    return "local path = " + folder + " .. \"/image_\" .. " + ids + "[position] .. \".png\"\n" + o +
           ".numberImage = position\n" + o + ".image_path, " + o + ".image_folder = path, nil\n" + o +
           ":setFillImage(path, \"documents\")\n" + o +
           ".origWidth, " + o + ".origHeight = getImageProperties(path, \"documents\")\n" + applySize(o);
}

// Wraps the whole number n (a Lua local) into 1..k.
std::string wrapPosition(const std::string& k) {
    return "local position = ((n - 1) - math.floor((n - 1) / " + k + ") * " + k + ") + 1";
}

std::string announce(const BuildContext& ctx, const std::string& idExpr) {
    return ctx.isBackground ? "\nbroadcastChangeBackground(" + idExpr + ")" : "";
}

// The bubble of thinkTime and sayTime: a newer one replaces the object's current one; it follows
// the object every frame (a loop on the scheduler), beside where the object shows on the screen
// (through the game's scale, orientation and camera), and goes after the given seconds. The tail
// picture is optional: without the resource file the bubble shows without it.
BlockCode bubble(const BlockRecord& r, BuildContext& ctx, const char* tailFile, int tailOffset) {
    const std::string& t = ctx.target;
    std::string text = formulaParam(r, 0, ctx), seconds = formulaParam(r, 1, ctx);
    std::string s;
    s += "local text = " + text + "\nlocal seconds = " + seconds + "\nlocal owner = " + t + "\n";
    s += "local old = owner.think\nif old then\ntimer.cancel(old.followTimer)\ntimer.cancel(old.removeTimer)\n"
         "old.label:remove()\nif old.tail then old.tail:remove() end\nold:remove()\nend\n";
    s += "local bubble = gfx.roundedRect(0, 0, 200, 200, 15)\n";
    s += "local hasTail, tail = pcall(gfx.image, " + luaString(tailFile) + ", \"resource\")\n";
    s += "if hasTail then tail.xScale, tail.yScale = 0.17, 0.17 else tail = nil end\n";
    s += "local label = gfx.text{text = text, width = 190, height = 190, size = 25}\nlabel:setFillColor(0, 0, 0)\n";
    s += "bubble.label, bubble.tail = label, tail\nowner.think = bubble\n";
    s += "local function place()\nif not bubble.parent or not owner.parent then return end\n"
         "local ox, oy = owner.parent:localToContent(owner.x, owner.y)\n"
         "bubble.x = ox + owner.width / 2 + 100\n"
         "bubble.y = oy - owner.width / 2 - 100\n"
         "label.x, label.y = bubble.x + 10, bubble.y + 10\n"
         "if tail then tail.x, tail.y = bubble.x - bubble.width / 2 + 23, bubble.y + bubble.height / 2 + " +
         std::to_string(tailOffset) + " end\nend\nplace()\n";
    s += "bubble.followTimer = timer.loop(0, place, 0)\n";
    s += "bubble.removeTimer = timer.new(seconds * 1000, function()\ntimer.cancel(bubble.followTimer)\n"
         "if bubble.parent then\nlabel:remove()\nif tail then tail:remove() end\nbubble:remove()\nend\n"
         "if owner.think == bubble then owner.think = nil end\nend)";
    return code(s);
}

// Size, transparency, brightness and tint are prelude functions of the object and the value
// (setSize, editAlpha, ...); callBlock makes their protected units.
BlockCode setSize(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "setSize", 1); }
BlockCode editSize(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "editSize", 1); }
// 0 % is opaque, 100 % invisible.
BlockCode setAlpha(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "setAlpha", 1); }
BlockCode editAlpha(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "editAlpha", 1); }
BlockCode setBrightness(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "setBrightness", 1); }
BlockCode editBrightness(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "editBrightness", 1); }
BlockCode setColor(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "setColor", 1); }
BlockCode editColor(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "editColor", 1); }

// Cannot fail: they stand bare.
BlockCode hide(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ".isVisible = false", true); }
BlockCode show(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ".isVisible = true", true); }

BlockCode setImageToId(const BlockRecord& r, BuildContext& ctx) {
    if (ctx.images.empty()) return {};
    std::string n = formulaParam(r, 0, ctx);
    return code("local n = " + n + "\n" + wrapPosition(std::to_string(ctx.images.size())) + "\n" +
                showImage(ctx.target, "listImages", ctx.ownFolder) + announce(ctx, "listImages[position]"));
}

BlockCode setImageToName(const BlockRecord& r, BuildContext& ctx) {
    const Id* id = chosenId(r, 0);
    if (ctx.images.empty() || !id) return {};
    return code("local position\nfor i = 1, #listImages do\nif listImages[i] == " + id->text() +
                " then position = i break end\nend\nif position then\n" +
                showImage(ctx.target, "listImages", ctx.ownFolder) + announce(ctx, id->text()) + "\nend");
}

// The next image, the first after the last, or the previous one, the last before the first; no
// code for fewer than two images, and no announcement, also on the background object.
BlockCode stepImage(BuildContext& ctx, bool forward) {
    if (ctx.images.size() < 2) return {};
    const std::string& t = ctx.target;
    std::string k = std::to_string(ctx.images.size());
    std::string position = forward ? "(" + t + ".numberImage == " + k + ") and 1 or (" + t + ".numberImage + 1)"
                                   : "(" + t + ".numberImage == 1) and " + k + " or (" + t + ".numberImage - 1)";
    return code("local position = " + position + "\n" + showImage(t, "listImages", ctx.ownFolder));
}

BlockCode nextImage(const BlockRecord&, BuildContext& ctx) { return stepImage(ctx, true); }
BlockCode previousImage(const BlockRecord&, BuildContext& ctx) { return stepImage(ctx, false); }

// The background object of the scene changes; announced only from the background's own scripts.
BlockCode setImageBackgroundToId(const BlockRecord& r, BuildContext& ctx) {
    if (ctx.images.empty()) return {};
    std::string n = formulaParam(r, 0, ctx);
    return code("local n = " + n + "\n" + wrapPosition("#background.listImagesBack") + "\n" +
                showImage("background", "background.listImagesBack", "background.obj_pathBack") +
                announce(ctx, "background.listImagesBack[position]"));
}

BlockCode setImageBackgroundToName(const BlockRecord& r, BuildContext& ctx) {
    const Id* id = chosenId(r, 0);
    if (ctx.images.empty() || !id) return {};
    return code("local position\nfor i = 1, #background.listImagesBack do\nif background.listImagesBack[i] == " +
                id->text() + " then position = i break end\nend\nif position then\n" +
                showImage("background", "background.listImagesBack", "background.obj_pathBack") +
                announce(ctx, id->text()) + "\nend");
}

// The download goes to "objectImage_<id>.png" in the temporary folder (shared by the object and
// its clones). Only a download that reported itself whole is shown; a failed one changes nothing.
// The object's image_folder names that folder beside image_path (nil stands for the documents
// folder), so clones, stamps and outlines of the picture find it.
BlockCode getLinkImage(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    std::string url = formulaParam(r, 0, ctx);
    std::string name = "\"objectImage_\" .. " + ctx.ownId + " .. \".png\"";
    return code("local url = " + url + "\nlocal owner = " + t + "\nnetwork.download(url, nil, " + name +
                ", function(event)\nif event.isError then return end\n"
                "if not owner:setFillImage(event.fileName, \"temporary\") then return end\n"
                "owner.image_path, owner.image_folder = event.fileName, \"temporary\"\n"
                "owner.origWidth, owner.origHeight = getImageProperties(event.fileName, \"temporary\")\n" +
                applySize("owner") + "\nend)");
}

BlockCode thinkTime(const BlockRecord& r, BuildContext& ctx) { return bubble(r, ctx, "sprites/thinks.png", 20); }
BlockCode sayTime(const BlockRecord& r, BuildContext& ctx) { return bubble(r, ctx, "sprites/says.png", 15); }

}  // namespace

void registerLooks(BlockTable& t) {
    t.block("setSize", &setSize);
    t.block("editSize", &editSize);
    t.block("setAlpha", &setAlpha);
    t.block("editAlpha", &editAlpha);
    t.block("setBrightness", &setBrightness);
    t.block("editBrightness", &editBrightness);
    t.block("setColor", &setColor);
    t.block("editColor", &editColor);
    t.block("hide", &hide);
    t.block("show", &show);
    t.block("setImageToId", &setImageToId);
    t.block("setImageToName", &setImageToName);
    t.block("nextImage", &nextImage);
    t.block("previousImage", &previousImage);
    t.block("setImageBackgroundToId", &setImageBackgroundToId);
    t.block("setImageBackgroundToName", &setImageBackgroundToName);
    t.block("getLinkImage", &getLinkImage);
    t.block("thinkTime", &thinkTime);
    t.block("sayTime", &sayTime);
}

}  // namespace lurvando::game::blocks
