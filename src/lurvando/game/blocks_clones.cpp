// Clone and broadcast blocks. A clone belongs to the object it was made from (a clone of a clone
// to the same object), runs the startClone and touch handlers of the object whose script made it,
// and receives broadcasts through the object it belongs to. The work is the program's own
// makeClone, deleteClone and dispatchHandlers (prelude.h); these translations name the set-up
// unit's locals objectTouchListener, events_startClone and events_touchObject and the scene's
// cameraGroup, events_function and tableNamesClones.

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

std::string objectKeyOf(Id id) { return luaString("object_" + id.text()); }

// The key of the chosen object, or of the object whose script holds the block when none is chosen.
std::string chosenOrOwnKey(const BlockRecord& r, std::size_t index, const BuildContext& ctx) {
    const Id* id = chosenId(r, index);
    return id ? objectKeyOf(*id) : ctx.ownKey;
}

// The handler list key of the chosen function; null when no function is chosen.
std::optional<std::string> functionKey(const BlockRecord& r, std::size_t index) {
    const Id* id = chosenId(r, index);
    if (!id) return std::nullopt;
    return luaString("fun_" + id->text());
}

// Without a chosen object the running object or clone is cloned; a chosen object that is not in
// the scene's table (its set-up failed) gives nothing.
BlockCode clone(const BlockRecord& r, BuildContext& ctx) {
    const Id* id = chosenId(r, 0);
    std::string source = id ? "objects[" + objectKeyOf(*id) + "]" : ctx.target;
    return code("local source = " + source + "\nif source then makeClone(source, cameraGroup, " +
                (ctx.images.empty() ? "false" : "true") + ", objectTouchListener, events_startClone) end");
}

// Only a clone that still stands in its object's list is deleted; on an object it does nothing.
BlockCode deleteCloneBlock(const BlockRecord&, BuildContext& ctx) { return code("deleteClone(" + ctx.target + ")"); }

// A later name replaces an earlier registration under the same value.
BlockCode addNameClone(const BlockRecord& r, BuildContext& ctx) {
    return code("local name = " + formulaParam(r, 0, ctx) + "\ntableNamesClones[name] = " + ctx.target + "\n" +
                ctx.target + ".nameObject = " + ctx.ownKey);
}

// In the next frame, so that the blocks after it run first; cancelled with the game's timers.
BlockCode broadcastFunction(const BlockRecord& r, BuildContext&) {
    auto fun = functionKey(r, 0);
    if (!fun) return {};
    return code("timer.new(0, function() broadcastFunction(" + *fun + ") end)");
}

BlockCode broadcastFunctionAndWait(const BlockRecord& r, BuildContext&) {
    auto fun = functionKey(r, 0);
    if (!fun) return {};
    return code("broadcastFunction(" + *fun + ")");
}

// The addressed objects (every one, or one key) and whether the object itself and its clones run.
BlockCode dispatch(const std::optional<std::string>& fun, const std::string& onlyKey, bool toObjects, bool toClones) {
    if (!fun) return {};
    return code("dispatchHandlers(events_function, " + *fun + ", " + onlyKey + ", " + (toObjects ? "true" : "false") +
                ", " + (toClones ? "true" : "false") + ")");
}

BlockCode toAllObjects(const BlockRecord& r, BuildContext&) { return dispatch(functionKey(r, 0), "nil", true, false); }
BlockCode toAllClones(const BlockRecord& r, BuildContext&) { return dispatch(functionKey(r, 0), "nil", false, true); }

// With no object chosen these address the object whose script holds the block.
BlockCode toObjectAndClones(const BlockRecord& r, BuildContext& ctx) {
    return dispatch(functionKey(r, 1), chosenOrOwnKey(r, 0, ctx), true, true);
}
BlockCode toObject(const BlockRecord& r, BuildContext& ctx) {
    return dispatch(functionKey(r, 1), chosenOrOwnKey(r, 0, ctx), true, false);
}
BlockCode toClones(const BlockRecord& r, BuildContext& ctx) {
    return dispatch(functionKey(r, 1), chosenOrOwnKey(r, 0, ctx), false, true);
}

// The handlers of the object that the registered one names by its nameObject, with the registered
// object or clone (also when that clone has been deleted since).
BlockCode toNamed(const BlockRecord& r, BuildContext& ctx) {
    auto fun = functionKey(r, 1);
    if (!fun) return {};
    std::string name = formulaParam(r, 0, ctx);
    return code("local receiver = tableNamesClones[" + name +
                "]\nlocal lists = receiver and events_function[receiver.nameObject]\nlocal handlers = lists and lists[" +
                *fun +
                "]\nif handlers then\nlocal scene = mainGroup\nfor i = 1, #handlers do\nhandlers[i](receiver)\n"
                "if mainGroup ~= scene then break end\nend\nend");
}

// Bare: the touch-down handlers as if the running object or clone were touched; no touch is
// recorded. Scoped so that its locals do not pile up in the handler.
BlockCode blockTouch(const BlockRecord&, BuildContext& ctx) {
    return code("do\nlocal scene = mainGroup\nfor i = 1, #events_touchObject do\nevents_touchObject[i](" + ctx.target +
                ")\nif mainGroup ~= scene then break end\nend\nend");
}

BlockCode blockTouchScreen(const BlockRecord&, BuildContext&) { return code("dispatchScreen(events_touchScreen)"); }

}  // namespace

void registerClones(BlockTable& t) {
    t.block("clone", &clone);
    t.block("deleteClone", &deleteCloneBlock);
    t.block("addNameClone", &addNameClone);
    t.block("broadcastFunction", &broadcastFunction);
    t.block("broadcastFunctionAndWait", &broadcastFunctionAndWait);
    t.block("broadcastFun>allObjects", &toAllObjects);
    t.block("broadcastFun>allClones", &toAllClones);
    t.block("broadcastFun>objectAndClones", &toObjectAndClones);
    t.block("broadcastFun>object", &toObject);
    t.block("broadcastFun>clones", &toClones);
    t.block("broadcastFun>nameClone", &toNamed);
    t.block("blockTouch", &blockTouch, true);
    t.block("blockTouchScreen", &blockTouchScreen, true);
}

}  // namespace lurvando::game::blocks
