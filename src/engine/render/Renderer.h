#pragma once
// Draws the display tree in batches of SDL_RenderGeometry calls: consecutive objects that use the
// same texture share a call. A frame goes one of two ways. Straight into the window, scaled into
// the letterbox (black margins, nothing drawn past the content's edges): the least fill, what the
// player sees. Or into a render target of content size (one texel per content unit), copied into
// the letterbox when presented: the way a frame that is read back (a colour at a point) is drawn.

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"

namespace engine {

class Stage;
struct DisplayObject;

struct FrameStats {
    std::size_t objects = 0;      // objects drawn
    std::size_t culled = 0;       // objects skipped, wholly outside the visible area
    std::size_t batches = 0;      // SDL_RenderGeometry calls
    std::size_t vertices = 0;
};

enum class FramePath {
    Window,  // straight into the window at its scale
    Target,  // into the content-sized target, then copied into the window
};

class Renderer {
public:
    Renderer(SDL_Renderer* renderer, int contentWidth, int contentHeight);
    ~Renderer();

    // Drops the target (the content size changed: orientation); the next frame drawn through the
    // target makes a new one.
    void resize(int contentWidth, int contentHeight);
    int contentWidth() const { return cw_; }
    int contentHeight() const { return ch_; }

    // The way frames go unless one is to be read back (default Window). Target costs a fill of the
    // content's size and a copy into the window more than Window does, whatever the window's size.
    void setFramePath(FramePath path) { path_ = path; }
    FramePath framePath() const { return path_; }

    // Draws the stage (root, then overlay) cleared to background, by the frame path, or through the
    // target when `readable` (so that readPixel can read it). The target is made on its first use
    // (4 bytes a texel, a texel a content unit); when it cannot be made the frame goes to the window.
    void drawFrame(const Stage& stage, Color background, bool readable = false);
    // True when the last frame drawn went through the target (readPixel reads it).
    bool frameInTarget() const { return inTarget_; }
    // Shows the last frame: copies the target into the letterbox over black first when the frame
    // went through it. Into an offscreen window through GL, it then waits until the driver has
    // carried out the frame (so that the driver lets go of what the frame took).
    void present();
    // Where the content lies in the window, pixels.
    SDL_Rect letterbox() const;

    // The colour at a content point of the last frame drawn; false outside the content, or when
    // that frame did not go through the target.
    bool readPixel(double x, double y, Color& out);
    // Renders one subtree alone, at its world position, into a PNG of its world bounds.
    bool renderToPng(const Stage& stage, Handle object, const std::string& file);

    // Lets go of the vertex, index and outline buffers grown to the largest frame drawn so far
    // (a game of thousands of objects) and keeps them at their starting size; the next frame
    // grows them again as it needs. Call it when a game or a screen has ended, never per frame.
    void releaseBuffers();

    const FrameStats& stats() const { return stats_; }
    SDL_Renderer* sdl() const { return renderer_; }

private:
    void drawNode(const DisplayObject& o, const Affine& parent, float parentAlpha);
    void drawShape(const DisplayObject& o, const Affine& m, float alpha);
    void drawImageQuad(const DisplayObject& o, const Affine& m, float alpha);
    void drawText(const DisplayObject& o, const Affine& m, float alpha);
    void drawEmitter(const DisplayObject& o, const Affine& parent, const Affine& m, float alpha);
    void drawStroke(const DisplayObject& o, const Affine& m, float alpha);
    void polygonFill(const DisplayObject& o, const std::vector<Vec2>& outline, const Affine& m, float alpha,
                     SDL_Texture* tex);
    void ring(const std::vector<Vec2>& outline, double width, const Affine& m, SDL_Color c, bool closed);
    void use(SDL_Texture* tex);
    // Gives a picture the sampling of this frame before it is drawn (pictures keep it between
    // frames: a change costs a flush of what the renderer holds).
    void sampleAsDrawn(SDL_Texture* tex);
    void flush();
    void pushClip(const SDL_Rect& r);
    void popClip();
    // True when the object's area, as drawn, lies wholly outside the innermost clip (or the
    // target): such an object is skipped.
    bool outsideView(const DisplayObject& o, const Affine& m) const;
    bool ensureTarget();

    SDL_Renderer* renderer_;
    // The GL driver's glFinish, for a renderer drawing through GL into an offscreen window (else
    // null): called after each present.
    void (*glFinish_)() = nullptr;
    SDL_Texture* target_ = nullptr;
    FramePath path_ = FramePath::Window;
    bool inTarget_ = false;  // the last frame went through target_
    int cw_, ch_;
    Affine view_;  // content units to the pixels of what is being drawn into
    // How pictures are sampled: their nearest texel, or blended where the frame shrinks them.
    SDL_ScaleMode scaleMode_ = SDL_ScaleModeNearest;
    SDL_Texture* current_ = nullptr;
    std::vector<SDL_Vertex> verts_;
    std::vector<int> indices_;
    std::vector<int> quadIndices_;  // 0 1 2 0 2 3, 4 5 6 4 6 7, ...: the emitters' quads
    std::vector<SDL_Rect> clips_;
    int targetW_ = 0, targetH_ = 0;  // the size of what is being drawn into
    FrameStats stats_;
    std::vector<Vec2> scratch_;
};

}  // namespace engine
