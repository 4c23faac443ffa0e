#pragma once
// The block translation table: one function per block name turns a stored BlockRecord into the
// statement text of the game program. Each family lives in one file, blocks_<family>.cpp, which
// registers its slice of the table; the list of families in blocks.cpp has one line per family.
// The names agree with the block catalogue (blockNames.h), family by family.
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

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/blockNames.h"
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
    int* loopCounter = nullptr;  // one per object's section; `for` and `foreach` raise it
    std::set<std::string>* warnedNames = nullptr;  // one per build: block names warned about
    std::string target = "target";  // the handlers' parameter, a plain Lua name
    // Lua expressions for the object whose scripts these are. Its scripts are one function shared
    // by every object whose scripts differ only in these (copies of an object), so translations
    // reach them through the shared function's parameters and never write them into the text.
    std::string ownId = "objectId";          // its id, a number
    std::string ownKey = "objectKey";        // its key in the scene's tables, 'object_<id>'
    std::string ownFolder = "objectFolder";  // its folder, "project_1/scene_1/object_2"
};

// The text of one block. For an ordinary block only `code`; an opener also gives `close` (the end
// of its body) and, for `if`, `middle` (what `else` emits).
//
// A loop on the game's scheduler (`repeat`, `timer`, ...) also gives `pass`, the start of its pass
// function: `code` runs when the loop starts, then the composer makes the units of the body (once
// per start, so a pass allocates nothing), then `pass` and the body, then `close`.
//
// `safe`: the code cannot fail (its formulas are plain numbers and it calls only the program's own
// cached functions), so the composer lets it stand bare, without a protected unit. For a loop it
// means that starting the loop cannot fail; the blocks of its body keep their own units.
struct BlockCode {
    std::string code;
    std::string close;
    std::string middle;
    std::string pass;
    bool safe = false;
};

using BlockTranslator = BlockCode (*)(const BlockRecord&, BuildContext&);

struct BlockEntry {
    BlockTranslator translate = nullptr;
    // The closer's name for an opener ("endTimer"), empty for an ordinary block.
    std::string_view closer;
    // True when the block's code stands bare in the handler, outside a protected unit of its own.
    bool bare = false;
    BlockFamily family = BlockFamily::events;
};

// The translation table. Each family's register function adds its blocks; the family is the one
// the list of blocks.cpp names for that function. A name entered twice is a programming error
// (std::logic_error when the table is first built).
class BlockTable {
public:
    // An ordinary block; a bare one's code stands in the handler without a unit of its own.
    void block(std::string_view name, BlockTranslator translate, bool bare = false);
    // A block that opens a body, which the block named `closer` ends.
    void opener(std::string_view name, BlockTranslator translate, std::string_view closer);

    const BlockEntry* find(std::string_view name) const;
    // True for a name that only ends a body (endIf, endRepeat, ...); `else` is not one of them.
    bool isCloser(std::string_view name) const;
    // Every closer name with the family of the openers it ends.
    const std::map<std::string, BlockFamily, std::less<>>& closers() const { return closers_; }
    const std::map<std::string, BlockEntry, std::less<>>& entries() const { return entries_; }

    void beginFamily(BlockFamily family) { family_ = family; }

private:
    std::map<std::string, BlockEntry, std::less<>> entries_;
    std::map<std::string, BlockFamily, std::less<>> closers_;
    BlockFamily family_ = BlockFamily::events;
};

// The one table, built at first use from the families' registrations.
const BlockTable& blockTable();
// The families the builder translates, in the order of their registration.
const std::vector<BlockFamily>& translatedFamilies();

// The entry for a block name; null when the name has no translation.
const BlockEntry* findBlock(std::string_view name);

// True for the names that only end a body (endIf, endRepeat, ...); `else` is not one of them.
bool isCloserName(std::string_view name);

// The name of the block that switches an `if` body to its other branch; the composer handles it.
inline constexpr std::string_view kElseName = "else";

// What can be wrong with a block at build time; each has its log text and its words.
enum class BuildFault {
    MissingParameter, NotAFormula, BadFormula, NoVariable, NoAlignment, NoPlace, UnknownPlace,
    NoBodyType, UnknownBodyType, NoFunction, NoBackgroundImage, UnknownHead, BadValue, NoBlendFactor,
    UnknownBlendFactor
};

// A BuildError naming the block, the object and the scene. The log reads
// `<fault> in block "<name>" of object <id> "<name>"`; the user reads the fault's words (detail
// in place of "<n>", or after them) and words[504] with the block, object and scene names.
BuildError blockError(const BlockRecord& record, const BuildContext& ctx, BuildFault fault, const std::string& detail = {});

// The translated formula at params[index]; BuildError when it is missing or is a choice.
std::string formulaParam(const BlockRecord& record, std::size_t index, const BuildContext& ctx);
// True when the formula at params[index] is a plain number (digits, at most one point, a leading
// minus): its expression cannot fail.
bool literalNumber(const BlockRecord& record, std::size_t index);
// The choice at params[index], or null when it is missing or is a formula.
const ChoiceParam* choiceParam(const BlockRecord& record, std::size_t index);

// A finite number as Lua text ("0.5", "720", "(-3)": negative ones bracketed); BuildError for NaN
// or infinity.
std::string luaNumber(double value);

// The helpers every family uses.
namespace blocks {

// The text of an ordinary block: code only.
inline BlockCode code(std::string text) { return {std::move(text), {}, {}, {}, false}; }
// A block whose work is one prelude function of the running object and the block's first
// `formulas` formulas: fn(target, a, ...). With plain-number formulas nothing can fail before the
// call, so the protected call takes the function itself, `pcall(fn, target, a, ...)`, and the block
// makes no function of its own; otherwise the call stands in a unit.
BlockCode callBlock(const BlockRecord& record, BuildContext& ctx, const std::string& fn, std::size_t formulas);
// Code that cannot fail when `safe` holds (see BlockCode).
inline BlockCode code(std::string text, bool safe) { return {std::move(text), {}, {}, {}, safe}; }

// The id chosen at params[index] (an image, object or scene), or null when the parameter is
// missing, is a formula, chose nothing or chose a word.
const Id* chosenId(const BlockRecord& record, std::size_t index);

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
