#pragma once
// The game runner: `scene_run_game` builds the open project (g.IDPROJECT) into one Lua program,
// runs it in a fresh sandboxed game host and, when the game is left, cleans up and hands the
// screen back through the restore callback.
//
// The host of a build (engine::lua::GameHost: base, string, table, math, restricted os, utf8,
// json, the engine binding; a watchdog of about 2 s per call) gets the system's globals:
// CENTER_X, CENTER_Y, isSim, isWin, words, encodeList, removeAllObjects, noremoveAllObjects,
// hexToRgb, rgbToHex, showOldScene, timer.new, timer.GameNew and funsL with only the read and
// the write of a save (their keys in saveKeys.h), confined to the running project's variables
// and arrays files (project and object level); every other path is refused, and a write must be a
// valid variables or arrays list.
//
// Leaving a game (Back in a scene without a switched-on touchBack head, the exitGame block, or
// leave()): every display object on the stage that was not there when the game was compiled is
// removed, the game's timers, transitions and listeners are cancelled (the system's own go on),
// physics and multitouch go off, audio channel 1 stops, the host is shut down (which releases
// every sound the game loaded and so stops every channel playing one), the master and channel
// volumes return to what they were when run() was called, the orientation returns to portrait,
// and the restore callback runs once. A failed build or run leaves the same way.
//
// A game that uses up its whole time in several frames in a row (engine::lua::kSpentFramesToEnd)
// is left as one that reaches its memory cap is (below), and its error names the object whose
// script ran last and the line.
//
// Failures never strand the editor: a build, compile or top-level run that fails cleans up the
// same way, calls the restore callback and returns the error text. A game that reaches its memory
// cap while it runs (a clone made without end) is left the same way at once, and the stop handler
// gets the error text; other errors in its callbacks go to the log and the game goes on. Compile and top-level errors
// read "Ошибка:" + message + " строка:" + the first number of the message (the chunk is named
// "game", so that number is the program line); build errors are their own message.
//
// One thread; the runner must be destroyed before its engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "engine/lua/GameHost.h"

namespace lurvando::game {

struct RunResult {
    bool started = false;  // the top level ran; the game goes on in its listeners and timers
    std::string error;     // the text to show when it did not start
};

class GameRunner {
public:
    // The most recently made runner becomes current() until it is destroyed.
    explicit GameRunner(engine::Engine& engine, engine::lua::Limits limits = {});
    ~GameRunner();
    GameRunner(const GameRunner&) = delete;
    GameRunner& operator=(const GameRunner&) = delete;

    static GameRunner* current();

    // The web service and URL opener that games reach through `network` (both must outlive the
    // runner); without them web blocks get no answer and links open nothing. A game's requests
    // are dropped when it ends.
    void setNetwork(engine::services::web::Web* web, engine::services::UrlOpener* urlOpener) {
        web_ = web;
        urlOpener_ = urlOpener;
    }

    // Called with the error text ("Ошибка:" + the message) when a running game is ended because
    // it reached its memory cap: at the start of the frame after, the game is left as by Back
    // (restore callback included), then the handler runs.
    void setStopHandler(std::function<void(const std::string&)> handler) { stopHandler_ = std::move(handler); }

    // scene_run_game. Refused (an error result, restore not called) while a game runs.
    RunResult run(std::function<void()> restoreCallback);

    // Leaves the running game as Back does without touchBack scripts; nothing when none runs.
    void leave();

    // The audio output and the vibrator games reach through `audio` and `device` (both must outlive
    // the runner); without them sound blocks fail in their units and vibration does nothing.
    void setDevices(engine::services::audio::Audio* audio, engine::services::Haptics* haptics) {
        audio_ = audio;
        haptics_ = haptics;
    }

    bool running() const { return running_; }
    // The program text of the game (`lua`) while it runs; after a build or a start that failed,
    // the text composed so far, until the next build. Nothing before the first build nor after a
    // game that started has ended.
    const std::optional<std::string>& lua() const { return lua_; }
    bool backKeyFlag() const { return backKeyFlag_; }
    // The host of the running game (null when none runs).
    engine::lua::GameHost* host() { return running_ ? host_.get() : nullptr; }

    // Kept marks: the stage's children at compile time of any game so far, never cleared.
    bool isKept(engine::Handle h) const { return kept_.count(h.key()) != 0; }

private:
    void installGlobals(engine::lua::GameHost& host);
    void markKept();
    void removeUnkept();
    // Ends the game; `keepProgram`: its text stays readable (a build or a start that failed).
    void finish(bool callRestore, bool keepProgram = false);
    // Halts the game now and leaves it at the start of the next frame, showing `text` (once).
    void stopAtNextFrame(const std::string& text);
    RunResult fail(const std::string& text);
    void onGameError(const std::string& message);
    void endOverBudget(const std::string& message, const std::string& traceback);
    std::string objectAt(long line) const;
    std::string objectNamed(const std::string& chunk) const;

    engine::Engine& engine_;
    engine::lua::Limits limits_;
    std::unique_ptr<engine::lua::GameHost> host_;
    std::unique_ptr<engine::lua::GameHost> retired_;  // shut down from inside its own call
    std::function<void()> restore_;  // showOldScene
    std::function<void(const std::string&)> stopHandler_;
    std::optional<std::string> lua_;
    std::optional<std::int32_t> project_;
    bool running_ = false;
    bool backKeyFlag_ = false;
    bool stopPending_ = false;  // the memory cap was reached; the game ends at the next frame
    // The volumes in force when run() was called (master first, then channels 1..32): a game's
    // volume ends with it, so the editor's preview and later games are not left silent.
    std::optional<std::vector<double>> volumesBefore_;
    std::unordered_set<std::uint64_t> kept_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    GameRunner* previous_ = nullptr;
    engine::services::web::Web* web_ = nullptr;
    engine::services::UrlOpener* urlOpener_ = nullptr;
    engine::services::audio::Audio* audio_ = nullptr;
    engine::services::Haptics* haptics_ = nullptr;
};

// scene_run_game(restoreCallback) on the current runner; an error result when there is none.
RunResult scene_run_game(std::function<void()> restoreCallback);

// The error text of a failed compile or top-level run: "Ошибка:" + message + " строка:" + the
// first run of decimal digits of the message; without digits, "Ошибка:" + message alone.
std::string gameErrorText(const std::string& message);

}  // namespace lurvando::game
