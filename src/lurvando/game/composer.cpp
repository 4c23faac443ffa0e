#include "lurvando/game/composer.h"

#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "engine/core/Log.h"
#include "lurvando/frame/storage/blockNames.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/words.h"
#include "lurvando/game/blocks.h"
#include "lurvando/game/prelude.h"

namespace lurvando::game {
namespace {

template <class T>
T need(Result<T> r, const std::string& what) {
    if (!r.ok()) {
        // Readers name the file themselves; do not say it twice.
        const std::string& m = r.error().message;
        std::string shown = r.error().reason.empty() ? wordsWith(481, {{"<file>", what}}) : r.error().reason;
        throw BuildError("cannot read " + (m.rfind(what, 0) == 0 ? m : what + ": " + m), shown);
    }
    return std::move(r).value();
}

// --- event heads ----------------------------------------------------------------------------

// How a head opens and closes its handler. Lists named by the object's key (ctx.ownKey) are the
// program-wide or scene-wide tables keyed 'object_<id>'; the others are the object's own locals.
struct HeadText {
    std::string open, close;
};

std::string objectKey(const ObjectRef& o) { return luaString("object_" + o.object.text()); }

HeadText headText(const BlockRecord& r, const BuildContext& ctx) {
    const std::string& t = ctx.target;
    const std::string& key = ctx.ownKey;
    auto plain = [&](const std::string& list) {
        return HeadText{"table.insert(" + list + ", function(" + t + ")", "end)"};
    };
    const std::string& n = r.name;
    if (n == "start")
        return {"table.insert(events_start, function(" + t + ")\ntimer.new(0, function()", "end)\nend)"};
    if (n == "touchObject") return plain("events_touchObject");
    if (n == "movedObject") return plain("events_movedObject");
    if (n == "onTouchObject") return plain("events_onTouchObject");
    if (n == "startClone") return plain("events_startClone");
    if (n == "whenTheTruth") return plain("events_whenTheTruth");
    if (n == "touchScreen") return plain("events_touchScreen[" + key + "]");
    if (n == "movedScreen") return plain("events_movedScreen[" + key + "]");
    if (n == "onTouchScreen") return plain("events_onTouchScreen[" + key + "]");
    if (n == "touchBack") return plain("events_touchBack[" + key + "]");
    if (n == "function") {
        const Id* id = blocks::chosenId(r, 0);
        if (!id) throw blockError(r, ctx, BuildFault::NoFunction);
        return plain("events_function[" + key + "][" + luaString("fun_" + id->text()) + "]");
    }
    if (n == "collision" || n == "endedCollision") {
        const Id* id = blocks::chosenId(r, 0);
        std::string cond = id ? "idObject == " + luaString("object_" + id->text()) : "true";
        std::string list = n == "collision" ? "events_collision" : "events_endedCollision";
        return {"table.insert(" + list + ", function(" + t + ", idObject)\nif " + cond + " then", "end\nend)"};
    }
    if (n == "changeBackground") {
        const ChoiceParam* c = choiceParam(r, 0);
        if (!c || !c->value) throw blockError(r, ctx, BuildFault::NoBackgroundImage);
        // An image id matches its announcement; any other stored value stands for no image.
        std::string cond = "false";
        if (const Id* id = std::get_if<Id>(&*c->value)) cond = "numberImage == " + id->text();
        return {"table.insert(events_changeBackground[" + key + "], function(" + t + ", numberImage)\nif " + cond +
                    " then",
                "end\nend)"};
    }
    throw blockError(r, ctx, BuildFault::UnknownHead);
}

// --- scripts of one object --------------------------------------------------------------------

// What an open body does with its statements and its close.
enum class BodyKind {
    Silent,     // an opener that produced no code ("off", or a guard): its statements go outside it
    Direct,     // written straight into the handler inside a protected call
    Collected,  // inside a loop on the scheduler or a direct `for` or `foreach`: its text becomes a unit
    Loop,       // a loop on the scheduler: collects its pass and the units of its body
    SafeLoop,   // the same, for a loop whose start cannot fail: it needs no unit of its own
};

bool collects(BodyKind k) { return k == BodyKind::Collected || k == BodyKind::Loop || k == BodyKind::SafeLoop; }
bool isLoop(BodyKind k) { return k == BodyKind::Loop || k == BodyKind::SafeLoop; }

struct OpenBody {
    std::string_view closer;
    std::string close, middle;
    BodyKind kind = BodyKind::Silent;
    bool middleUsed = false;
    std::string text;   // the collected body
    std::string start;  // a loop: the code before its units
    std::string pass;   // a loop: the start of its pass function
    std::string units;  // a loop: the units of its body, made when the loop starts
    int unitCount = 0;
    bool repeats = false;     // a direct `for` or `foreach`
    std::size_t unitsAt = 0;  // a direct repeating body: where in the text its units go
};

// The units a section makes once, before any of its objects runs it: the text that fills the table
// sharedUnits, and how many it holds.
struct SharedUnits {
    std::string text;
    int count = 0;
};

// The Lua names that stand for something of one object where a loop's units are made: the
// section's parameters and locals, the handlers' other parameters, the locals a loop's start or
// a `for`/`foreach` declares, and the tables of units made per start. Everything else a unit can
// name is the same for every object of the scene (the scene's and the prelude's locals, globals).
constexpr std::string_view kObjectLocals[] = {
    "objectId", "objectKey", "objectFolder", "listImages", "listNamesImages", "listSounds", "imagePath",
    "objectsParticles", "ownObject", "events_start", "events_touchObject", "events_movedObject",
    "events_onTouchObject", "events_collision", "events_endedCollision", "events_startClone",
    "events_whenTheTruth", "objectTouchListener", "idObject", "numberImage", "count", "seconds",
    "repeatIsTrue", "waitIfTrue", "unit", "bodyUnit"};
constexpr std::string_view kObjectLocalPrefixes[] = {"loopValue_", "loopList_", "loopIndex_"};

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `code` may name one of kObjectLocals: any such name outside a field or method name
// (after "." or ":") counts, also inside a quoted text, which only keeps a unit per object.
bool namesObjectLocal(std::string_view code) {
    for (std::size_t i = 0; i < code.size();) {
        if (!isNameChar(code[i]) || std::isdigit(static_cast<unsigned char>(code[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < code.size() && isNameChar(code[end])) ++end;
        std::string_view name = code.substr(i, end - i);
        std::size_t before = i;
        while (before > 0 && (code[before - 1] == ' ' || code[before - 1] == '\t')) --before;
        const bool field = before > 0 && (code[before - 1] == ':' ||
                                          (code[before - 1] == '.' && (before < 2 || code[before - 2] != '.')));
        i = end;
        if (field) continue;
        for (std::string_view n : kObjectLocals)
            if (name == n) return true;
        for (std::string_view p : kObjectLocalPrefixes)
            if (name.substr(0, p.size()) == p) return true;
    }
    return false;
}

class ScriptComposer {
public:
    ScriptComposer(BuildContext& ctx, std::string& out, SharedUnits& shared, bool& backKeyFlag)
        : ctx_(ctx), out_(out), shared_(shared), backKeyFlag_(backKeyFlag) {}

    void compose(const std::vector<BlockRecord>& records) {
        for (const BlockRecord& r : records) {
            if (isEventHeadName(r.name)) {
                closeHandler();
                skipping_ = namesMissingFunction(r);
                if (!skipping_) openHandler(r);
            } else if (!skipping_) {
                block(r);
            }
        }
        closeHandler();
    }

private:
    // A `function` head whose id the scene's functions.txt lacks (an imported or hand-made
    // project) has no handler list to join; registering it would fail the object's whole set-up.
    // The head and its body are left out, as records before a first head are.
    bool namesMissingFunction(const BlockRecord& r) const {
        if (r.name != "function") return false;
        const Id* id = blocks::chosenId(r, 0);
        if (!id) return false;  // headText names this fault
        for (const FunctionEntry& f : ctx_.functions)
            if (f.id == *id) return false;
        engine::log::warning("game build: a function head of object " + ctx_.object.object.text() +
                             " names the function " + id->text() + ", which its scene lacks; its script is left out");
        return true;
    }

    void openHandler(const BlockRecord& r) {
        HeadText h = headText(r, ctx_);
        out_ += "\n" + h.open;
        handlerClose_ = h.close;
        inHandler_ = true;
        if (r.name == "touchBack" && r.on) backKeyFlag_ = true;
    }

    void closeHandler() {
        if (!inHandler_) return;
        while (!stack_.empty()) closeTop();
        out_ += "\n" + handlerClose_;
        inHandler_ = false;
    }

    // Where the statements of the innermost body go: the text it collects, or the handler.
    std::string& sink() {
        for (std::size_t i = stack_.size(); i-- > 0;)
            if (collects(stack_[i].kind)) return stack_[i].text;
        return out_;
    }

    // The innermost loop on the scheduler that encloses the current place, or null.
    OpenBody* enclosingLoop() {
        for (std::size_t i = stack_.size(); i-- > 0;)
            if (isLoop(stack_[i].kind)) return &stack_[i];
        return nullptr;
    }

    // The outermost open direct `for` or `foreach`, or null.
    OpenBody* outermostRepeat() {
        for (OpenBody& b : stack_)
            if (b.kind == BodyKind::Direct && b.repeats) return &b;
        return nullptr;
    }

    // A protected unit of `code` where the body stands: inside a loop it is made once when the
    // loop starts and each pass calls it; in a `for` or `foreach` it is made once where the
    // outermost one starts (a closure made per pass and block is work the JIT cannot compile);
    // elsewhere it is made where it runs. A unit's code names no local of the bodies around it.
    //
    // A loop's unit takes the running object (or clone) as its argument. One that names nothing of
    // its object but that argument is made once for every object of the section (sharedUnits), so
    // a pass over thousands of objects calls the same few functions; a closure per object and unit
    // would be one more place in memory that every pass of every object reads.
    void unit(const std::string& code) {
        const std::string& t = ctx_.target;
        if (OpenBody* l = enclosingLoop()) {
            if (!namesObjectLocal(code)) {
                std::string k = std::to_string(++shared_.count);
                shared_.text += "\nsharedUnits[" + k + "] = function(" + t + ")\n" + code + "\nend";
                sink() += "\npcall(sharedUnits[" + k + "], " + t + ")";
                return;
            }
            std::string k = std::to_string(++l->unitCount);
            l->units += "\nunit[" + k + "] = function(" + t + ")\n" + code + "\nend";
            sink() += "\npcall(unit[" + k + "], " + t + ")";
            return;
        }
        if (OpenBody* l = outermostRepeat()) {
            std::string k = std::to_string(++l->unitCount);
            l->units += "\nbodyUnit[" + k + "] = function()\n" + code + "\nend";
            sink() += "\npcall(bodyUnit[" + k + "])";
            return;
        }
        sink() += "\npcall(function()\n" + code + "\nend)";
    }

    // The call that starts loop `b` with its pass. A pass that names nothing of its object but the
    // running one is made once for the section, like the units, and the scheduler hands it the
    // object: timer.loop(delay, sharedUnits[k], count, target). Otherwise the pass is a function
    // made where the loop starts.
    std::string loopCall(const OpenBody& b) {
        constexpr std::string_view fn = "function()";
        const std::string& t = ctx_.target;
        const std::size_t at = b.pass.find(fn);
        const std::size_t paren = b.close.find(')');
        if (at == std::string::npos || b.close.rfind("end, ", 0) != 0 || paren == std::string::npos)
            return b.pass + b.text + "\n" + b.close;
        std::string body = b.pass.substr(at + fn.size()) + b.text;
        if (namesObjectLocal(body)) return b.pass + b.text + "\n" + b.close;
        std::string k = std::to_string(++shared_.count);
        shared_.text += "\nsharedUnits[" + k + "] = function(" + t + ")" + body + "\nend";
        return b.pass.substr(0, at) + "sharedUnits[" + k + "]" + b.close.substr(3, paren - 3) + ", " + t +
               b.close.substr(paren);
    }

    void closeTop() {
        OpenBody b = std::move(stack_.back());
        stack_.pop_back();
        if (b.kind == BodyKind::Silent) return;
        if (isLoop(b.kind)) {
            std::string code = b.start;
            if (b.unitCount) code += (code.empty() ? "" : "\n") + std::string("local unit = {}") + b.units;
            code += (code.empty() ? "" : "\n") + loopCall(b);
            if (b.kind == BodyKind::SafeLoop) sink() += "\ndo\n" + code + "\nend";
            else unit(code);
        } else if (b.kind == BodyKind::Collected) {
            unit(b.text + "\n" + b.close);
        } else {
            if (b.unitCount) out_.insert(b.unitsAt, "local bodyUnit = {}" + b.units + "\n");
            out_ += "\n" + b.close + "\nend)";
        }
    }

    void block(const BlockRecord& r) {
        if (r.name.empty()) return;
        if (!isBlockName(r.name) && !findBlock(r.name)) return unknownName(r);  // "if (2)" is translated, not stored
        if (!inHandler_) {
            // A record before the first head belongs to no script; it is left out.
            engine::log::warning("game build: block \"" + r.name + "\" of object " + ctx_.object.object.text() +
                                 " stands before any event head; left out");
            return;
        }
        if (isCloserName(r.name)) return closer(r.name);
        if (r.name == kElseName) {
            if (r.on) elseBranch();  // an "off" record gives no code, an `else` no split either
            return;
        }
        const BlockEntry* entry = findBlock(r.name);
        if (!r.on) {
            if (entry && !entry->closer.empty()) {
                OpenBody off;
                off.closer = entry->closer;
                stack_.push_back(std::move(off));
            }
            return;
        }
        if (!entry) return unknownName(r);
        BlockCode code;
        try {
            code = entry->translate(r, ctx_);
        } catch (const BuildError& e) {
            if (!e.shown.empty()) throw;
            // A value the block cannot take (a number that is not finite): named like the rest.
            BuildError b = blockError(r, ctx_, BuildFault::BadValue);
            throw BuildError(std::string(e.what()) + " in block \"" + r.name + "\" of object " +
                                 ctx_.object.object.text(),
                             b.shown);
        }
        if (!entry->closer.empty()) {
            OpenBody b;
            b.closer = entry->closer;
            b.close = std::move(code.close);
            b.middle = std::move(code.middle);
            if (!code.pass.empty()) {
                b.kind = code.safe ? BodyKind::SafeLoop : BodyKind::Loop;
                b.start = std::move(code.code);
                b.pass = std::move(code.pass);
            } else if (code.code.empty()) {
                b.kind = BodyKind::Silent;
            } else if (enclosingLoop() || outermostRepeat()) {
                // Inside a `for` or `foreach` too: a body made where it runs would be a closure
                // made each pass, which compiled code cannot make.
                b.kind = BodyKind::Collected;
                b.text = std::move(code.code);
            } else {
                b.kind = BodyKind::Direct;
                b.repeats = entry->closer == "endFor" || entry->closer == "endForeach";
                out_ += "\npcall(function()\n";
                b.unitsAt = out_.size();
                out_ += code.code;
            }
            stack_.push_back(std::move(b));
            return;
        }
        if (code.code.empty()) return;
        if (!entry->bare && !code.safe) return unit(code.code);
        // Bare code keeps its locals to itself, so a long body never runs out of local slots.
        if (code.code.find("local ") != std::string::npos && code.code.rfind("do\n", 0) != 0)
            sink() += "\ndo\n" + code.code + "\nend";
        else sink() += "\n" + code.code;
    }

    // A name this builder does not translate (a block of a newer version) gives no code; one
    // warning per name and build says so.
    void unknownName(const BlockRecord& r) {
        if (ctx_.warnedNames && !ctx_.warnedNames->insert(r.name).second) return;
        engine::log::warning("game build: no translation for the block \"" + r.name + "\" (object " +
                             ctx_.object.object.text() + "); it gives no code");
    }

    // A closer ends the innermost body it belongs to, closing any body opened inside that one
    // first; a closer that matches no open body is skipped.
    void closer(std::string_view name) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].closer != name) continue;
            while (stack_.size() > i) closeTop();
            return;
        }
    }

    void elseBranch() {
        if (stack_.empty()) return;
        OpenBody& b = stack_.back();
        if (b.middle.empty() || b.middleUsed || b.kind == BodyKind::Silent) return;
        sink() += "\n" + b.middle;
        b.middleUsed = true;
    }

    BuildContext& ctx_;
    std::string& out_;
    SharedUnits& shared_;
    bool& backKeyFlag_;
    bool inHandler_ = false;
    bool skipping_ = false;  // the records of a head that is left out
    std::string handlerClose_;
    std::vector<OpenBody> stack_;
};

// --- scene function ---------------------------------------------------------------------------

struct SceneInput {
    Id project;
    SceneRef scene;
    const std::vector<NamedId>* scenes;
    const ProjectOptions* options;
    double displayWidth, displayHeight, sx, sy;
    bool horizontal, aspectRatio;
    std::set<std::string>* warnedNames;
};

// An object's section is one function shared by every object of the scene whose section text is
// the same: copies of an object differ only in what these parameters carry, so their scripts are
// compiled once and each object runs the same prototypes with its own values (a prototype per
// object would be compiled and traced once per object). The section's text names the object only
// through them and through its local ownObject; the handlers reach the running object (or clone)
// through their parameter.
constexpr const char* kSectionParameters =
    "objectId, objectKey, objectFolder, listImages, listNamesImages, listSounds, imagePath";

// The text of an object's section, the body of its shared function.
struct ObjectSection {
    std::string body;  // the same for objects whose scripts differ only in their own values
    std::string arguments;  // this object's values, in the order of kSectionParameters
    SharedUnits shared;     // the units its loops share, made where the section is defined
};

ObjectSection composeObject(const SceneInput& in, const NamedId& obj, bool first,
                            const std::vector<FunctionEntry>& functions, const std::vector<NamedId>& backgroundImages,
                            bool& backKeyFlag) {
    ObjectRef ref{in.project, in.scene.scene, obj.id};
    const std::string folder = objectFolder(ref);
    BuildContext ctx(ref);
    ctx.objectName = obj.name;
    ctx.sceneFolder = sceneFolder(in.scene);
    ctx.isBackground = first;
    ctx.images = need(funsL::readImages(ref), folder + "/images.txt");
    ctx.sounds = need(funsL::readSounds(ref), folder + "/sounds.txt");
    auto vars = need(funsL::readVariables(ref, DataFile::Variables), folder + "/variables.txt");
    auto arrays = need(funsL::readVariables(ref, DataFile::Arrays), folder + "/arrays.txt");
    auto scripts = need(funsL::readScripts(ref), folder + "/scripts.txt");
    ctx.backgroundImages = first ? ctx.images : backgroundImages;
    ctx.functions = functions;
    ctx.scenes = *in.scenes;
    ctx.options = *in.options;
    ctx.displayWidth = in.displayWidth;
    ctx.displayHeight = in.displayHeight;
    ctx.sx = in.sx;
    ctx.sy = in.sy;
    // Numbered within the section, so that copies of an object number their loops alike.
    int loopCounter = 0;
    ctx.loopCounter = &loopCounter;
    ctx.warnedNames = in.warnedNames;

    ObjectSection section;
    std::string listImages, listNames, listSounds;
    for (const NamedId& im : ctx.images) {
        listImages += (listImages.empty() ? "" : ", ") + im.id.text();
        listNames += (listNames.empty() ? "" : ", ") + luaString(normaliseLineBreaks(im.name));
    }
    for (const NamedId& s : ctx.sounds) listSounds += (listSounds.empty() ? "" : ", ") + s.id.text();
    const std::string imagePath = ctx.images.empty() ? "nil" : luaString(imageFile(ref, ctx.images.front().id));
    section.arguments = obj.id.text() + ", " + objectKey(ref) + ", " + luaString(folder) + ", {" + listImages +
                        "}, {" + listNames + "}, {" + listSounds + "}, " + imagePath;

    const std::string o = "ownObject";
    std::string& out = section.body;
    out += "\nlocal objectsParticles = {}";
    out += "\ntableFeathers = {}\ntableFeathersOptions = {3.5, 0, 0, 255}";
    if (!ctx.images.empty()) {
        out += "\nlocal " + o + " = gfx.image(imagePath, \"documents\")";
        out += "\n" + o + ".image_path = imagePath";
    } else {
        out += "\nlocal " + o + " = gfx.image(\"images/notVisible.png\", \"resource\")";
    }
    out += "\ncameraGroup:insert(" + o + ")\n" + o + ".x, " + o + ".y = 0, 0";
    if (first) {
        out += "\nbackground = " + o;
        out += "\n" + o + ".listImagesBack = listImages\n" + o + ".listNamesImagesBack = listNamesImages";
        out += "\n" + o + ".obj_pathBack = objectFolder";
    }
    out += "\n" + o + ".parent_obj = " + o + "\n" + o + ".clones = {}\nobjects[objectKey] = " + o;
    out += "\n" + o + ".idObject = objectId\n" + o + ".numberImage = 1";
    out += "\n" + o + ".origWidth, " + o + ".origHeight = " + o + ".width, " + o + ".height";
    out += "\n" + o + ".nameObject = objectKey";
    out += "\n" + o + ".property_size = 100\n" + o + ".property_brightness = 100\n" + o + ".property_color = 0";
    for (const VariableEntry& v : vars) out += "\n" + o + ".var_" + v.id.text() + " = 0";
    for (const VariableEntry& a : arrays) out += "\n" + o + ".list_" + a.id.text() + " = {}";
    out += "\nlocal events_start, events_touchObject, events_movedObject, events_onTouchObject = {}, {}, {}, {}";
    out += "\nlocal events_collision, events_endedCollision, events_startClone, events_whenTheTruth = {}, {}, {}, {}";
    out += "\nlocal objectTouchListener = function(event) return touchObjectGame(event, events_touchObject, "
           "events_movedObject, events_onTouchObject) end";
    out += "\n" + o + ":addTouchListener(objectTouchListener)";
    ScriptComposer(ctx, out, section.shared, backKeyFlag).compose(scripts);
    out += "\nfor i = 1, #events_start do events_start[i](" + o + ") end";
    return section;
}

constexpr std::size_t kObjectsPerBatch = 1000;
constexpr const char* kBatchClose = "\nend\nobjectBatch()\nend";

void composeScene(const SceneInput& in, std::string& out, bool& backKeyFlag) {
    const std::string folder = sceneFolder(in.scene);
    auto entries = need(funsL::readObjects(in.scene), folder + "/objects.txt");
    auto functions = need(funsL::readFunctions(in.scene), folder + "/functions.txt");
    std::vector<NamedId> objs = objectsOnly(entries);

    std::string xs, ys;
    if (in.aspectRatio) xs = ys = luaNumber(in.sx);
    else if (in.horizontal) xs = luaNumber(in.sy), ys = luaNumber(in.sx);
    else xs = luaNumber(in.sx), ys = luaNumber(in.sy);
    const std::string dw = luaNumber(in.displayWidth), dh = luaNumber(in.displayHeight);

    out += "\nfunction scene_" + in.scene.scene.text() + "()";
    const std::size_t backFlagAt = out.size();
    // The followed object and its follow timer; the game area's width and height in its own
    // units, which the orientation blocks swap.
    out += "\nlocal focusCameraObject, focusCameraTimer = nil, nil";
    out += in.horizontal ? "\nlocal areaWidth, areaHeight = " + dh + ", " + dw
                         : "\nlocal areaWidth, areaHeight = " + dw + ", " + dh;
    out += "\nmainGroup = gfx.group()";
    out += "\nmainGroup.xScale, mainGroup.yScale = " + xs + ", " + ys;
    out += in.horizontal ? "\nmainGroup.x, mainGroup.y = CENTER_Y, CENTER_X" : "\nmainGroup.x, mainGroup.y = CENTER_X, CENTER_Y";
    out += "\nlocal cameraGroup = gfx.group()\nlocal stampsGroup = gfx.group()\ncameraGroup:insert(stampsGroup)";
    out += "\nmainGroup:insert(cameraGroup)\nlocal notCameraGroup = gfx.group()\nmainGroup:insert(notCameraGroup)";
    if (in.aspectRatio) {
        if (!in.horizontal) {
            out += "\nlocal blackRectTop = gfx.rect(0, -" + dh + " / 2, " + dw + ", gfx.height)\nblackRectTop.anchorY = 1";
            out += "\nlocal blackRectBottom = gfx.rect(0, " + dh + " / 2, " + dw + ", gfx.height)\nblackRectBottom.anchorY = 0";
        } else {
            out += "\nlocal blackRectTop = gfx.rect(-" + dh + " / 2, 0, gfx.height, " + dw + ")\nblackRectTop.anchorX = 1";
            out += "\nlocal blackRectBottom = gfx.rect(" + dh + " / 2, 0, gfx.height, " + dw + ")\nblackRectBottom.anchorX = 0";
        }
        out += "\nblackRectTop:setFillColor(0, 0, 0)\nblackRectBottom:setFillColor(0, 0, 0)";
        out += "\nmainGroup:insert(blackRectTop)\nmainGroup:insert(blackRectBottom)";
    }
    out += "\nfor key in pairs(objects) do objects[key] = nil end";
    out += "\nlocal background";
    out += "\nlocal events_changeBackground, events_function = {}, {}";
    out += "\nlocal function broadcastFunction(nameFunction) dispatchHandlers(events_function, nameFunction, nil, true, true) end";
    out += "\nlocal tableNamesClones = {}";
    std::string funLists;
    for (const FunctionEntry& f : functions)
        funLists += (funLists.empty() ? "" : ", ") + std::string("[") + luaString("fun_" + f.id.text()) + "] = {}";
    for (const NamedId& obj : objs) {
        std::string key = objectKey({in.project, in.scene.scene, obj.id});
        out += "\nevents_function[" + key + "] = {" + funLists + "}";
    }
    for (const NamedId& obj : objs) {
        std::string key = objectKey({in.project, in.scene.scene, obj.id});
        out += "\nevents_touchBack[" + key + "], events_touchScreen[" + key + "], events_movedScreen[" + key +
               "], events_onTouchScreen[" + key + "], events_changeBackground[" + key + "] = {}, {}, {}, {}, {}";
    }
    out += "\nlocal function broadcastChangeBackground(numberImage) dispatchScreen(events_changeBackground, numberImage) end";

    // Each section is defined where the first object that has it stands (its line names that
    // object for the runner's messages), and each object runs it in a protected call of its own.
    // The calls stand in functions of kObjectsPerBatch objects each, since each call's texts are
    // constants of the function that holds it, and a function holds at most 65,536 on LuaJIT.
    out += "\nlocal objectSections = {}";
    std::map<std::pair<std::string, std::string>, std::size_t> sections;
    std::vector<NamedId> backgroundImages;
    bool sceneBackKey = false;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (i % kObjectsPerBatch == 0) out += std::string(i ? kBatchClose : "") + "\ndo\nlocal objectBatch = function()";
        if (i == 0) {
            ObjectRef bg{in.project, in.scene.scene, objs[0].id};
            backgroundImages = need(funsL::readImages(bg), objectFolder(bg) + "/images.txt");
        }
        ObjectSection section = composeObject(in, objs[i], i == 0, functions, backgroundImages, sceneBackKey);
        // The section's text names its shared units by number, so the two go together. They are
        // made in a function of their own: each is a constant of the function that makes it, and
        // a batch's function could not hold those of a thousand sections.
        std::string units = section.shared.count ? "\nlocal sharedUnits = (function()\nlocal sharedUnits = {}" +
                                                       section.shared.text + "\nreturn sharedUnits\nend)()"
                                                 : std::string();
        auto [at, added] = sections.emplace(std::make_pair(std::move(units), std::move(section.body)), sections.size() + 1);
        const std::string k = std::to_string(at->second);
        if (added) {
            const auto& [sharedText, body] = at->first;
            out += "\n-- object_" + objs[i].id.text();
            if (!sharedText.empty()) out += "\ndo" + sharedText;
            out += "\nobjectSections[" + k + "] = function(" + kSectionParameters + ")" + body + "\nend";
            if (!sharedText.empty()) out += "\nend";
        }
        out += "\npcall(objectSections[" + k + "], " + section.arguments + ")";
    }
    if (!objs.empty()) out += kBatchClose;
    // Set first thing in the scene function, so a scene started from inside another's set-up
    // keeps its own. Back runs touchBack scripts only in a scene that has a switched-on one.
    out.insert(backFlagAt, sceneBackKey ? "\nbackKeyScene = true" : "\nbackKeyScene = false");
    backKeyFlag = backKeyFlag || sceneBackKey;
    out += "\nend";
}

// --- exit and the back key ----------------------------------------------------------------

std::string exitFunctions(bool horizontal) {
    std::string s;
    s += "\nfunction exitGame()\nphysics.setDrawMode(\"normal\")\ninput.setMultitouch(false)\nphysics.stop()"
         "\ninput.removeListener(touchScreenGameId)\nshowOldScene()\nend";
    s += "\nfunction deleteScene()\nphysics.setDrawMode(\"normal\")\nremoveAllObjects()\ntimer.cancelAll()";
    s += horizontal ? "\ngfx.setOrientation(\"landscape\")" : "\ngfx.setOrientation(\"portrait\")";
    // Channel 1 stops, and every stream the game loaded is released, also of a sound whose playback
    // already ended (its channel entry is gone then); releasing stops any channel still playing it.
    // Protected, so a value a `lua` block put into the tables cannot keep the game from being left.
    s += "\nif mainGroup then mainGroup:remove() end\naudio.stop(1)"
         "\nfor key, channel in pairs(playingSounds) do pcall(audio.stop, channel) playingSounds[key] = nil end"
         "\nfor key, stream in pairs(playSounds) do pcall(audio.release, stream) playSounds[key] = nil end\nend";
    return s;
}

std::string backKeyListeners(bool backKeyFlag) {
    std::string s = "\nlocal funBackListenerId";
    s += "\nlocal function leaveGame()\ninput.removeListener(funBackListenerId)\naudio.stop(1)\ndeleteScene()\nexitGame()"
         "\ngfx.setOrientation(\"portrait\")\nend";
    // The listener goes before the system's own back routing and consumes the back keys, so a key
    // pressed during a game never reaches the screen below.
    s += "\nfunction funBackListener(event)\nif event.name ~= \"back\" and event.name ~= \"deleteBack\" then return false end";
    if (backKeyFlag)
        s += "\nif event.phase == \"up\" then\nif backKeyScene then dispatchScreen(events_touchBack) else leaveGame() end"
             "\nend";
    else s += "\nif event.phase == \"up\" then leaveGame() end";
    s += "\nreturn true\nend";
    s += "\nfunBackListenerId = input.addKeyListener(funBackListener, true)";
    s += "\nfunction funBackListener2(event)\nif (event.name == \"back\" or event.name == \"deleteBack\") and "
         "event.phase == \"up\" then leaveGame() end\nend";
    return s;
}

}  // namespace

BuildFacts composeProgram(Id project, const BuildEnv& env, std::string& lua) {
    lua.clear();
    BuildFacts facts;
    std::set<std::string> warnedNames;
    const std::string pf = projectFolder(project);

    ProjectOptions options = need(funsL::readOptions(project), pf + "/options.txt");
    facts.horizontal = options.orientation.value_or(Orientation::Vertical) != Orientation::Vertical;
    const bool aspectRatio = options.aspectRatio.value_or(false);
    const double dw = options.displayWidth.value_or(env.contentWidth);
    const double dh = options.displayHeight.value_or(env.contentHeight);

    lua += "\n";
    if (facts.horizontal) lua += "gfx.setOrientation(\"landscape\")\n";
    lua += "input.setMultitouch(true)\nphysics.start(false)\n";
    lua += prelude::imageProperties();
    if (env.afterOptions) env.afterOptions();

    auto scenes = need(funsL::readScenes(project), pf + "/scenes.txt");
    if (scenes.empty()) throw BuildError("the project has no scenes", words(503));
    lua += "\n";
    lua += prelude::touchState();
    lua += "\n";
    lua += prelude::formulaFunctions();

    auto vars = need(funsL::readVariables(project, DataFile::Variables), pf + "/variables.txt");
    for (const VariableEntry& v : vars) lua += "\nvar_" + v.id.text() + " = 0";
    auto arrays = need(funsL::readVariables(project, DataFile::Arrays), pf + "/arrays.txt");
    for (const VariableEntry& a : arrays) lua += "\nlist_" + a.id.text() + " = {}";

    lua += "\n";
    lua += prelude::runTables();
    lua += "\n";
    lua += prelude::physicsFunctions();
    lua += "\n";
    lua += prelude::blockFunctions();

    lua += "\nlocal backKeyScene = false";
    SceneInput in{project, {project, scenes.front().id}, &scenes, &options, dw, dh,
                  env.contentWidth / dw, env.contentHeight / dh, facts.horizontal, aspectRatio, &warnedNames};
    for (const NamedId& s : scenes) {
        in.scene = {project, s.id};
        composeScene(in, lua, facts.backKeyFlag);
    }
    lua += "\nscene_" + scenes.front().id.text() + "()";
    lua += "\n";
    lua += prelude::screenTouch();
    lua += exitFunctions(facts.horizontal);
    lua += backKeyListeners(facts.backKeyFlag);
    lua += "\n";
    return facts;
}

}  // namespace lurvando::game
