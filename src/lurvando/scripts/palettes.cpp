/*
 * Builds the contents of the block palettes: a table of categories, a list of ready-made blocks
 * for each, and the records that a picked block turns into. Values that depend on the open project
 * are gathered first by paletteDefaults; paletteRecords then copies them into the parameters of
 * each block, and expandPaletteRecord adds the partner blocks of a picked one that opens a nested
 * section. Apart from the constant category table nothing is kept between calls, but gathering the
 * defaults can itself write to storage, so it is more than a plain read.
 */
#include "lurvando/scripts/palettes.h"

#include <set>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace lurvando::scripts {

namespace {

// Shorthands for the default parameters.
BlockParam num(std::string_view text) { return numberFormula(text); }
// A literal becomes a formula of one "text" token, so text parameters have the same Formula type
// as numeric ones.
BlockParam text(std::string_view t) { return Formula{{"text", std::string(t)}}; }
// Without an id the parameter still carries its kind but has no value, so a block can be offered
// even when the project has nothing to choose yet.
BlockParam choice(std::string_view kind, std::optional<Id> id) {
    ChoiceParam c{std::string(kind), std::nullopt};
    if (id) c.value = *id;
    return c;
}
// For choices from a fixed set: the value is stored as a string, not an id, so even "true" for
// setTypeRotate is text.
BlockParam choiceText(std::string_view kind, std::string_view value) {
    return ChoiceParam{std::string(kind), std::string(value)};
}
// Parameters are positional: their order in each list below is the order the record holds them in,
// so swapping two changes the block's meaning.
BlockRecord rec(std::string_view name, std::vector<BlockParam> params = {}) {
    return {std::string(name), std::move(params), true};
}

// The condition 1 < 2 of the control palette.
BlockParam lessThan() { return Formula{{"number", 1}, {"function", std::string("<")}, {"number", 2}}; }

// Default content of the text parameters of the looks, device and web blocks.
constexpr std::string_view kGreeting = "Привет!";
constexpr std::string_view kAddress = "https://";

// startClone, clone and deleteClone also stand in controlList. The "used" palette searches events
// first, so it takes them from here; keep both copies alike.
std::vector<BlockRecord> eventList(const PaletteDefaults& d) {
    // Makes a fresh parameter on each call, as every block needs its own copy; it has no value
    // when d.function is empty.
    auto F = [&] { return choice("function", d.function); };
    return {rec("start"), rec("touchBack"), rec("touchObject"), rec("movedObject"), rec("onTouchObject"),
            rec("touchScreen"), rec("movedScreen"), rec("onTouchScreen"), rec("function", {F()}),
            rec("broadcastFunction", {F()}), rec("broadcastFunctionAndWait", {F()}),
            rec("broadcastFun>allObjects", {F()}), rec("broadcastFun>allClones", {F()}),
            rec("broadcastFun>objectAndClones", {choice("objects", {}), F()}),
            rec("broadcastFun>object", {choice("objects", {}), F()}),
            rec("broadcastFun>clones", {choice("objects", {}), F()}), rec("addNameClone", {text(words(444))}),
            rec("broadcastFun>nameClone", {text(words(444)), F()}), rec("collision", {choice("objects", {})}),
            rec("endedCollision", {choice("objects", {})}), rec("changeBackground", {choice("backgrounds", d.background)}),
            rec("startClone"), rec("clone", {choice("objects", {})}), rec("deleteClone")};
}

// Blocks that open a nested section are listed alone, without their closing block. "ifElse (2)"
// and "if (2)" are palette names, which expandPaletteRecord replaces with "if" when one is picked.
std::vector<BlockRecord> controlList(const PaletteDefaults& d) {
    return {rec("timer", {num("5"), num("1")}), rec("commentary", {text(words(95))}), rec("cycleForever"),
            rec("ifElse (2)", {lessThan()}), rec("if (2)", {lessThan()}), rec("waitIfTrue", {lessThan()}),
            rec("repeat", {num("10")}), rec("repeatIsTrue", {lessThan()}),
            rec("for", {num("1"), num("10"), d.variable}), rec("foreach", {d.array, d.variable}),
            rec("runScene", {choice("scenes", d.scene)}), rec("exitGame"), rec("cancelAllTimers"), rec("startClone"),
            rec("clone", {choice("objects", {})}), rec("deleteClone")};
}

// Takes no defaults because none of these blocks refers to anything stored in the project.
std::vector<BlockRecord> physicList() {
    return {rec("addBody", {choiceText("typeBody", "dynamic")}), rec("setWeight", {num("1")}),
            rec("setElasticity", {num("50")}), rec("setFriction", {num("50")}),
            rec("setTextelCoarseness", {num("5")}), rec("setGravityScale", {num("100")}),
            rec("setTypeRotate", {choiceText("typeRotate", "true")}), rec("setGravityAllObjects", {num("0"), num("-10")}),
            rec("speedStepsToSecoond", {num("100"), num("0")}), rec("jump", {num("0"), num("300")}),
            rec("jumpX", {num("100")}), rec("jumpY", {num("300")}), rec("jumpYIf", {num("300")}),
            rec("rotateLeftForever", {num("90")}), rec("rotateRightForever", {num("90")}), rec("showHitboxes"),
            rec("hideHitboxes")};
}

std::vector<BlockRecord> soundsList(const PaletteDefaults& d) {
    return {rec("playSound", {choice("sounds", d.sound)}), rec("stopSound", {choice("sounds", d.sound)}),
            rec("stopAllSounds"), rec("setVolumeSound", {num("100")}), rec("editVolumeSound", {num("-10")}),
            rec("vibration", {num("1")})};
}

std::vector<BlockRecord> imagesList(const PaletteDefaults& d) {
    return {rec("setPosition", {num("0"), num("0")}), rec("setPositionX", {num("0")}),
            rec("editPositionX", {num("10")}), rec("setPositionY", {num("0")}), rec("editPositionY", {num("10")}),
            rec("transitionPosition", {num("1"), num("0"), num("0")}), rec("goSteps", {num("10")}),
            rec("setRotate", {num("90")}), rec("editRotateLeft", {num("15")}), rec("editRotateRight", {num("15")}),
            rec("goTo", {choiceText("goTo", "touch")}), rec("setRotateToObject", {choice("objects", {})}),
            rec("toFrontLayer"), rec("toBackLayer"), rec("setSize", {num("100")}), rec("editSize", {num("10")}),
            rec("setAlpha", {num("50")}), rec("editAlpha", {num("10")}), rec("setBrightness", {num("150")}),
            rec("editBrightness", {num("10")}), rec("setColor", {num("50")}), rec("editColor", {num("10")}),
            rec("hide"), rec("show"), rec("nextImage"), rec("previousImage"), rec("setImageToId", {num("1")}),
            rec("setImageBackgroundToId", {num("1")}), rec("setImageToName", {choice("images", d.image)}),
            rec("setImageBackgroundToName", {choice("backgrounds", d.background)}),
            rec("getLinkImage", {text(kAddress)}), rec("sayTime", {text(kGreeting), num("2")}),
            rec("thinkTime", {text(kGreeting), num("2")})};
}

// Joins the parts both emitters share around their own numbers: the particle's name 1 and the
// image in front, then four colours and two blend factors. The radial block passes 20 numbers,
// giving 2 + 20 + 4 + 2 = 28 parameters; the linear one passes 24, giving 32. Adding or dropping a
// number shifts all that follow it.
std::vector<BlockParam> particleParams(const PaletteDefaults& d, std::initializer_list<std::string_view> emitter) {
    std::vector<BlockParam> p{num("1"), choice("images", d.image)};
    for (auto v : emitter) p.push_back(num(v));
    for (auto c : {"#FFA000", "#000000", "#FF2000", "#000000"}) p.push_back(text(c));
    p.push_back(choiceText("GL", "GL_SRC_ALPHA"));
    p.push_back(choiceText("GL", "GL_ONE"));
    return p;
}

std::vector<BlockRecord> particlesList(const PaletteDefaults& d) {
    return {rec("createRadialParticle",
                particleParams(d, {"200", "1", "90", "0", "100", "0", "0", "0", "90", "0", "2", "0.5", "40", "10",
                                   "10", "5", "0", "0", "0", "0"})),
            rec("createLinearParticle",
                particleParams(d, {"200", "1", "90", "20", "100", "20", "0", "0", "0", "-100", "0", "0", "0", "0",
                                   "2", "0.5", "40", "10", "10", "5", "0", "0", "0", "0"})),
            rec("setPositionParticle", {num("1"), num("0"), num("0")}),
            rec("editPositionXParticle", {num("1"), num("10")}), rec("editPositionYParticle", {num("1"), num("10")}),
            rec("deleteParticle", {num("1")}), rec("deleteAllParticles")};
}

std::vector<BlockRecord> penList() {
    return {rec("lowerPen"), rec("raisePen"), rec("stamp"), rec("clearPen"),
            rec("setColorPen", {num("255"), num("0"), num("0")}), rec("setSizePen", {num("5")})};
}

// The place of the array differs between blocks: addElementArray has the value before it,
// deleteElementArray the index after it. Follow each block's own order when editing.
std::vector<BlockRecord> dataList(const PaletteDefaults& d) {
    // The default is a ChoiceParam, so this binds to a converted temporary whose life the const
    // reference extends to the end of the function; each use below copies it.
    const BlockParam& V = d.variable;
    const BlockParam& A = d.array;
    return {rec("setVariable", {V, num("0")}), rec("editVariable", {V, num("1")}),
            rec("showVariable", {V, num("0"), num("0")}), rec("setAnchorVariable", {V, num("0"), num("0")}),
            rec("showVariable2", {V, num("0"), num("0"), num("40"), text("#FFFFFF"), choiceText("alignText", "center")}),
            rec("hideVariable", {V}), rec("saveVariable", {V}), rec("readVariable", {V}),
            rec("getRequest", {text(kAddress), V}), rec("addElementArray", {num("1"), A}),
            rec("deleteElementArray", {A, num("1")}), rec("deleteAllElementsArray", {A}),
            rec("pasteElementArray", {num("1"), A, num("1")}), rec("replaceElementArray", {A, num("1"), num("1")}),
            rec("columnStorageToArray", {num("1"), text("1;2;3"), A}), rec("saveArray", {A}), rec("readArray", {A})};
}

std::vector<BlockRecord> deviceList(const PaletteDefaults& d) {
    const BlockParam& V = d.variable;
    return {rec("focusCameraToObject", {num("0"), num("0")}), rec("removeFocusCameraToObject"),
            rec("removeObjectCamera"), rec("insertObjectCamera"), rec("removeVariableCamera", {V}),
            rec("insertVariableCamera", {V}), rec("setBackgroundColor", {num("255"), num("255"), num("255")}),
            rec("setBackgroundColorHex", {text("#FFFFFF")}), rec("setHorizontalOrientation"),
            rec("setVerticalOrientation"), rec("showToast", {text(kGreeting)}), rec("openLink", {text(kAddress)}),
            rec("lua", {text("")}), rec("blockTouch"), rec("blockTouchScreen")};
}

// Turns a failed read into an empty list, which suits defaults that are merely left unset. It
// hides the difference between "nothing there" and "could not read", so don't use it where an
// empty result leads to a write.
template <class T>
std::vector<T> orEmpty(Result<std::vector<T>> r) {
    return r ? std::move(r).value() : std::vector<T>{};
}

}  // namespace

// Built once, on the first call, so the returned reference stays valid. Each key must match one
// that paletteRecords tests for, otherwise the category shows no blocks.
const std::vector<Category>& categories() {
    static const std::vector<Category> list = {
        {"used", 67, "orange"},     {"event", 68, "brown"},  {"control", 69, "orange"},  {"physic", 70, "blue"},
        {"sounds", 71, "violet"},   {"images", 72, "green"}, {"particles", 427, "green"}, {"pen", 73, "darkgreen"},
        {"data", 74, "red"},        {"device", 75, "gold"},
    };
    return list;
}

// Fields for which nothing is found keep their initial state. With a scene open and its function
// list empty, the call also stores a first function.
PaletteDefaults paletteDefaults() {
    PaletteDefaults d;
    const std::optional<ObjectRef> o = openObject();
    if (auto scene = openScene()) {
        SceneRef s = *scene;
        // Read without orEmpty on purpose: a failed read must not pass for an empty list, or the
        // branch below would write a one-entry list over functions that could not be read. After a
        // failure d.function stays unset.
        auto functions = funsL::readFunctions(s);
        if (functions && functions->empty()) {
            // The palette's blocks name the first function only once it is stored.
            if (funsL::landed(funsL::writeFunctions(s, {FunctionEntry{*Id::make(1), words(79), 0}})))
                d.function = Id::make(1);
        } else if (functions) {
            // The last function in the list is taken, whereas images and sounds below use the
            // first entry.
            d.function = functions->back().id;
        }
        auto objects = objectsOnly(orEmpty(funsL::readObjects(s)));
        if (!objects.empty()) {
            auto images = orEmpty(funsL::readImages({s.project, s.scene, objects[0].id}));
            if (!images.empty()) d.background = images[0].id;
        }
    }
    if (auto project = openProject()) {
        Id p = *project;
        // Picks the last variable or array of the open object, and falls back to the project's
        // last one when no object is open or its list is empty or unreadable. The kind string is
        // set together with the id, because an id alone doesn't tell local from global. If both
        // lists are empty, out is left untouched.
        auto pick = [&](DataFile file, ChoiceParam& out, const char* local, const char* global) {
            if (o)
                if (auto l = orEmpty(funsL::readVariables(*o, file)); !l.empty()) {
                    out = {local, l.back().id};
                    return;
                }
            if (auto gl = orEmpty(funsL::readVariables(p, file)); !gl.empty()) out = {global, gl.back().id};
        };
        pick(DataFile::Variables, d.variable, "localVariable", "globalVariable");
        pick(DataFile::Arrays, d.array, "localArray", "globalArray");
        auto scenes = orEmpty(funsL::readScenes(p));
        // A scene other than the open one is offered. With scenes 3, 5 and 7, an open scene 3
        // gives 5, while 5 or 7 gives 3. With a single scene there is no other, so the choice
        // stays unset.
        if (scenes.size() >= 2) {
            bool openIsFirst = openScene() == SceneRef{p, scenes[0].id};
            d.scene = openIsFirst ? scenes[1].id : scenes[0].id;
        }
        if (o) {
            auto sounds = orEmpty(funsL::readSounds(*o));
            if (!sounds.empty()) d.sound = sounds[0].id;
            auto images = orEmpty(funsL::readImages(*o));
            if (!images.empty()) d.image = images[0].id;
        }
    }
    return d;
}

// Returns new records on every call, so the caller may change or move them. An unknown key gives
// an empty list, and objectScripts matters only for "used".
std::vector<BlockRecord> paletteRecords(std::string_view key, const PaletteDefaults& d,
                                        const std::vector<BlockRecord>& objectScripts) {
    if (key == "event") return eventList(d);
    if (key == "control") return controlList(d);
    if (key == "physic") return physicList();
    if (key == "sounds") return soundsList(d);
    if (key == "images") return imagesList(d);
    if (key == "particles") return particlesList(d);
    if (key == "pen") return penList();
    if (key == "data") return dataList(d);
    if (key == "device") return deviceList(d);
    // From here on the key is "used". The calls below pass only the other nine keys, so the
    // recursion goes one level deep.
    if (key != "used") return {};
    std::vector<BlockRecord> offered;
    std::set<std::string> seen;
    for (const auto& r : objectScripts) {
        // Placed blocks are stored as "if", a name no palette lists, so it is mapped back to the
        // palette's "if (2)". A placed if with an else is therefore also offered as "if (2)".
        std::string name = r.name == "if" ? "if (2)" : r.name;
        // Each name is offered once, in order of first appearance. A script of start, if, else,
        // endIf, if gives start and "if (2)": the second if is a duplicate, and else and endIf are
        // in no palette.
        if (!seen.insert(name).second) continue;
        for (auto other : {"event", "control", "physic", "sounds", "images", "particles", "pen", "data", "device"}) {
            bool found = false;
            for (auto& candidate : paletteRecords(other, d))
                if (candidate.name == name) {
                    // The palette's own record is offered, so the block comes with default
                    // parameters, not those it has in the script. Moving is fine because the list
                    // searched is a temporary.
                    offered.push_back(std::move(candidate));
                    found = true;
                    break;
                }
            if (found) break;
        }
    }
    return offered;
}

// The result goes into the script in this order, opener first and closer last. Parameters stay
// with the first record; the partners have none.
std::vector<BlockRecord> expandPaletteRecord(const BlockRecord& picked) {
    BlockRecord first = picked;
    first.on = true;
    // Handled before the template lookup because the name changes and an else may be needed:
    // "ifElse (2)" gives if, else, endIf, and "if (2)" gives if, endIf.
    if (picked.name == "ifElse (2)" || picked.name == "if (2)") {
        first.name = "if";
        std::vector<BlockRecord> out{first};
        if (picked.name == "ifElse (2)") out.push_back({"else", {}, true});
        out.push_back({"endIf", {}, true});
        return out;
    }
    const BlockTemplate* t = findTemplate(picked.name);
    // Other openers get the closer named by their template. A block with no template, or one that
    // opens nothing, is returned alone.
    if (t && t->nesting == Nesting::Opens && !t->closer.empty())
        return {first, BlockRecord{std::string(t->closer), {}, true}};
    return {first};
}

}  // namespace lurvando::scripts
