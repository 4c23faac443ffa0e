/*
 * Turns the display tree into vertex and index lists and sends them to SDL in as few geometry
 * calls as texture changes, clips and emitters allow. drawFrame picks the window or the
 * content-sized target, sets view_, the sampling and the target size to match, then drawNode walks
 * the tree, passing transform and alpha down. The draw methods append to verts_ and indices_; use,
 * pushClip, popClip and flush decide when these are sent, so a change of texture or clip must go
 * through them. present comes after drawFrame and readPixel relies on inTarget_, which drawFrame
 * sets and resize clears. renderToPng borrows the same walk and the same state for a temporary
 * texture.
 */
#include "engine/render/Renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/particles/Emitter.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

constexpr double kMaxCoord = 1e5;  // vertices beyond this are clamped: SDL's rasterisers use ints

// The object's alpha scales only the alpha channel: colours are not premultiplied. Channels are
// clamped, then rounded by the added half, so 0.5 becomes 128 and anything above 1 becomes 255.
SDL_Color toSdl(const Color& c, float alpha) {
    auto ch = [](float v) { return Uint8(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha)};
}

// t is clamped, so a position outside the gradient's span takes the nearer end colour instead of
// extrapolating.
Color lerp(const Color& a, const Color& b, double t) {
    float k = float(std::clamp(t, 0.0, 1.0));
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

// Clamps while still a double, before the narrowing to the float an SDL_Vertex holds.
float clampCoord(double v) { return float(std::clamp(v, -kMaxCoord, kMaxCoord)); }

// Fills `out` with the object's edge in its local coordinates, clockwise on screen. The last point
// is not a repeat of the first: polygonFill and ring close the loop themselves. What `out` held
// before is dropped, so one buffer can serve many objects.
void outlineOf(const DisplayObject& o, std::vector<Vec2>& out) {
    out.clear();
    Rect b = o.localBounds();
    if (o.kind == Kind::Circle) {
        // One point for each two units of radius, within limits: radius 10 gives 16 points, radius
        // 100 gives 50, and from 192 up it stays at 96.
        int n = std::clamp(int(o.radius / 2), 16, 96);
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            out.push_back({o.radius * std::cos(a), o.radius * std::sin(a)});
        }
        return;
    }
    if (o.kind == Kind::RoundedRect && o.cornerRadius > 0) {
        // Held to half the shorter side, so that arcs of neighbouring corners do not cross: a 100
        // by 40 rectangle with a corner radius of 30 is drawn with 20.
        double r = std::min({o.cornerRadius, b.w / 2, b.h / 2});
        int seg = std::clamp(int(r / 2), 4, 16);
        // Each corner is the centre of its arc and the angle the arc starts at. They run top
        // right, bottom right, bottom left, top left, so that the arcs join in order.
        struct C {
            double cx, cy, a0;
        } corners[4] = {{b.right() - r, b.y + r, -M_PI / 2},
                        {b.right() - r, b.bottom() - r, 0},
                        {b.x + r, b.bottom() - r, M_PI / 2},
                        {b.x + r, b.y + r, M_PI}};
        // Both ends of each arc are included, which gives seg + 1 points a corner; the straight
        // sides are simply the links between one arc's last point and the next one's first. With r
        // = 20, seg is 10 and the outline has 44 points.
        for (auto& c : corners)
            for (int i = 0; i <= seg; ++i) {
                double a = c.a0 + (M_PI / 2) * i / seg;
                out.push_back({c.cx + r * std::cos(a), c.cy + r * std::sin(a)});
            }
        return;
    }
    out = {{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}};
}

using particles::BlendFactor;

// The SDL factor of a blend factor; nothing for one SDL cannot express (source alpha saturate).
bool sdlFactor(BlendFactor f, SDL_BlendFactor& out) {
    switch (f) {
        case BlendFactor::Zero: out = SDL_BLENDFACTOR_ZERO; return true;
        case BlendFactor::One: out = SDL_BLENDFACTOR_ONE; return true;
        case BlendFactor::SrcColor: out = SDL_BLENDFACTOR_SRC_COLOR; return true;
        case BlendFactor::OneMinusSrcColor: out = SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR; return true;
        case BlendFactor::SrcAlpha: out = SDL_BLENDFACTOR_SRC_ALPHA; return true;
        case BlendFactor::OneMinusSrcAlpha: out = SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA; return true;
        case BlendFactor::DstAlpha: out = SDL_BLENDFACTOR_DST_ALPHA; return true;
        case BlendFactor::OneMinusDstAlpha: out = SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA; return true;
        case BlendFactor::DstColor: out = SDL_BLENDFACTOR_DST_COLOR; return true;
        case BlendFactor::OneMinusDstColor: out = SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR; return true;
        case BlendFactor::SrcAlphaSaturate: return false;
    }
    // Reached only by a value that no case names; like the saturate case it leaves `out`
    // untouched.
    return false;
}

// The standard mode whose colour equation is exactly this pair, or SDL_BLENDMODE_INVALID.
SDL_BlendMode standardMode(BlendFactor src, BlendFactor dst) {
    using F = BlendFactor;
    if (src == F::SrcAlpha && dst == F::OneMinusSrcAlpha) return SDL_BLENDMODE_BLEND;
    if (src == F::SrcAlpha && dst == F::One) return SDL_BLENDMODE_ADD;
    // This pair and the next both come to source times destination, so they share a mode.
    if (src == F::Zero && dst == F::SrcColor) return SDL_BLENDMODE_MOD;
    if (src == F::DstColor && dst == F::Zero) return SDL_BLENDMODE_MOD;
    if (src == F::DstColor && dst == F::OneMinusSrcAlpha) return SDL_BLENDMODE_MUL;
    if (src == F::One && dst == F::Zero) return SDL_BLENDMODE_NONE;
    return SDL_BLENDMODE_INVALID;
}

// The standard mode nearest to a pair the renderer cannot draw, judged by what the destination
// keeps: nothing (replace or modulate), all of it (add), its product with the source (modulate,
// multiply), or the rest (alpha blending).
SDL_BlendMode nearestStandardMode(BlendFactor src, BlendFactor dst) {
    using F = BlendFactor;
    // The order of the tests matters: the destination factor is judged first, and the source
    // factor only settles what that leaves open. Source alpha with zero becomes a plain replace,
    // not alpha blending.
    if (dst == F::Zero) return src == F::DstColor ? SDL_BLENDMODE_MOD : SDL_BLENDMODE_NONE;
    if (dst == F::One) return SDL_BLENDMODE_ADD;
    if (dst == F::SrcColor) return SDL_BLENDMODE_MOD;
    if (src == F::DstColor) return SDL_BLENDMODE_MUL;
    return SDL_BLENDMODE_BLEND;
}

const char* modeName(SDL_BlendMode m) {
    switch (m) {
        case SDL_BLENDMODE_NONE: return "no blending";
        case SDL_BLENDMODE_ADD: return "additive blending";
        case SDL_BLENDMODE_MOD: return "colour modulation";
        case SDL_BLENDMODE_MUL: return "colour multiplication";
        // Alpha blending is the one result of nearestStandardMode without a case of its own.
        default: return "alpha blending";
    }
}

// The mode an emitter is drawn with, decided on its first draw: its exact standard mode, else its
// two factors as a custom mode if the renderer takes it (its alpha channel blended as alpha
// blending does, so the target stays opaque), else the nearest standard mode with one warning.
SDL_BlendMode emitterBlend(particles::Emitter& e, SDL_Texture* tex) {
    // The answer is kept in the emitter, so the trial below and its warning happen once for an
    // emitter, not once a frame.
    if (e.blendChecked) return SDL_BlendMode(e.resolvedBlend);
    e.blendChecked = true;
    BlendFactor src = e.def().blendSource, dst = e.def().blendDestination;
    SDL_BlendMode mode = standardMode(src, dst);
    SDL_BlendFactor s, d;
    // sdlFactor fills s and d only when it returns true, so the custom mode is composed only once
    // both calls have succeeded.
    if (mode == SDL_BLENDMODE_INVALID && sdlFactor(src, s) && sdlFactor(dst, d)) {
        SDL_BlendMode custom = SDL_ComposeCustomBlendMode(s, d, SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                          SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        // Composing a mode does not tell whether the renderer supports it; setting it on a texture
        // does, by its return value. The texture goes back to alpha blending at once because other
        // objects may draw with it.
        if (SDL_SetTextureBlendMode(tex, custom) == 0) mode = custom;
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    }
    if (mode == SDL_BLENDMODE_INVALID) {
        mode = nearestStandardMode(src, dst);
        log::warning("particle blend factors " + std::to_string(int(src)) + ", " + std::to_string(int(dst)) +
                     " cannot be drawn by this renderer; using " + modeName(mode));
    }
    e.resolvedBlend = int(mode);
    return mode;
}

}  // namespace

namespace {
// What the buffers hold between large frames: a frame of a screen's few hundred objects.
constexpr std::size_t kStartVertices = 1 << 16;
// Sized for quads, which take 4 vertices and 6 indices: 65536 vertices are 16384 quads and need
// 98304 indices, which fit in 131072.
constexpr std::size_t kStartIndices = 1 << 17;

// Replaces `v` with an empty vector holding room for `room` (shrink_to_fit may keep the memory).
template <class T>
void restart(std::vector<T>& v, std::size_t room) {
    // The old memory goes with `fresh` at the end of the scope, after the swap.
    std::vector<T> fresh;
    fresh.reserve(room);
    v.swap(fresh);
}
}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, int contentWidth, int contentHeight) : renderer_(renderer) {
    // flush clears these vectors but keeps their capacity, so batches that fit do not allocate.
    verts_.reserve(kStartVertices);
    indices_.reserve(kStartIndices);
    // An offscreen window's swap shows nothing and carries nothing out: the driver keeps every
    // frame's commands and vertices, megabytes a frame without end, until told to finish them.
    // (A frame drawn into the target was finished at the switch of target.)
    SDL_RendererInfo info{};
    const char* video = SDL_GetCurrentVideoDriver();
    // The test on the name is for a prefix, so it takes SDL's "opengl" as well as its "opengles2"
    // renderer. For other drivers glFinish_ stays null and present skips the call.
    if (renderer_ && video && std::string(video) == "offscreen" && SDL_GetRendererInfo(renderer_, &info) == 0 &&
        info.name && std::string(info.name).rfind("opengl", 0) == 0)
        glFinish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    // Gives cw_ and ch_ their first values; target_ is still null here, so nothing is destroyed.
    resize(contentWidth, contentHeight);
}

void Renderer::releaseBuffers() {
    // Queued indices refer to vertices in verts_, so replacing either vector here would lose
    // geometry that flush has yet to send.
    if (!indices_.empty()) return;  // inside a frame: what it holds is still to be sent
    if (verts_.capacity() > kStartVertices) restart(verts_, kStartVertices);
    if (indices_.capacity() > kStartIndices) restart(indices_, kStartIndices);
    // Emptying this list is harmless to later frames: drawEmitter works out from its size how many
    // quads it must write again.
    restart(quadIndices_, 0);
    restart(scratch_, 0);
    if (clips_.empty()) restart(clips_, 0);
}

// Frees only the target. The SDL_Renderer is not destroyed here and must still exist at this
// point, since the texture belongs to it.
Renderer::~Renderer() {
    if (target_) SDL_DestroyTexture(target_);
}

void Renderer::resize(int contentWidth, int contentHeight) {
    // At least 1, because view_ and letterbox divide by these.
    cw_ = std::max(1, contentWidth);
    ch_ = std::max(1, contentHeight);
    if (target_) SDL_DestroyTexture(target_);
    target_ = nullptr;
    // The last frame's pixels went with the target: until another frame is drawn through a target,
    // readPixel returns false and present copies nothing.
    inTarget_ = false;
}

// Makes the target on demand. After a failure target_ stays null, so the next frame that wants it
// tries again and logs again.
bool Renderer::ensureTarget() {
    if (target_) return true;
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, cw_, ch_);
    if (!target_) {
        log::error(std::string("cannot create the render target: ") + SDL_GetError());
        return false;
    }
    // Matters for the copy in present, where the target is stretched or shrunk to the letterbox.
    SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
    return true;
}

// Makes `tex` the texture of the vertices that follow; null means plain colour. The queued ones
// were built for the old texture and must be sent before current_ changes. Objects with textures
// A, A, B, A therefore take three batches. Call it before taking a base index from verts_, since
// the flush empties that vector.
void Renderer::use(SDL_Texture* tex) {
    if (tex != current_) {
        flush();
        current_ = tex;
        sampleAsDrawn(tex);
    }
}

void Renderer::sampleAsDrawn(SDL_Texture* tex) {
    SDL_ScaleMode mode;
    // Most calls should end here at the mode test, which spares the flush below when the picture
    // already has this frame's sampling.
    if (!tex || SDL_GetTextureScaleMode(tex, &mode) != 0 || mode == scaleMode_) return;
    // A renderer may apply the mode at once, to draws it still holds: let them go first.
    SDL_RenderFlush(renderer_);
    SDL_SetTextureScaleMode(tex, scaleMode_);
}

// Sends what is queued with current_ under the clip in force, then starts again at vertex 0. With
// nothing queued it makes no SDL call and counts no batch.
void Renderer::flush() {
    if (!indices_.empty()) {
        SDL_RenderGeometry(renderer_, current_, verts_.data(), int(verts_.size()), indices_.data(), int(indices_.size()));
        stats_.batches++;
        stats_.vertices += verts_.size();
    }
    verts_.clear();
    indices_.clear();
}

// Narrows the clip to the part of `r` inside the clip around it. The flush comes first because
// vertices queued earlier belong to the outer clip. An outer clip covering x 0 to 100 and a new
// one covering 50 to 150 leave 50 to 100.
void Renderer::pushClip(const SDL_Rect& r) {
    flush();
    SDL_Rect c = r;
    if (!clips_.empty()) {
        SDL_Rect out;
        // Clips that do not meet are stored as an empty rectangle, so that clips nested deeper
        // come out empty too and outsideView can skip their objects.
        if (!SDL_IntersectRect(&clips_.back(), &r, &out)) out = {0, 0, 0, 0};
        c = out;
    }
    clips_.push_back(c);
    if (c.w <= 0 || c.h <= 0) c = {-1, -1, 1, 1};  // nothing visible: clip to a point off target
    SDL_RenderSetClipRect(renderer_, &c);
}

// Must pair with an earlier pushClip, as the stack may not be empty here. The flush sends the
// inner clip's vertices while that clip still holds.
void Renderer::popClip() {
    flush();
    clips_.pop_back();
    if (clips_.empty()) SDL_RenderSetClipRect(renderer_, nullptr);
    else SDL_RenderSetClipRect(renderer_, &clips_.back());
}

void Renderer::drawFrame(const Stage& stage, Color background, bool readable) {
    stats_ = {};
    inTarget_ = (readable || path_ == FramePath::Target) && ensureTarget();
    SDL_SetRenderTarget(renderer_, inTarget_ ? target_ : nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const Uint8 r = Uint8(background.r * 255 + .5f), g = Uint8(background.g * 255 + .5f),
                b = Uint8(background.b * 255 + .5f);
    // Forgetting the last texture makes use call sampleAsDrawn for the first picture of this
    // frame, even if it was also the last one drawn before and the sampling has changed since.
    current_ = nullptr;
    if (inTarget_) {
        view_ = Affine{};
        scaleMode_ = SDL_ScaleModeNearest;
        targetW_ = cw_, targetH_ = ch_;
        SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
        SDL_RenderClear(renderer_);
    } else {
        // The render target is already the window here, which letterbox needs for its measurement.
        SDL_Rect box = letterbox();
        SDL_GetRendererOutputSize(renderer_, &targetW_, &targetH_);
        // Scales content units to the box and moves them to its corner. Content of 320 by 480 in a
        // window of 1280 by 960 gets a box of 640 by 960 at x = 320, so content point (10, 20)
        // lands on pixel (340, 40).
        view_ = {double(box.w) / cw_, 0, 0, double(box.h) / ch_, double(box.x), double(box.y)};
        // Shrunk, a picture sampled at its nearest texel drops rows and columns of it (thin strokes
        // of text vanish): blended, it shows what the target scaled down by blending showed.
        scaleMode_ = box.w < cw_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawColor(renderer_, r, g, b, 255);
        SDL_RenderFillRect(renderer_, &box);
        // The margins stay black: what reaches past the content's edges is cut as the target cuts it.
        pushClip(box);
    }
    // The overlay is walked second, so it lies on top of the root.
    for (Handle top : {stage.root(), stage.overlay()})
        if (const DisplayObject* o = stage.get(top)) drawNode(*o, Affine{}, 1.f);
    // The last batch has no change of texture or clip after it to send it, and it must go while
    // the letterbox clip is still set.
    flush();
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    view_ = Affine{};
}

// The largest box with the content's proportions that fits, centred. SDL reports the size of the
// current render target if one is set, so the window must be the target when this is called.
SDL_Rect Renderer::letterbox() const {
    int ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ww, &wh);
    double scale = std::min(double(ww) / cw_, double(wh) / ch_);
    int w = int(std::lround(cw_ * scale)), h = int(std::lround(ch_ * scale));
    return {(ww - w) / 2, (wh - h) / 2, w, h};
}

// Switches to the window before measuring the letterbox. A frame drawn straight into the window is
// already there and needs only the swap.
void Renderer::present() {
    SDL_SetRenderTarget(renderer_, nullptr);
    if (inTarget_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect dst = letterbox();
        SDL_RenderCopy(renderer_, target_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
    if (glFinish_) glFinish_();
}

bool Renderer::readPixel(double x, double y, Color& out) {
    // Tested before the conversion below, since turning NaN or an infinity into an int is
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // floor, not a cast: -0.5 becomes -1 and is refused, where a cast would give 0. A point at
    // (10.7, 3.2) reads texel (10, 3).
    int px = int(std::floor(x)), py = int(std::floor(y));
    if (px < 0 || py < 0 || px >= cw_ || py >= ch_ || !inTarget_) return false;
    SDL_SetRenderTarget(renderer_, target_);
    SDL_Rect r{px, py, 1, 1};
    // RGBA32 names the order of the bytes in memory, so these four are red, green, blue and alpha
    // on any platform.
    Uint8 rgba[4] = {0, 0, 0, 0};
    bool ok = SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, rgba, 4) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (!ok) return false;
    out = Color::rgb255(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

// Draws into a texture of its own, reads it back and saves it. inTarget_ and target_ are left
// alone, so readPixel still answers for the last frame. A hidden or fully transparent object gives
// an empty, transparent picture, as drawNode returns at once.
bool Renderer::renderToPng(const Stage& stage, Handle object, const std::string& file) {
    const DisplayObject* o = stage.get(object);
    if (!o) return false;
    Rect b = stage.worldBounds(object);
    int w = int(std::ceil(b.w)), h = int(std::ceil(b.h));
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        log::warning("nothing to render, or too large, for " + file);
        return false;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetRenderTarget(renderer_, t);
    // Cleared to transparent, so whatever the subtree does not cover stays see-through in the PNG.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // Shifts by whole pixels, which keeps the object's fractional position: bounds starting at x =
    // 12.25 are moved by -12 and start at 0.25.
    view_ = {1, 0, 0, 1, -std::floor(b.x), -std::floor(b.y)};
    scaleMode_ = SDL_ScaleModeNearest;
    current_ = nullptr;
    targetW_ = w, targetH_ = h;
    Affine parentWorld;
    float parentAlpha = 1;
    // Gathers what drawNode would have been handed on the way down. The walk goes upwards, so each
    // farther ancestor multiplies from the left. Only transforms and alphas are taken: an
    // ancestor's clip or visibility has no effect here.
    for (const DisplayObject* p = o->parent; p; p = p->parent) {
        parentWorld = p->localTransform() * parentWorld;
        parentAlpha *= float(p->alpha);
    }
    drawNode(*o, parentWorld, parentAlpha);
    flush();
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // Each step runs only if the one before it worked: without a surface nothing is read, and
    // after a failed read no file is written. The pixels must be read while `t` is still the
    // render target.
    bool ok = s && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0 &&
              IMG_SavePNG(s, file.c_str()) == 0;
    if (s) SDL_FreeSurface(s);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_DestroyTexture(t);
    view_ = Affine{};
    if (!ok) log::warning("cannot write " + file);
    return ok;
}

// Draws an object, or a group's children in order, later ones on top. `parent` maps the parent's
// space to content units; view_ is applied only when vertices or bounds are computed. An invisible
// object ends its whole subtree.
void Renderer::drawNode(const DisplayObject& o, const Affine& parent, float parentAlpha) {
    if (!o.isVisible || o.alpha <= 0) return;
    float alpha = parentAlpha * float(o.alpha);
    Affine m = parent * o.localTransform();
    if (o.kind == Kind::Emitter) {
        stats_.objects++;
        // Emitters go without the outsideView test and need both transforms, as their particles
        // may live in the parent's space.
        drawEmitter(o, parent, m, alpha);
        return;
    }
    if (o.isGroupLike()) {
        // Only a Container cuts its children off at its bounds; other group-like kinds just pass
        // their transform and alpha on.
        bool clip = o.kind == Kind::Container;
        if (clip) {
            Rect lb = o.localBounds();
            Affine vm = view_ * m;
            Vec2 c[4] = {vm.apply(lb.x, lb.y), vm.apply(lb.right(), lb.y), vm.apply(lb.right(), lb.bottom()),
                         vm.apply(lb.x, lb.bottom())};
            // SDL clips to upright rectangles, so a rotated container clips to the box around its
            // four corners: 100 by 100 turned by 45 degrees lets through about 141 by 141 pixels.
            double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
            for (auto& p : c) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            x0 = std::clamp(x0, -kMaxCoord, kMaxCoord), x1 = std::clamp(x1, -kMaxCoord, kMaxCoord);
            y0 = std::clamp(y0, -kMaxCoord, kMaxCoord), y1 = std::clamp(y1, -kMaxCoord, kMaxCoord);
            // Rounded outwards, so pixels partly covered at the edge are kept: 10.2 to 20.5
            // becomes x = 10 with a width of 11.
            pushClip({int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1) - std::floor(x0)),
                      int(std::ceil(y1) - std::floor(y0))});
        }
        for (const DisplayObject* c : o.children) drawNode(*c, m, alpha);
        if (clip) popClip();
        return;
    }
    if (outsideView(o, m)) {
        stats_.culled++;
        return;
    }
    stats_.objects++;
    switch (o.kind) {
        case Kind::Image: drawImageQuad(o, m, alpha); break;
        case Kind::Text: drawText(o, m, alpha); break;
        case Kind::Line: drawStroke(o, m, alpha); break;
        default:
            drawShape(o, m, alpha);
            // After the fill, so the stroke lies over the shape's edge.
            if (o.strokeWidth > 0) drawStroke(o, m, alpha);
            break;
    }
}

bool Renderer::outsideView(const DisplayObject& o, const Affine& m) const {
    Rect b = o.localBounds();
    Affine vm = view_ * m;
    Vec2 c[4] = {vm.apply(b.x, b.y), vm.apply(b.right(), b.y), vm.apply(b.right(), b.bottom()),
                 vm.apply(b.x, b.bottom())};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // A stroke reaches past the area; a text may draw a little past its measured box.
    double pad = std::max(o.strokeWidth, 0.0) * std::max(std::abs(vm.a) + std::abs(vm.b), std::abs(vm.c) + std::abs(vm.d)) + 2;
    double cx0 = 0, cy0 = 0, cx1 = targetW_, cy1 = targetH_;
    if (!clips_.empty()) {
        const SDL_Rect& r = clips_.back();
        if (r.w <= 0 || r.h <= 0) return true;
        cx0 = r.x, cy0 = r.y, cx1 = r.x + r.w, cy1 = r.y + r.h;
    }
    // Bounds that are not finite cannot be compared, so such an object counts as visible.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    return x1 + pad < cx0 || x0 - pad > cx1 || y1 + pad < cy0 || y0 - pad > cy1;
}

void Renderer::drawImageQuad(const DisplayObject& o, const Affine& m, float alpha) {
    Texture* tex = o.fill.texture.get();
    if (!tex) return;
    if (tex->blank()) {  // an invisible catcher costs no draw call
        if (o.strokeWidth > 0) drawStroke(o, m, alpha);
        return;
    }
    SDL_Texture* t = tex->filtered(renderer_, o.fill.filter);
    if (!t) return;
    use(t);
    Rect b = o.localBounds();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Texture coordinates are fractions of the picture: a source 64 wide at x = 64 in a picture
    // 256 wide runs from 0.25 to 0.5. Without a source the whole picture is used.
    if (o.source && tex->width() > 0 && tex->height() > 0) {
        u0 = float(o.source->x / tex->width()), v0 = float(o.source->y / tex->height());
        u1 = float(o.source->right() / tex->width()), v1 = float(o.source->bottom() / tex->height());
    }
    Affine vm = view_ * m;
    SDL_Color c = toSdl(o.fill.color, alpha);
    // Taken after use, whose flush may have emptied verts_; an earlier value would point past the
    // new batch.
    int base = int(verts_.size());
    Vec2 p0 = vm.apply(b.x, b.y), p1 = vm.apply(b.right(), b.y), p2 = vm.apply(b.right(), b.bottom()),
         p3 = vm.apply(b.x, b.bottom());
    verts_.push_back({{clampCoord(p0.x), clampCoord(p0.y)}, c, {u0, v0}});
    verts_.push_back({{clampCoord(p1.x), clampCoord(p1.y)}, c, {u1, v0}});
    verts_.push_back({{clampCoord(p2.x), clampCoord(p2.y)}, c, {u1, v1}});
    verts_.push_back({{clampCoord(p3.x), clampCoord(p3.y)}, c, {u0, v1}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    if (o.strokeWidth > 0) drawStroke(o, m, alpha);
}

// Draws the layout's ready texture at its own size, tinted by the fill colour. A box smaller than
// the texture cuts it at the right and bottom instead of shrinking it: a box 80 wide over a
// texture 200 wide draws 80 units with u1 = 0.4.
void Renderer::drawText(const DisplayObject& o, const Affine& m, float alpha) {
    if (!o.layout || !o.layout->texture) return;
    Texture* tex = o.layout->texture.get();
    SDL_Texture* t = tex->get(renderer_);
    if (!t) return;
    use(t);
    Rect box = o.localBounds();
    double tw = tex->width(), th = tex->height();
    double drawW = std::min(tw, box.w > 0 ? box.w : tw);
    double drawH = std::min(th, box.h > 0 ? box.h : th);
    double ox = box.x;
    // Alignment applies only where there is room to spare: a texture 200 wide centred in a box of
    // 300 starts 50 units in. Text wider than its box starts at the left edge.
    if (box.w > tw) {
        if (o.align == TextAlign::Center) ox += (box.w - tw) / 2;
        else if (o.align == TextAlign::Right) ox += box.w - tw;
    }
    float u1 = float(drawW / tw), v1 = float(drawH / th);
    Affine vm = view_ * m;
    SDL_Color c = toSdl(o.fill.color, alpha);
    int base = int(verts_.size());
    Vec2 p0 = vm.apply(ox, box.y), p1 = vm.apply(ox + drawW, box.y), p2 = vm.apply(ox + drawW, box.y + drawH),
         p3 = vm.apply(ox, box.y + drawH);
    verts_.push_back({{clampCoord(p0.x), clampCoord(p0.y)}, c, {0, 0}});
    verts_.push_back({{clampCoord(p1.x), clampCoord(p1.y)}, c, {u1, 0}});
    verts_.push_back({{clampCoord(p2.x), clampCoord(p2.y)}, c, {u1, v1}});
    verts_.push_back({{clampCoord(p3.x), clampCoord(p3.y)}, c, {0, v1}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Sends all of an emitter's particles in one call of its own, because its blend mode must not
// reach other objects.
void Renderer::drawEmitter(const DisplayObject& o, const Affine& parent, const Affine& m, float alpha) {
    particles::Emitter* e = o.emitter.get();
    if (!e || e->particles().empty() || !e->texture()) return;
    SDL_Texture* t = e->texture()->get(renderer_);
    if (!t) return;
    // Sends what was queued before, which keeps it beneath the particles and frees verts_ to be
    // used as the quad buffer below.
    flush();
    sampleAsDrawn(t);
    SDL_BlendMode mode = emitterBlend(*e, t);
    // Absolute particles stand where they were emitted, in the parent's space; the others follow
    // the emitter, its rotation and scale included.
    const bool absolute = e->def().absolutePosition;
    const Affine vm = view_ * (absolute ? parent : m);
    const auto& ps = e->particles();
    // The quads' indices never change: one list, grown to the largest emitter drawn so far.
    std::size_t have = quadIndices_.size() / 6;
    if (have < ps.size()) {
        quadIndices_.resize(ps.size() * 6);
        for (std::size_t i = have; i < ps.size(); ++i) {
            int b = int(i * 4);
            int* q = &quadIndices_[i * 6];
            q[0] = b, q[1] = b + 1, q[2] = b + 2, q[3] = b, q[4] = b + 2, q[5] = b + 3;
        }
    }
    // Room for every particle. `v` advances only past quads that were written, so skipped
    // particles leave unused space at the end, not gaps.
    verts_.resize(ps.size() * 4);
    SDL_Vertex* v = verts_.data();
    constexpr double kDegrees = M_PI / 180.0;
    for (const particles::Particle& p : ps) {
        double h = p.size * 0.5;
        // Written as a negation so that a NaN size is skipped too.
        if (!(h > 0)) continue;
        // The half size is folded into the sine and cosine, so the corners below need only
        // additions.
        double cs = std::cos(p.rotation * kDegrees) * h, sn = std::sin(p.rotation * kDegrees) * h;
        double cx = absolute ? double(p.ox) + p.x : p.x, cy = absolute ? double(p.oy) + p.y : p.y;
        SDL_Color c = toSdl(Color{p.r, p.g, p.b, p.a}, alpha);
        // Corners (-h, -h), (h, -h), (h, h), (-h, h) turned clockwise by the rotation.
        Vec2 q0 = vm.apply(cx - cs + sn, cy - sn - cs), q1 = vm.apply(cx + cs + sn, cy + sn - cs),
             q2 = vm.apply(cx + cs - sn, cy + sn + cs), q3 = vm.apply(cx - cs - sn, cy - sn + cs);
        v[0] = {{clampCoord(q0.x), clampCoord(q0.y)}, c, {0, 0}};
        v[1] = {{clampCoord(q1.x), clampCoord(q1.y)}, c, {1, 0}};
        v[2] = {{clampCoord(q2.x), clampCoord(q2.y)}, c, {1, 1}};
        v[3] = {{clampCoord(q3.x), clampCoord(q3.y)}, c, {0, 1}};
        v += 4;
    }
    int quads = int(v - verts_.data()) / 4;
    if (quads > 0) {
        // The picture may be shared with other objects: the mode holds for this one call only
        // (SDL records it with the call).
        SDL_SetTextureBlendMode(t, mode);
        SDL_RenderGeometry(renderer_, t, verts_.data(), quads * 4, quadIndices_.data(), quads * 6);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        stats_.batches++;
        stats_.vertices += std::size_t(quads) * 4;
    }
    // Leaves the batch empty, as flush would, so the next object's base index starts at 0.
    verts_.clear();
    indices_.clear();
}

void Renderer::drawShape(const DisplayObject& o, const Affine& m, float alpha) {
    if (o.fill.type == Paint::Type::None) return;
    SDL_Texture* tex = nullptr;
    if (o.fill.type == Paint::Type::Image) {
        if (!o.fill.texture) return;
        tex = o.fill.texture->filtered(renderer_, o.fill.filter);
        if (!tex) return;
    }
    // scratch_ is shared with drawStroke. polygonFill copies the points into verts_ before it
    // returns, so the stroke that follows may overwrite them.
    outlineOf(o, scratch_);
    polygonFill(o, scratch_, m, alpha, tex);
}

// Fills the outline as a fan of triangles around its average point, which suits the convex
// outlines that outlineOf makes.
void Renderer::polygonFill(const DisplayObject& o, const std::vector<Vec2>& outline, const Affine& m, float alpha,
                           SDL_Texture* tex) {
    if (outline.size() < 3) return;
    use(tex);
    Rect b = o.localBounds();
    Affine vm = view_ * m;
    // Colour is worked out per vertex and SDL blends it across the triangles. For Down, a point 50
    // below the top of a box 200 high has t = 0.25, a quarter of the way from color to color2; a
    // box without height or width stays at t = 0.
    auto colourAt = [&](double lx, double ly) {
        if (o.fill.type != Paint::Type::Gradient) return toSdl(o.fill.color, alpha);
        double t = 0;
        switch (o.fill.direction) {
            case GradientDirection::Down: t = b.h > 0 ? (ly - b.y) / b.h : 0; break;
            case GradientDirection::Up: t = b.h > 0 ? (b.bottom() - ly) / b.h : 0; break;
            case GradientDirection::Right: t = b.w > 0 ? (lx - b.x) / b.w : 0; break;
            case GradientDirection::Left: t = b.w > 0 ? (b.right() - lx) / b.w : 0; break;
        }
        return toSdl(lerp(o.fill.color, o.fill.color2, t), alpha);
    };
    auto vertex = [&](double lx, double ly) {
        Vec2 p = vm.apply(lx, ly);
        // Stretches the picture once over the local bounds, whatever the outline's shape.
        float u = b.w > 0 ? float((lx - b.x) / b.w) : 0, v = b.h > 0 ? float((ly - b.y) / b.h) : 0;
        verts_.push_back({{clampCoord(p.x), clampCoord(p.y)}, colourAt(lx, ly), {u, v}});
    };
    int base = int(verts_.size());
    double cx = 0, cy = 0;
    for (auto& p : outline) cx += p.x, cy += p.y;
    cx /= double(outline.size()), cy /= double(outline.size());
    vertex(cx, cy);
    for (auto& p : outline) vertex(p.x, p.y);
    int n = int(outline.size());
    // The remainder links the last outline point back to the first. Four points give 5 vertices
    // and the triangles 0 1 2, 0 2 3, 0 3 4 and 0 4 1, counted from base.
    for (int i = 0; i < n; ++i) indices_.insert(indices_.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
}

// Draws a band centred on the path, one quad a segment. Despite its name it also serves open
// paths: `closed` adds the segment from the last point to the first.
void Renderer::ring(const std::vector<Vec2>& pts, double width, const Affine& m, SDL_Color c, bool closed) {
    std::size_t n = pts.size();
    if (n < 2 || width <= 0) return;
    use(nullptr);
    Affine vm = view_ * m;
    double hw = width / 2;
    std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n];
        double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Repeated points give a segment without direction; skipping it avoids a division by zero.
        if (len <= 0) continue;
        // The normal, as long as half the width. From (0, 0) to (10, 0) with width 4 it is (0, 2)
        // and the extension is (2, 0), so the quad covers x from -2 to 12 and y from -2 to 2.
        double nx = -dy / len * hw, ny = dx / len * hw;
        // Extend each segment by half the width so corners and joins close.
        double ex = dx / len * hw, ey = dy / len * hw;
        Vec2 q[4] = {vm.apply(a.x - ex + nx, a.y - ey + ny), vm.apply(b.x + ex + nx, b.y + ey + ny),
                     vm.apply(b.x + ex - nx, b.y + ey - ny), vm.apply(a.x - ex - nx, a.y - ey - ny)};
        int base = int(verts_.size());
        for (auto& p : q) verts_.push_back({{clampCoord(p.x), clampCoord(p.y)}, c, {0, 0}});
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

// A Line strokes its own points as an open path; other kinds stroke their closed outline, half the
// width falling outside the edge. ring ignores widths of zero or less.
void Renderer::drawStroke(const DisplayObject& o, const Affine& m, float alpha) {
    SDL_Color c = toSdl(o.strokeColor, alpha);
    if (o.kind == Kind::Line) {
        ring(o.points, o.strokeWidth, m, c, false);
        return;
    }
    outlineOf(o, scratch_);
    ring(scratch_, o.strokeWidth, m, c, true);
}

}  // namespace engine
