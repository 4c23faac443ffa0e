#include "engine/render/Graphics.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/render/PictureSize.h"
#include "engine/render/Texture.h"

namespace fs = std::filesystem;

namespace engine {

namespace {
// Picture files past this size are not read at all.
constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t(256) << 20;

bool readFile(const std::string& path, std::uintmax_t size, std::vector<unsigned char>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.resize(std::size_t(size));
    std::size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
    std::fclose(f);
    out.resize(got);
    return got == size;
}

int clampFontSize(double size) {
    if (!std::isfinite(size)) return 16;
    return int(std::lround(std::clamp(size, 1.0, 512.0)));
}
}  // namespace

struct Graphics::Fonts {
    bool ready = false;  // SDL_ttf started
    std::string systemFont;
    // Fonts asked for the glyphs a text's font lacks, in order; those not installed are left out.
    std::vector<std::string> fallbackFiles;
    std::map<std::pair<std::string, int>, TTF_Font*> open;
    ~Fonts() {
        for (auto& [key, f] : open)
            if (f) TTF_CloseFont(f);
    }
    // The font of a file (empty: the system font) at a size clamped to 1..512, opened once; the
    // system font when the file cannot be opened; null when there is no text rendering.
    TTF_Font* at(const std::string& file, double points) {
        if (!ready) return nullptr;
        const std::string& path = file.empty() ? systemFont : file;
        int size = clampFontSize(points);
        auto key = std::make_pair(path, size);
        if (auto it = open.find(key); it != open.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), size);
        if (!f && path != systemFont) {
            log::warning("font cannot be opened: " + path);
            f = TTF_OpenFont(systemFont.c_str(), size);
        }
        if (!f) log::error("system font cannot be opened: " + systemFont);
        open[key] = f;
        return f;
    }
    // The fallback fonts at a size clamped to 1..512, each opened once; one that cannot be opened
    // is left out (its texts draw as without it).
    const std::vector<TTF_Font*>& fallbacksAt(double points) {
        static const std::vector<TTF_Font*> none;
        if (!ready || fallbackFiles.empty()) return none;
        int size = clampFontSize(points);
        auto it = fallbacks.find(size);
        if (it != fallbacks.end()) return it->second;
        std::vector<TTF_Font*>& list = fallbacks[size];
        for (const std::string& file : fallbackFiles) {
            auto key = std::make_pair(file, size);
            auto known = open.find(key);
            TTF_Font* f = known != open.end() ? known->second : (open[key] = TTF_OpenFont(file.c_str(), size));
            if (f) list.push_back(f);
        }
        return list;
    }
    std::map<int, std::vector<TTF_Font*>> fallbacks;
};

Graphics::Graphics() : fonts_(std::make_unique<Fonts>()) {
    fonts_->systemFont = systemFontPath();
    for (const char* name : {"fallback_1.ttf", "fallback_2.ttf"}) {
        std::error_code ec;
        fs::path file = Paths::resourceDir() / "fonts" / name;
        if (fs::is_regular_file(file, ec)) fonts_->fallbackFiles.push_back(file.string());
    }
    fonts_->ready = TTF_WasInit() || TTF_Init() == 0;
    if (!fonts_->ready) log::error(std::string("text rendering unavailable: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

Graphics::~Graphics() = default;

namespace {

// FNV-1a over a picture file's bytes: the content key that finds the same picture behind
// another file name. A match is confirmed byte for byte, so a collision only costs a compare.
std::uint64_t contentHash(const std::vector<unsigned char>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h ^ bytes.size();
}

// The picture shrunk to the smallest size that still covers fitW x fitH pixels with its own
// aspect ratio (linear filtering); the picture itself when it is no larger than that or no fit is
// asked for. Takes ownership of `picture`; null when the smaller copy cannot be made.
SDL_Surface* shrinkToCover(SDL_Surface* picture, int fitW, int fitH) {
    if (fitW <= 0 || fitH <= 0) return picture;
    if (fitW >= picture->w || fitH >= picture->h) return picture;
    // The side that needs the larger share is met exactly; the other is rounded up so the box
    // stays covered.
    const double pw = picture->w, ph = picture->h;
    int w = fitW, h = fitH;
    if (fitW / pw >= fitH / ph) h = std::max(fitH, int(std::ceil(ph * fitW / pw - 1e-9)));
    else w = std::max(fitW, int(std::ceil(pw * fitH / ph - 1e-9)));
    SDL_Surface* rgba = picture->format->format == SDL_PIXELFORMAT_RGBA32
                            ? picture
                            : SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba != picture) SDL_FreeSurface(picture);
    if (!rgba) return nullptr;
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (small && SDL_SoftStretchLinear(rgba, nullptr, small, nullptr) != 0) {
        SDL_FreeSurface(small);
        small = nullptr;
    }
    SDL_FreeSurface(rgba);
    return small;
}

template <class Map>
void pruneExpired(Map& map, std::size_t& pruneAt) {
    if (map.size() < pruneAt) return;
    std::erase_if(map, [](const auto& kv) { return kv.second.texture.expired(); });
    pruneAt = std::max<std::size_t>(256, map.size() * 2);
}

}  // namespace

std::shared_ptr<Texture> Graphics::loadTexture(const fs::path& file, int fitWidth, int fitHeight) {
    if (fitWidth <= 0 || fitHeight <= 0) fitWidth = fitHeight = 0;
    // One stat tells whether the file is there and whether it changed since it was decoded.
    const std::string path = file.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        log::warning("image not found: " + path);
        return nullptr;
    }
    const std::uintmax_t size = std::uintmax_t(st.st_size);
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const std::string fit = fitWidth ? std::to_string(fitWidth) + "x" + std::to_string(fitHeight) : std::string();
    const std::string key = path + '\0' + fit;
    if (auto it = textures_.find(key); it != textures_.end())
        if (auto live = it->second.texture.lock(); live && it->second.size == size && it->second.mtimeNs == mtime)
            return live;

    // The header is measured before decoding: the decoder allocates every pixel a file claims,
    // and a 1 MB file can claim a gigabyte of them.
    std::vector<unsigned char> bytes;
    if (size > kMaxPictureFileBytes || !readFile(path, size, bytes)) {
        log::warning("image cannot be read: " + path);
        return nullptr;
    }
    // The same bytes under another name (a copied object, a clone's picture) are the texture
    // already shown.
    const std::uint64_t hash = contentHash(bytes);
    auto remember = [&](const std::shared_ptr<Texture>& tex) {
        textures_[key] = {tex, size, mtime};
        pruneExpired(textures_, texturesPruneAt_);
        return tex;
    };
    auto range = byContent_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.fit == fit && it->second.bytes == bytes)
            if (auto live = it->second.texture.lock()) return remember(live);

    std::string why;
    if (!pictureFits(bytes.data(), bytes.size(), why)) {
        log::warning("image refused: " + path + " (" + why + ")");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) {
        log::warning("image cannot be read: " + path);
        return nullptr;
    }
    // Decoding by content: IMG_Load_RW without a type looks at the bytes, not the name.
    SDL_Surface* surface = IMG_Load_RW(rw, 1);
    if (!surface) {
        log::warning("image cannot be decoded: " + path + " (" + IMG_GetError() + ")");
        return nullptr;
    }
    // A damaged header may differ from what the decoder found.
    if (surface->w > int(kMaxPictureSide) || surface->h > int(kMaxPictureSide)) {
        log::warning("image too large: " + path);
        SDL_FreeSurface(surface);
        return nullptr;
    }
    const int pictureW = surface->w, pictureH = surface->h;
    surface = shrinkToCover(surface, fitWidth, fitHeight);
    if (!surface) {
        log::warning("image cannot be scaled: " + path);
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(surface, path, pictureW, pictureH);
    if (!tex->surface()) return nullptr;
    std::erase_if(byContent_, [](const auto& kv) { return kv.second.texture.expired(); });
    // The bytes are kept to confirm a match; a file larger than its own pixels (padding, junk
    // chunks) is not worth that and is shared by its name alone.
    if (bytes.size() <= std::size_t(pictureW) * std::size_t(pictureH) * 4)
        byContent_.emplace(hash, ContentEntry{tex, fit, std::move(bytes)});
    return remember(tex);
}

void Graphics::clearTextureCache() {
    textures_.clear();
    byContent_.clear();
}

void Graphics::sweepCaches() {
    auto expired = [](const auto& kv) { return kv.second.texture.expired(); };
    std::erase_if(textures_, expired);
    std::erase_if(byContent_, expired);
    std::erase_if(texts_, expired);
    texturesPruneAt_ = std::max<std::size_t>(256, textures_.size() * 2);
    textsPruneAt_ = std::max<std::size_t>(256, texts_.size() * 2);
}

std::size_t Graphics::cachedPictures() const {
    std::size_t n = 0;
    for (const auto& [hash, entry] : byContent_) n += entry.texture.expired() ? 0 : 1;
    return n;
}

LoadedPicture Graphics::loadPicture(const fs::path& file, int fitWidth, int fitHeight) {
    auto tex = loadTexture(file, fitWidth, fitHeight);
    if (!tex) return {};
    return {tex, tex->width(), tex->height()};
}

std::string Graphics::systemFontPath() const { return (Paths::resourceDir() / "fonts" / "system.ttf").string(); }

std::string Graphics::resolveFont(const std::string& name) const {
    if (name.empty() || name == "native.systemFont" || name == "native.systemFontBold") return systemFontPath();
    std::error_code ec;
    fs::path p(name);
    if (!p.is_absolute()) p = Paths::resourceDir() / p;
    if (fs::is_regular_file(p, ec)) return p.string();
    log::warning("unknown font '" + name + "', using the system font");
    return systemFontPath();
}

double Graphics::lineHeight(const std::string& fontPath, double size) {
    TTF_Font* f = fonts_->at(fontPath, size);
    return f ? TTF_FontHeight(f) : 0;
}

namespace {
// The font calls take C strings, which end at the first NUL: a text holding one is drawn whole,
// each NUL as the visible replacement character U+FFFD.
std::string withoutNul(const std::string& text) {
    if (text.find('\0') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\0') out += "\xEF\xBF\xBD";
        else out += c;
    }
    return out;
}
}  // namespace

namespace {

// Byte length of the first `chars` characters of UTF-8 text (as SDL_ttf counts them).
std::size_t bytesOfChars(const char* s, std::size_t n, int chars) {
    std::size_t i = 0;
    for (int c = 0; c < chars && i < n; ++c) {
        ++i;
        while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

bool isBreakSpace(char c) { return c == ' ' || c == '\t'; }

// The part of a text that will show: its lines broken as the wrapped renderer breaks them (at the
// last space that fits, else inside the word), each line within the line width cap, and no more
// lines than the clip height, the line cap and the pixel cap allow. Returns false when the whole
// text fits as it is (then it is rendered unchanged).
// How wide a line and how many lines of a text may be rendered, for a line skip, a wrap width
// (0: none) and a clip height (0: none).
struct LineCaps {
    double widthCap;
    int maxLines;
};
LineCaps lineCaps(int skip, int wrap, double clipHeight) {
    // One line must fit the pixel cap too, so at the largest sizes lines are shorter still.
    double widthCap = std::min({wrap > 0 ? double(wrap) : kMaxLineWidth, kMaxLineWidth, std::floor(kMaxTextPixels / skip)});
    int maxLines = kMaxTextLines;
    // Only the lines that fit the clip whole (at least one): a part of the next line would show
    // as a sliver under the last. The lines are rendered as broken here, so none shift.
    if (clipHeight > 0 && std::isfinite(clipHeight))
        maxLines = std::min<double>(maxLines, std::max(1.0, std::floor(clipHeight / skip)));
    maxLines = std::max<double>(1, std::min<double>(maxLines, std::floor(kMaxTextPixels / (double(skip) * widthCap))));
    return {widthCap, maxLines};
}

bool visiblePart(TTF_Font* f, const std::string& text, int wrap, double clipHeight, std::string& out) {
    int skip = std::max(1, TTF_FontLineSkip(f));
    auto [widthCap, maxLines] = lineCaps(skip, wrap, clipHeight);
    // Narrower than the wrap width: the renderer must get the lines as broken here.
    bool forced = wrap > 0 && widthCap < wrap;
    // Measuring looks at no more of a line than can fit in the cap (glyphs are seldom narrower than
    // a tenth of the line height), so a long text costs time in proportion to the lines rendered.
    std::size_t window = 4 * std::size_t(widthCap / std::max(1.0, skip * 0.1)) + 16;
    bool changed = forced;
    int lines = 0;
    std::size_t pos = 0, n = text.size();
    out.clear();
    while (pos <= n && lines < maxLines) {
        std::size_t hardEnd = text.find('\n', pos);
        if (hardEnd == std::string::npos) hardEnd = n;
        std::size_t at = pos;
        do {
            // How much of the rest of this line fits within the width cap.
            std::size_t len = hardEnd - at;
            std::string rest = text.substr(at, std::min(len, window));
            int extent = 0, count = 0;
            if (TTF_MeasureUTF8(f, rest.c_str(), int(widthCap), &extent, &count) != 0) return false;
            std::size_t fit = bytesOfChars(rest.data(), rest.size(), count);
            std::size_t next = at + fit;
            if (fit < len) {
                if (wrap > 0) {
                    // Break at the last space that fits; a word wider than the line breaks inside.
                    std::size_t sp = rest.find_last_of(" \t", fit);
                    if (sp != std::string::npos && sp > 0) next = at + sp;
                    if (next == at) next = at + std::max<std::size_t>(fit, 1);
                    out.append(text, at, next - at);
                    out += '\n';
                    while (next < hardEnd && isBreakSpace(text[next])) ++next;
                } else {
                    out.append(text, at, fit);  // a line past the width cap is cut there
                    out += '\n';
                    changed = true;
                    next = hardEnd;
                }
            } else {
                out.append(text, at, hardEnd - at);
                out += '\n';
            }
            ++lines;
            at = next;
        } while (at < hardEnd && lines < maxLines);
        if (at < hardEnd) changed = true;
        pos = hardEnd + 1;
    }
    if (pos <= n) changed = true;
    if (!out.empty()) out.pop_back();  // the break after the last line
    return changed;
}

// One character of UTF-8 text: its code point (U+FFFD for a malformed sequence) and its bytes.
struct Glyph {
    std::uint32_t code;
    std::size_t at, len;
};

Glyph nextGlyph(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(at);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || at + len > s.size()) return {0xFFFD, at, 1};
    if (len == 1) return {c, at, 1};
    std::uint32_t code = c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, at, i};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return {code, at, len};
}

// Joiners and variation selectors draw nothing themselves: they go with the glyph before them.
bool joinsPrevious(std::uint32_t code) { return code == 0x200D || (code >= 0xFE00 && code <= 0xFE0F); }

// The font that draws a character: the text's own when it has the glyph, else the first fallback
// that has it, else the text's own (its missing-glyph box).
TTF_Font* fontFor(TTF_Font* main, const std::vector<TTF_Font*>& fallbacks, std::uint32_t code) {
    if (code < 0x20 || TTF_GlyphIsProvided32(main, code)) return main;
    for (TTF_Font* f : fallbacks)
        if (TTF_GlyphIsProvided32(f, code)) return f;
    return main;
}

// True when some character of the text is drawn by a fallback font. Cost: one glyph lookup per
// character.
bool needsFallback(TTF_Font* main, const std::vector<TTF_Font*>& fallbacks, const std::string& text) {
    if (fallbacks.empty()) return false;
    for (std::size_t at = 0; at < text.size();) {
        Glyph g = nextGlyph(text, at);
        at += g.len;
        if (g.code >= 0x80 && !joinsPrevious(g.code) && fontFor(main, fallbacks, g.code) != main) return true;
    }
    return false;
}

// A stretch of a line drawn in one font.
struct Run {
    TTF_Font* font;
    std::string text;
};
struct RunLine {
    std::vector<Run> runs;
    int width = 0;
};

// Splits one line of text into runs by the font that draws each character.
std::vector<Run> splitRuns(TTF_Font* main, const std::vector<TTF_Font*>& fallbacks, const std::string& text) {
    std::vector<Run> runs;
    for (std::size_t at = 0; at < text.size();) {
        Glyph g = nextGlyph(text, at);
        at += g.len;
        TTF_Font* f = !runs.empty() && joinsPrevious(g.code) ? runs.back().font : fontFor(main, fallbacks, g.code);
        if (runs.empty() || runs.back().font != f) runs.push_back({f, {}});
        runs.back().text.append(text, g.at, g.len);
    }
    return runs;
}

int runsWidth(const std::vector<Run>& runs) {
    int total = 0;
    for (const Run& r : runs) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

int advanceOf(TTF_Font* f, std::uint32_t code) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    return TTF_GlyphMetrics32(f, code, &minx, &maxx, &miny, &maxy, &advance) == 0 ? advance : 0;
}

// The lines of a text drawn in more than one font, broken as visiblePart breaks them (at the last
// space that fits the wrap width, else inside the word; without a wrap width a line is cut at the
// width cap) and no more of them than the caps allow. A line is measured by its glyphs' advances
// while breaking, as drawn near the cap and once broken, so the width counts what is drawn.
std::vector<RunLine> runLines(TTF_Font* main, const std::vector<TTF_Font*>& fallbacks, const std::string& text,
                              int wrap, double clipHeight) {
    int skip = std::max(1, TTF_FontLineSkip(main));
    auto [widthCap, maxLines] = lineCaps(skip, wrap, clipHeight);
    std::vector<std::string> broken;
    std::size_t pos = 0, n = text.size();
    while (pos <= n && int(broken.size()) < maxLines) {
        std::size_t hardEnd = text.find('\n', pos);
        if (hardEnd == std::string::npos) hardEnd = n;
        std::size_t start = pos, at = pos, lastSpace = std::string::npos, cutAt = std::string::npos;
        double width = 0;
        while (at < hardEnd && int(broken.size()) < maxLines) {
            Glyph g = nextGlyph(text, at);
            double w = joinsPrevious(g.code) ? 0 : advanceOf(fontFor(main, fallbacks, g.code), g.code);
            bool fits = width + w <= widthCap || at == start;
            if (!fits) {
                // Rounded advances can add up to a little more than the drawn width: near the
                // cap the line is measured as drawn (a few glyphs per line cost this).
                double drawn = runsWidth(splitRuns(main, fallbacks, text.substr(start, at + g.len - start)));
                if (drawn <= widthCap) {
                    fits = true;
                    width = drawn - w;
                }
            }
            if (fits) {
                if (isBreakSpace(text[at])) lastSpace = at;
                width += w;
                at += g.len;
                continue;
            }
            if (wrap <= 0) {  // a line past the width cap is cut there
                cutAt = at;
                break;
            }
            // The space that does not fit is itself the break, else the last one that did.
            if (isBreakSpace(text[at])) lastSpace = at;
            std::size_t end = lastSpace != std::string::npos && lastSpace > start ? lastSpace : at;
            broken.push_back(text.substr(start, end - start));
            at = end;
            while (at < hardEnd && isBreakSpace(text[at])) ++at;
            start = at;
            lastSpace = std::string::npos;
            width = 0;
        }
        if (int(broken.size()) < maxLines) broken.push_back(text.substr(start, (cutAt != std::string::npos ? cutAt : at) - start));
        pos = hardEnd + 1;
    }
    std::vector<RunLine> lines;
    lines.reserve(broken.size());
    for (const std::string& line : broken) {
        RunLine l;
        l.runs = splitRuns(main, fallbacks, line);
        l.width = runsWidth(l.runs);
        lines.push_back(std::move(l));
    }
    return lines;
}

// Renders lines of runs white on transparent, each run on the main font's baseline and each line
// aligned within the widest. Null when there is nothing to draw or a picture cannot be made.
// A rendered text is white (the renderer tints it), so only its coverage varies from pixel to
// pixel: held as one byte a pixel, an index into 256 levels of white, it takes a quarter of its
// RGBA size while it waits to be drawn (a list of thousands of rows draws a screenful of them).
// A text with coloured glyphs (an emoji font's) stays as it is. Takes ownership of `s`.
SDL_Surface* asCoverage(SDL_Surface* s) {
    if (s->format->BytesPerPixel != 4) return s;
    SDL_Surface* coverage = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 8, SDL_PIXELFORMAT_INDEX8);
    if (!coverage) return s;
    SDL_Color levels[256];
    for (int i = 0; i < 256; ++i) levels[i] = {255, 255, 255, Uint8(i)};
    SDL_SetPaletteColors(coverage->format->palette, levels, 0, 256);
    SDL_LockSurface(s);
    bool white = true;
    for (int y = 0; y < s->h && white; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch);
        Uint8* out = static_cast<Uint8*>(coverage->pixels) + std::ptrdiff_t(y) * coverage->pitch;
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            if (a != 0 && (r != 255 || g != 255 || b != 255)) {
                white = false;
                break;
            }
            out[x] = a;
        }
    }
    SDL_UnlockSurface(s);
    if (!white) {
        SDL_FreeSurface(coverage);
        return s;
    }
    SDL_FreeSurface(s);
    return coverage;
}

SDL_Surface* renderRunLines(TTF_Font* main, const std::vector<RunLine>& lines, TextAlign align) {
    int width = 0;
    for (const RunLine& l : lines) width = std::max(width, l.width);
    int skip = std::max(1, TTF_FontLineSkip(main));
    int height = int(lines.size() - 1) * skip + TTF_FontHeight(main);
    if (width <= 0 || height <= 0) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    const int ascent = TTF_FontAscent(main);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RunLine& l = lines[i];
        int x = align == TextAlign::Center ? (width - l.width) / 2 : align == TextAlign::Right ? width - l.width : 0;
        for (const Run& r : l.runs) {
            int w = 0, h = 0;
            if (TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h) != 0) continue;
            SDL_Surface* piece = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), SDL_Color{255, 255, 255, 255});
            if (piece) {
                SDL_Rect to{x, int(i) * skip + ascent - TTF_FontAscent(r.font), piece->w, piece->h};
                SDL_SetSurfaceBlendMode(piece, SDL_BLENDMODE_BLEND);
                SDL_BlitSurface(piece, nullptr, out, &to);
                SDL_FreeSurface(piece);
            }
            x += w;
        }
    }
    return out;
}

}  // namespace

double Graphics::measureText(const std::string& fontPath, double size, const std::string& text) {
    if (text.empty()) return 0;
    TTF_Font* f = fonts_->at(fontPath, size);
    if (!f) return 0;
    const std::string whole = withoutNul(text);
    const auto& fallbacks = fonts_->fallbacksAt(size);
    if (needsFallback(f, fallbacks, whole)) return runsWidth(splitRuns(f, fallbacks, whole));
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, whole.c_str(), &w, &h) != 0) return 0;
    return w;
}

TextLayout Graphics::layoutText(const TextStyle& style) {
    TextLayout out;
    TTF_Font* f = fonts_->at(style.fontPath, style.size);
    if (!f) return out;
    out.height = TTF_FontHeight(f);
    if (style.text.empty()) {
        out.width = 0;
        return out;
    }
    int wrap = 0;
    if (style.wrapWidth > 0 && std::isfinite(style.wrapWidth)) wrap = int(std::min(style.wrapWidth, 16384.0));
    std::string key = style.text;
    key += '\0';
    key += style.fontPath;
    key += '\0' + std::to_string(clampFontSize(style.size)) + ':' + std::to_string(int(style.align)) + ':' +
           std::to_string(wrap) + ':' + std::to_string(std::isfinite(style.clipHeight) ? style.clipHeight : 0.0);
    if (auto it = texts_.find(key); it != texts_.end())
        if (auto live = it->second.texture.lock()) {
            out.texture = live;
            out.width = it->second.width;
            out.height = it->second.height;
            return out;
        }
    TTF_SetFontWrappedAlign(f, style.align == TextAlign::Center  ? TTF_WRAPPED_ALIGN_CENTER
                               : style.align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                 : TTF_WRAPPED_ALIGN_LEFT);
    // A cut text is rendered as its lines already broken (wrapping them again could break them
    // further); the renderer aligns the narrower picture within the wrap width.
    const std::string whole = withoutNul(style.text);
    SDL_Surface* s = nullptr;
    if (const auto& fallbacks = fonts_->fallbacksAt(style.size); needsFallback(f, fallbacks, whole)) {
        // Glyphs the font lacks come from the fallback fonts: the text is broken and drawn here,
        // run by run, as the wrapped renderer draws one font.
        s = renderRunLines(f, runLines(f, fallbacks, whole, wrap, style.clipHeight), style.align);
        if (!s) {
            out.width = 0;
            return out;
        }
    } else {
        std::string shown;
        bool cut = visiblePart(f, whole, wrap, style.clipHeight, shown);
        const std::string& text = cut ? shown : whole;
        if (text.empty()) {
            out.width = 0;
            return out;
        }
        s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, cut ? 0 : wrap);
    }
    if (!s) {
        log::warning(std::string("text cannot be rendered: ") + TTF_GetError());
        return out;
    }
    out.width = s->w;
    out.height = s->h;
    out.texture = std::make_shared<Texture>(asCoverage(s), "text");
    texts_[key] = {out.texture, out.width, out.height};
    if (texts_.size() >= textsPruneAt_) {
        std::erase_if(texts_, [](const auto& kv) { return kv.second.texture.expired(); });
        textsPruneAt_ = std::max<std::size_t>(256, texts_.size() * 2);
    }
    return out;
}

}  // namespace engine
