// Pen and stamp blocks. Lines and stamps go into the scene's pen layer `stampsGroup`, the first
// child of the world group, so they move with the camera and lie beneath every object. The pen
// state is run-wide: `tableFeathers` lists what was drawn, `tableFeathersOptions` holds the width
// and the colour (0..255 components) that a line takes when it starts.

#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// A copy of the object's current image at its place and size; rotation, transparency, tint and
// brightness are not copied. An object without an image file makes no stamp.
BlockCode stamp(const BlockRecord&, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local stamp = gfx.image(" + t + ".image_path, \"documents\")\nstampsGroup:insert(stamp)\n"
                "stamp.x, stamp.y = " + t + ".x, " + t + ".y\nstamp.width, stamp.height = " + t + ".width, " + t +
                ".height\ntable.insert(tableFeathers, stamp)");
}

BlockCode clearPen(const BlockRecord&, BuildContext&) {
    return code("for i = 1, #tableFeathers do tableFeathers[i]:remove() end\ntableFeathers = {}");
}

// The pen goes down unless it is down already (one line, one follow timer). The line starts at
// the object and follows it: every 50 ms the timer appends the object's position when it moved
// since the last point, starts a new line of the current pen when clearPen removed the old one
// (a removed line has no parent), and ends itself once the pen is raised. The timer is kept on
// the object, so cancelAllTimers can lift the pen it stopped.
BlockCode lowerPen(const BlockRecord&, BuildContext& ctx) {
    const std::string& t = ctx.target;
    // The pen is marked down only once its line exists: a pen whose colour or width is no number
    // fails here and stays up, so a later lowerPen with a valid pen draws. The colour and the
    // width are worked out before the line is made, so a failing start leaves no line behind.
    std::string s = "local o = " + t + "\nif not o.isPen then\n";
    s += "local function newLine()\nlocal options = tableFeathersOptions\n"
         "local red, green, blue = options[2] / 255, options[3] / 255, options[4] / 255\n"
         "local width = options[1] + 0\n"
         "local line = gfx.line(o.x, o.y, o.x, o.y + 1)\n"
         "line:setStrokeColor(red, green, blue, 1)\n"
         "line.strokeWidth = width\nstampsGroup:insert(line)\ntable.insert(tableFeathers, line)\n"
         "return line\nend\n";
    s += "local line = newLine()\no.isPen = true\nlocal lastX, lastY\nlocal follow\n"
         "follow = timer.new(50, function()\n"
         "if not o.isPen then\ntimer.cancel(follow)\nreturn\nend\n"
         "if line.parent == nil then\nline = newLine()\n"
         "elseif o.x ~= lastX or o.y ~= lastY then\nline:append(o.x, o.y)\nlastX, lastY = o.x, o.y\nend\n"
         "end, 0)\no.penTimer = follow\nend";
    return code(s);
}

BlockCode raisePen(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ".isPen = nil"); }

BlockCode setColorPen(const BlockRecord& r, BuildContext& ctx) {
    std::string red = formulaParam(r, 0, ctx), green = formulaParam(r, 1, ctx), blue = formulaParam(r, 2, ctx);
    return code("tableFeathersOptions[2], tableFeathersOptions[3], tableFeathersOptions[4] = " + red + ", " + green +
                ", " + blue);
}

BlockCode setSizePen(const BlockRecord& r, BuildContext& ctx) {
    return code("tableFeathersOptions[1] = " + formulaParam(r, 0, ctx));
}

}  // namespace

void registerPen(BlockTable& t) {
    t.block("stamp", &stamp);
    t.block("clearPen", &clearPen);
    t.block("lowerPen", &lowerPen);
    t.block("raisePen", &raisePen);
    t.block("setColorPen", &setColorPen);
    t.block("setSizePen", &setSizePen);
}

}  // namespace lurvando::game::blocks
