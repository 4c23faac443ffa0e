#pragma once
// The host of one running game: a fresh sandboxed Lua state (see State.h) with the engine's
// binding (gfx, transition, timer, input, physics, network, audio, device;
// docs/engine-api.md) over the live engine.
//
// Ownership. Every timer, transition and listener the game creates carries the host's owner tag or
// is recorded by the host; shutdown() cancels exactly those, removes the listeners, releases the
// references, removes the display objects the game made and closes the state; the game's values
// for them are handles, so nothing dangles.
//
// Errors. Every call into Lua is protected and watched (State.h). An error that no Lua code
// catches, in a timer, a transition's completion or a listener, goes to the error sink and the
// engine goes on; a listener that fails counts as not having handled its event. A timer whose
// callback the watchdog or the memory cap stopped is cancelled, so it cannot stall every frame.
//
// Loops (timer.loop) run on one scheduler: a single call into Lua per frame runs every due pass
// in start order and allocates nothing of its own. A stopped pass ends its loop only.
//
// One budget per frame. All of the game's calls in one frame of the engine share one allowance of
// the watchdog's time (State::setFrameClock): a callback that runs past what the frame has left is
// stopped; once the frame's allowance is used up, the frame's remaining timer, transition, web and
// colour sample callbacks wait for the next frame (in the order they came), and touch and key
// listeners are not called (the event counts as not handled). A game that uses up the whole
// allowance in kSpentFramesToEnd frames in a row is ended (GameHostConfig::overBudget).
//
// One thread: the host is used on the frame loop only. It must be shut down (or destroyed) before
// the engine is.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Handle.h"
#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace engine {
class Engine;
namespace services {
class UrlOpener;
namespace web {
class Web;
}
namespace audio {
class Audio;
}
class Haptics;
}
}

namespace engine::lua {

enum class Orientation { Portrait, Landscape };

// Frames in a row whose whole budget a game may use before it is ended.
constexpr int kSpentFramesToEnd = 3;

struct GameHostConfig {
    Limits limits;
    ErrorSink errorSink;                                 // errors nobody caught; default: engine log
    std::function<void(Orientation)> lockOrientation;    // gfx.setOrientation; default: does nothing
    // network.get/download and network.openURL; without them the calls return nil / false. Both
    // must outlive the host; the game's web requests are dropped at shutdown.
    services::web::Web* web = nullptr;
    services::UrlOpener* urlOpener = nullptr;
    // The game used up its frame budget in kSpentFramesToEnd frames in a row, or its physics step
    // alone took longer than a call may or took the world past the memory cap; `message` says so
    // ("script stopped: the game used up ..."), `traceback` where the last stopped call was. The
    // system ends the game here (leaving it as Back does); without a handler the host reports the
    // message with the innermost place ("game:228: script stopped: ...") and shuts itself down.
    std::function<void(const std::string& message, const std::string& traceback)> overBudget;
    // audio.* and device.vibrate; without them audio.loadStream fails and vibrate does nothing.
    // Both must outlive the host; at shutdown the game's sounds are released, which stops every
    // channel playing them.
    services::audio::Audio* audio = nullptr;
    services::Haptics* haptics = nullptr;
    // The part of the documents folder the game may read ("project_3"; relative, no ".."): a
    // file the game names in the "documents" folder must lie inside it, symbolic links resolved.
    // Empty: the whole documents folder.
    std::string documentsFolder;
    // Downloads. With ownTemporaryFolder the game gets a folder of its own inside the temporary
    // folder: its downloads land there, a file it names in the "temporary" folder is read from
    // there, and the folder goes, with what it holds, when the game ends. Without it downloads land
    // in the temporary folder itself and stay. Either way the files a game's downloads hold at once
    // are bounded by downloadQuotaBytes: a download that would pass it fails with an error.
    bool ownTemporaryFolder = false;
    std::size_t downloadQuotaBytes = std::size_t(64) << 20;
};

class GameHost {
public:
    explicit GameHost(Engine& engine, GameHostConfig config = {});
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // Compiles the text as one chunk (bytecode refused) and runs it. The caller gets the error;
    // it is not reported to the sink. After shutdown: an error result.
    CallResult run(std::string_view code, const std::string& chunkName = "=game");

    // Adds a function of the system's to the game's globals: `name`, or the field `name` of the
    // global table `table` (made when missing). The function runs through the binding's wrapper.
    void setFunction(const std::string& name, Function fn);
    void setFunction(const std::string& table, const std::string& name, Function fn);

    // Extensions of display objects for other engine services (physics bodies): a method, or a
    // property with a getter that pushes one value and a setter that reads the value at valueIndex
    // (no setter: read-only). Names already in use are refused (std::invalid_argument).
    void addObjectMethod(const std::string& name, Function fn);
    using PropertyGet = std::function<void(lua_State*, Handle)>;
    using PropertySet = std::function<void(lua_State*, Handle, int valueIndex)>;
    void addObjectProperty(const std::string& name, PropertyGet get, PropertySet set = {});

    // Display objects across the boundary, for functions running inside this host's state: the
    // same handle always pushes the same Lua value; toObject gives null for anything else, and
    // checkObject throws Error("<what>: display object expected, got <type>").
    static void pushObject(lua_State* L, Handle h);
    static Handle toObject(lua_State* L, int index);
    static Handle checkObject(lua_State* L, int index, const char* what);

    // Cancels the game's timers and transitions, removes its listeners, removes from the stage
    // every display object the game made (wherever it put them), releases its references and
    // closes its state. Safe to call from inside the game (a Lua callback): the state then closes
    // when that callback returns, and nothing the game asks for after this point is registered.
    void shutdown();
    bool isShutDown() const;
    // Stops the game's clock work where it stands, without closing its state: its timers and
    // transitions are cancelled and its loops ended, also the passes still due in the frame that
    // runs now, so nothing more of the game runs from the engine's clock (its listeners still hear
    // input) until the caller shuts it down. Safe to call from inside the game or an error sink.
    void halt();

    State& state();
    Engine& engine();
    std::uint32_t owner() const;  // the tag on this game's timers and transitions

    // What the game holds now (tests): timers, loops, transitions, global listeners, object
    // listeners.
    std::size_t timerCount() const;
    std::size_t loopCount() const;
    std::size_t transitionCount() const;
    std::size_t listenerCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::lua
