#include "engine/render/Graphics.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/render/Texture.h"

namespace fs = std::filesystem;

namespace engine {

namespace {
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

    SDL_RWops* rw = SDL_RWFromFile(key.c_str(), "rb");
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
    if (surface->w > 16384 || surface->h > 16384) {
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

double Graphics::measureText(const std::string& fontPath, double size, const std::string& text) {
    if (text.empty()) return 0;
    TTF_Font* f = fonts_->at(fontPath, size);
    int w = 0, h = 0;
    if (!f || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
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
           std::to_string(wrap);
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
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, style.text.c_str(), SDL_Color{255, 255, 255, 255}, wrap);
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
