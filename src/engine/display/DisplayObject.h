#pragma once
// The display tree's node. Every kind of display object is one DisplayObject with a Kind; the
// fields of other kinds stay at their defaults. Nodes live in the Stage's pool and are reached
// through Handles; a group holds its children in drawing order (later children above).
//
// Nothing outside the display module writes these fields directly: use Stage or the Display
// wrapper, which validate values (non-finite numbers are refused) and keep caches in step.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/core/Paths.h"

namespace engine {

// A decoded picture. The display tree only holds it; the renderer draws it.
class Texture;
struct TextLayout;
namespace particles {
class Emitter;  // particles/Emitter.h
}

enum class Kind : std::uint8_t { Group, Container, Rect, RoundedRect, Circle, Line, Image, Text, Emitter };

const char* kindName(Kind k);

enum class GradientDirection : std::uint8_t { Down, Up, Left, Right };

enum class FilterKind : std::uint8_t { None, Desaturate, Brightness, LinearWipe };

// A fill filter. Desaturate: intensity 0..1 (1 = grey). Brightness: intensity -1..1 added to each
// colour component. LinearWipe: pixels beyond the wipe line fade out; direction (x, y) points
// where the wipe travels, progress 0..1 is how far, smoothness 0..1 the width of the soft edge.
struct Filter {
    FilterKind kind = FilterKind::None;
    double intensity = 1;
    double dirX = 1, dirY = 0, smoothness = 0, progress = 0;
    bool operator==(const Filter&) const = default;
};

struct Paint {
    enum class Type : std::uint8_t { None, Solid, Image, Gradient };
    Type type = Type::Solid;
    Color color;   // solid colour, tint of an image fill, first gradient colour
    Color color2;  // second gradient colour
    GradientDirection direction = GradientDirection::Down;
    std::shared_ptr<Texture> texture;  // image fill (and the picture of an Image object)
    Filter filter;
};

enum class TextAlign : std::uint8_t { Left, Center, Right };

struct TouchEvent;
using TouchListener = std::function<bool(const TouchEvent&)>;

struct DisplayObject {
    Kind kind = Kind::Group;
    Handle handle;
    bool alive = true;
    bool leaving = false, sweeping = false;  // marks of Stage::removeAll while it runs

    // Transform and appearance shared by every kind.
    double x = 0, y = 0;
    double rotation = 0;  // degrees, clockwise; kept as set (never normalised)
    double xScale = 1, yScale = 1;
    double alpha = 1;
    bool isVisible = true;
    double anchorX = 0.5, anchorY = 0.5;  // ignored by groups
    double width = 0, height = 0;         // the unscaled size; groups report their content bounds

    Paint fill;
    Color strokeColor{1, 1, 1, 1};
    double strokeWidth = 0;

    // Kind-specific data.
    double cornerRadius = 0;       // RoundedRect
    double radius = 0;             // Circle
    std::vector<Vec2> points;      // Line, in local units
    std::optional<Rect> source;    // Image: part of the picture shown (image sheets), pixels
    std::string text;              // Text
    std::string fontPath;          // Text: resolved font file
    double fontSize = 0;           // Text
    TextAlign align = TextAlign::Left;
    double wrapWidth = 0;          // Text: 0 = one line per "\n"
    double clipHeight = 0;         // Text: 0 = no clip
    std::shared_ptr<TextLayout> layout;  // Text: rendered lines, rebuilt when the text changes
    std::shared_ptr<particles::Emitter> emitter;  // Emitter: its particles, drawn at the object

    std::string tag;  // free label: the test harness and screens find objects by it

    DisplayObject* parent = nullptr;
    std::vector<DisplayObject*> children;

    struct ListenerEntry {
        std::uint64_t id;
        TouchListener fn;
    };
    std::vector<ListenerEntry> touchListeners;

    std::uint64_t userKey = 0;  // owner-defined slot (the Lua binding keeps its registry key here)

    bool isGroupLike() const { return kind == Kind::Group || kind == Kind::Container; }
    // The object's own area in local units (anchor applied); empty for groups.
    Rect localBounds() const;
    Affine localTransform() const { return Affine::make(x, y, rotation, xScale, yScale); }
};

}  // namespace engine
