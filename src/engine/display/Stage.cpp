/*
 * Keeps the display tree's nodes in a pool of slots and changes them through handles that carry a
 * slot and a generation. Creation picks a parent, allocates a node and attaches it as the topmost
 * child. Removal detaches a subtree, notifies the observers, marks each node dead and queues its
 * slot, so that a recent handle can still read its last values. Display is the chainable face over
 * one handle: reads go through last(), writes reach live objects and replace or ignore unusable
 * numbers. Raw parent and child pointers are used inside the tree, so records must outlive a
 * removal in progress; the removing_ counter sees to that in freeOldRecords.
 */
#include "engine/display/Stage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Slots kept holding removed objects before one is reused.
constexpr std::size_t kKeepRemoved = 2048;
// Shared by all objects, so an id is not repeated on another object. It starts at 1 because
// addTouchListener returns 0 for a refusal.
std::uint64_t nextListenerId = 1;

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// Negative, NaN and infinite sizes all become 0; an infinite size does not become the 1e7 cap.
double sizeValue(double v) { return std::isfinite(v) && v > 0 ? std::min(v, 1e7) : 0; }

}  // namespace

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Group: return "group";
        case Kind::Container: return "container";
        case Kind::Rect: return "rect";
        case Kind::RoundedRect: return "roundedRect";
        case Kind::Circle: return "circle";
        case Kind::Line: return "line";
        case Kind::Image: return "image";
        case Kind::Text: return "text";
        case Kind::Emitter: return "emitter";
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new Kind is left out.
    return "?";
}

// Lines and circles ignore the anchor: a line's box follows its points, a circle is centred on its
// position. A container takes the default branch, so unlike a plain group it has an area: 100 x 50
// with anchors 0.5 gives {-50, -25, 100, 50}.
Rect DisplayObject::localBounds() const {
    switch (kind) {
        case Kind::Group:
        case Kind::Emitter: return {};
        case Kind::Line: {
            if (points.empty()) return {};
            double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
            for (auto& p : points) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            // Half the stroke lies on each side of the line. Points (0,0) and (10,0) with stroke 1
            // give {-0.5, -0.5, 11, 1}, so even a level line has a height.
            double hw = strokeWidth / 2;
            return {x0 - hw, y0 - hw, x1 - x0 + 2 * hw, y1 - y0 + 2 * hw};
        }
        case Kind::Circle: return {-radius, -radius, 2 * radius, 2 * radius};
        default: return {-anchorX * width, -anchorY * height, width, height};
    }
}

// The empty slot must come first, otherwise the root would get slot 0 and its handle would read as
// null. Root and overlay are never attached, so they have no parent, and remove() and insert()
// refuse to move them.
Stage::Stage(Assets* assets) : assets_(assets) {
    slots_.emplace_back();  // slot 0 stays empty: a null handle
    root_ = alloc(Kind::Group)->handle;
    overlay_ = alloc(Kind::Group)->handle;
}

Stage::~Stage() = default;

// Takes a new slot until more than kKeepRemoved removed ones are waiting, then reuses the one that
// has waited longest. With 2048 waiting the pool grows; with 2049 the front one is taken. The node
// is returned unattached, and the caller must attach it.
DisplayObject* Stage::alloc(Kind kind) {
    std::uint32_t slot;
    if (freeSlots_.size() > kKeepRemoved) {
        slot = freeSlots_.front();
        freeSlots_.pop_front();
        // recordsFreed_ counts the entries at the front of freeSlots_ whose record is already
        // gone, so taking the front entry takes one off the count.
        if (recordsFreed_ > 0) --recordsFreed_;
        // The new generation makes handles to the slot's former object stale; without it they
        // would name the new object.
        slots_[slot].gen++;
    } else {
        slot = std::uint32_t(slots_.size());
        slots_.emplace_back();
    }
    auto& s = slots_[slot];
    // Each node has its own heap allocation, so the parent and child pointers held in the tree
    // stay valid when slots_ grows. On a reused slot this destroys the former object's record, if
    // it is still there.
    s.obj = std::make_unique<DisplayObject>();
    s.obj->kind = kind;
    s.obj->handle = {slot, s.gen};
    if (kind == Kind::Group) s.obj->anchorX = s.obj->anchorY = 0;
    ++live_;
    return s.obj.get();
}

// Finds live objects only. Code that changes the tree must use this and not last(), which also
// returns removed ones.
DisplayObject* Stage::get(Handle h) const {
    if (h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    const auto& s = slots_[h.slot];
    if (s.gen != h.gen || !s.obj || !s.obj->alive) return nullptr;
    return s.obj.get();
}

// Also finds a removed object, until its record is freed or its slot reused; Display::read()
// relies on it to report last values.
const DisplayObject* Stage::last(Handle h) const {
    if (h.slot == 0 || h.slot >= slots_.size()) return nullptr;
    const auto& s = slots_[h.slot];
    if (s.gen != h.gen || !s.obj) return nullptr;
    return s.obj.get();
}

// Creation does not fail over a bad parent: a null or stale handle, an object that is no group, or
// a group already at kMaxDepth all lead to the root. A new child therefore stands at level
// kMaxDepth at most.
DisplayObject* Stage::groupOrRoot(Handle parent) {
    DisplayObject* p = get(parent);
    if (p && p->isGroupLike() && levelOf(p) < kMaxDepth) return p;
    return get(root_);
}

// A top group is at level 0, its children at level 1.
std::size_t Stage::levelOf(const DisplayObject* o) {
    std::size_t level = 0;
    for (const DisplayObject* a = o->parent; a; a = a->parent) ++level;
    return level;
}

// Tells whether moving child into group would push any part of its subtree below kMaxDepth. If
// room is 1, a child with leaf children passes, but one with grandchildren does not. Unknown
// handles give false, so insert() checks them beforehand.
bool Stage::tooDeep(Handle group, Handle child) const {
    const DisplayObject* g = get(group);
    const DisplayObject* c = get(child);
    if (!g || !c) return false;
    std::size_t level = levelOf(g) + 1;  // where child would stand
    // Must come before the subtraction below, which is unsigned and would wrap to a huge room.
    if (level > kMaxDepth) return true;
    // The levels below child, walked without recursion and no further than the room left.
    const std::size_t room = kMaxDepth - level;
    std::vector<std::pair<const DisplayObject*, std::size_t>> stack{{c, 0}};
    while (!stack.empty()) {
        auto [o, below] = stack.back();
        stack.pop_back();
        if (o->children.empty()) continue;
        if (below + 1 > room) return true;
        for (const DisplayObject* k : o->children) stack.emplace_back(k, below + 1);
    }
    return false;
}

// The child must have no parent yet, or it would stand in two lists. An index past the end
// appends.
void Stage::attach(DisplayObject* parent, DisplayObject* child, std::optional<std::size_t> index) {
    auto& list = parent->children;
    std::size_t at = index ? std::min(*index, list.size()) : list.size();
    list.insert(list.begin() + long(at), child);
    child->parent = parent;
}

// Keeps the order of the remaining siblings, at the cost of a search through all of them.
void Stage::detach(DisplayObject* child) {
    if (!child->parent) return;
    auto& list = child->parent->children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    child->parent = nullptr;
}

Display Stage::newGroup(Handle parent) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Group);
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

Display Stage::newContainer(Handle parent, double width, double height) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Container);
    o->width = sizeValue(width);
    o->height = sizeValue(height);
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

Display Stage::newRect(Handle parent, double x, double y, double width, double height) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Rect);
    o->x = finiteOr(x, 0), o->y = finiteOr(y, 0);
    o->width = sizeValue(width), o->height = sizeValue(height);
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

// Built as a rect and then given its kind, which works because newRect always returns a live
// object. The corner radius is not limited to half the size here.
Display Stage::newRoundedRect(Handle parent, double x, double y, double width, double height, double radius) {
    Display d = newRect(parent, x, y, width, height);
    DisplayObject* o = d.object();
    o->kind = Kind::RoundedRect;
    o->cornerRadius = sizeValue(radius);
    return d;
}

Display Stage::newCircle(Handle parent, double x, double y, double radius) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Circle);
    o->x = finiteOr(x, 0), o->y = finiteOr(y, 0);
    o->radius = sizeValue(radius);
    // For a circle, width and height repeat the diameter; setWidth and setHeight keep the three
    // values in step.
    o->width = o->height = 2 * o->radius;
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

Display Stage::newLine(Handle parent, double x1, double y1, double x2, double y2) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Line);
    // A line's points are relative to its first point, which becomes its position.
    o->x = finiteOr(x1, 0), o->y = finiteOr(y1, 0);
    // A line from (10,20) to (30,50) is stored at position (10,20) with points (0,0) and (20,30),
    // so moving it changes only the position.
    o->points = {{0, 0}, {finiteOr(x2, 0) - o->x, finiteOr(y2, 0) - o->y}};
    o->strokeWidth = 1;
    o->anchorX = o->anchorY = 0;
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

Display Stage::newImage(Handle parent, const std::string& path, BaseDir base, double width, double height) {
    return imageOf(parent, path, base, width, height, 0, 0);
}

Display Stage::newIcon(Handle parent, const std::string& path, BaseDir base, double fitWidth, double fitHeight) {
    // Rounds up so the picture is not held smaller than asked: 23.2 gives 24. The 1e6 limit keeps
    // the conversion to int in range, and 0 stands for no fit.
    auto pixels = [](double v) { return std::isfinite(v) && v > 0 ? int(std::ceil(std::min(v, 1e6))) : 0; };
    // The -1 sizes leave the object at the picture's own size; the fit affects only how the
    // picture is loaded.
    return imageOf(parent, path, base, -1, -1, pixels(fitWidth), pixels(fitHeight));
}

// Shared by newImage and newIcon. The path and picture are checked before anything is allocated,
// so a failure returns an empty Display and leaves the tree as it was.
Display Stage::imageOf(Handle parent, const std::string& path, BaseDir base, double width, double height, int fitW,
                       int fitH) {
    auto file = Paths::resolve(path, base);
    if (file.empty()) {
        log::warning("image path refused: '" + path + "'");
        return {};
    }
    LoadedPicture picture = assets_ ? assets_->loadPicture(file, fitW, fitH) : LoadedPicture{};
    if (!picture.texture) return {};
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Image);
    o->fill.type = Paint::Type::Image;
    o->fill.texture = picture.texture;
    // A negative or non-finite size means the picture's own, while 0 is taken as a real size of 0.
    // Each side is chosen separately, without keeping the proportions.
    o->width = width >= 0 && std::isfinite(width) ? sizeValue(width) : picture.width;
    o->height = height >= 0 && std::isfinite(height) ? sizeValue(height) : picture.height;
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

// Cuts the frame to the picture: from a 100 x 80 picture, a source at (90,70) sized 30 x 30
// becomes 10 x 10. Without a usable width or height the object takes the cut frame's size.
Display Stage::newImageFrame(Handle parent, const std::string& path, BaseDir base, Rect source, double width,
                             double height) {
    Display d = newImage(parent, path, base);  // at the picture's own size
    DisplayObject* o = d.object();
    if (!o) return d;
    // Still the picture's full size at this point, since newImage was given none; the clamps below
    // need it before width and height are overwritten.
    double tw = o->width, th = o->height;
    Rect s{std::clamp(source.x, 0.0, tw), std::clamp(source.y, 0.0, th), 0, 0};
    s.w = std::clamp(finiteOr(source.w, 0), 0.0, tw - s.x);
    s.h = std::clamp(finiteOr(source.h, 0), 0.0, th - s.y);
    o->source = s;
    o->width = width >= 0 && std::isfinite(width) ? sizeValue(width) : s.w;
    o->height = height >= 0 && std::isfinite(height) ? sizeValue(height) : s.h;
    return d;
}

// An emitter has no size of its own, so in a group's bounds it counts as a single point at its
// position.
Display Stage::newEmitter(Handle parent, std::shared_ptr<particles::Emitter> emitter) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Emitter);
    o->emitter = std::move(emitter);
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

// A text object holds at most kMaxTextBytes bytes, cut before a character that would cross it.
static std::string cappedText(const std::string& t) {
    if (t.size() <= kMaxTextBytes) return t;
    // t[n] is the first byte to be dropped. If it continues a UTF-8 character, the loop steps back
    // to that character's first byte, which is then dropped too, so no partial character remains.
    std::size_t n = kMaxTextBytes;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
    return t.substr(0, n);
}

Display Stage::newText(Handle parent, const TextOptions& opt) {
    DisplayObject* p = groupOrRoot(parent);
    DisplayObject* o = alloc(Kind::Text);
    o->x = finiteOr(opt.x, 0), o->y = finiteOr(opt.y, 0);
    o->text = cappedText(opt.text);
    o->fontPath = assets_ ? assets_->resolveFont(opt.font) : opt.font;
    // A non-finite size gives 16, while a finite one is brought into 1..512, so 0 gives 1.
    o->fontSize = std::isfinite(opt.fontSize) ? std::clamp(opt.fontSize, 1.0, 512.0) : 16;
    o->wrapWidth = sizeValue(opt.width);
    o->clipHeight = sizeValue(opt.height);
    o->align = opt.align;
    // Needs the text, font and size fields set above, since it reads them to set width and height.
    relayoutText(*o);
    attach(p, o, std::nullopt);
    return {this, o->handle};
}

// Every change to a text's content or style must end here, or the picture and the reported size go
// stale. A set wrap width or clip height wins over the measured one: wrap width 200 around a text
// 80 wide reports 200, and the height is still measured.
void Stage::relayoutText(DisplayObject& o) {
    if (o.kind != Kind::Text) return;
    auto layout = std::make_shared<TextLayout>();
    // The values are matched to TextStyle by position, so their order must follow its fields.
    // Without assets the layout stays empty with size 0, but never null.
    if (assets_) *layout = assets_->layoutText({o.text, o.fontPath, o.fontSize, o.align, o.wrapWidth, o.clipHeight});
    o.layout = layout;
    o.width = o.wrapWidth > 0 ? o.wrapWidth : layout->width;
    o.height = o.clipHeight > 0 ? o.clipHeight : layout->height;
}

// Moves a live object, also within its own group. The index counts after the child has been taken
// out: with children A, B, C, inserting A at 1 gives B, A, C.
bool Stage::insert(Handle group, Handle child, std::optional<std::size_t> index) {
    DisplayObject* g = get(group);
    DisplayObject* c = get(child);
    if (!g || !c || !g->isGroupLike() || c == get(root_) || c == get(overlay_)) return false;
    // Refuse to put an object inside its own subtree.
    for (DisplayObject* a = g; a; a = a->parent)
        if (a == c) return false;
    // The last check before the tree changes: a refused insert leaves the child where it was.
    if (tooDeep(group, child)) return false;
    detach(c);
    attach(g, c, index);
    return true;
}

// The caller must have detached o already, as its old parent's list is not touched here. The
// recursion goes as deep as the tree, which kMaxDepth bounds.
void Stage::removeTree(DisplayObject* o) {
    // Children first, last to first, so observers see a consistent tree above them.
    while (!o->children.empty()) {
        DisplayObject* c = o->children.back();
        // The list is read afresh on each turn, so an observer may remove a sibling still waiting
        // here without upsetting the loop.
        o->children.pop_back();
        c->parent = nullptr;
        removeTree(c);
    }
    // Observers added during the call wait for the next removal; removed ones are only cleared
    // (see removeRemoveObserver), so the walk never skips one.
    ++notifying_;
    for (std::size_t i = 0, n = observers_.size(); i < n; ++i) {
        if (!observers_[i].second) continue;
        // Called through a copy, because an observer may remove itself, which clears its entry
        // while it is still running, or add others, which may move the list.
        auto fn = observers_[i].second;
        fn(o->handle);
    }
    --notifying_;
    // Set only after the observers have run, so in their calls the handle still finds the object,
    // by then without children or parent.
    o->alive = false;
    o->touchListeners.clear();
    // Pictures, layouts and particles are let go at once and do not wait for the record. Plain
    // values such as position, text and tag stay readable through last().
    o->fill.texture.reset();
    o->layout.reset();
    o->emitter.reset();
    o->points.clear();
    o->points.shrink_to_fit();
    --live_;
    // Joins at the back, so slots are reused in order of removal and a handle keeps its last
    // values as long as possible.
    freeSlots_.push_back(o->handle.slot);
}

// Drops the records of the oldest removals and leaves their slots queued: with 2050 waiting and
// none dropped yet, the first two go. While a removal is running it does nothing, since the
// callers further up still hold raw pointers to such objects.
void Stage::freeOldRecords() {
    if (removing_ > 0) return;
    // A removed object's record costs its whole size (and its texts and points until removal
    // cleared them); past the kept number nothing should still read it.
    for (; recordsFreed_ + kKeepRemoved < freeSlots_.size(); ++recordsFreed_)
        slots_[freeSlots_[recordsFreed_]].obj.reset();
}

// Does nothing for a stale handle or for the two top groups. An observer may call it during
// another removal; removing_ is a count, so records are freed only when the outermost removal
// ends.
void Stage::remove(Handle h) {
    DisplayObject* o = get(h);
    if (!o || h == root_ || h == overlay_) return;
    ++removing_;
    detach(o);
    removeTree(o);
    --removing_;
    freeOldRecords();
}

// When both a group and something inside it are listed, each is detached first and then removed as
// a tree of its own, in the order given.
void Stage::removeAll(const std::vector<Handle>& handles) {
    // Detached in one pass per parent: erasing each from its parent's children in turn would move
    // the rest of that vector once per object.
    std::vector<DisplayObject*> going;
    std::vector<DisplayObject*> parents;
    for (Handle h : handles) {
        DisplayObject* o = get(h);
        // The leaving mark also skips a handle that is listed twice.
        if (!o || h == root_ || h == overlay_ || o->leaving) continue;
        o->leaving = true;
        going.push_back(o);
        // The sweeping mark enters each parent once, however many of its children are going.
        if (o->parent && !o->parent->sweeping) {
            o->parent->sweeping = true;
            parents.push_back(o->parent);
        }
    }
    for (DisplayObject* p : parents) {
        auto& list = p->children;
        list.erase(std::remove_if(list.begin(), list.end(), [](DisplayObject* c) { return c->leaving; }), list.end());
        p->sweeping = false;
    }
    // The marks and parent pointers are cleared before any observer runs, so observers don't meet
    // half-detached objects.
    for (DisplayObject* o : going) {
        o->parent = nullptr;
        o->leaving = false;
    }
    ++removing_;
    // An observer may already have removed a later entry of going, hence the alive test. The
    // raised removing_ keeps freeOldRecords from dropping the record that test reads.
    for (DisplayObject* o : going)
        if (o->alive) removeTree(o);
    --removing_;
    freeOldRecords();
}

// Empties both top groups but keeps them, so their handles stay valid. Everything goes through
// remove(), so observers hear of each object.
void Stage::clear() {
    for (Handle top : {root_, overlay_}) {
        DisplayObject* r = get(top);
        while (r && !r->children.empty()) remove(r->children.back()->handle);
    }
}

// Changes the order among siblings only. Nothing is removed, so observers are not called.
void Stage::toFront(Handle h) {
    DisplayObject* o = get(h);
    if (!o || !o->parent) return;
    DisplayObject* p = o->parent;
    detach(o);
    attach(p, o, std::nullopt);
}

void Stage::toBack(Handle h) {
    DisplayObject* o = get(h);
    if (!o || !o->parent) return;
    DisplayObject* p = o->parent;
    detach(o);
    attach(p, o, 0);
}

std::size_t Stage::numChildren(Handle group) const {
    DisplayObject* g = get(group);
    return g ? g->children.size() : 0;
}

Handle Stage::child(Handle group, std::size_t index) const {
    DisplayObject* g = get(group);
    if (!g || index >= g->children.size()) return {};
    return g->children[index]->handle;
}

Handle Stage::parent(Handle h) const {
    DisplayObject* o = get(h);
    return o && o->parent ? o->parent->handle : Handle{};
}

// Works upwards, putting each parent's matrix on the left so that the object's own transform
// applies first. A child at (10,5) in a group at (100,0) with scale 2 has its origin at (120,10).
// A stale handle gives the identity matrix.
Affine Stage::worldTransform(Handle h) const {
    const DisplayObject* o = get(h);
    Affine m;
    for (; o; o = o->parent) m = o->localTransform() * m;
    return m;
}

// Multiplies along the parents: 0.5 inside 0.5 gives 0.25. One hidden ancestor makes it 0, as does
// a stale handle.
double Stage::worldAlpha(Handle h) const {
    const DisplayObject* o = get(h);
    if (!o) return 0;
    double a = 1;
    for (; o; o = o->parent) a *= o->isVisible ? o->alpha : 0;
    return a;
}

// Takes all four corners through the matrix because rotation can make any of them the outermost: a
// 2 x 2 square turned by 45 degrees needs a box about 2.83 wide.
static void growBy(Rect& r, bool& any, const Affine& m, const Rect& local) {
    Vec2 c[4] = {m.apply(local.x, local.y), m.apply(local.right(), local.y), m.apply(local.right(), local.bottom()),
                 m.apply(local.x, local.bottom())};
    for (auto& p : c) {
        // The first point replaces r; otherwise the default (0,0) would be drawn into bounds that
        // lie elsewhere.
        if (!any) {
            r = {p.x, p.y, 0, 0};
            any = true;
            continue;
        }
        double x0 = std::min(r.x, p.x), y0 = std::min(r.y, p.y);
        double x1 = std::max(r.right(), p.x), y1 = std::max(r.bottom(), p.y);
        r = {x0, y0, x1 - x0, y1 - y0};
    }
}

// world must already include the object's own transform. Hidden children are left out, but the
// object asked about is measured even when hidden. A group with nothing to measure gives an empty
// rect at (0,0).
Rect Stage::boundsOf(const DisplayObject& o, const Affine& world) const {
    Rect r;
    bool any = false;
    std::function<void(const DisplayObject&, const Affine&)> visit = [&](const DisplayObject& n, const Affine& m) {
        if (n.isGroupLike()) {
            if (n.kind == Kind::Container) {
                // A container counts with its set size, even if its children are smaller or reach
                // beyond it.
                growBy(r, any, m, n.localBounds());
                return;
            }
            for (auto* c : n.children)
                if (c->isVisible) visit(*c, m * c->localTransform());
            return;
        }
        growBy(r, any, m, n.localBounds());
    };
    visit(o, world);
    return r;
}

Rect Stage::worldBounds(Handle h) const {
    const DisplayObject* o = get(h);
    if (!o) return {};
    return boundsOf(*o, worldTransform(h));
}

// Starts from the identity matrix, so the group's own position, rotation and scale don't count: a
// group at scale 2 around a rect 50 wide reports 50.
Rect Stage::localContentBounds(Handle h) const {
    const DisplayObject* o = get(h);
    return o ? boundsOf(*o, Affine{}) : Rect{};
}

// Numbers objects parent first, with the overlay's after all of the root's. A root holding group G
// with A and B gives root 0, G 1, A 2, B 3.
long Stage::drawIndex(Handle h) const {
    const DisplayObject* target = get(h);
    if (!target) return -1;
    long index = 0, found = -1;
    for (Handle top : {root_, overlay_})
        walk(top, [&](DisplayObject& o) {
            if (&o == target) found = index;
            ++index;
            // Once found, this keeps the walk from going deeper. Siblings are still visited, but
            // no other object can match, so found stays.
            return found < 0;
        });
    return found;
}

// Visits a parent before its children, in drawing order. When fn returns false, that object's
// children are skipped, not the whole walk.
void Stage::walk(Handle from, const std::function<bool(DisplayObject&)>& fn) const {
    DisplayObject* start = get(from);
    if (!start) return;
    std::function<void(DisplayObject*)> visit = [&](DisplayObject* o) {
        if (!fn(*o)) return;
        // Goes by index and rereads the size, so fn may append children during the walk and they
        // are visited too.
        for (std::size_t i = 0; i < o->children.size(); ++i) visit(o->children[i]);
    };
    visit(start);
}

std::uint64_t Stage::addRemoveObserver(RemoveObserver fn) {
    observers_.emplace_back(nextObserver_, std::move(fn));
    return nextObserver_++;
}

void Stage::removeRemoveObserver(std::uint64_t id) {
    for (auto& p : observers_)
        if (p.first == id) p.second = nullptr;
    // Erasing during a notification would shift the entries under removeTree's loop. Entries
    // cleared then stay, and are skipped, until a later call made outside any notification.
    if (!notifying_)
        observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [](auto& p) { return !p.second; }),
                         observers_.end());
}

// ---- Display ----

const DisplayObject& Display::read() const {
    // Read when a Display has no stage or its object's record is gone, so getters need no null
    // test and return the defaults.
    static const DisplayObject empty = [] {
        DisplayObject o;
        o.alive = false;
        return o;
    }();
    if (!stage_) return empty;
    const DisplayObject* o = stage_->last(h_);
    return o ? *o : empty;
}

// For a live group this measures the whole subtree on every call, so keep the result when it is
// needed repeatedly. A line's width includes its stroke; a removed line reports 0 because its
// points were cleared.
double Display::width() const {
    const DisplayObject& o = read();
    if (o.kind == Kind::Group && o.alive) return stage_->localContentBounds(h_).w;
    if (o.kind == Kind::Line) return o.localBounds().w;
    return o.width;
}

double Display::height() const {
    const DisplayObject& o = read();
    if (o.kind == Kind::Group && o.alive) return stage_->localContentBounds(h_).h;
    if (o.kind == Kind::Line) return o.localBounds().h;
    return o.height;
}

// Runs body with o as the live object, does nothing for a dead one, and returns the Display for
// chaining. The body is a single macro argument, so a comma outside parentheses would split it.
#define WRITE(body)                                        \
    do {                                                   \
        DisplayObject* o = object();                       \
        if (o) { body; }                                   \
        return *this;                                      \
    } while (0)

// A non-finite value is ignored and the old one kept, as in the other transform setters.
Display& Display::setX(double v) { WRITE(if (std::isfinite(v)) o->x = v); }
Display& Display::setY(double v) { WRITE(if (std::isfinite(v)) o->y = v); }
Display& Display::setRotation(double v) { WRITE(if (std::isfinite(v)) o->rotation = v); }
// The sums are tested, not the arguments, so an overflow is refused as well. Each axis is decided
// separately.
Display& Display::translate(double dx, double dy) {
    WRITE(double x = o->x + dx; double y = o->y + dy; if (std::isfinite(x)) o->x = x; if (std::isfinite(y)) o->y = y);
}
Display& Display::rotate(double degrees) { WRITE(double r = o->rotation + degrees; if (std::isfinite(r)) o->rotation = r); }
Display& Display::setXScale(double v) { WRITE(if (std::isfinite(v)) o->xScale = std::clamp(v, -1e6, 1e6)); }
Display& Display::setYScale(double v) { WRITE(if (std::isfinite(v)) o->yScale = std::clamp(v, -1e6, 1e6)); }
Display& Display::setAlpha(double v) { WRITE(if (std::isfinite(v)) o->alpha = std::clamp(v, 0.0, 1.0)); }
Display& Display::setVisible(bool v) { WRITE(o->isVisible = v); }
Display& Display::setAnchor(double ax, double ay) {
    WRITE(if (std::isfinite(ax)) o->anchorX = ax; if (std::isfinite(ay)) o->anchorY = ay);
}
// On a circle, 40 sets radius 20 and both sides to 40. On a text it sets the wrap width, and 0
// goes back to the measured width. Groups and lines ignore it, as their size comes from their
// content.
Display& Display::setWidth(double v) {
    WRITE(if (!std::isfinite(v)) return *this; double w = sizeValue(v);
          if (o->kind == Kind::Circle) { o->radius = w / 2; o->height = w; }
          if (o->kind == Kind::Text) { o->wrapWidth = w; stage_->relayoutText(*o); return *this; }
          if (o->kind != Kind::Group && o->kind != Kind::Line) o->width = w);
}
// Mirrors setWidth, except that on a text it sets the clip height, with 0 going back to the
// measured height.
Display& Display::setHeight(double v) {
    WRITE(if (!std::isfinite(v)) return *this; double hgt = sizeValue(v);
          if (o->kind == Kind::Circle) { o->radius = hgt / 2; o->width = hgt; }
          if (o->kind == Kind::Text) { o->clipHeight = hgt; stage_->relayoutText(*o); return *this; }
          if (o->kind != Kind::Group && o->kind != Kind::Line) o->height = hgt);
}
Display& Display::setTag(std::string tag) { WRITE(o->tag = std::move(tag)); }

// An image fill keeps its picture and is tinted; a gradient or an empty fill becomes solid.
Display& Display::setFillColor(Color c) {
    WRITE(if (o->fill.type == Paint::Type::Image) { o->fill.color = c; }  // a tint
          else { o->fill.type = Paint::Type::Solid; o->fill.color = c; });
}
Display& Display::setFillGradient(Color from, Color to, GradientDirection dir) {
    WRITE(if (o->kind != Kind::Image) {
        o->fill.type = Paint::Type::Gradient;
        o->fill.texture.reset();
        o->fill.color = from;
        o->fill.color2 = to;
        o->fill.direction = dir;
    });
}
// On failure the old fill stays as it was. On success the object keeps its size, and an earlier
// tint is reset to white.
bool Display::setFillImage(const std::string& path, BaseDir base) {
    DisplayObject* o = object();
    if (!o || o->isGroupLike() || o->kind == Kind::Text || o->kind == Kind::Line) return false;
    auto file = Paths::resolve(path, base);
    LoadedPicture picture = file.empty() || !stage_->assets() ? LoadedPicture{} : stage_->assets()->loadPicture(file);
    if (!picture.texture) return false;
    o->fill.type = Paint::Type::Image;
    o->fill.texture = picture.texture;
    o->fill.color = {1, 1, 1, 1};
    // The old source is in pixels of the former picture and would cut a wrong part out of the new
    // one.
    if (o->kind == Kind::Image) o->source.reset();
    return true;
}
Display& Display::setFillNone() { WRITE(if (o->kind != Kind::Image) { o->fill.type = Paint::Type::None; o->fill.texture.reset(); }); }
Display& Display::setFilter(Filter f) { WRITE(o->fill.filter = f); }
Display& Display::setStrokeColor(Color c) { WRITE(o->strokeColor = c); }
// Unlike the transform setters, a non-finite width doesn't keep the old value but sets 0.
Display& Display::setStrokeWidth(double w) { WRITE(o->strokeWidth = std::isfinite(w) ? std::clamp(w, 0.0, 1e4) : 0); }

// Compares the text after cutting, so setting the same text again, even an overlong one, costs no
// new layout.
Display& Display::setText(const std::string& t) {
    WRITE(if (o->kind != Kind::Text) return *this; std::string capped = cappedText(t);
          if (o->text != capped) { o->text = std::move(capped); stage_->relayoutText(*o); });
}
Display& Display::setFontSize(double s) {
    WRITE(if (o->kind == Kind::Text && std::isfinite(s)) { o->fontSize = std::clamp(s, 1.0, 512.0); stage_->relayoutText(*o); });
}
Display& Display::setTextAlign(TextAlign a) {
    WRITE(if (o->kind == Kind::Text && o->align != a) { o->align = a; stage_->relayoutText(*o); });
}
Display& Display::setFont(const std::string& f) {
    WRITE(if (o->kind == Kind::Text) {
        o->fontPath = stage_->assets() ? stage_->assets()->resolveFont(f) : f;
        stage_->relayoutText(*o);
    });
}
// Takes coordinates in the same space as newLine and stores them relative to the line's present
// position: on a line at (10,20), append(40,60) adds the point (30,40).
Display& Display::append(double x, double y) {
    WRITE(if (o->kind == Kind::Line && std::isfinite(x) && std::isfinite(y)) o->points.push_back({x - o->x, y - o->y}));
}

std::uint64_t Display::addTouchListener(TouchListener fn) {
    DisplayObject* o = object();
    if (!o || !fn) return 0;
    std::uint64_t id = nextListenerId++;
    o->touchListeners.push_back({id, std::move(fn)});
    return id;
}

// The entry stays in the list with an empty fn, so whoever walks the list must test fn before
// calling it.
void Display::removeTouchListener(std::uint64_t id) {
    DisplayObject* o = object();
    if (!o) return;
    // Cleared in place, not erased: the listener list may be being walked right now.
    for (auto& l : o->touchListeners)
        if (l.id == id) l.fn = nullptr;
}

// Clears many listeners in one pass over the list, where calling removeTouchListener for each id
// would walk it once per id.
void Display::removeTouchListeners(const std::unordered_set<std::uint64_t>& ids) {
    DisplayObject* o = object();
    if (!o) return;
    for (auto& l : o->touchListeners)
        if (ids.count(l.id)) l.fn = nullptr;
}

#undef WRITE

}  // namespace engine
