#include "lurvando/game/runner.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Memory.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/lua/Support.h"
#include "engine/services/audio/Audio.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/paletteAndHex.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"
#include "lurvando/game/composer.h"
#include "lurvando/game/prelude.h"
#include "lurvando/game/saveKeys.h"

namespace lurvando::game {
namespace {

GameRunner* currentRunner = nullptr;

// The running project's variables and arrays files, project or object level; nothing else.
std::optional<DataFile> dataFileOf(std::string_view path, std::int32_t project) {
    auto tp = parseRecordPath(path);
    if (!tp || !tp->project || tp->project->value() != project) return std::nullopt;
    if (tp->level != Level::Project && tp->level != Level::Object) return std::nullopt;
    if (tp->text() != path) return std::nullopt;
    if (tp->leaf == "variables") return DataFile::Variables;
    if (tp->leaf == "arrays") return DataFile::Arrays;
    return std::nullopt;
}

void setNumber(lua_State* L, const char* name, double v) {
    lua_pushnumber(L, v);
    lua_setglobal(L, name);
}
void setBoolean(lua_State* L, const char* name, bool v) {
    lua_pushboolean(L, v);
    lua_setglobal(L, name);
}

}  // namespace

std::string gameErrorText(const std::string& message) {
    std::size_t i = 0;
    while (i < message.size() && !std::isdigit(static_cast<unsigned char>(message[i]))) ++i;
    if (i == message.size()) return "Ошибка:" + message;
    std::size_t j = i;
    while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j]))) ++j;
    std::string digits = message.substr(i, j - i);
    // Read as a number: leading zeros go, as they would in the language.
    std::size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    return "Ошибка:" + message + " строка:" + digits.substr(k);
}

GameRunner::GameRunner(engine::Engine& engine, engine::lua::Limits limits)
    : engine_(engine), limits_(limits), previous_(currentRunner) {
    currentRunner = this;
}

GameRunner::~GameRunner() {
    if (host_) host_->shutdown();
    host_.reset();
    retired_.reset();
    if (currentRunner == this) currentRunner = previous_;
}

GameRunner* GameRunner::current() { return currentRunner; }

RunResult scene_run_game(std::function<void()> restoreCallback) {
    if (!currentRunner) return {false, "no game runner"};
    return currentRunner->run(std::move(restoreCallback));
}

void GameRunner::markKept() {
    const engine::Stage& stage = engine_.stage();
    engine::Handle root = stage.root();
    for (std::size_t i = stage.numChildren(root); i-- > 0;) kept_.insert(stage.child(root, i).key());
}

void GameRunner::removeUnkept() {
    engine::Stage& stage = engine_.stage();
    engine::Handle root = stage.root();
    for (std::size_t i = stage.numChildren(root); i-- > 0;) {
        engine::Handle h = stage.child(root, i);
        if (h && !kept_.count(h.key())) stage.remove(h);
    }
}

void GameRunner::installGlobals(engine::lua::GameHost& host) {
    using engine::lua::checkNumber;
    using engine::lua::checkString;
    using engine::lua::Error;
    auto r = host.state().protect([](lua_State* L) {
        setNumber(L, "CENTER_X", g.CENTER_X);
        setNumber(L, "CENTER_Y", g.CENTER_Y);
        setBoolean(L, "isSim", g.isSim);
        setBoolean(L, "isWin", g.isWin);
        const auto& table = wordsTable();
        lua_createtable(L, int(table.size()), 0);
        for (std::size_t i = 1; i < table.size(); ++i) {
            lua_pushlstring(L, table[i].data(), table[i].size());
            lua_rawseti(L, -2, int(i));
        }
        lua_setglobal(L, "words");
    });
    if (!r.ok()) engine::log::warning("game host: " + r.message);

    host.setFunction("hexToRgb", [](lua_State* L) {
        if (!lua_isstring(L, 1)) throw Error("hexToRgb: text expected, got " + engine::lua::typeName(L, 1));
        auto c = lua_type(L, 1) == LUA_TSTRING ? hexToRgb(checkString(L, 1, "hexToRgb"))
                                               : std::array<double, 4>{0, 0, 0, 1};
        lua_createtable(L, 4, 0);
        for (int i = 0; i < 4; ++i) {
            lua_pushnumber(L, c[i]);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    });
    host.setFunction("rgbToHex", [](lua_State* L) {
        engine::lua::checkTable(L, 1, "rgbToHex");
        std::vector<double> values;
        int n = int(lua_objlen(L, 1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, i);
            double v = checkNumber(L, -1, "rgbToHex");
            lua_pop(L, 1);
            if (!std::isfinite(v) || std::fabs(v) > 1e12) throw Error("rgbToHex: finite colour values expected");
            values.push_back(v);
        }
        std::string s = rgbToHex(values);
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
    host.setFunction("removeAllObjects", [this](lua_State*) {
        removeUnkept();
        return 0;
    });
    host.setFunction("noremoveAllObjects", [this](lua_State*) {
        markKept();
        return 0;
    });
    std::weak_ptr<int> alive = alive_;
    host.setFunction("showOldScene", [this, alive](lua_State*) {
        if (!alive.expired() && running_) finish(true);
        return 0;
    });
    const std::int32_t project = *project_;
    host.setFunction("funsL", kGetSaveKey, [project](lua_State* L) {
        std::string path = checkString(L, 1, kGetSaveKey.c_str());
        if (!dataFileOf(path, project)) throw Error(kGetSaveKey + ": path refused");
        auto text = funsL::getSave(path);
        if (!text.ok()) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, text->data(), text->size());
        return 1;
    });
    host.setFunction("funsL", kWriteSaveKey, [project](lua_State* L) {
        std::string path = checkString(L, 1, kWriteSaveKey.c_str());
        std::string text = checkString(L, 2, (kWriteSaveKey + " (text)").c_str());
        auto file = dataFileOf(path, project);
        if (!file) throw Error(kWriteSaveKey + ": path refused");
        // The editor reads these files back; a text that is no valid list would damage them.
        if (!parseVariables(text, *file).ok()) throw Error(kWriteSaveKey + ": not a valid list");
        auto w = funsL::writeSave(path, text);
        if (!w.ok()) throw Error(kWriteSaveKey + ": " + w.error().message);
        return 0;
    });
    auto hr = host.run(prelude::hostFunctions(), "=host");
    if (!hr.ok()) engine::log::warning("game host: " + hr.message);
}

// Errors nobody caught in the game's callbacks. One that hit the memory cap ends the game: the
// cap lets the call fail, but every later callback of a game that has filled it fails too, so
// the game could only stall the app frame after frame.
void GameRunner::onGameError(const std::string& message) {
    engine::log::error("game: " + message);
    static const std::string kMemory = "script stopped: memory limit";
    std::size_t at = message.find(kMemory);
    if (at == std::string::npos || !running_) return;
    stopAtNextFrame("Ошибка:" + message.substr(at, message.find('\n', at) - at));
}

void GameRunner::stopAtNextFrame(const std::string& text) {
    if (stopPending_) return;
    stopPending_ = true;
    // Left at the start of the next frame: the failing callback's timer or listener is still
    // being delivered now, and shutting the host down under it would free it mid-call.
    std::weak_ptr<int> alive = alive_;
    engine::lua::GameHost* host = host_.get();
    // Meanwhile nothing more of the game runs: each further callback would fail on the full cap
    // and collect the whole state again.
    if (host) host->halt();
    engine_.tasks().post([this, alive, host, text] {
        if (alive.expired() || !running_ || host_.get() != host) return;
        finish(true);
        if (stopHandler_) stopHandler_(text);
    });
}

RunResult GameRunner::fail(const std::string& text) {
    engine::log::warning("game: " + text);
    finish(true, true);
    return {false, text};
}

RunResult GameRunner::run(std::function<void()> restoreCallback) {
    if (running_) return {false, "a game is already running"};
    retired_.reset();
    // The stage holds only the editor's objects now; marking them before the build means a build
    // that fails part way can never take the editor's screens with it.
    markKept();
    restore_ = std::move(restoreCallback);
    if (audio_) {
        std::vector<double> volumes{audio_->masterVolume()};
        for (int c = 1; c <= engine::services::audio::Audio::channelCount; ++c) volumes.push_back(audio_->volume(c));
        volumesBefore_ = std::move(volumes);
    }
    backKeyFlag_ = false;
    stopPending_ = false;
    std::optional<Id> project = openProject();
    if (!project) return fail("no open project");
    project_ = project->value();

    lua_ = std::string();
    BuildEnv env;
    env.contentWidth = engine_.contentWidth();
    env.contentHeight = engine_.contentHeight();
    env.afterOptions = [this] { engine_.setBackgroundColor(engine::Color{1, 1, 1, 1}); };
    try {
        backKeyFlag_ = composeProgram(*project, env, *lua_).backKeyFlag;
    } catch (const BuildError& e) {
        // The user reads the interface's words, the log the builder's own.
        engine::log::warning(std::string("game build stopped: ") + e.what());
        return fail("Ошибка: " + (e.shown.empty() ? words(505) : e.shown));
    } catch (const std::exception& e) {
        engine::log::warning(std::string("game build stopped: ") + e.what());
        return fail("Ошибка: " + words(505));
    }
    if (engine::log::debugEnabled()) engine::log::debug("game program:" + *lua_);
    markKept();

    engine::lua::GameHostConfig config;
    config.limits = limits_;
    config.web = web_;
    config.urlOpener = urlOpener_;
    std::weak_ptr<int> alive = alive_;
    config.errorSink = [this, alive](const std::string& message) {
        if (!alive.expired()) onGameError(message);
    };
    config.overBudget = [this, alive](const std::string& message, const std::string& traceback) {
        if (!alive.expired() && running_) endOverBudget(message, traceback);
    };
    config.audio = audio_;
    config.haptics = haptics_;
    config.documentsFolder = projectFolder(*project);
    // Downloads filled the shared temporary folder and stayed after the game.
    config.ownTemporaryFolder = true;
    config.lockOrientation = [this](engine::lua::Orientation o) {
        engine_.setOrientation(o == engine::lua::Orientation::Landscape ? engine::Orientation::Landscape
                                                                         : engine::Orientation::Portrait);
    };
    host_ = std::make_unique<engine::lua::GameHost>(engine_, config);
    installGlobals(*host_);
    running_ = true;
    auto r = host_->run(*lua_, "=game");
    if (!r.ok()) {
        if (!running_) return {false, gameErrorText(r.message)};  // already left from inside
        return fail(gameErrorText(r.message));
    }
    return {true, {}};
}

// The object of a program line: the object whose section of the program holds that line, by the
// scene function and the comment line that opens the section. A section that objects share (their
// scripts are copies) names the first of them.
std::string GameRunner::objectAt(long line) const {
    if (!lua_ || !project_ || line <= 0) return {};
    std::optional<Id> scene, object;
    std::size_t at = 0;
    for (long n = 1; n <= line && at <= lua_->size(); ++n) {
        std::size_t end = lua_->find('\n', at);
        if (end == std::string::npos) end = lua_->size();
        std::string_view text(lua_->data() + at, end - at);
        auto idAfter = [&](std::string_view prefix) -> std::optional<Id> {
            if (text.rfind(prefix, 0) != 0) return std::nullopt;
            std::size_t d = prefix.size(), e = d;
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
            return Id::parse(text.substr(d, e - d));
        };
        if (auto s = idAfter("function scene_")) scene = s, object.reset();
        if (auto o = idAfter("-- object_")) object = o;
        at = end + 1;
    }
    auto projectId = Id::make(*project_);
    if (!scene || !object || !projectId) return {};
    const Id wanted = *object;
    auto objects = funsL::readObjects(SceneRef{*projectId, *scene});
    if (!objects) return {};
    for (const ObjectsEntry& e : *objects)
        if (const auto* o = std::get_if<NamedId>(&e); o && o->id == wanted) return o->name;
    return {};
}

// The object of a `lua` block's chunk ("scene_1/object_2").
std::string GameRunner::objectNamed(const std::string& chunk) const {
    if (chunk.rfind("scene_", 0) != 0 || !project_) return {};
    const char* p = chunk.c_str() + 6;
    char* end = nullptr;
    long scene = std::strtol(p, &end, 10);
    if (end == p || std::strncmp(end, "/object_", 8) != 0) return {};
    long object = std::strtol(end + 8, nullptr, 10);
    auto projectId = Id::make(*project_);
    auto sceneId = Id::make(scene), objectId = Id::make(object);
    if (!projectId || !sceneId || !objectId) return {};
    auto objects = funsL::readObjects(SceneRef{*projectId, *sceneId});
    if (!objects) return {};
    for (const ObjectsEntry& e : *objects)
        if (const auto* o = std::get_if<NamedId>(&e); o && o->id == *objectId) return o->name;
    return {};
}

void GameRunner::endOverBudget(const std::string& message, const std::string& traceback) {
    // The innermost place of the project's code: a line of the program, or of a `lua` block.
    std::string chunk, name;
    long line = 0;
    std::size_t at = 0;
    while (at < traceback.size() && line == 0) {
        std::size_t end = traceback.find('\n', at);
        if (end == std::string::npos) end = traceback.size();
        std::string entry = traceback.substr(at, end - at);
        at = end + 1;
        std::size_t b = entry.find_first_not_of(" \t");
        std::size_t colon = b == std::string::npos ? std::string::npos : entry.find(':', b);
        if (colon == std::string::npos) continue;
        std::string src = entry.substr(b, colon - b);
        if (src != "game" && src.rfind("scene_", 0) != 0) continue;
        long n = std::strtol(entry.c_str() + colon + 1, nullptr, 10);
        if (n <= 0) continue;
        chunk = src;
        line = n;
    }
    if (chunk == "game") name = objectAt(line);
    else if (!chunk.empty()) name = objectNamed(chunk);
    std::string text = "Ошибка:" + (chunk.empty() ? "" : chunk + ":" + std::to_string(line) + ": ") + message +
                       (name.empty() ? "" : " (object \"" + name + "\")") +
                       (line > 0 ? " строка:" + std::to_string(line) : "");
    engine::log::warning("game: " + text);
    stopAtNextFrame(text);
}

void GameRunner::leave() {
    if (!running_) return;
    finish(true);
}

void GameRunner::finish(bool callRestore, bool keepProgram) {
    running_ = false;
    // A game's error report is built while it runs (objectAt reads the text then); once it has
    // ended nothing reads it, and a game of thousands of objects has megabytes of it.
    if (!keepProgram) lua_.reset();
    if (host_) {
        host_->shutdown();
        // Called from inside the game's own callback the host must outlive it; it goes at the
        // next build, or in the next frame.
        retired_ = std::move(host_);
        std::weak_ptr<int> alive = alive_;
        engine_.tasks().post([this, alive] {
            if (alive.expired() || !retired_ || retired_->state().running()) return;
            retired_.reset();
            // The game's state and objects are gone: their pages go back to the system.
            engine_.graphics().sweepCaches();
            engine_.renderer().releaseBuffers();
            engine::releaseFreedMemory();
        });
    }
    // Channel 1 goes with the game whichever way it ended, as the leaving steps stop it.
    if (audio_) audio_->stop(1);
    if (audio_ && volumesBefore_) {
        audio_->setMasterVolume((*volumesBefore_)[0]);
        for (int c = 1; c < int(volumesBefore_->size()); ++c) audio_->setVolume(c, (*volumesBefore_)[c]);
    }
    volumesBefore_.reset();
    removeUnkept();
    engine_.input().setMultitouch(false);
    engine_.setOrientation(engine::Orientation::Portrait);
    if (callRestore && restore_) {
        auto restore = restore_;
        restore();
    }
}

}  // namespace lurvando::game
