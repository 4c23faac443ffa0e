#pragma once
// The engine: one window, one clock, one thread. A frame runs, in this order: queued input, work
// posted to the frame loop, due timers (in creation order), transitions, the physics step,
// collision events, particles, then rendering. The clock advances 1/60 s per frame whether the
// frame ran in real time (run) or was stepped (step, used by tests: 30 frames are exactly 0.5 s).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameTasks.h"
#include "engine/core/Geometry.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/time/Timers.h"
#include "engine/time/Transitions.h"

namespace engine {

// The renderer's side (include engine/render/Graphics.h or Renderer.h to use them).
class Graphics;
class Renderer;

struct EngineConfig {
    std::string title = "Lurvando";
    int contentWidth = 720;  // units; the height follows the window's aspect ratio
    // Window size in pixels; 0 = phone-shaped (portrait 1:2), fitted to the screen's height.
    int windowWidth = 0, windowHeight = 0;
    bool resizable = true;
    bool hidden = false;  // no visible window (tests)
};

enum class FrameStage { Physics, Collisions, Particles };

// Portrait: the content is at least as tall as it is wide; landscape: wider than tall.
enum class Orientation { Portrait, Landscape };

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Opens the window and the renderer (opengles2, then opengl, then software with a warning).
    // False, with the reason logged, when no window or renderer can be made.
    bool init(const EngineConfig& config);
    void shutdown();

    // The engine that init() made current (there is one per process at a time).
    static Engine* current();

    Stage& stage() { return *stage_; }
    const Stage& stage() const { return *stage_; }
    Input& input() { return *input_; }
    Timers& timers() { return timers_; }
    Transitions& transitions() { return *transitions_; }
    FrameTasks& tasks() { return tasks_; }
    Graphics& graphics() { return *graphics_; }
    Renderer& renderer() { return *renderer_; }

    // Content area, units.
    double contentWidth() const { return contentW_; }
    double contentHeight() const { return contentH_; }
    double centerX() const { return contentW_ / 2; }
    double centerY() const { return contentH_ / 2; }
    // Changes the content size (orientation): the window is re-letterboxed, touches follow.
    void setContentSize(int width, int height);
    // Locks the content to an orientation. When the content has the other shape its width and
    // height are swapped at once (setContentSize), and so are the window's unless it is maximised
    // or full screen, so the picture stays as big as it was; the letterbox and the mapping of
    // window points to content points follow. Nothing changes when the shape already matches.
    void setOrientation(Orientation orientation);
    Orientation orientation() const { return contentW_ > contentH_ ? Orientation::Landscape : Orientation::Portrait; }

    void setBackgroundColor(Color c) { background_ = c; }
    Color backgroundColor() const { return background_; }

    std::uint64_t frame() const { return frame_; }
    double timeMs() const { return double(frame_) * 1000.0 / 60.0; }

    // Runs whole frames without waiting. Each frame first takes in the pending window and input events.
    void step(int frames = 1);
    // The real loop at 60 frames per second until quit() or the window closes.
    void run();
    void quit() { running_ = false; }

    // Rendering can be turned off (headless measurements); frames still run.
    void setRenderingEnabled(bool on) { renderEnabled_ = on; }

    // The colour of the screen at a content point, delivered after the next frame is drawn (that
    // frame goes through the content target, so it costs a content-sized fill and a copy more).
    void sampleColor(double x, double y, std::function<void(bool ok, Color)> callback);
    // The colour at a point of the last frame drawn (tests). A frame that went straight into the
    // window is drawn again through the content target first, the stage as it stands: a frame's
    // drawing more, once per frame.
    bool readPixel(double x, double y, Color& out);
    // Renders a subtree alone into a PNG file of its world bounds.
    bool saveToPng(Handle object, const std::string& file);

    // Work run at a fixed stage of every frame (physics, collision delivery, particles).
    using StageHook = std::function<void(double dtSeconds)>;
    std::uint64_t addStageHook(FrameStage stage, StageHook fn);
    void removeStageHook(std::uint64_t id);

    // Window pixel -> content point (letterbox applied).
    Vec2 windowToContent(double px, double py) const;

    // True between a successful init() and shutdown().
    bool hasWindow() const;
    const std::string& rendererName() const { return rendererName_; }

private:
    friend struct EngineSdl;  // the platform side: engine/EngineSdl.h
    struct Window;            // the platform window and its renderer, kept in Engine.cpp

    void runFrame();
    void pumpEvents();

    std::unique_ptr<Window> window_;
    std::string rendererName_;
    std::unique_ptr<Graphics> graphics_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Transitions> transitions_;
    std::unique_ptr<Renderer> renderer_;
    Timers timers_;
    FrameTasks tasks_;
    int contentW_ = 720, contentH_ = 1440;
    Color background_{0, 0, 0, 1};
    std::uint64_t frame_ = 0;
    bool running_ = false;
    bool renderEnabled_ = true;
    struct Hook {
        std::uint64_t id;
        FrameStage stage;
        StageHook fn;
        bool removed = false;
    };
    std::vector<Hook> hooks_;
    std::uint64_t nextHook_ = 1;
    struct Sample {
        double x, y;
        std::function<void(bool, Color)> cb;
    };
    std::vector<Sample> samples_;
};

}  // namespace engine
