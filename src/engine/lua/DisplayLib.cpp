// The gfx table: constructors of display objects (each made on top of gfx.stage; insert() moves it
// into a group), the stage, content metrics, the background colour, colour sampling and the
// orientation lock.

#include <cmath>
#include <cstring>
#include <string>

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

Stage& stageOf(lua_State* L) { return host(L).stage(); }

// Pushes an object the game just made; the host removes it from the stage when the game ends.
void pushNew(lua_State* L, Handle made) {
    GameHost::Impl& h = host(L);
    if (made) h.created.insert(made.key());
    pushObject(h, L, made);
}

int newGroup(lua_State* L) {
    pushNew(L, stageOf(L).newGroup().handle());
    return 1;
}

int newContainer(lua_State* L) {
    double w = checkNumber(L, 1, "gfx.container (width)"), hgt = checkNumber(L, 2, "gfx.container (height)");
    pushNew(L, stageOf(L).newContainer({}, w, hgt).handle());
    return 1;
}

int newRect(lua_State* L) {
    const char* what = "gfx.rect";
    double x = checkNumber(L, 1, what), y = checkNumber(L, 2, what);
    double w = checkNumber(L, 3, what), hgt = checkNumber(L, 4, what);
    pushNew(L, stageOf(L).newRect({}, x, y, w, hgt).handle());
    return 1;
}

int newRoundedRect(lua_State* L) {
    const char* what = "gfx.roundedRect";
    double x = checkNumber(L, 1, what), y = checkNumber(L, 2, what);
    double w = checkNumber(L, 3, what), hgt = checkNumber(L, 4, what), r = checkNumber(L, 5, what);
    pushNew(L, stageOf(L).newRoundedRect({}, x, y, w, hgt, r).handle());
    return 1;
}

int newCircle(lua_State* L) {
    const char* what = "gfx.circle";
    double x = checkNumber(L, 1, what), y = checkNumber(L, 2, what), r = checkNumber(L, 3, what);
    pushNew(L, stageOf(L).newCircle({}, x, y, r).handle());
    return 1;
}

int newLine(lua_State* L) {
    const char* what = "gfx.line";
    double x1 = checkNumber(L, 1, what), y1 = checkNumber(L, 2, what);
    double x2 = checkNumber(L, 3, what), y2 = checkNumber(L, 4, what);
    pushNew(L, stageOf(L).newLine({}, x1, y1, x2, y2).handle());
    return 1;
}

// gfx.image(path, folder [, width, height]): at the picture's own size unless a size is given. A
// picture that cannot be loaded (missing, undecodable, or a path leaving its folder) is an error.
int newImage(lua_State* L) {
    std::string path = checkString(L, 1, "gfx.image (path)");
    BaseDir base = checkFolder(L, 2, path, "gfx.image (folder)");
    double w = -1, hgt = -1;
    if (!lua_isnoneornil(L, 3) || !lua_isnoneornil(L, 4)) {
        w = checkNumber(L, 3, "gfx.image (width)");
        hgt = checkNumber(L, 4, "gfx.image (height)");
        if (!std::isfinite(w) || w < 0) w = 0;
        if (!std::isfinite(hgt) || hgt < 0) hgt = 0;
    }
    Display d = stageOf(L).newImage({}, path, base, w, hgt);
    if (!d) {
        const char* folders[] = {"resource", "documents", "temporary"};
        throw Error("gfx.image: cannot load '" + path + "' from the " + folders[int(base)] + " folder");
    }
    pushNew(L, d.handle());
    return 1;
}

// gfx.text{text=, x=, y=, width=, height=, font=, size=, align=}
int newText(lua_State* L) {
    const char* what = "gfx.text";
    checkTable(L, 1, what);
    checkOptionKeys(L, 1, what, {"text", "x", "y", "width", "height", "font", "size", "align"});
    TextOptions o;
    auto number = [&](const char* key, double fallback) {
        lua_getfield(L, 1, key);
        double v = optNumber(L, -1, key, fallback);
        lua_pop(L, 1);
        return v;
    };
    lua_getfield(L, 1, "text");
    if (!lua_isnil(L, -1)) o.text = checkString(L, -1, "text");
    lua_pop(L, 1);
    lua_getfield(L, 1, "font");
    if (!lua_isnil(L, -1)) o.font = checkFont(L, -1, "font");
    lua_pop(L, 1);
    lua_getfield(L, 1, "align");
    if (!lua_isnil(L, -1)) {
        int a = checkChoice(L, -1, "align", {"left", "center", "right"});
        o.align = a == 0 ? TextAlign::Left : a == 1 ? TextAlign::Center : TextAlign::Right;
    }
    lua_pop(L, 1);
    o.x = number("x", 0);
    o.y = number("y", 0);
    o.width = number("width", 0);
    o.height = number("height", 0);
    o.fontSize = number("size", 16);
    Handle made = stageOf(L).newText({}, o).handle();
    pushNew(L, made);
    chargeText(host(L), made);
    return 1;
}

int setBackground(lua_State* L) {
    host(L).engine.setBackgroundColor(checkColor(L, 1, "gfx.setBackground"));
    return 0;
}

// A colour sample's answer, or, when the frame's budget is used up, in the next frame.
void deliverSample(GameHost::Impl& h, const Ref& fn, bool ok, Color c) {
    if (h.deferIfSpent([&h, fn, ok, c] { deliverSample(h, fn, ok, c); })) return;
    h.invoke(
        fn,
        [&](lua_State* T) {
            if (!ok) return 0;
            lua_pushnumber(T, c.r);
            lua_pushnumber(T, c.g);
            lua_pushnumber(T, c.b);
            lua_pushnumber(T, c.a);
            return 4;
        },
        0, {}, "colour sample");
}

// gfx.sampleColor(x, y, fn): fn(r, g, b, a) once the next frame is drawn (fractions 0..1); fn()
// without values when the point lies outside the content area.
int sampleColor(lua_State* L) {
    GameHost::Impl& h = host(L);
    double x = checkNumber(L, 1, "gfx.sampleColor"), y = checkNumber(L, 2, "gfx.sampleColor");
    checkFunction(L, 3, "gfx.sampleColor");
    if (h.shutDown) return 0;
    std::weak_ptr<int> life = h.life;
    GameHost::Impl* self = &h;
    Ref fn(h.state, 3);
    h.engine.sampleColor(x, y, [life, self, fn](bool ok, Color c) {
        if (!life.expired()) deliverSample(*self, fn, ok, c);
    });
    return 0;
}

int setOrientation(lua_State* L) {
    GameHost::Impl& h = host(L);
    int o = checkChoice(L, 1, "gfx.setOrientation", {"portrait", "landscape"});
    if (h.config.lockOrientation && !h.shutDown)
        h.config.lockOrientation(o == 0 ? Orientation::Portrait : Orientation::Landscape);
    return 0;
}

const char* const kMetrics[] = {"width", "height", "centerX", "centerY", "originX", "originY"};

// Metrics are read when asked, so they follow a change of the content size.
int gfxIndex(lua_State* L) {
    GameHost::Impl& h = host(L);
    const char* k = lua_tostring(L, 2);
    if (lua_type(L, 2) == LUA_TSTRING) {
        Engine& e = h.engine;
        if (!std::strcmp(k, "width")) lua_pushnumber(L, e.contentWidth());
        else if (!std::strcmp(k, "height")) lua_pushnumber(L, e.contentHeight());
        else if (!std::strcmp(k, "centerX")) lua_pushnumber(L, e.centerX());
        else if (!std::strcmp(k, "centerY")) lua_pushnumber(L, e.centerY());
        else if (!std::strcmp(k, "originX") || !std::strcmp(k, "originY")) lua_pushnumber(L, 0);
        else lua_pushnil(L);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int gfxNewIndex(lua_State* L) {
    if (lua_type(L, 2) == LUA_TSTRING)
        for (const char* m : kMetrics)
            if (!std::strcmp(lua_tostring(L, 2), m)) throw Error(std::string("gfx.") + m + " is read-only");
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

}  // namespace

void openGfx(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<newGroup>("group"), entry<newContainer>("container"), entry<newRect>("rect"),
                  entry<newRoundedRect>("roundedRect"), entry<newCircle>("circle"), entry<newLine>("line"),
                  entry<newImage>("image"), entry<newText>("text"), entry<setBackground>("setBackground"),
                  entry<sampleColor>("sampleColor"), entry<setOrientation>("setOrientation")},
                 &h);
    pushObject(h, L, h.stage().root());
    lua_setfield(L, -2, "stage");
    lua_newtable(L);
    setFunctions(L, -1, {entry<gfxIndex>("__index"), entry<gfxNewIndex>("__newindex")}, &h);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "gfx");
}

}  // namespace engine::lua
