// The audio table of a game: sounds loaded as streams, played on the numbered channels of the
// engine's audio service, stopped, released, and the volumes. A sound is a userdata holding the
// service's handle (slot and generation), so a released sound stays a harmless value. The host
// keeps the sounds the game holds and releases them when the game ends, which also silences every
// channel playing them. Each sound's decoded samples are charged to the game's memory cap from its
// load until its release: a load past the cap is refused, so sounds loaded again and again cannot
// take the process's memory.

#include <cstring>
#include <string>

#include "engine/lua/HostImpl.h"
#include "engine/services/audio/Audio.h"

namespace engine::lua {
namespace {

struct SoundBox {
    services::audio::SoundId id;
};

// Each loaded sound holds a slot of the service: a game may hold only so many at once.
constexpr std::size_t kMaxSounds = 256;

std::uint64_t soundKey(services::audio::SoundId id) { return (std::uint64_t(id.slot) << 32) | id.generation; }

services::audio::Audio& service(GameHost::Impl& h, const char* what) {
    if (!h.config.audio) throw Error(std::string(what) + ": there is no audio output");
    return *h.config.audio;
}

SoundBox* toSound(GameHost::Impl& h, lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.soundMeta);
    bool ours = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return ours ? static_cast<SoundBox*>(lua_touserdata(L, index)) : nullptr;
}

SoundBox& checkSound(GameHost::Impl& h, lua_State* L, int index, const char* what) {
    SoundBox* s = toSound(h, L, index);
    if (!s) throw Error(std::string(what) + ": sound expected, got " + typeName(L, index));
    return *s;
}

int checkChannel(lua_State* L, int index, const char* what) {
    return int(checkInteger(L, index, what, 1, services::audio::Audio::channelCount));
}

// audio.loadStream(path, folder): the file checked now (WAV, OGG or MP3 by its bytes), decoded when
// first played. An error when it is missing or no sound.
int loadStream(lua_State* L) {
    GameHost::Impl& h = host(L);
    std::string path = checkString(L, 1, "audio.loadStream (path)");
    BaseDir base = checkFolder(L, 2, path, "audio.loadStream (folder)");
    if (h.shutDown) throw Error("audio.loadStream: the game has ended");
    services::audio::Audio& a = service(h, "audio.loadStream");
    if (h.sounds.size() >= kMaxSounds)
        throw Error("audio.loadStream: too many sounds (at most " + std::to_string(kMaxSounds) + " at once)");
    auto file = Paths::resolve(path, base);
    if (file.empty()) throw Error("audio.loadStream: path refused: '" + path + "'");
    services::audio::LoadResult r = a.load(file, services::audio::LoadMode::Stream);
    if (!r.ok()) throw Error("audio.loadStream: cannot load '" + path + "': " + r.error);
    if (!h.state.charge(std::ptrdiff_t(r.decodedBytes))) {
        a.release(r.sound);
        throw Error("audio.loadStream: '" + path + "': " + h.state.stopMessage());
    }
    h.sounds.emplace(soundKey(r.sound), r.decodedBytes);
    auto* box = static_cast<SoundBox*>(lua_newuserdata(L, sizeof(SoundBox)));
    box->id = r.sound;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.soundMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// A playback's end for its onComplete, or, when the frame's budget is used up, in the next frame.
void deliverEnd(GameHost::Impl& h, const Ref& fn, bool completed, int channel) {
    if (h.deferIfSpent([&h, fn, completed, channel] { deliverEnd(h, fn, completed, channel); })) return;
    h.invoke(
        fn,
        [&](lua_State* T) {
            lua_createtable(T, 0, 2);
            lua_pushboolean(T, completed);
            lua_setfield(T, -2, "completed");
            lua_pushinteger(T, channel);
            lua_setfield(T, -2, "channel");
            return 1;
        },
        0, {}, "audio completion");
}

// audio.play(sound [, {channel=, loops=, onComplete=}]): the channel it plays on. onComplete(event)
// runs once when the playback ends: event.completed true when it ran to its end, false when it was
// stopped, replaced or its sound released; event.channel. An error when nothing started.
int play(lua_State* L) {
    GameHost::Impl& h = host(L);
    SoundBox& s = checkSound(h, L, 1, "audio.play");
    services::audio::PlayOptions options;
    Ref fn;
    if (!lua_isnoneornil(L, 2)) {
        checkTable(L, 2, "audio.play (options)");
        checkOptionKeys(L, 2, "audio.play", {"channel", "loops", "onComplete"});
        lua_getfield(L, 2, "channel");
        if (!lua_isnil(L, -1))
            options.channel = int(checkInteger(L, -1, "audio.play (channel)", 0, services::audio::Audio::channelCount));
        lua_pop(L, 1);
        lua_getfield(L, 2, "loops");
        if (!lua_isnil(L, -1)) options.loops = int(checkInteger(L, -1, "audio.play (loops)", -1, 1 << 20));
        lua_pop(L, 1);
        lua_getfield(L, 2, "onComplete");
        if (!lua_isnil(L, -1)) {
            checkFunction(L, -1, "audio.play (onComplete)");
            fn = Ref(h.state, -1);
        }
        lua_pop(L, 1);
    }
    if (h.shutDown) throw Error("audio.play: the game has ended");
    // Starting a playback is work in C that no counter sees: each one reads the deadline.
    if (State* st = State::from(L); st && !st->spend(1)) throw Error(st->stopMessage());
    services::audio::Audio& a = service(h, "audio.play");
    if (fn.valid()) {
        std::weak_ptr<int> life = h.life;
        GameHost::Impl* self = &h;
        options.onComplete = [fn, life, self](const services::audio::PlaybackEnd& e) {
            if (!life.expired()) deliverEnd(*self, fn, e.completed, e.playback.channel);
        };
    }
    services::audio::PlayResult r = a.play(s.id, options);
    if (!r.ok()) throw Error("audio.play: " + r.error);
    lua_pushinteger(L, r.playback.channel);
    return 1;
}

// audio.stop([channel]): that channel, or every channel.
int stop(lua_State* L) {
    GameHost::Impl& h = host(L);
    int channel = lua_isnoneornil(L, 1) ? 0 : checkChannel(L, 1, "audio.stop");
    if (!h.config.audio) return 0;
    if (channel == 0) h.config.audio->stopAll();
    else h.config.audio->stop(channel);
    return 0;
}

// audio.release(sound): stops every channel playing it and frees it; releasing again does nothing.
int release(lua_State* L) {
    GameHost::Impl& h = host(L);
    SoundBox& s = checkSound(h, L, 1, "audio.release");
    auto held = h.sounds.find(soundKey(s.id));
    if (held == h.sounds.end()) return 0;
    h.state.charge(-std::ptrdiff_t(held->second));
    h.sounds.erase(held);
    if (h.config.audio) h.config.audio->release(s.id);
    return 0;
}

int isPlaying(lua_State* L) {
    GameHost::Impl& h = host(L);
    int channel = checkChannel(L, 1, "audio.isPlaying");
    lua_pushboolean(L, h.config.audio && h.config.audio->isPlaying(channel));
    return 1;
}

// audio.setVolume(volume [, channel]): the master volume, or the channel's. Kept as written; what
// is heard is each value clamped to 0..1.
int setVolume(lua_State* L) {
    GameHost::Impl& h = host(L);
    double v = checkNumber(L, 1, "audio.setVolume");
    int channel = lua_isnoneornil(L, 2) ? 0 : checkChannel(L, 2, "audio.setVolume (channel)");
    if (v != v) return 0;  // NaN: the old value stays
    if (!h.config.audio) return 0;
    if (channel == 0) h.config.audio->setMasterVolume(v);
    else h.config.audio->setVolume(channel, v);
    return 0;
}

int getVolume(lua_State* L) {
    GameHost::Impl& h = host(L);
    int channel = lua_isnoneornil(L, 1) ? 0 : checkChannel(L, 1, "audio.getVolume");
    double v = 1;
    if (h.config.audio) v = channel == 0 ? h.config.audio->masterVolume() : h.config.audio->volume(channel);
    lua_pushnumber(L, v);
    return 1;
}

int soundToString(lua_State* L) {
    GameHost::Impl& h = host(L);
    SoundBox* s = toSound(h, L, 1);
    bool held = s && h.sounds.count(soundKey(s->id));
    lua_pushstring(L, held ? "sound" : "sound (released)");
    return 1;
}

}  // namespace

void openAudio(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1, {entry<soundToString>("__tostring")}, &h);
    lua_pushliteral(L, "sound");
    lua_setfield(L, -2, "__name");
    lua_pushliteral(L, "locked");
    lua_setfield(L, -2, "__metatable");
    h.soundMeta = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    setFunctions(L, lua_gettop(L),
                 {entry<loadStream>("loadStream"), entry<play>("play"), entry<stop>("stop"), entry<release>("release"),
                  entry<isPlaying>("isPlaying"), entry<setVolume>("setVolume"), entry<getVolume>("getVolume")},
                 &h);
    lua_setglobal(L, "audio");
}

void releaseSounds(GameHost::Impl& h) {
    if (h.config.audio)
        for (const auto& [key, bytes] : h.sounds)
            h.config.audio->release({std::uint32_t(key >> 32), std::uint32_t(key & 0xFFFFFFFFu)});
    // The state closes after this, with its accounts.
    h.sounds.clear();
}

}  // namespace engine::lua
