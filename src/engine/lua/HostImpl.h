#pragma once
// The game host's internals, shared by the binding files (GameHost.cpp, Display*.cpp, TimeLib.cpp,
// InputLib.cpp, PhysicsLib.cpp). Not for use outside src/engine/lua.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/lua/GameHost.h"
#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace engine::services::web {
class DownloadQuota;
}

namespace engine::lua {

struct PhysicsBinding;  // PhysicsLib.cpp

// One loop of the game's scheduler (Loops.cpp).
struct Loop {
    std::uint64_t id = 0;
    double delay = 0;     // ms between passes
    double due = 0;       // engine clock (ms) of the next pass
    int remaining = 0;    // passes in all; <= 0: without end
    int count = 0;        // passes run
    std::uint64_t createdFrame = 0;
    bool ended = false;   // kept until the scheduler next drops ended slots
};

// Loop ids lie far above the engine's timer ids, so timer.cancel tells them apart.
constexpr std::uint64_t kFirstLoopId = std::uint64_t(1) << 40;

struct LoopSet {
    std::vector<Loop> loops;  // in start order; their pass functions in GameHost::Impl::loopPasses
    std::uint64_t nextId = kFirstLoopId;
    std::uint64_t engineTimer = 0;  // the engine timer that runs the scheduler; 0: none yet
    bool anyEnded = false;
    bool running = false;  // passes are running (slots are then only marked ended)
    // The present call of passes: the slots whose passes it takes, in start order, and how many
    // of those passes have been counted.
    std::vector<std::size_t> due;
    std::size_t counted = 0;
    std::size_t begun = 0;  // PUC Lua: the position (from 1) of the pass begun last
    // A pass of the present call was stopped: its slot, and where it was stopped.
    bool stopped = false;
    std::size_t stoppedSlot = 0;
    std::string stoppedTraceback;
};

struct GameHost::Impl {
    Impl(Engine& e, GameHostConfig c);

    Engine& engine;
    GameHostConfig config;
    State state;
    std::uint32_t owner;
    bool shutDown = false;
    bool halted = false;  // halt(): no timer, loop or transition of the game runs any more
    // Alive until shutdown: closures the engine holds (timers, listeners) do nothing once it expires.
    std::shared_ptr<int> life = std::make_shared<int>(0);

    // Registry references.
    int objectsWeak = LUA_NOREF;  // light userdata key -> userdata, weak values (identity)
    int objectsLive = LUA_NOREF;  // the same for live objects, strong (custom fields survive)
    int members = LUA_NOREF;      // name -> method function or property number
    int objectMeta = LUA_NOREF;
    int noFields = LUA_NOREF;     // the shared empty environment of objects without custom fields
    int objectBoxes = LUA_NOREF;  // LuaJIT: every object value -> true, weak keys
    int objectFields = LUA_NOREF; // LuaJIT: live object value -> its own field table, strong

    int loopRunner = LUA_NOREF;   // what runs a call's passes: a Lua function (LuaJIT), a C one (PUC)
    int loopPasses = LUA_NOREF;   // slot i's pass function at [i + 1], false once it ended
    int loopArgs = LUA_NOREF;     // slot i's pass argument at [i + 1]; the table itself: none
    int loopSkips = LUA_NOREF;    // LuaJIT: the positions in loopPasses a call of passes skips
    int soundMeta = LUA_NOREF;    // metatable of sound values
    // Runs the game's emitters; made with the first one, dropped at shutdown.
    std::unique_ptr<particles::ParticleSystem> particles;

    std::unordered_set<std::uint64_t> liveKeys;  // keys in objectsLive
    LoopSet loops;
    std::unordered_set<std::uint64_t> created;   // display objects the game made, while on the stage
    std::unordered_map<std::uint64_t, std::size_t> textBytes;  // charged to the state: text pictures, line points
    // Sounds the game loaded and has not released (slot << 32 | generation), with the bytes their
    // decoded samples are charged to the state: released at shutdown, which also stops every
    // channel playing them.
    std::unordered_map<std::uint64_t, std::size_t> sounds;
    std::unordered_set<std::uint64_t> timers;
    std::unordered_set<std::uint64_t> transitions;
    std::unordered_set<std::uint64_t> listeners;                                    // global input
    std::unordered_map<std::uint64_t, std::unordered_set<std::uint64_t>> objectListeners;  // handle key -> ids
    std::uint64_t removeObserver = 0;
    double lastLinkMs = -1;  // engine time of the last link network.openURL handed on
    // What the game's downloads may hold (config.downloadQuotaBytes), and with ownTemporaryFolder
    // the name of its own folder inside the temporary folder ("game-<process>-<owner>"), else empty.
    std::shared_ptr<services::web::DownloadQuota> downloads;
    std::string temporaryName;

    // The frame budget: the last frame whose allowance was used up, how many frames in a row were,
    // the last stopped call, and the timers whose firing waits for the next frame.
    std::uint64_t spentFrame = 0;
    int spentStreak = 0;
    CallResult lastStop;
    std::unordered_set<std::uint64_t> waitingTimers;

    struct Property {
        PropertyGet get;
        PropertySet set;
    };
    std::vector<Property> extraProperties;  // property numbers kExtraProperty + i

    // The game's physics world and what it remembers between worlds; made on first use.
    std::shared_ptr<PhysicsBinding> physics;

    bool engineUp() const { return engine.hasWindow(); }
    Stage& stage() { return engine.stage(); }

    // Calls a Lua value from the engine: protected, watched, reported to the sink when it fails.
    CallResult invoke(const Ref& fn, const std::function<int(lua_State*)>& pushArgs, int results,
                  const std::function<void(lua_State*)>& take, const char* context);

    void onRemoved(Handle h);
    void shutdownNow();  // GameHost::shutdown

    // The present frame's allowance is used up.
    bool budgetSpent();
    // When it is, runs `again` in the next frame instead and gives true.
    bool deferIfSpent(std::function<void()> again);
    // After a call: counts frames used up in a row and ends the game after kSpentFramesToEnd.
    void noteBudget(const CallResult& r);
    // Ends the game for work of the engine's own that went past its budget or cap (`message`
    // says which), as noteBudget does: through config.overBudget, else reported and shut down.
    void endForOverrun(const std::string& message);
};

// The host whose function is running (upvalue 1 of every binding function).
inline GameHost::Impl& host(lua_State* L) {
    return *static_cast<GameHost::Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
}

constexpr int kExtraProperty = 1000;
constexpr double kLinkGapMs = 500;  // network.openURL: at most one link per half second

// DisplayObjects.cpp
void openObjects(GameHost::Impl& h, lua_State* L);
void pushObject(GameHost::Impl& h, lua_State* L, Handle handle);
Handle toObject(GameHost::Impl& h, lua_State* L, int index);
Handle checkObject(GameHost::Impl& h, lua_State* L, int index, const char* what);
Handle optObject(GameHost::Impl& h, lua_State* L, int index, const char* what);  // nil -> null handle
Color checkColor(lua_State* L, int first, const char* what);                     // r, g, b [, a]
// The folder choice at index for a file the game names by `path`; a "documents" file outside the
// host's documentsFolder is refused (Error), whatever the path says. A "temporary" file of a game
// with its own temporary folder lies in that folder: `path` is made to lead there.
BaseDir checkFolder(lua_State* L, int index, std::string& path, const char* what);
// A font a game may name: "" or "system" (the system font), or a file under the resource folder.
std::string checkFont(lua_State* L, int index, const char* what);

// After a text of the game was laid out again: counts its picture against the memory cap (over the
// cap the text is emptied and the call stopped) and lets the watchdog see the rendering time.
void chargeText(GameHost::Impl& h, Handle o);

// DisplayMethods.cpp
void addObjectMethods(GameHost::Impl& h, lua_State* L, int members);
// A touch event as the table listeners get (phase, id, x, y, xStart, yStart); no target.
void pushTouch(GameHost::Impl& h, lua_State* L, const TouchEvent& e);

// DisplayLib.cpp, TimeLib.cpp, InputLib.cpp, PhysicsLib.cpp
void openGfx(GameHost::Impl& h, lua_State* L);
void openTime(GameHost::Impl& h, lua_State* L);
void openInput(GameHost::Impl& h, lua_State* L);
void openPhysics(GameHost::Impl& h, lua_State* L);
// Destroys the game's physics world with its bodies and collision listeners.
void closePhysics(GameHost::Impl& h);
// NetLib.cpp; removeDownloads takes away the game's own download folder (shutdown).
void openNetwork(GameHost::Impl& h, lua_State* L);
void removeDownloads(GameHost::Impl& h);
// AudioLib.cpp: the audio table; releaseSounds frees what the game still holds (shutdown).
void openAudio(GameHost::Impl& h, lua_State* L);
void releaseSounds(GameHost::Impl& h);
// DeviceLib.cpp
void openDevice(GameHost::Impl& h, lua_State* L);
// ParticlesLib.cpp: gfx.emitter (after openGfx)
void openParticles(GameHost::Impl& h, lua_State* L);

// Loops.cpp: the scheduler. startLoop takes the function at fnIndex (its first pass comes in a
// later frame, after delayMs) and, when argIndex is not 0, the value there, which every pass gets
// as its one argument; it charges the slot to the game's memory cap, refusing it past the cap
// (Error); endLoop is false for an id that is not a live loop; endAllLoops
// also forgets the scheduler's timer, which timer.cancelAll has cancelled; haltLoops only marks
// every loop ended (halt and shutdown), so that no pass runs any more, not even in the present
// frame. runLoops runs the frame's due passes (called by the scheduler's timer).
void openLoops(GameHost::Impl& h, lua_State* L);
std::uint64_t startLoop(GameHost::Impl& h, lua_State* L, int fnIndex, int argIndex, double delayMs, int iterations);
bool endLoop(GameHost::Impl& h, std::uint64_t id);
void endAllLoops(GameHost::Impl& h, lua_State* L);
void haltLoops(GameHost::Impl& h);
void runLoops(GameHost::Impl& h);
std::size_t liveLoops(GameHost::Impl& h);

}  // namespace engine::lua
