// Control flow blocks. `if`, `for` and `foreach` run their bodies at once; every other loop and
// wait is a loop on the game's scheduler (timer.loop), so the blocks after its closer run at once. The composer wraps an opener's
// code and its body in one protected unit; the code here opens the branch or loop and `close`
// ends it.

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

BlockCode ifBlock(const BlockRecord& r, BuildContext& ctx) {
    return {"if " + formulaParam(r, 0, ctx) + " then", "end", "else", {}};
}

// The counts go through the prelude's loopCount: exactly 0 and -1 stay (without end), any other
// value counts its whole passes and gives nil below 1, so 0.4 gives no pass instead of being cut
// to 0, which the scheduler would read as endless. A count that is no number fails the unit.
// A loop whose start cannot fail (no count, or plain numbers) stands without a unit of its own;
// the blocks of its body keep theirs.
BlockCode repeatCount(const BlockRecord& r, BuildContext& ctx) {
    return {"local count = loopCount(" + formulaParam(r, 0, ctx) + ")\nif count then", "end, count)\nend", {},
            "timer.loop(0, function()", literalNumber(r, 0)};
}

// Checked every frame from the next one; a false check stops the loop before its body.
BlockCode repeatIsTrue(const BlockRecord& r, BuildContext& ctx) {
    return {"local repeatIsTrue", "end, 0)", {},
            "repeatIsTrue = timer.loop(0, function()\nif not " + formulaParam(r, 0, ctx) +
                " then\ntimer.cancel(repeatIsTrue)\nreturn\nend",
            true};
}

BlockCode timerLoop(const BlockRecord& r, BuildContext& ctx) {
    std::string count = formulaParam(r, 0, ctx), seconds = formulaParam(r, 1, ctx);
    return {"local count = loopCount(" + count + ")\nlocal seconds = " + seconds + "\nif count then",
            "end, count)\nend", {}, "timer.loop(seconds * 1000, function()", literalNumber(r, 0) && literalNumber(r, 1)};
}

BlockCode cycleForever(const BlockRecord&, BuildContext&) {
    return {{}, "end, 0)", {}, "timer.loop(0, function()", true};
}

// The condition is evaluated once per frame; the body runs once, in the first frame (from the
// next one on) in which it holds.
BlockCode waitIfTrue(const BlockRecord& r, BuildContext& ctx) {
    return {"local waitIfTrue", "end, 0)", {},
            "waitIfTrue = timer.loop(0, function()\nif not " + formulaParam(r, 0, ctx) +
                " then return end\ntimer.cancel(waitIfTrue)",
            true};
}

// From, from + 1, ... up to to; the bounds are read once (texts that read as numbers count as
// those numbers). The variable is stored before each pass; its shown text is not refreshed.
BlockCode forLoop(const BlockRecord& r, BuildContext& ctx) {
    std::string from = formulaParam(r, 0, ctx), to = formulaParam(r, 1, ctx);
    auto var = dataChoice(r, 2, false);
    if (!var) throw blockError(r, ctx, BuildFault::NoVariable);
    std::string n = std::to_string(ctx.loopCounter ? ++*ctx.loopCounter : 0);
    return {"for loopValue_" + n + " = tonumber(" + from + "), tonumber(" + to + ") do\n" + variablePlace(*var, ctx) +
                " = loopValue_" + n,
            "end", {}, {}};
}

// Each element in order into the variable, its shown text refreshed. Without a list or a variable
// the body is kept but never runs, so the script still builds.
BlockCode foreachLoop(const BlockRecord& r, BuildContext& ctx) {
    auto list = dataChoice(r, 0, true);
    auto var = dataChoice(r, 1, false);
    if (!list || !var) return {"if false then", "end", {}, {}};
    std::string n = std::to_string(ctx.loopCounter ? ++*ctx.loopCounter : 0);
    std::string l = "loopList_" + n, i = "loopIndex_" + n;
    return {"local " + l + " = " + listPlace(*list, ctx) + "\nfor " + i + " = 1, #" + l + " do\n" +
                variablePlace(*var, ctx) + " = " + l + "[" + i + "]\n" + refreshShown(*var, ctx),
            "end", {}, {}};
}

// A comment: no code at all, so no stored text reaches the program.
BlockCode commentary(const BlockRecord&, BuildContext&) { return {}; }

// The text compiles as a chunk of the game's globals (text only; it cannot see the handler's
// locals). A text that does not compile fails the unit.
BlockCode lua(const BlockRecord& r, BuildContext& ctx) {
    // The chunk is named by the object's place ("scene_1/object_2:1: ..."), so its errors say
    // whose block it is.
    std::string place = luaString("=scene_" + ctx.object.scene.text() + "/object_") + " .. " + ctx.ownId;
    return code("local chunk = assert(loadstring(tostring(" + formulaParam(r, 0, ctx) + "), " + place +
                "))\nchunk()");
}

BlockCode openLink(const BlockRecord& r, BuildContext& ctx) {
    return code("network.openURL(" + formulaParam(r, 0, ctx) + ")");
}

// A short toast on a phone only; on the desktop (isWin) and in the simulator nothing shows.
BlockCode showToast(const BlockRecord& r, BuildContext& ctx) {
    return code("local text = " + formulaParam(r, 0, ctx) +
                "\nif not isSim and not isWin and toast then toast.show(text, \"short\") end");
}

// Cancels the game's timers: loops, waiting start bodies, pending exits and broadcasts, bubbles,
// the camera's follow, the pens' follow timers. The camera's follow ends with its timer, so the
// next focusCameraToObject starts one; a pen whose timer is gone draws nothing more, so it counts
// as raised and a later lowerPen draws again.
BlockCode cancelAllTimers(const BlockRecord&, BuildContext&) {
    return code("timer.cancelAll()\nfocusCameraObject, focusCameraTimer = nil, nil\n"
                "for _, object in pairs(objects) do\nobject.isPen = nil\n"
                "for _, clone in ipairs(object.clones or {}) do clone.isPen = nil end\nend");
}

BlockCode runScene(const BlockRecord& r, BuildContext&) {
    const Id* id = chosenId(r, 0);
    if (!id) return {};
    return code("deleteScene()\nscene_" + id->text() + "()");
}

// Leaves one frame later, as Back does without touchBack scripts.
BlockCode exitGame(const BlockRecord&, BuildContext&) {
    return code("timer.new(0, function() funBackListener2({name = \"deleteBack\", phase = \"up\"}) end)");
}

}  // namespace

void registerControl(BlockTable& t) {
    t.opener("if", &ifBlock, "endIf");
    t.opener("ifElse (2)", &ifBlock, "endIf");
    t.opener("if (2)", &ifBlock, "endIf");  // palette names the editor stores as `if`
    t.opener("repeat", &repeatCount, "endRepeat");
    t.opener("repeatIsTrue", &repeatIsTrue, "endRepeat");
    t.opener("for", &forLoop, "endFor");
    t.opener("foreach", &foreachLoop, "endForeach");
    t.opener("timer", &timerLoop, "endTimer");
    t.opener("cycleForever", &cycleForever, "endCycleForever");
    t.opener("waitIfTrue", &waitIfTrue, "endWait");
    t.block("commentary", &commentary, true);
    t.block("lua", &lua);
    t.block("openLink", &openLink);
    t.block("showToast", &showToast);
    t.block("cancelAllTimers", &cancelAllTimers);
    t.block("runScene", &runScene);
    t.block("exitGame", &exitGame);
}

}  // namespace lurvando::game::blocks
