#pragma once
// Loading of pictures and fonts, and text layout. Pictures are decoded by their content, whatever
// the file's name says, and shared through a cache that notices a rewritten file (its size or
// modification time changed). Fonts are opened once per file and size. A glyph a text's font lacks
// is drawn by the first fallback font of the resources that has it (fonts/fallback_1.ttf, CJK;
// fonts/fallback_2.ttf, symbols and emoji); without them it draws as the font's missing-glyph box.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/Assets.h"

namespace engine {

class Graphics : public Assets {
public:
    Graphics();
    ~Graphics() override;

    // A picture from a file; null (with a warning naming the file) when it is missing or cannot
    // be decoded. Cost: a stat per call; a decode only on the first call or after a rewrite.
    std::shared_ptr<Texture> loadTexture(const std::filesystem::path& file);
    void clearTextureCache();
    LoadedPicture loadPicture(const std::filesystem::path& file) override;

    // The system font and the resolution of a font name: a file path (absolute, or relative to the
    // resource folder), or empty / "native.systemFont" for the system font. An unknown font falls
    // back to the system font with a warning.
    std::string systemFontPath() const;
    std::string resolveFont(const std::string& name) const override;

    // Lays out a text; the size is clamped to 1..512 units and the wrap width to 16384 units, and
    // only the part within the bounds of Assets.h (and the clip height) is rendered.
    // Texts laid out alike share one picture while any object shows it (the same caption on a
    // thousand blocks is rendered once). Cost: a lookup; for a text not shown yet one measuring pass
    // over the lines it renders, then the rendering of those lines (a text needing a fallback font
    // is rendered run by run, one run per stretch drawn by one font; a glyph lookup per character).
    TextLayout layoutText(const TextStyle& style) override;
    // Height of one line of the font at a size, units.
    double lineHeight(const std::string& fontPath, double size);
    // Width of a text drawn on one line in the font at a size (what layoutText measures for it
    // without wrapping, fallback fonts included), units; 0 for an empty text or a font that cannot
    // be opened. Cost: one measuring pass over the text, nothing is rendered.
    double measureText(const std::string& fontPath, double size, const std::string& text);

private:
    // The open fonts, by file and size; SDL_ttf's handles stay inside Graphics.cpp.
    struct Fonts;

    struct CacheEntry {
        std::weak_ptr<Texture> texture;
        std::uintmax_t size = 0;
        std::int64_t mtimeNs = 0;
    };
    std::map<std::string, CacheEntry> textures_;
    std::unique_ptr<Fonts> fonts_;
    struct TextEntry {
        std::weak_ptr<Texture> texture;
        double width = 0, height = 0;
    };
    std::map<std::string, TextEntry> texts_;
    std::size_t textsPruneAt_ = 256;
};

}  // namespace engine
