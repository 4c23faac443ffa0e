#include "engine/render/Graphics.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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
};

Graphics::Graphics() : fonts_(std::make_unique<Fonts>()) {
    fonts_->systemFont = systemFontPath();
    fonts_->ready = TTF_WasInit() || TTF_Init() == 0;
    if (!fonts_->ready) log::error(std::string("text rendering unavailable: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

Graphics::~Graphics() = default;

std::shared_ptr<Texture> Graphics::loadTexture(const fs::path& file) {
    // One stat tells whether the file is there and whether it changed since it was decoded.
    std::string key = file.string();
    struct stat st {};
    if (::stat(key.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        log::warning("image not found: " + key);
        return nullptr;
    }
    const std::uintmax_t size = std::uintmax_t(st.st_size);
    const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto& entry = textures_[key];
    if (auto live = entry.texture.lock(); live && entry.size == size && entry.mtimeNs == mtime) return live;

    // The header is measured before decoding: the decoder allocates every pixel a file claims,
    // and a 1 MB file can claim a gigabyte of them.
    std::vector<unsigned char> bytes;
    if (size > kMaxPictureFileBytes || !readFile(key, size, bytes)) {
        log::warning("image cannot be read: " + key);
        return nullptr;
    }
    std::string why;
    if (!pictureFits(bytes.data(), bytes.size(), why)) {
        log::warning("image refused: " + key + " (" + why + ")");
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) {
        log::warning("image cannot be read: " + key);
        return nullptr;
    }
    // Decoding by content: IMG_Load_RW without a type looks at the bytes, not the name.
    SDL_Surface* surface = IMG_Load_RW(rw, 1);
    if (!surface) {
        log::warning("image cannot be decoded: " + key + " (" + IMG_GetError() + ")");
        return nullptr;
    }
    // A damaged header may differ from what the decoder found.
    if (surface->w > int(kMaxPictureSide) || surface->h > int(kMaxPictureSide)) {
        log::warning("image too large: " + key);
        SDL_FreeSurface(surface);
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(surface, key);
    if (!tex->surface()) return nullptr;
    entry.texture = tex;
    entry.size = size;
    entry.mtimeNs = mtime;
    return tex;
}

void Graphics::clearTextureCache() { textures_.clear(); }

LoadedPicture Graphics::loadPicture(const fs::path& file) {
    auto tex = loadTexture(file);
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

double Graphics::measureText(const std::string& fontPath, double size, const std::string& text) {
    if (text.empty()) return 0;
    TTF_Font* f = fonts_->at(fontPath, size);
    int w = 0, h = 0;
    if (!f || TTF_SizeUTF8(f, withoutNul(text).c_str(), &w, &h) != 0) return 0;
    return w;
}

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
bool visiblePart(TTF_Font* f, const std::string& text, int wrap, double clipHeight, std::string& out) {
    int skip = std::max(1, TTF_FontLineSkip(f));
    // One line must fit the pixel cap too, so at the largest sizes lines are shorter still.
    double widthCap = std::min({wrap > 0 ? double(wrap) : kMaxLineWidth, kMaxLineWidth, std::floor(kMaxTextPixels / skip)});
    // Narrower than the wrap width: the renderer must get the lines as broken here.
    bool forced = wrap > 0 && widthCap < wrap;
    int maxLines = kMaxTextLines;
    // Only the lines that fit the clip whole (at least one): a part of the next line would show
    // as a sliver under the last. The lines are rendered as broken here, so none shift.
    if (clipHeight > 0 && std::isfinite(clipHeight))
        maxLines = std::min<double>(maxLines, std::max(1.0, std::floor(clipHeight / skip)));
    maxLines = std::max<double>(1, std::min<double>(maxLines, std::floor(kMaxTextPixels / (double(skip) * widthCap))));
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

}  // namespace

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
    std::string shown;
    bool cut = visiblePart(f, whole, wrap, style.clipHeight, shown);
    const std::string& text = cut ? shown : whole;
    if (text.empty()) {
        out.width = 0;
        return out;
    }
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255}, cut ? 0 : wrap);
    if (!s) {
        log::warning(std::string("text cannot be rendered: ") + TTF_GetError());
        return out;
    }
    out.width = s->w;
    out.height = s->h;
    out.texture = std::make_shared<Texture>(s, "text");
    texts_[key] = {out.texture, out.width, out.height};
    if (texts_.size() >= textsPruneAt_) {
        std::erase_if(texts_, [](const auto& kv) { return kv.second.texture.expired(); });
        textsPruneAt_ = std::max<std::size_t>(256, texts_.size() * 2);
    }
    return out;
}

}  // namespace engine
