#pragma once
// Loading of pictures and fonts, and text layout. Pictures are decoded by their content, whatever
// the file's name says, and shared while anything holds them: by file (a rewritten file, whose
// size or modification time changed, is read again) and by content (files of the same bytes, as
// copied objects and clones have, are one texture). The caches hold textures weakly: a picture's
// pixels go when the last object showing it goes. Fonts are opened once per file and size. A
// glyph a text's font lacks is drawn by the first fallback font of the resources that has it
// (fonts/fallback_1.ttf, CJK; fonts/fallback_2.ttf, symbols and emoji); without them it draws as
// the font's missing-glyph box.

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
    // be decoded. With a fit (both sides > 0) a larger picture is held shrunk to the smallest size
    // that covers fitWidth x fitHeight pixels; its width() and height() stay its own. Cost: a stat
    // per call while the file's texture is held; otherwise a read of the file and a pass over its
    // bytes, and a decode unless a held texture has the same bytes.
    std::shared_ptr<Texture> loadTexture(const std::filesystem::path& file, int fitWidth = 0, int fitHeight = 0);
    void clearTextureCache();
    // How many distinct decoded pictures are held (shown somewhere) now.
    std::size_t cachedPictures() const;
    // Drops the cache entries of pictures and texts nothing shows any more (the caches sweep them
    // themselves only as they grow). Cost: one pass over the entries; for when a screen or a game
    // of thousands of them has gone.
    void sweepCaches();
    LoadedPicture loadPicture(const std::filesystem::path& file, int fitWidth = 0, int fitHeight = 0) override;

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

    // By file name and fit; expired entries are swept when the map has doubled.
    struct CacheEntry {
        std::weak_ptr<Texture> texture;
        std::uintmax_t size = 0;
        std::int64_t mtimeNs = 0;
    };
    std::map<std::string, CacheEntry> textures_;
    std::size_t texturesPruneAt_ = 256;
    // By content hash: the bytes confirm a match and the fit must agree; swept at every decode.
    struct ContentEntry {
        std::weak_ptr<Texture> texture;
        std::string fit;
        std::vector<unsigned char> bytes;
    };
    std::multimap<std::uint64_t, ContentEntry> byContent_;
    std::unique_ptr<Fonts> fonts_;
    struct TextEntry {
        std::weak_ptr<Texture> texture;
        double width = 0, height = 0;
    };
    std::map<std::string, TextEntry> texts_;
    std::size_t textsPruneAt_ = 256;
};

}  // namespace engine
