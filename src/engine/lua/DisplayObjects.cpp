// Display objects as Lua values: a userdata holding a handle key, one per object (a weak-valued
// table keyed by the handle gives the same value every time), custom fields in the userdata's
// environment table, properties read and written through the Display wrapper (so a removed object
// reads its last values and ignores writes).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

struct ObjectBox {
    std::uint64_t key;
};

// The value of a live display object carries this much more memory than its key: about what the
// engine keeps for the object itself (its record, listeners, its place in its group). So the
// memory cap also bounds the display objects a game makes, which otherwise cost it nearly nothing
// while they cost the process a few kilobytes each (a clone made every frame without end).
constexpr std::size_t kEngineShare = 2048;

enum Prop {
    PX = 1, PY, PRotation, PXScale, PYScale, PAlpha, PIsVisible, PWidth, PHeight, PAnchorX, PAnchorY,
    PNumChildren, PParent, PText, PFontSize, PFont, PAlign, PStrokeWidth
};

const std::pair<const char*, Prop> kProperties[] = {
    {"x", PX},           {"y", PY},           {"rotation", PRotation},       {"xScale", PXScale},
    {"yScale", PYScale}, {"alpha", PAlpha},   {"isVisible", PIsVisible},     {"width", PWidth},
    {"height", PHeight}, {"anchorX", PAnchorX}, {"anchorY", PAnchorY},       {"numChildren", PNumChildren},
    {"parent", PParent}, {"text", PText},     {"fontSize", PFontSize},       {"font", PFont},
    {"align", PAlign},   {"strokeWidth", PStrokeWidth}};

const char* propName(int id) {
    for (auto& [name, p] : kProperties)
        if (p == id) return name;
    return "property";
}

void* keyPointer(std::uint64_t key) { return reinterpret_cast<void*>(std::uintptr_t(key)); }

Handle handleAt(lua_State* L, int index) {
    return Handle::fromKey(static_cast<ObjectBox*>(lua_touserdata(L, index))->key);
}

bool isText(GameHost::Impl& h, Handle o) {
    const DisplayObject* d = h.stage().last(o);
    return d && d->kind == Kind::Text;
}

// The number properties of the transform and the size, which every kind of object has: PX to
// PAnchorY but PIsVisible.
bool isNumberProperty(int id) { return id >= PX && id <= PAnchorY && id != PIsVisible; }

double numberOf(const Display& d, int id) {
    switch (id) {
        case PX: return d.x();
        case PY: return d.y();
        case PRotation: return d.rotation();
        case PXScale: return d.xScale();
        case PYScale: return d.yScale();
        case PAlpha: return d.alpha();
        case PWidth: return d.width();
        case PHeight: return d.height();
        case PAnchorX: return d.anchorX();
        case PAnchorY: return d.anchorY();
        default: return 0;
    }
}

void setNumber(Display& d, int id, double v) {
    switch (id) {
        case PX: d.setX(v); return;
        case PY: d.setY(v); return;
        case PRotation: d.setRotation(v); return;
        case PXScale: d.setXScale(v); return;
        case PYScale: d.setYScale(v); return;
        case PAlpha: d.setAlpha(v); return;
        case PWidth: d.setWidth(v); return;
        case PHeight: d.setHeight(v); return;
        case PAnchorX: d.setAnchor(v, d.anchorY()); return;
        case PAnchorY: d.setAnchor(d.anchorX(), v); return;
        default: return;
    }
}

void pushProperty(GameHost::Impl& h, lua_State* L, Handle o, int id) {
    Display d(&h.stage(), o);
    if (isNumberProperty(id)) {
        lua_pushnumber(L, numberOf(d, id));
        return;
    }
    const DisplayObject* last = h.stage().last(o);
    switch (id) {
        case PIsVisible: lua_pushboolean(L, d.isVisible()); return;
        case PNumChildren: lua_pushinteger(L, lua_Integer(d.numChildren())); return;
        case PParent: pushObject(h, L, h.stage().parent(o)); return;
        case PText: lua_pushlstring(L, d.text().data(), d.text().size()); return;
        case PFontSize: lua_pushnumber(L, last ? last->fontSize : 0); return;
        case PFont:
            if (last) lua_pushlstring(L, last->fontPath.data(), last->fontPath.size());
            else lua_pushliteral(L, "");
            return;
        case PAlign: {
            TextAlign a = last ? last->align : TextAlign::Left;
            lua_pushstring(L, a == TextAlign::Center ? "center" : a == TextAlign::Right ? "right" : "left");
            return;
        }
        case PStrokeWidth: lua_pushnumber(L, last ? last->strokeWidth : 0); return;
        default: break;
    }
    std::size_t extra = std::size_t(id - kExtraProperty);
    if (id >= kExtraProperty && extra < h.extraProperties.size() && h.extraProperties[extra].get) {
        h.extraProperties[extra].get(L, o);
        return;
    }
    lua_pushnil(L);
}

void applyProperty(GameHost::Impl& h, lua_State* L, Handle o, int id, int v);

void setProperty(GameHost::Impl& h, lua_State* L, Handle o, int id, int v) {
    applyProperty(h, L, o, id, v);
    if (isText(h, o)) chargeText(h, o);
}

void applyProperty(GameHost::Impl& h, lua_State* L, Handle o, int id, int v) {
    const char* name = propName(id);
    if (id == PNumChildren || id == PParent) throw Error(std::string(name) + " is read-only");
    if (id >= kExtraProperty) {
        std::size_t extra = std::size_t(id - kExtraProperty);
        if (extra >= h.extraProperties.size() || !h.extraProperties[extra].set)
            throw Error("this property is read-only");
        h.extraProperties[extra].set(L, o, v);
        return;
    }
    if (o == h.stage().root()) throw Error("gfx.stage itself cannot be changed, only its children");
    Display d(&h.stage(), o);
    bool alive = d.alive();
    if (id == PText || id == PFontSize || id == PFont || id == PAlign) {
        if (alive && !isText(h, o)) throw Error(std::string(name) + ": only text objects have this property");
    }
    switch (id) {
        case PIsVisible: d.setVisible(checkBoolean(L, v, name)); return;
        case PText: d.setText(checkString(L, v, name)); return;
        case PFont: d.setFont(checkFont(L, v, name)); return;
        case PAlign: {
            int a = checkChoice(L, v, name, {"left", "center", "right"});
            d.setTextAlign(a == 0 ? TextAlign::Left : a == 1 ? TextAlign::Center : TextAlign::Right);
            return;
        }
        default: break;
    }
    double x = checkNumber(L, v, name);
    if (isNumberProperty(id)) {
        setNumber(d, id, x);
        return;
    }
    switch (id) {
        case PFontSize: d.setFontSize(x); return;
        case PStrokeWidth: d.setStrokeWidth(x); return;
        default: return;
    }
}

// __index: methods and properties by name, then the object's own fields.
int objectIndex(lua_State* L) {
    GameHost::Impl& h = host(L);
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        int t = lua_type(L, -1);
        if (t == LUA_TFUNCTION) return 1;
        if (t == LUA_TNUMBER) {
            int id = int(lua_tointeger(L, -1));
            lua_settop(L, 2);
            pushProperty(h, L, handleAt(L, 1), id);
            return 1;
        }
        lua_settop(L, 2);
    }
    lua_getfenv(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

// __newindex: properties by name (methods cannot be replaced), anything else an own field.
int objectNewIndex(lua_State* L) {
    GameHost::Impl& h = host(L);
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        int t = lua_type(L, -1);
        if (t == LUA_TFUNCTION)
            throw Error(std::string("'") + lua_tostring(L, 2) +
                        "' is a method of display objects and cannot be replaced");
        if (t == LUA_TNUMBER) {
            int id = int(lua_tointeger(L, -1));
            lua_settop(L, 3);
            setProperty(h, L, handleAt(L, 1), id, 3);
            return 0;
        }
        lua_settop(L, 3);
    }
    if (lua_isnil(L, 2)) throw Error("a field name cannot be nil");
    if (lua_type(L, 2) == LUA_TNUMBER && lua_tonumber(L, 2) != lua_tonumber(L, 2))
        throw Error("a field name cannot be NaN");
    lua_getfenv(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.noFields);
    if (lua_rawequal(L, -1, -2)) {
        // The first own field: the object gets a table of its own.
        lua_pop(L, 2);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfenv(L, 1);
#if LURVANDO_LUAJIT
        if (h.stage().alive(handleAt(L, 1))) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectFields);
            lua_pushvalue(L, 1);
            lua_pushvalue(L, -3);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
#endif
    } else {
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

int objectToString(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = handleAt(L, 1);
    const DisplayObject* d = h.stage().last(o);
    std::string s = std::string("display object (") + (d ? kindName(d->kind) : "gone");
    if (!h.stage().alive(o)) s += ", removed";
    s += ")";
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

#if LURVANDO_LUAJIT
// Compiled paths. Under LuaJIT a C function of the Lua API (a metamethod, a method) is a point
// where compiled code has to leave its trace, which costs more than the work itself. So on LuaJIT
// the number properties and the two relative moves go through C functions called by the FFI,
// which compiled code calls directly. Those functions take the object's box, trust it (their Lua
// callers make sure it is one), never raise, and give 1 for "not done here": the object is the
// stage, a text, or the value is not one they take, and the Lua API path then does the work (and
// raises what it raises). The FFI itself stays in this chunk's upvalues, out of every game's reach.
// A live object's own fields are also read, and those it already holds written, from Lua: `fields`
// maps the object to its field table (the same table as its environment, entered by the first own
// field while the object lives, dropped when it is removed). A name that is no member reads the
// table, unset names included; a name held there was checked when it was first written (no method,
// property, nil or NaN). So only first writes, the other properties and removed objects reach C.
constexpr const char* kCompiledPaths = R"LUA(
local ffi, host, get, set, move, turn, numbers, members, boxes, fields, index, newindex, translate, rotate = ...
host = ffi.cast("void *", host)
get = ffi.cast("double (*)(void *, void *, int)", get)
set = ffi.cast("int (*)(void *, void *, int, double)", set)
move = ffi.cast("int (*)(void *, void *, double, double)", move)
turn = ffi.cast("int (*)(void *, void *, double)", turn)
local type = type
return function(o, k)
  local id = numbers[k]
  if id then return get(host, o, id) end
  local member = members[k]
  if member == nil then
    local own = fields[o]
    if own then return own[k] end
  elseif type(member) == "function" then
    return member
  end
  return index(o, k)
end, function(o, k, v)
  local id = numbers[k]
  if id then
    if type(v) == "number" and set(host, o, id, v) == 0 then return end
    return newindex(o, k, v)
  end
  local own = fields[o]
  if own and own[k] ~= nil then
    own[k] = v
    return
  end
  return newindex(o, k, v)
end, function(o, dx, dy)
  if boxes[o] and type(dx) == "number" and type(dy) == "number" and move(host, o, dx, dy) == 0 then return end
  return translate(o, dx, dy)
end, function(o, deg)
  if boxes[o] and type(deg) == "number" and turn(host, o, deg) == 0 then return end
  return rotate(o, deg)
end
)LUA";

Handle boxHandle(void* box) { return Handle::fromKey(static_cast<ObjectBox*>(box)->key); }

double compiledGet(void* host, void* box, int id) noexcept {
    return numberOf(Display(&static_cast<GameHost::Impl*>(host)->stage(), boxHandle(box)), id);
}

// The object the compiled paths may change themselves: not the stage, not a text (whose changes
// are charged to the game's memory).
bool plainObject(GameHost::Impl& h, Handle o) { return o != h.stage().root() && !isText(h, o); }

int compiledSet(void* host, void* box, int id, double v) noexcept {
    auto& h = *static_cast<GameHost::Impl*>(host);
    Handle o = boxHandle(box);
    if (!plainObject(h, o) || !isNumberProperty(id)) return 1;
    Display d(&h.stage(), o);
    setNumber(d, id, v);
    return 0;
}

int compiledTranslate(void* host, void* box, double dx, double dy) noexcept {
    auto& h = *static_cast<GameHost::Impl*>(host);
    Handle o = boxHandle(box);
    if (o == h.stage().root()) return 1;
    Display(&h.stage(), o).translate(dx, dy);
    return 0;
}

int compiledRotate(void* host, void* box, double deg) noexcept {
    auto& h = *static_cast<GameHost::Impl*>(host);
    Handle o = boxHandle(box);
    if (o == h.stage().root()) return 1;
    Display(&h.stage(), o).rotate(deg);
    return 0;
}

template <typename F>
void pushAddress(lua_State* L, F* f) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
}

// Puts the compiled paths in place of the metatable's (at `meta`) and the members' (at `members`)
// C functions.
void openCompiledPaths(GameHost::Impl& h, lua_State* L, int meta, int members) {
    lua_newtable(L);  // the boxes, weak keys
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    h.objectBoxes = luaL_ref(L, LUA_REGISTRYINDEX);
    const int boxes = lua_gettop(L);
    lua_newtable(L);  // the own fields of live objects
    lua_pushvalue(L, -1);
    h.objectFields = luaL_ref(L, LUA_REGISTRYINDEX);
    const int fields = lua_gettop(L);
    if (luaL_loadbuffer(L, kCompiledPaths, std::strlen(kCompiledPaths), "=display") != 0) lua_error(L);
    pushFfi(L);
    lua_pushlightuserdata(L, &h);
    pushAddress(L, &compiledGet);
    pushAddress(L, &compiledSet);
    pushAddress(L, &compiledTranslate);
    pushAddress(L, &compiledRotate);
    lua_newtable(L);
    for (int id = PX; id <= PAnchorY; ++id) {
        if (!isNumberProperty(id)) continue;
        lua_pushinteger(L, id);
        lua_setfield(L, -2, propName(id));
    }
    lua_pushvalue(L, members);
    lua_pushvalue(L, boxes);
    lua_pushvalue(L, fields);
    lua_getfield(L, meta, "__index");
    lua_getfield(L, meta, "__newindex");
    lua_getfield(L, members, "translate");
    lua_getfield(L, members, "rotate");
    lua_call(L, 14, 4);
    lua_setfield(L, members, "rotate");
    lua_setfield(L, members, "translate");
    lua_setfield(L, meta, "__newindex");
    lua_setfield(L, meta, "__index");
    lua_pop(L, 2);  // the boxes and the fields
}
#endif

}  // namespace

void chargeText(GameHost::Impl& h, Handle o) {
    auto bytesOf = [&]() -> std::size_t {
        const DisplayObject* d = h.stage().get(o);
        if (!d || d->kind != Kind::Text || !d->layout || !d->layout->texture) return 0;
        // Four bytes a pixel, held twice: the picture itself and the texture drawn from it.
        return std::size_t(d->layout->width) * std::size_t(d->layout->height) * 8;
    };
    if (!h.stage().alive(o)) return;
    std::size_t bytes = bytesOf();
    std::size_t& held = h.textBytes[o.key()];
    if (!h.state.charge(std::ptrdiff_t(bytes) - std::ptrdiff_t(held))) {
        // Over the cap: the picture goes again, and the call ends as any call over the cap does.
        Display(&h.stage(), o).setText("");
        std::size_t now = bytesOf();
        h.state.charge(std::ptrdiff_t(now) - std::ptrdiff_t(held));
        held = now;
        throw Error(h.state.stopMessage());
    }
    held = bytes;
    // Rendering a large text takes time the count hook does not see.
    if (!h.state.spend(1 + bytes / 65536)) throw Error(h.state.stopMessage());
}

void openObjects(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);  // weak-valued identity table
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    h.objectsWeak = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    h.objectsLive = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    h.noFields = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // members
    for (auto& [name, id] : kProperties) {
        lua_pushinteger(L, id);
        lua_setfield(L, -2, name);
    }
    addObjectMethods(h, L, lua_gettop(L));
    h.members = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // the metatable
    setFunctions(L, -1,
                 {entry<objectIndex>("__index"), entry<objectNewIndex>("__newindex"),
                  entry<objectToString>("__tostring")},
                 &h);
    lua_pushliteral(L, "display object");
    lua_setfield(L, -2, "__name");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
#if LURVANDO_LUAJIT
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
    openCompiledPaths(h, L, lua_gettop(L) - 1, lua_gettop(L));
    lua_pop(L, 1);
#endif
    h.objectMeta = luaL_ref(L, LUA_REGISTRYINDEX);
}

void pushObject(GameHost::Impl& h, lua_State* L, Handle handle) {
    if (!handle) {
        lua_pushnil(L);
        return;
    }
    luaL_checkstack(L, 6, "too many values");
    std::uint64_t key = handle.key();
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectsWeak);
    lua_pushlightuserdata(L, keyPointer(key));
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    const bool alive = h.stage().alive(handle);
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox) + (alive ? kEngineShare : 0)));
    box->key = key;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectMeta);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.noFields);
    lua_setfenv(L, -2);
    lua_pushlightuserdata(L, keyPointer(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
#if LURVANDO_LUAJIT
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectBoxes);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
#endif
    if (alive) {
        // Held strongly while the object lives, so its own fields are there whenever it is pushed.
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectsLive);
        lua_pushlightuserdata(L, keyPointer(key));
        lua_pushvalue(L, -3);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        h.liveKeys.insert(key);
    }
    lua_remove(L, -2);
}

Handle toObject(GameHost::Impl& h, lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return {};
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.objectMeta);
    bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours ? handleAt(L, index) : Handle{};
}

Handle checkObject(GameHost::Impl& h, lua_State* L, int index, const char* what) {
    Handle o = toObject(h, L, index);
    if (!o) throw Error(std::string(what) + ": display object expected, got " + typeName(L, index));
    return o;
}

Handle optObject(GameHost::Impl& h, lua_State* L, int index, const char* what) {
    if (lua_isnoneornil(L, index)) return {};
    return checkObject(h, L, index, what);
}

Color checkColor(lua_State* L, int first, const char* what) {
    auto part = [&](int i, double fallback) {
        double v = i == first + 3 ? optNumber(L, i, what, fallback) : checkNumber(L, i, what);
        if (v != v) v = 0;
        return float(std::clamp(v, 0.0, 1.0));
    };
    return {part(first, 0), part(first + 1, 0), part(first + 2, 0), part(first + 3, 1)};
}

std::string checkFont(lua_State* L, int index, const char* what) {
    std::string f = checkString(L, index, what);
    if (f.empty() || f == "system") return "";
    // A game names fonts of the app only: never an absolute path or one that climbs out.
    if (Paths::resolve(f, BaseDir::Resource).empty())
        throw Error(std::string(what) + ": '" + f +
                    "' is not a font of the resources (use a path like fonts/name.ttf)");
    return f;
}

BaseDir checkFolder(lua_State* L, int index, std::string& path, const char* what) {
    int i = checkChoice(L, index, what, {"resource", "documents", "temporary"});
    BaseDir base = i == 0 ? BaseDir::Resource : i == 1 ? BaseDir::Documents : BaseDir::Temporary;
    // The game's downloads are all it has of the temporary folder; Paths::resolve still refuses a
    // path that climbs out of it.
    if (base == BaseDir::Temporary && !host(L).temporaryName.empty()) path = host(L).temporaryName + "/" + path;
    // Other projects lie in the same documents folder: a game that read their pictures or sounds
    // could send them anywhere.
    const std::string& own = host(L).config.documentsFolder;
    if (base == BaseDir::Documents && !own.empty()) {
        std::filesystem::path file = Paths::resolve(path, base), root = Paths::resolve(own, base);
        if (file.empty() || root.empty() || !Paths::isInside(file, root))
            throw Error(std::string(what) + ": '" + path + "' lies outside the game's own folder");
    }
    return base;
}

}  // namespace engine::lua
