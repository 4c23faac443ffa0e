// Methods of display objects. On a removed object every method does nothing (readers give the
// last values); misuse on a live object (inserting into a rectangle, appending to a circle) is an
// error that names the method.

#include <cmath>
#include <string>

#include "engine/input/Input.h"
#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

Handle self(lua_State* L, const char* what) { return checkObject(host(L), L, 1, what); }

void refuseStage(GameHost::Impl& h, Handle o, const char* what) {
    if (o == h.stage().root()) throw Error(std::string(what) + ": gfx.stage itself cannot be changed");
}

int insert(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle g = self(L, "insert");
    Handle child = checkObject(h, L, 2, "insert (child)");
    std::optional<std::size_t> index;
    if (!lua_isnoneornil(L, 3)) {
        double i = checkNumber(L, 3, "insert (index)");
        index = i != i || i < 1 ? 0 : std::size_t(std::min(i - 1, 1e9));
    }
    Stage& st = h.stage();
    const DisplayObject* go = st.get(g);
    if (!go || !st.alive(child)) return 0;
    if (!go->isGroupLike()) throw Error(std::string("insert: a ") + kindName(go->kind) + " cannot hold children");
    if (child == st.root()) throw Error("insert: gfx.stage cannot be inserted");
    if (st.insert(g, child, index)) return 0;
    for (const DisplayObject* a = go; a; a = a->parent)
        if (a->handle == child) throw Error("insert: a group cannot go inside itself");
    throw Error("insert: groups cannot nest more than " + std::to_string(Stage::kMaxDepth) + " deep");
}

int remove(lua_State* L) {
    GameHost::Impl& h = host(L);
    h.stage().remove(self(L, "remove"));
    return 0;
}

int toFront(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "toFront");
    refuseStage(h, o, "toFront");
    h.stage().toFront(o);
    return 0;
}

int toBack(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "toBack");
    refuseStage(h, o, "toBack");
    h.stage().toBack(o);
    return 0;
}

int setFillColor(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "setFillColor");
    refuseStage(h, o, "setFillColor");
    Display(&h.stage(), o).setFillColor(checkColor(L, 2, "setFillColor"));
    return 0;
}

int setStrokeColor(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "setStrokeColor");
    refuseStage(h, o, "setStrokeColor");
    Display(&h.stage(), o).setStrokeColor(checkColor(L, 2, "setStrokeColor"));
    return 0;
}

// A colour table {r, g, b [, a]}, fractions 0..1.
Color colorTable(lua_State* L, int index, const char* what) {
    checkTable(L, index, what);
    index = absIndex(L, index);
    for (int i = 1; i <= 4; ++i) lua_rawgeti(L, index, i);
    int first = lua_gettop(L) - 3;
    if (lua_isnil(L, first + 2)) throw Error(std::string(what) + ": colour {r, g, b [, a]} expected");
    Color c = checkColor(L, first, what);
    lua_pop(L, 4);
    return c;
}

// setFillGradient({r, g, b [, a]}, {r, g, b [, a]} [, direction]): direction "down" (the default),
// "up", "left" or "right" is where the second colour lies.
int setFillGradient(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "setFillGradient");
    refuseStage(h, o, "setFillGradient");
    Color from = colorTable(L, 2, "setFillGradient (first colour)");
    Color to = colorTable(L, 3, "setFillGradient (second colour)");
    GradientDirection dir = GradientDirection::Down;
    if (!lua_isnoneornil(L, 4)) {
        int i = checkChoice(L, 4, "setFillGradient (direction)", {"down", "up", "left", "right"});
        dir = GradientDirection(i);
    }
    Display(&h.stage(), o).setFillGradient(from, to, dir);
    return 0;
}

// setFillImage(path, folder): true when the picture was loaded and set.
int setFillImage(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "setFillImage");
    refuseStage(h, o, "setFillImage");
    std::string path = checkString(L, 2, "setFillImage (path)");
    BaseDir base = checkFolder(L, 3, path, "setFillImage (folder)");
    lua_pushboolean(L, Display(&h.stage(), o).setFillImage(path, base));
    return 1;
}

// setFilter(name, options) or setFilter(nil) to remove the filter.
int setFilter(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "setFilter");
    refuseStage(h, o, "setFilter");
    Filter f;
    if (!lua_isnoneornil(L, 2)) {
        int kind = checkChoice(L, 2, "setFilter", {"desaturate", "brightness", "linearWipe"});
        if (!lua_isnoneornil(L, 3)) checkTable(L, 3, "setFilter (options)");
        bool opts = lua_istable(L, 3);
        auto field = [&](const char* name, double fallback) {
            if (!opts) return fallback;
            lua_getfield(L, 3, name);
            double v = optNumber(L, -1, name, fallback);
            lua_pop(L, 1);
            return std::isfinite(v) ? v : fallback;
        };
        if (kind == 0 || kind == 1) {
            if (opts) checkOptionKeys(L, 3, "setFilter", {"intensity"});
            f.kind = kind == 0 ? FilterKind::Desaturate : FilterKind::Brightness;
            f.intensity = kind == 0 ? std::clamp(field("intensity", 1), 0.0, 1.0)
                                    : std::clamp(field("intensity", 0), -1.0, 1.0);
        } else {
            if (opts) checkOptionKeys(L, 3, "setFilter", {"directionX", "directionY", "smoothness", "progress"});
            f.kind = FilterKind::LinearWipe;
            f.dirX = field("directionX", 1);
            f.dirY = field("directionY", 0);
            f.smoothness = std::clamp(field("smoothness", 0), 0.0, 1.0);
            f.progress = std::clamp(field("progress", 0), 0.0, 1.0);
        }
    }
    Display(&h.stage(), o).setFilter(f);
    return 0;
}

// addTouchListener(fn): fn(event) is called for touches on the object; returning true handles the
// touch (objects below and the global touch listeners do not hear it). Returns the listener's id.
int addTouchListener(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "addTouchListener");
    checkFunction(L, 2, "addTouchListener");
    if (h.shutDown || !h.stage().alive(o)) {
        lua_pushnil(L);
        return 1;
    }
    struct Slot {
        std::weak_ptr<int> life;
        GameHost::Impl* host;
        Ref fn;
    };
    auto slot = std::make_shared<Slot>(Slot{h.life, &h, Ref(h.state, 2)});
    std::uint64_t id = Display(&h.stage(), o).addTouchListener([slot](const TouchEvent& e) {
        if (slot->life.expired()) return false;
        GameHost::Impl& hh = *slot->host;
        if (hh.budgetSpent()) return false;  // the frame's time is used up: not handled
        bool handled = false;
        hh.invoke(
            slot->fn,
            [&](lua_State* T) {
                pushTouch(hh, T, e);
                pushObject(hh, T, e.target);
                lua_setfield(T, -2, "target");
                return 1;
            },
            1, [&](lua_State* T) { handled = lua_toboolean(T, -1) != 0; }, "touch listener");
        return handled;
    });
    h.objectListeners[o.key()].insert(id);
    lua_pushnumber(L, double(id));
    return 1;
}

// removeTouchListener(id): true when the id named a listener of this object.
int removeTouchListener(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "removeTouchListener");
    double id = checkNumber(L, 2, "removeTouchListener");
    auto it = h.objectListeners.find(o.key());
    bool found = it != h.objectListeners.end() && it->second.erase(std::uint64_t(id));
    if (found) Display(&h.stage(), o).removeTouchListener(std::uint64_t(id));
    lua_pushboolean(L, found);
    return 1;
}

// localToContent(x, y): a point of the object's own space in content units.
int localToContent(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "localToContent");
    double x = checkNumber(L, 2, "localToContent"), y = checkNumber(L, 3, "localToContent");
    Vec2 p = h.stage().worldTransform(o).apply(x, y);
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    return 2;
}

// contentToLocal(x, y): the inverse; nil when the object is scaled to nothing.
int contentToLocal(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "contentToLocal");
    double x = checkNumber(L, 2, "contentToLocal"), y = checkNumber(L, 3, "contentToLocal");
    Affine inv;
    if (!h.stage().worldTransform(o).invert(inv)) {
        lua_pushnil(L);
        return 1;
    }
    Vec2 p = inv.apply(x, y);
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    return 2;
}

// What one point of a line holds in the engine: the point, its share of the vector's spare room and
// the vertices drawn for its segment.
constexpr std::size_t kLinePointBytes = 64;

// append(x, y): a line gets a new last point (in its parent's units, like its first point). Each
// point is charged to the game's memory cap until the line is removed; past the cap the call ends.
int append(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "append");
    double x = checkNumber(L, 2, "append"), y = checkNumber(L, 3, "append");
    const DisplayObject* d = h.stage().get(o);
    if (!d) return 0;
    if (d->kind != Kind::Line) throw Error(std::string("append: a ") + kindName(d->kind) + " is not a line");
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;  // the line ignores such a point
    if (!h.state.charge(std::ptrdiff_t(kLinePointBytes))) throw Error(std::string("append: ") + h.state.stopMessage());
    h.textBytes[o.key()] += kLinePointBytes;
    Display(&h.stage(), o).append(x, y);
    return 0;
}

// child(i): the i-th child from the bottom (1-based), nil past the end.
int child(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "child");
    double i = checkNumber(L, 2, "child");
    if (!(i >= 1) || i != std::floor(i) || i > 1e9) {
        lua_pushnil(L);
        return 1;
    }
    pushObject(h, L, h.stage().child(o, std::size_t(i) - 1));
    return 1;
}

int translate(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "translate");
    refuseStage(h, o, "translate");
    double dx = checkNumber(L, 2, "translate"), dy = checkNumber(L, 3, "translate");
    Display(&h.stage(), o).translate(dx, dy);
    return 0;
}

int rotate(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = self(L, "rotate");
    refuseStage(h, o, "rotate");
    double deg = checkNumber(L, 2, "rotate");
    Display(&h.stage(), o).rotate(deg);
    return 0;
}

}  // namespace

void addObjectMethods(GameHost::Impl& h, lua_State* L, int members) {
    setFunctions(L, members,
                 {entry<insert>("insert"), entry<remove>("remove"), entry<toFront>("toFront"),
                  entry<toBack>("toBack"), entry<setFillColor>("setFillColor"),
                  entry<setStrokeColor>("setStrokeColor"), entry<setFillGradient>("setFillGradient"),
                  entry<setFillImage>("setFillImage"), entry<setFilter>("setFilter"),
                  entry<addTouchListener>("addTouchListener"), entry<removeTouchListener>("removeTouchListener"),
                  entry<localToContent>("localToContent"), entry<contentToLocal>("contentToLocal"),
                  entry<append>("append"), entry<child>("child"), entry<translate>("translate"),
                  entry<rotate>("rotate")},
                 &h);
}

}  // namespace engine::lua
