#pragma once
// What the display tree needs from whoever decodes pictures and lays out text: a picture for an
// image or an image fill, a font file for a font name, and a rendered text with its measured size.
// The renderer's Graphics provides them; the display tree knows only this face, so display never
// includes render (render draws the display tree and includes display).

#include <filesystem>
#include <memory>
#include <string>

#include "engine/display/DisplayObject.h"

namespace engine {

// A rendered text: white pixels (the text colour is applied when drawing) and its measured size.
struct TextLayout {
    std::shared_ptr<Texture> texture;  // null for an empty text
    double width = 0, height = 0;      // measured size of the whole text, units
};

struct TextStyle {
    std::string text;
    std::string fontPath;  // resolved; empty = the system font
    double size = 16;
    TextAlign align = TextAlign::Left;
    double wrapWidth = 0;
    double clipHeight = 0;  // > 0: only the lines that show within this height are rendered
};

// Bounds of one rendered text, whatever a game asks for: a line is cut at kMaxLineWidth units,
// no more than kMaxTextLines lines are rendered, and the rendered picture holds at most
// kMaxTextPixels pixels; what lies past these (or below a clip height) is not rendered at all.
constexpr double kMaxLineWidth = 8192;
constexpr int kMaxTextLines = 2000;
constexpr double kMaxTextPixels = 4.0 * 1024 * 1024;

// A decoded picture and its size in pixels; a null texture when the file cannot be shown.
struct LoadedPicture {
    std::shared_ptr<Texture> texture;
    int width = 0, height = 0;
};

class Assets {
public:
    virtual ~Assets() = default;

    // The picture of a file; a null texture (with a warning naming the file) when it is missing or
    // cannot be decoded. A fit (both > 0, pixels) lets a larger picture be held at the smallest
    // size that covers it; width and height stay the picture's own.
    virtual LoadedPicture loadPicture(const std::filesystem::path& file, int fitWidth = 0, int fitHeight = 0) = 0;
    // The font file for a font name (a path, or empty / "native.systemFont" for the system font).
    virtual std::string resolveFont(const std::string& name) const = 0;
    virtual TextLayout layoutText(const TextStyle& style) = 0;
};

}  // namespace engine
