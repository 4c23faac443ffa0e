#pragma once
// The display tree: a pool of display objects reached by Handle, and a root group (the stage).
//
// Removal: removing an object removes its subtree, detaches it, clears its listeners and tells the
// removal observers (input focus, transitions, scripting) before the slot is given up. The slot
// keeps the removed object as a read-only record of its last values while it is among the most
// recently removed (a bounded number; older records are freed) and until the slot is reused;
// slots are reused oldest-first and only once many are free, so a handle held by a late callback
// reads last values for a long while and then reads nothing. Writes through a stale handle do
// nothing; removing again does nothing.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/display/Assets.h"
#include "engine/display/DisplayObject.h"

namespace engine {

class Display;

// The most a text object holds: a longer text is cut there (before the character that would
// cross it), and reading the text back gives the cut text.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

struct TextOptions {
    std::string text;
    double x = 0, y = 0;
    double width = 0;   // wrap width; 0 = no wrapping
    double height = 0;  // clip height; 0 = no clipping
    std::string font;   // file (resource-relative or absolute) or empty for the system font
    double fontSize = 16;
    TextAlign align = TextAlign::Left;
};

class Stage {
public:
    // Pictures and text layouts come from assets (null: images cannot load, texts measure 0).
    explicit Stage(Assets* assets);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    Handle root() const { return root_; }
    // A second top-level group drawn above the root and hit before it: toasts and other notices
    // that must stay above every screen live here.
    Handle overlay() const { return overlay_; }
    Assets* assets() const { return assets_; }

    // The live object, or nullptr for a removed or unknown handle.
    DisplayObject* get(Handle h) const;
    // The live object or the last values of a removed one while its slot still holds them.
    const DisplayObject* last(Handle h) const;
    bool alive(Handle h) const { return get(h) != nullptr; }

    // Constructors insert into parent (the root when parent is null or not a live group) on top.
    // A size that is not finite or negative is taken as 0.
    Display newGroup(Handle parent = {});
    Display newContainer(Handle parent, double width, double height);
    Display newRect(Handle parent, double x, double y, double width, double height);
    Display newRoundedRect(Handle parent, double x, double y, double width, double height, double radius);
    Display newCircle(Handle parent, double x, double y, double radius);
    Display newLine(Handle parent, double x1, double y1, double x2, double y2);
    // An image at its pixel size (or the given size). Null Display, with a warning, when the file
    // is missing or cannot be decoded; the path must stay inside its base folder.
    Display newImage(Handle parent, const std::string& path, BaseDir base, double width = -1, double height = -1);
    // An image at its pixel size, as newImage, whose picture is held no larger than it takes to
    // cover a fitWidth x fitHeight box (units, drawn at one texel a unit): a list icon shown small
    // keeps a fraction of the picture's pixels.
    Display newIcon(Handle parent, const std::string& path, BaseDir base, double fitWidth, double fitHeight);
    // One frame of an image sheet: the part `source` (pixels) of the picture, shown width x height.
    Display newImageFrame(Handle parent, const std::string& path, BaseDir base, Rect source, double width = -1,
                          double height = -1);
    Display newText(Handle parent, const TextOptions& options);
    // A particle emitter at (0, 0); the particle system makes these (particles/ParticleSystem.h).
    Display newEmitter(Handle parent, std::shared_ptr<particles::Emitter> emitter);

    // Trees nest at most kMaxDepth levels below the root or the overlay: the walks that draw, hit
    // test, measure and remove a tree take a C frame per level. A constructor whose parent sits at
    // the deepest level puts the object in the root instead.
    static constexpr std::size_t kMaxDepth = 256;

    // Tree operations. insert re-parents child on top of group (or at a 0-based index, clamped);
    // it refuses (false) to put a group inside its own subtree or to nest past kMaxDepth
    // (tooDeep() tells which), at a cost of the depth of group plus the size of child's subtree.
    bool insert(Handle group, Handle child, std::optional<std::size_t> index = std::nullopt);
    bool tooDeep(Handle group, Handle child) const;
    void remove(Handle h);
    // Removes every object of `handles` (removed and unknown ones are skipped) as remove() does
    // each, in time linear in the objects removed and the children of their parents.
    void removeAll(const std::vector<Handle>& handles);
    void toFront(Handle h);
    void toBack(Handle h);
    std::size_t numChildren(Handle group) const;
    Handle child(Handle group, std::size_t index) const;  // 0-based; null when out of range
    Handle parent(Handle h) const;

    // World transform and alpha (product of the ancestors'), and the world bounds (axis-aligned
    // box of the object's area, or of its visible descendants' for a group). Empty for removed.
    Affine worldTransform(Handle h) const;
    double worldAlpha(Handle h) const;
    Rect worldBounds(Handle h) const;
    // Bounds of the object's content in its own units (its own transform not applied).
    Rect localContentBounds(Handle h) const;
    // Drawing order: position in a depth-first walk of the stage (higher is drawn later); -1 when
    // removed or not on the stage.
    long drawIndex(Handle h) const;

    // Re-lays out a text object after its text, font, size, width or alignment changed.
    void relayoutText(DisplayObject& o);

    using RemoveObserver = std::function<void(Handle)>;
    std::uint64_t addRemoveObserver(RemoveObserver fn);
    void removeRemoveObserver(std::uint64_t id);

    std::size_t liveCount() const { return live_; }

    // Visits live objects depth-first in drawing order; return false from fn to skip a subtree.
    void walk(Handle from, const std::function<bool(DisplayObject&)>& fn) const;

    // Removes every child of the root (keeps the root). Used when the app shuts down.
    void clear();

private:
    DisplayObject* alloc(Kind kind);
    void attach(DisplayObject* parent, DisplayObject* child, std::optional<std::size_t> index);
    void detach(DisplayObject* child);
    void removeTree(DisplayObject* o);
    // Frees the records of removed objects past the kept number; only outside a removal, whose
    // walks may still hold pointers to objects removed earlier in it.
    void freeOldRecords();
    DisplayObject* groupOrRoot(Handle parent);
    Display imageOf(Handle parent, const std::string& path, BaseDir base, double width, double height, int fitW,
                    int fitH);
    static std::size_t levelOf(const DisplayObject* o);
    Rect boundsOf(const DisplayObject& o, const Affine& world) const;

    struct Slot {
        std::unique_ptr<DisplayObject> obj;
        std::uint32_t gen = 1;
    };
    Assets* assets_;
    std::vector<Slot> slots_;
    std::deque<std::uint32_t> freeSlots_;
    std::size_t recordsFreed_ = 0;  // how many of freeSlots_, from the front, hold no record
    int removing_ = 0;              // nesting of remove / removeAll calls
    std::size_t live_ = 0;
    Handle root_;
    Handle overlay_;
    std::vector<std::pair<std::uint64_t, RemoveObserver>> observers_;
    std::uint64_t nextObserver_ = 1;
    int notifying_ = 0;
};

// A cheap, copyable handle bound to its stage, for C++ callers. Every method is safe on a removed
// or null object: setters do nothing, getters give the last values (or defaults).
class Display {
public:
    Display() = default;
    Display(Stage* stage, Handle h) : stage_(stage), h_(h) {}

    Handle handle() const { return h_; }
    Stage* stage() const { return stage_; }
    bool alive() const { return stage_ && stage_->alive(h_); }
    explicit operator bool() const { return bool(h_); }
    bool operator==(const Display& o) const { return h_ == o.h_; }

    double x() const { return read().x; }
    double y() const { return read().y; }
    double rotation() const { return read().rotation; }
    double xScale() const { return read().xScale; }
    double yScale() const { return read().yScale; }
    double alpha() const { return read().alpha; }
    bool isVisible() const { return read().isVisible; }
    double anchorX() const { return read().anchorX; }
    double anchorY() const { return read().anchorY; }
    double width() const;
    double height() const;
    const std::string& text() const { return read().text; }
    const std::string& tag() const { return read().tag; }
    Kind kind() const { return read().kind; }
    Color fillColor() const { return read().fill.color; }

    Display& setX(double v);
    Display& setY(double v);
    Display& setPosition(double x, double y) { return setX(x).setY(y); }
    Display& setRotation(double v);
    // Moves by (dx, dy) or turns by `degrees` from where the object is, finding it once; a result
    // that is not finite leaves that value as it was.
    Display& translate(double dx, double dy);
    Display& rotate(double degrees);
    Display& setXScale(double v);
    Display& setYScale(double v);
    Display& setScale(double sx, double sy) { return setXScale(sx).setYScale(sy); }
    Display& setAlpha(double v);  // clamped to 0..1
    Display& setVisible(bool v);
    Display& setAnchor(double ax, double ay);
    Display& setWidth(double v);
    Display& setHeight(double v);
    Display& setTag(std::string tag);

    Display& setFillColor(Color c);
    Display& setFillGradient(Color from, Color to, GradientDirection dir);
    // Fills with a picture (missing file: the fill is left as it was, false returned).
    bool setFillImage(const std::string& path, BaseDir base);
    Display& setFillNone();
    Display& setFilter(Filter f);
    Display& setStrokeColor(Color c);
    Display& setStrokeWidth(double w);

    Display& setText(const std::string& text);
    Display& setFontSize(double size);
    Display& setTextAlign(TextAlign a);
    Display& setFont(const std::string& font);

    // Lines: add a point (local units) to the end.
    Display& append(double x, double y);

    // Touch listeners run in the order added; returns an id for removeTouchListener.
    std::uint64_t addTouchListener(TouchListener fn);
    void removeTouchListener(std::uint64_t id);
    // The same for every id of `ids`, in one pass over the object's listeners.
    void removeTouchListeners(const std::unordered_set<std::uint64_t>& ids);

    void remove() { if (stage_) stage_->remove(h_); }
    void toFront() { if (stage_) stage_->toFront(h_); }
    void toBack() { if (stage_) stage_->toBack(h_); }
    bool insert(const Display& child, std::optional<std::size_t> index = std::nullopt) {
        return stage_ && stage_->insert(h_, child.h_, index);
    }
    std::size_t numChildren() const { return stage_ ? stage_->numChildren(h_) : 0; }
    Display child(std::size_t i) const { return stage_ ? Display(stage_, stage_->child(h_, i)) : Display(); }
    Rect worldBounds() const { return stage_ ? stage_->worldBounds(h_) : Rect{}; }

    DisplayObject* object() const { return stage_ ? stage_->get(h_) : nullptr; }

private:
    const DisplayObject& read() const;
    Stage* stage_ = nullptr;
    Handle h_;
};

}  // namespace engine
