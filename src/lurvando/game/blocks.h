#pragma once
// The block translation hook: one function per block name turns a stored BlockRecord into the
// statement text of the game program. Families live in blocks_<family>.cpp and are entered in the
// one table of blocks.cpp.
//
// What a translation may put into the text: code of its own, formulas through formulaParam (the
// formula translation checks every token), stored texts only through luaString, ids only as
// formatted integers (Id::text), choice values only through a closed table of its own, numbers
// only through luaNumber (finite). A translation never emits an unbalanced `function`/`end`: the
// composer wraps units and bodies itself.
//
// Openers (`timer`, `if`, ...) return the text that starts their body and the text that ends it;
// the composer keeps its own stack of open bodies, emits the end text at the matching closer (or
// at the end of the handler when the closer is missing) and skips stray closers.
//
// A translation that cannot be made (a missing formula, a missing required choice) throws
// BuildError; blockError() names the block and the object.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/game/formula.h"

namespace lurvando::game {

// What a block translation knows of where it stands.
struct BuildContext {
    explicit BuildContext(ObjectRef o) : object(o) {}
    ObjectRef object;  // project, scene and object ids
    std::string objectName;    // the object's display name (for messages only)
    std::string sceneFolder;   // "project_1/scene_1"
    std::string objectFolder;  // "project_1/scene_1/object_2"
    bool isBackground = false;           // the first entry of the scene's objects.txt
    std::vector<NamedId> images;         // the object's images.txt
    std::vector<NamedId> sounds;         // the object's sounds.txt
    std::vector<NamedId> backgroundImages;  // the scene background's images.txt
    std::vector<FunctionEntry> functions;   // the scene's functions.txt
    std::vector<NamedId> scenes;            // the project's scenes.txt
    ProjectOptions options;
    double displayWidth = 720;
    double displayHeight = 1420;
    double sx = 1, sy = 1;    // scale of the game area, fixed at build time
    int* loopCounter = nullptr;  // one per build; `for` and `foreach` raise it
    std::string target = "target";  // the handlers' parameter, a plain Lua name
};

// The text of one block. For an ordinary block only `code`; an opener also gives `close` (the end
// of its body) and, for `if`, `middle` (what `else` emits).
struct BlockCode {
    std::string code;
    std::string close;
    std::string middle;
};

using BlockTranslator = BlockCode (*)(const BlockRecord&, BuildContext&);

struct BlockEntry {
    BlockTranslator translate = nullptr;
    // The closer's name for an opener ("endTimer"), empty for an ordinary block.
    std::string_view closer;
    // True when the block's code stands bare in the handler, outside a protected unit of its own.
    bool bare = false;
};

// The entry for a block name; null when the name has no translation.
const BlockEntry* findBlock(std::string_view name);

// True for the names that only end a body (endIf, endRepeat, ...); `else` is not one of them.
bool isCloserName(std::string_view name);

// A BuildError naming the block and the object: `<what> in block "<name>" of object <id> "<name>"`.
BuildError blockError(const BlockRecord& record, const BuildContext& ctx, const std::string& what);

// The translated formula at params[index]; BuildError when it is missing or is a choice.
std::string formulaParam(const BlockRecord& record, std::size_t index, const BuildContext& ctx);
// The choice at params[index], or null when it is missing or is a formula.
const ChoiceParam* choiceParam(const BlockRecord& record, std::size_t index);

// A finite number as Lua text ("0.5", "720", "(-3)": negative ones bracketed); BuildError for NaN
// or infinity.
std::string luaNumber(double value);

// The families, one function per block (blocks_<family>.cpp).
namespace blocks {
BlockCode setPosition(const BlockRecord&, BuildContext&);
BlockCode transitionPosition(const BlockRecord&, BuildContext&);
BlockCode nextImage(const BlockRecord&, BuildContext&);
BlockCode timer(const BlockRecord&, BuildContext&);
}  // namespace blocks

// The motion, looks, control and data families (blocks_movement.cpp, blocks_appearance.cpp,
// blocks_flow.cpp, blocks_data.cpp).
namespace blocks {
#define LURVANDO_BLOCK(name) BlockCode name(const BlockRecord&, BuildContext&);
// Motion and layers.
LURVANDO_BLOCK(setPositionX) LURVANDO_BLOCK(setPositionY) LURVANDO_BLOCK(editPositionX)
LURVANDO_BLOCK(editPositionY) LURVANDO_BLOCK(goSteps) LURVANDO_BLOCK(setRotate) LURVANDO_BLOCK(editRotateLeft)
LURVANDO_BLOCK(editRotateRight) LURVANDO_BLOCK(goTo) LURVANDO_BLOCK(setRotateToObject)
LURVANDO_BLOCK(toFrontLayer) LURVANDO_BLOCK(toBackLayer)
// Looks and images.
LURVANDO_BLOCK(setSize) LURVANDO_BLOCK(editSize) LURVANDO_BLOCK(setAlpha) LURVANDO_BLOCK(editAlpha)
LURVANDO_BLOCK(setBrightness) LURVANDO_BLOCK(editBrightness) LURVANDO_BLOCK(setColor) LURVANDO_BLOCK(editColor)
LURVANDO_BLOCK(hide) LURVANDO_BLOCK(show) LURVANDO_BLOCK(setImageToId) LURVANDO_BLOCK(setImageToName)
LURVANDO_BLOCK(previousImage) LURVANDO_BLOCK(setImageBackgroundToId) LURVANDO_BLOCK(setImageBackgroundToName)
LURVANDO_BLOCK(getLinkImage) LURVANDO_BLOCK(thinkTime) LURVANDO_BLOCK(sayTime)
// Control flow.
LURVANDO_BLOCK(ifBlock) LURVANDO_BLOCK(repeatCount) LURVANDO_BLOCK(repeatIsTrue) LURVANDO_BLOCK(forLoop)
LURVANDO_BLOCK(foreachLoop) LURVANDO_BLOCK(timerLoop) LURVANDO_BLOCK(cycleForever) LURVANDO_BLOCK(waitIfTrue)
LURVANDO_BLOCK(commentary) LURVANDO_BLOCK(lua) LURVANDO_BLOCK(openLink) LURVANDO_BLOCK(showToast)
LURVANDO_BLOCK(cancelAllTimers) LURVANDO_BLOCK(runScene) LURVANDO_BLOCK(exitGame)
// Variables, lists and web requests.
LURVANDO_BLOCK(setVariable) LURVANDO_BLOCK(editVariable) LURVANDO_BLOCK(showVariable) LURVANDO_BLOCK(showVariable2)
LURVANDO_BLOCK(hideVariable) LURVANDO_BLOCK(setAnchorVariable) LURVANDO_BLOCK(saveVariable)
LURVANDO_BLOCK(readVariable) LURVANDO_BLOCK(addElementArray) LURVANDO_BLOCK(deleteElementArray)
LURVANDO_BLOCK(deleteAllElementsArray) LURVANDO_BLOCK(pasteElementArray) LURVANDO_BLOCK(replaceElementArray)
LURVANDO_BLOCK(saveArray) LURVANDO_BLOCK(readArray) LURVANDO_BLOCK(columnStorageToArray) LURVANDO_BLOCK(getRequest)
#undef LURVANDO_BLOCK

// A chosen project or object variable or list: the choice at params[index] of kind
// global/localVariable (or Array), or nothing when it is empty or of another kind.
struct DataChoice {
    bool global = false;
    Id id;
};
std::optional<DataChoice> dataChoice(const BlockRecord& record, std::size_t index, bool array);
// Lua places: "var_5" or "target.var_5", "varText_5" ..., "list_5" ...
std::string variablePlace(const DataChoice& c, const BuildContext& ctx);
std::string shownPlace(const DataChoice& c, const BuildContext& ctx);
std::string listPlace(const DataChoice& c, const BuildContext& ctx);
// The statement that sets the variable's shown text, when it has one, to its value in the display
// rule (true, false as words 373, 374; a list through encodeList).
std::string refreshShown(const DataChoice& c, const BuildContext& ctx);
}  // namespace blocks

}  // namespace lurvando::game
