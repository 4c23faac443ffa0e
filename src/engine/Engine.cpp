/*
 * Runs the frame loop over an SDL window: it turns SDL events into queued touches, keys and text,
 * advances a clock counted in frames, and draws the stage. init() must succeed before frames can
 * run. After that, run() paces frames against the performance counter while step() runs them back
 * to back, and both go through pumpEvents() and then runFrame(). Events are queued during the pump
 * and dispatched inside the frame, so input handlers run with that frame's clock. Window points
 * pass through windowToContent() before they reach Input, so touches and wheel events arrive in
 * content units. shutdown() takes everything down in dependency order and can be repeated.
 */
#include "engine/Engine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/EngineSdl.h"
#include "engine/core/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// Not owned. It is set as the last act of a successful init() and cleared by shutdown() if it
// still points to that engine, so a second engine's teardown leaves it alone.
Engine* g_current = nullptr;

// Stable names for the listed keys; both Enter keys share one name. Other keys fall back to SDL's
// own name in lower case, so "F1" becomes "f1".
std::string keyName(SDL_Keycode k) {
    switch (k) {
        case SDLK_BACKSPACE: return "deleteBack";
        case SDLK_AC_BACK: return "back";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "enter";
        case SDLK_ESCAPE: return "escape";
        case SDLK_TAB: return "tab";
        case SDLK_SPACE: return "space";
        case SDLK_DELETE: return "deleteForward";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_HOME: return "home";
        case SDLK_END: return "end";
        case SDLK_PAGEUP: return "pageUp";
        case SDLK_PAGEDOWN: return "pageDown";
        case SDLK_LSHIFT: return "leftShift";
        case SDLK_RSHIFT: return "rightShift";
        case SDLK_LCTRL: return "leftControl";
        case SDLK_RCTRL: return "rightControl";
        case SDLK_LALT: return "leftAlt";
        case SDLK_RALT: return "rightAlt";
        default: break;
    }
    // SDL keycodes for letters and digits equal their ASCII codes, so the cast gives the character
    // itself.
    if (k >= SDLK_a && k <= SDLK_z) return std::string(1, char(k));
    if (k >= SDLK_0 && k <= SDLK_9) return std::string(1, char(k));
    std::string n = SDL_GetKeyName(k);
    // tolower needs a value in the unsigned char range; a byte of a UTF-8 key name may be negative
    // as a plain char.
    for (auto& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

// Makes a renderer with exactly the named driver, or leaves *out untouched and returns false.
bool tryRenderer(SDL_Window* w, const char* name, SDL_Renderer** out) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, name);
    Uint32 flags = SDL_RENDERER_TARGETTEXTURE |
                   (std::string(name) == "software" ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, flags);
    if (!r) return false;
    SDL_RendererInfo info;
    // The driver hint is a preference: SDL may hand back another driver that meets the flags.
    // Comparing the name keeps the caller's order of preference real, and target textures are
    // required because frames can be drawn through one.
    if (SDL_GetRendererInfo(r, &info) != 0 || std::string(info.name) != name ||
        !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        SDL_DestroyRenderer(r);
        return false;
    }
    *out = r;
    return true;
}

}  // namespace

struct Engine::Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Kept apart from the window pointer so that shutdown() can stop the subsystems even when
    // init() failed after starting them.
    bool sdlReady = false;  // the video, timer and event subsystems are started
};

SDL_Window* EngineSdl::window(const Engine& engine) { return engine.window_->window; }
SDL_Renderer* EngineSdl::renderer(const Engine& engine) { return engine.window_->renderer; }

Engine::Engine() : window_(std::make_unique<Window>()) {}

// Defined here, where Window, Graphics and Renderer are complete types, as the unique_ptr members
// need to delete them.
Engine::~Engine() { shutdown(); }

Engine* Engine::current() { return g_current; }

bool Engine::hasWindow() const { return window_->window != nullptr; }

bool Engine::readPixel(double x, double y, Color& out) {
    if (!renderer_) return false;
    // A frame drawn straight into the window cannot be read at content resolution: the stage is
    // drawn again, through the target, once until the next frame.
    if (!renderer_->frameInTarget()) renderer_->drawFrame(*stage_, background_, true);
    return renderer_->readPixel(x, y, out);
}

bool Engine::saveToPng(Handle object, const std::string& file) {
    return renderer_ && renderer_->renderToPng(*stage_, object, file);
}

// A second call on an open engine changes nothing and returns true; the new config is ignored.
bool Engine::init(const EngineConfig& config) {
    if (window_->window) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest-neighbour texture filtering
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");   // fingers arrive once, as touches
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        log::error(std::string("SDL cannot start: ") + SDL_GetError());
        return false;
    }
    window_->sdlReady = true;

    int ww = config.windowWidth, wh = config.windowHeight;
    if (ww <= 0 || wh <= 0) {
        // The rectangle's starting values serve if the display cannot be queried. With a usable
        // height of 1000 the window becomes 460 by 920; the height never goes below 480.
        SDL_Rect usable{0, 0, 1280, 800};
        SDL_GetDisplayUsableBounds(0, &usable);
        wh = std::max(480, int(usable.h * 0.92));
        ww = wh / 2;
    }
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (config.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    SDL_Window* window =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
    if (!window) {
        log::error(std::string("cannot open a window: ") + SDL_GetError());
        return false;
    }

    // An explicit SDL_RENDER_DRIVER is tried first, then the preferred order.
    std::vector<std::string> order;
    if (const char* env = SDL_getenv("SDL_RENDER_DRIVER"); env && *env) order.push_back(env);
    // A driver already named by the environment is not tried twice: with "software" set, the order
    // is software, opengles2, opengl.
    for (const char* n : {"opengles2", "opengl", "software"})
        if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    for (auto& name : order) {
        if (tryRenderer(window, name.c_str(), &window_->renderer)) {
            rendererName_ = name;
            break;
        }
    }
    if (!window_->renderer) {
        log::error(std::string("no renderer available: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    // Stored only now that a renderer exists, so hasWindow() implies both. The failure paths above
    // leave it null.
    window_->window = window;
    if (rendererName_ == "software") log::warning("using the software renderer: drawing will be slow");

    contentW_ = std::max(1, config.contentWidth);
    int pw = ww, ph = wh;
    SDL_GetRendererOutputSize(window_->renderer, &pw, &ph);
    // The height follows the drawable's shape in output pixels: 720 units across a 500 by 1000
    // output give 1440. The inner max avoids dividing by a zero width.
    contentH_ = std::max(1, int(std::lround(double(contentW_) * ph / std::max(1, pw))));

    // Order matters: the stage takes the graphics, and input, transitions and the frame renderer
    // are built on the stage or the SDL renderer made above.
    graphics_ = std::make_unique<Graphics>();
    stage_ = std::make_unique<Stage>(graphics_.get());
    input_ = std::make_unique<Input>(*stage_);
    transitions_ = std::make_unique<Transitions>(*stage_);
    renderer_ = std::make_unique<Renderer>(window_->renderer, contentW_, contentH_);
    SDL_StartTextInput();
    g_current = this;
    return true;
}

void Engine::shutdown() {
    if (g_current == this) g_current = nullptr;
    if (stage_) stage_->clear();
    timers_.cancelAll();
    if (transitions_) transitions_->cancelAll();
    // Users go before what they were built on: the engine's renderer before the SDL renderer,
    // input and transitions before the stage, the stage before its graphics.
    renderer_.reset();
    transitions_.reset();
    input_.reset();
    stage_.reset();
    graphics_.reset();
    Window& w = *window_;
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    w.renderer = nullptr;
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    if (w.sdlReady) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS);
        w.sdlReady = false;
    }
}

void Engine::setContentSize(int width, int height) {
    contentW_ = std::max(1, width);
    contentH_ = std::max(1, height);
    if (renderer_) renderer_->resize(contentW_, contentH_);
}

void Engine::setOrientation(Orientation o) {
    // Square content has no other orientation to turn to, so it is left alone.
    if (o == orientation() || contentW_ == contentH_) return;
    setContentSize(contentH_, contentW_);
    SDL_Window* window = window_->window;
    if (!window) return;
    Uint32 flags = SDL_GetWindowFlags(window);
    // The content has already been swapped here; a maximised or full-screen window keeps its size
    // and the letterbox absorbs the difference.
    if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // A window that already has the wanted shape, or is square, is not resized.
    if ((ww > wh) == (o == Orientation::Landscape) || ww == wh) return;
    std::swap(ww, wh);
    // A tall phone-shaped window turned on its side may not fit the screen: shrink it to fit,
    // keeping its shape, and centre it on its display.
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The cap of 1.0 means the window is never enlarged. A 500 by 1000 window turned to 1000
        // by 500 on a usable area of 800 by 600 gets a factor of 0.8 and ends at 800 by 400.
        double fit = std::min({1.0, double(usable.w) / ww, double(usable.h) / wh});
        ww = std::max(1, int(ww * fit)), wh = std::max(1, int(wh * fit));
    }
    SDL_SetWindowSize(window, ww, wh);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// Goes from window points to output pixels, then subtracts the letterbox origin and scales to
// units. With a 500 by 1000 window, a 1000 by 2000 output filled by 720 by 1440 content, (250,
// 500) becomes (500, 1000) and then (360, 720). Points in the bars fall outside the content range
// and are not clamped. Without a renderer the point comes back unchanged.
Vec2 Engine::windowToContent(double px, double py) const {
    int winW = 1, winH = 1, outW = 1, outH = 1;
    if (!renderer_) return {px, py};
    SDL_GetWindowSize(window_->window, &winW, &winH);
    SDL_GetRendererOutputSize(window_->renderer, &outW, &outH);
    // Window points to output pixels (they differ on high-density screens).
    double ox = px * outW / std::max(1, winW), oy = py * outH / std::max(1, winH);
    SDL_Rect lb = renderer_->letterbox();
    return {(ox - lb.x) * contentW_ / std::max(1, lb.w), (oy - lb.y) * contentH_ / std::max(1, lb.h)};
}

void EngineSdl::handleEvent(Engine& engine, const SDL_Event& e) {
    Input* input = engine.input_.get();
    // No input object exists before init() or after shutdown(), so events are dropped then.
    if (!input) return;
    auto windowToContent = [&engine](double x, double y) { return engine.windowToContent(x, y); };
    switch (e.type) {
        // Ends run() alone; step() does not look at this flag.
        case SDL_QUIT: engine.running_ = false; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            {
                Vec2 p = windowToContent(e.button.x, e.button.y);
                input->queueTouch(e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began : TouchPhase::Ended, 0, p.x, p.y);
            }
            break;
        case SDL_MOUSEMOTION:
            // Motion counts as a touch move only while the left button is held; plain hovering is
            // ignored.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK)) break;
            {
                Vec2 p = windowToContent(e.motion.x, e.motion.y);
                input->queueTouch(TouchPhase::Moved, 0, p.x, p.y);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int winW = 1, winH = 1;
            SDL_GetWindowSize(engine.window_->window, &winW, &winH);
            // Finger positions are fractions of the window, so they are scaled to window points
            // first to share the mouse's mapping.
            Vec2 p = windowToContent(e.tfinger.x * winW, e.tfinger.y * winH);
            TouchPhase ph = e.type == SDL_FINGERDOWN   ? TouchPhase::Began
                            : e.type == SDL_FINGERUP   ? TouchPhase::Ended
                                                       : TouchPhase::Moved;
            // The mouse uses touch id 0, so finger ids are shifted by one: finger 0 becomes 1 and
            // cannot be confused with it.
            input->queueTouch(ph, std::int64_t(e.tfinger.fingerId) + 1, p.x, p.y);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // Uses the fractional wheel amount when there is one, else whole notches; one notch
            // gives 60. A flipped direction is negated so the sign means the same on both
            // settings.
            double dy = (e.wheel.preciseY != 0 ? e.wheel.preciseY : e.wheel.y) * 60.0;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            Vec2 p = windowToContent(mx, my);
            input->queueWheel({dy, p.x, p.y});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent k;
            k.name = keyName(e.key.keysym.sym);
            k.phase = e.type == SDL_KEYDOWN ? "down" : "up";
            k.repeat = e.key.repeat != 0;
            k.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            k.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
            k.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            input->queueKey(std::move(k));
            break;
        }
        case SDL_TEXTINPUT: input->queueText({TextEvent::Kind::Input, e.text.text, 0, 0}); break;
        case SDL_TEXTEDITING:
            input->queueText({TextEvent::Kind::Editing, e.edit.text, e.edit.start, e.edit.length});
            break;
        default: break;
    }
}

void Engine::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) EngineSdl::handleEvent(*this, e);
}

// Ids start at 1 and are not reused, so a stale id cannot remove a later hook.
std::uint64_t Engine::addStageHook(FrameStage stage, StageHook fn) {
    hooks_.push_back({nextHook_, stage, std::move(fn)});
    return nextHook_++;
}

// Only marks the hook, because a hook may remove itself or another while runFrame() walks the
// list; the entry is erased after the stages. An unknown id does nothing.
void Engine::removeStageHook(std::uint64_t id) {
    for (auto& h : hooks_)
        if (h.id == id) h.removed = true;
}

void Engine::sampleColor(double x, double y, std::function<void(bool, Color)> callback) {
    if (callback) samples_.push_back({x, y, std::move(callback)});
}

// Time comes from the frame count, not the wall clock, so a slow frame still advances 1/60 s. The
// clock is set on timers and transitions before any callback runs.
void Engine::runFrame() {
    ++frame_;
    double now = timeMs();
    timers_.setClock(frame_, now);
    transitions_->setClock(frame_, now);

    input_->dispatch();
    tasks_.run();
    timers_.fire(frame_, now);
    transitions_->update(frame_, now);
    for (FrameStage st : {FrameStage::Physics, FrameStage::Collisions, FrameStage::Particles}) {
        // Walks by index and rereads the size, since a hook may add others; one added for the
        // current stage runs in this same frame.
        for (std::size_t i = 0; i < hooks_.size(); ++i) {
            if (hooks_[i].removed || hooks_[i].stage != st) continue;
            // Called through a copy: adding a hook can reallocate the vector and would destroy the
            // function while it runs.
            auto fn = hooks_[i].fn;
            fn(1.0 / 60.0);
        }
    }
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [](const Hook& h) { return h.removed; }), hooks_.end());

    // A waiting colour sample forces a draw even with rendering turned off, otherwise its callback
    // would never come.
    if (renderEnabled_ || !samples_.empty()) {
        renderer_->drawFrame(*stage_, background_, !samples_.empty());
        if (!samples_.empty()) {
            // Moved out first, so a callback that asks for another sample queues it for the next
            // frame instead of growing the list being walked.
            auto batch = std::move(samples_);
            samples_.clear();
            for (auto& s : batch) {
                Color c;
                bool ok = renderer_->readPixel(s.x, s.y, c);
                s.cb(ok, c);
            }
        }
        renderer_->present();
    }
}

void Engine::step(int frames) {
    if (!hasWindow()) return;
    for (int i = 0; i < frames; ++i) {
        pumpEvents();
        runFrame();
    }
}

void Engine::run() {
    if (!hasWindow()) return;
    running_ = true;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const Uint64 frameTicks = freq / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    while (running_) {
        pumpEvents();
        if (!running_) break;
        runFrame();
        // The deadline moves by a fixed step rather than from the current time, so a delay rounded
        // down to whole milliseconds does not accumulate. When up to ten frames late, frames run
        // without waiting until they catch up.
        next += frameTicks;
        Uint64 now = SDL_GetPerformanceCounter();
        if (now < next) {
            SDL_Delay(Uint32((next - now) * 1000 / freq));
        } else if (now - next > frameTicks * 10) {
            next = now;  // far behind (a stall): do not race to catch up
        }
    }
}

}  // namespace engine
