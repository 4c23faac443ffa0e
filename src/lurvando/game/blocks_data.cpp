// Variable, list and web request blocks. Variables and lists are the project's globals var_<id>,
// varText_<id>, list_<id>, or the running object's (or clone's) fields of the same names. The
// save and read blocks reach only the variables and arrays files whose paths are fixed here at
// build time (the game's funsL refuses any other path).

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/game/blocks.h"
#include "lurvando/game/saveKeys.h"

namespace lurvando::game::blocks {
namespace {

std::string place(const DataChoice& c, const BuildContext& ctx, const char* prefix) {
    return (c.global ? std::string() : ctx.target + ".") + prefix + c.id.text();
}

// The value of variable `v` in the display rule, as a Lua expression (the prelude's shownText).
std::string shownForm(const std::string& v) { return "shownText(" + v + ")"; }

// The stored file of the variable or list: the project's, or that of the object whose script
// holds the block (also when a clone runs it).
std::string dataFile(const DataChoice& c, const BuildContext& ctx, bool array) {
    const char* file = array ? "/arrays" : "/variables";
    if (!c.global) return ctx.ownFolder + " .. " + luaString(file);
    return luaString(projectFolder(ctx.object.project) + file);
}

// Decodes the file and finds the first entry with the chosen id: `entries`, `entry` (nil when
// none) are Lua locals after it.
std::string findEntry(const DataChoice& c, const BuildContext& ctx, bool array) {
    return "local file = " + dataFile(c, ctx, array) +
           "\nlocal entries = assert(json.decode(assert(funsL[" + luaString(kGetSaveKey) + "](file))))\nlocal entry\n"
           "for i = 1, #entries do\nif entries[i][1] == " +
           c.id.text() + " then entry = entries[i] break end\nend\n";
}

// The value is encoded before anything is written: a value JSON cannot hold (infinity, NaN, a
// table that contains itself) fails here and the file stays as it was.
BlockCode save(const BlockRecord& r, BuildContext& ctx, bool array) {
    auto c = dataChoice(r, 0, array);
    if (!c) return {};
    std::string value = array ? listPlace(*c, ctx) : variablePlace(*c, ctx);
    return code(findEntry(*c, ctx, array) + "if entry then\nentry[3] = " + value +
                "\nlocal text = json.encode(entries)\nfunsL[" + luaString(kWriteSaveKey) + "](file, text)\nend");
}

// A list position as the paste and replace blocks take it: a whole number 1..length + 1.
std::string positionFits(const std::string& pos, const std::string& list) {
    return "type(" + pos + ") == \"number\" and " + pos + " == math.floor(" + pos + ") and " + pos + " > 0 and " +
           pos + " <= #" + list + " + 1";
}

}  // namespace

std::optional<DataChoice> dataChoice(const BlockRecord& record, std::size_t index, bool array) {
    const ChoiceParam* c = choiceParam(record, index);
    const Id* id = chosenId(record, index);
    if (!c || !id) return std::nullopt;
    if (c->kind == (array ? "globalArray" : "globalVariable")) return DataChoice{true, *id};
    if (c->kind == (array ? "localArray" : "localVariable")) return DataChoice{false, *id};
    return std::nullopt;
}

std::string variablePlace(const DataChoice& c, const BuildContext& ctx) { return place(c, ctx, "var_"); }
std::string shownPlace(const DataChoice& c, const BuildContext& ctx) { return place(c, ctx, "varText_"); }
std::string listPlace(const DataChoice& c, const BuildContext& ctx) { return place(c, ctx, "list_"); }

std::string refreshShown(const DataChoice& c, const BuildContext& ctx) {
    std::string shown = shownPlace(c, ctx);
    return "if " + shown + " then " + shown + ".text = tostring(" + shownForm(variablePlace(c, ctx)) + ") end";
}

namespace {

// Bare (no unit of its own): a failure ends the enclosing unit or handler. Scoped in do ... end
// so that its locals do not pile up in the handler.
BlockCode setVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    return code("do\n" + variablePlace(*c, ctx) + " = " + formulaParam(r, 1, ctx) + "\n" + refreshShown(*c, ctx) +
                "\nend");
}

// Texts that read as numbers add as numbers; words, booleans, lists and nothing fail the unit.
BlockCode editVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string v = variablePlace(*c, ctx);
    return code("local change = " + formulaParam(r, 1, ctx) + "\nlocal sum = " + v + " + change\n" + v +
                " = sum\n" + refreshShown(*c, ctx));
}

// A new shown text at game point (x, y) on top of the world group, replacing the earlier one.
std::string showText(const DataChoice& c, const BuildContext& ctx, const std::string& x, const std::string& y,
                     const std::string& options) {
    std::string s = shownPlace(c, ctx);
    return "local x, y = " + x + ", " + y + "\nif " + s + " then " + s + ":remove() end\n" + s +
           " = gfx.text{text = tostring(" + shownForm(variablePlace(c, ctx)) + "), x = x, y = -y, " + options +
           "}\ncameraGroup:insert(" + s + ")\n";
}

BlockCode showVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string x = formulaParam(r, 1, ctx), y = formulaParam(r, 2, ctx);
    return code("do\n" + showText(*c, ctx, x, y, "font = \"fonts/font_1.ttf\", size = 30") + shownPlace(*c, ctx) +
                ":setFillColor(0, 0, 0)\nend");
}

BlockCode showVariable2(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string x = formulaParam(r, 1, ctx), y = formulaParam(r, 2, ctx), size = formulaParam(r, 3, ctx),
                colour = formulaParam(r, 4, ctx);
    const ChoiceParam* align = choiceParam(r, 5);
    const std::string* a = align && align->value ? std::get_if<std::string>(&*align->value) : nullptr;
    static const char* const kAlign[] = {"center", "left", "right"};
    const char* chosen = nullptr;
    for (const char* k : kAlign)
        if (a && *a == k) chosen = k;
    if (!chosen) throw blockError(r, ctx, BuildFault::NoAlignment);
    std::string s = shownPlace(*c, ctx);
    return code("local size, colour = " + size + ", " + colour + "\n" +
                showText(*c, ctx, x, y, "size = 30 * size / 100, align = \"" + std::string(chosen) + "\"") +
                "local rgb = hexToRgb(colour)\n" + s + ":setFillColor(rgb[1], rgb[2], rgb[3])");
}

BlockCode hideVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string s = shownPlace(*c, ctx);
    return code("if " + s + " then " + s + ":remove() end\n" + s + " = nil");
}

BlockCode setAnchorVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string s = shownPlace(*c, ctx);
    return code("local x, y = " + formulaParam(r, 1, ctx) + ", " + formulaParam(r, 2, ctx) + "\nif " + s + " then " +
                s + ".anchorX, " + s + ".anchorY = x / 100, y / 100 end");
}

BlockCode saveVariable(const BlockRecord& r, BuildContext& ctx) { return save(r, ctx, false); }
BlockCode saveArray(const BlockRecord& r, BuildContext& ctx) { return save(r, ctx, true); }

BlockCode readVariable(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, false);
    if (!c) return {};
    std::string v = variablePlace(*c, ctx);
    return code(findEntry(*c, ctx, false) + "if entry then\nif entry[3] == nil or entry[3] == json.null then " + v + " = 0 else " + v +
                " = entry[3] end\nend\n" + refreshShown(*c, ctx));
}

BlockCode readArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, true);
    if (!c) return {};
    std::string l = listPlace(*c, ctx);
    return code(findEntry(*c, ctx, true) + "if entry then\nif type(entry[3]) == \"table\" then " + l +
                " = entry[3] else " + l + " = {} end\nend");
}

// What follows a change of a list's length. On LuaJIT the compiler may keep a length read before
// the change when the list is reached through another reference later in the same trace; the
// engine's lengthChanged makes it read the length anew (see the engine's pcall).
#if LURVANDO_LUAJIT
constexpr const char* kAfterLengthChange = "\nlengthChanged()";
#else
constexpr const char* kAfterLengthChange = "";
#endif

BlockCode addElementArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 1, true);
    if (!c) return {};
    return code("local value = " + formulaParam(r, 0, ctx) + "\nlocal list = " + listPlace(*c, ctx) +
                "\nlist[#list + 1] = value" + kAfterLengthChange);
}

// Nothing as the position removes the last element; a text counts only when it reads as a number.
// The last element goes by assignment: table.remove is a C function compiled code leaves for.
BlockCode deleteElementArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, true);
    if (!c) return {};
    return code("local list = " + listPlace(*c, ctx) + "\nlocal position = " + formulaParam(r, 1, ctx) +
                "\nlocal length = #list\nif position == nil then position = length end\nposition = tonumber(position)\n"
                "if position and position >= 1 and position <= length then\n"
                "if position == length then list[length] = nil else table.remove(list, position) end" +
                kAfterLengthChange + "\nend");
}

BlockCode deleteAllElementsArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, true);
    if (!c) return {};
    return code(listPlace(*c, ctx) + " = {}");
}

BlockCode pasteElementArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 1, true);
    if (!c) return {};
    std::string value = formulaParam(r, 0, ctx), position = formulaParam(r, 2, ctx);
    return code("local value = " + value + "\nlocal list = " + listPlace(*c, ctx) + "\nlocal position = " + position +
                "\nif " + positionFits("position", "list") + " then table.insert(list, position, value)" +
                kAfterLengthChange + " end");
}

// The position fits as the paste block's does (a whole number 1..length + 1), told by the element
// before it instead of the length operator, which searches the list each time and leaves compiled
// code.
BlockCode replaceElementArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 0, true);
    if (!c) return {};
    std::string position = formulaParam(r, 1, ctx), value = formulaParam(r, 2, ctx);
    // Only a store past the end or of nothing changes the length.
    std::string store = kAfterLengthChange[0] ? "local grows = value == nil or list[position] == nil\n"
                                                "list[position] = value\nif grows then" +
                                                    std::string(kAfterLengthChange) + " end"
                                              : "list[position] = value";
    return code("local list = " + listPlace(*c, ctx) + "\nlocal position = " + position + "\nlocal value = " + value +
                "\nif type(position) == \"number\" and position == math.floor(position) and position > 0 and "
                "(position == 1 or list[position - 1] ~= nil) then\n" +
                store + "\nend");
}

// Lines at CR LF and LF, fields at every comma, column `column` of each line ("" where a line is
// shorter). Split here in Lua with plain finds: the text is data and is never compiled. Each
// field is read as the body of a JSON string (its quotes escaped), so backslash escapes act; a
// field that is no valid body leaves the list as it was.
BlockCode columnStorageToArray(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 2, true);
    if (!c) return {};
    std::string column = formulaParam(r, 0, ctx), text = formulaParam(r, 1, ctx);
    return code("local column = tonumber(" + column + ")\nlocal text = tostring(" + text +
                ")\nlocal result = {}\nlocal at = 1\n"
                "while true do\n"
                "local stop = string.find(text, \"\\n\", at, true)\n"
                "local line = string.sub(text, at, stop and stop - 1 or -1)\n"
                "if stop and string.sub(line, -1) == \"\\r\" then line = string.sub(line, 1, -2) end\n"
                "local field, from, index = \"\", 1, 0\n"
                "while true do\n"
                "index = index + 1\n"
                "local comma = string.find(line, \",\", from, true)\n"
                "if index == column then field = string.sub(line, from, comma and comma - 1 or -1) break end\n"
                "if not comma then break end\n"
                "from = comma + 1\n"
                "end\n"
                "local body = string.gsub(field, \"\\\"\", \"\\\\\\\"\")\n"
                "local decoded = json.decode(\"\\\"\" .. body .. \"\\\"\")\n"
                "if type(decoded) ~= \"string\" then error(\"columnStorageToArray: not a valid text\") end\n"
                "result[#result + 1] = decoded\n"
                "if not stop then break end\n"
                "at = stop + 1\n"
                "end\n" +
                listPlace(*c, ctx) + " = result");
}

// The variable of the object or clone that ran the block gets the body on status 200, else the
// status the web service reports (0 when no answer came). An answer after the game ended is
// dropped by the service.
BlockCode getRequest(const BlockRecord& r, BuildContext& ctx) {
    auto c = dataChoice(r, 1, false);
    if (!c) return {};
    std::string v = variablePlace(*c, ctx);
    return code("local url = " + formulaParam(r, 0, ctx) +
                "\nnetwork.get(url, {[\"User-Agent\"] = \"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                "(KHTML, like Gecko) Chrome/90.0.4430.93 Safari/537.36\"}, function(event)\n"
                "if event.status == 200 and not event.isError then " +
                v + " = event.body else " + v + " = event.status end\n" + refreshShown(*c, ctx) + "\nend)");
}

}  // namespace

void registerData(BlockTable& t) {
    t.block("setVariable", &setVariable, true);
    t.block("editVariable", &editVariable);
    t.block("showVariable", &showVariable, true);
    t.block("showVariable2", &showVariable2);
    t.block("hideVariable", &hideVariable);
    t.block("setAnchorVariable", &setAnchorVariable);
    t.block("saveVariable", &saveVariable);
    t.block("readVariable", &readVariable);
    t.block("addElementArray", &addElementArray);
    t.block("deleteElementArray", &deleteElementArray);
    t.block("deleteAllElementsArray", &deleteAllElementsArray);
    t.block("pasteElementArray", &pasteElementArray);
    t.block("replaceElementArray", &replaceElementArray);
    t.block("saveArray", &saveArray);
    t.block("readArray", &readArray);
    t.block("columnStorageToArray", &columnStorageToArray);
    t.block("getRequest", &getRequest);
}

}  // namespace lurvando::game::blocks
