// Sound and vibration blocks. A sound is loaded as a stream on its first play and kept in
// `playSounds` under its id; `playingSounds` holds the channel it last started on, and only while
// it plays there: a stop clears the entry at once, a playback that runs to its end clears it from
// its completion. So a later stop never silences another sound that has taken the channel since.

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// The Lua local `key` for the chosen sound, or null when none is chosen.
std::optional<std::string> soundKey(const BlockRecord& r) {
    const Id* id = chosenId(r, 0);
    if (!id) return std::nullopt;
    return "local key = " + id->text() + "\n";
}

// Stops the sound's channel, if it still plays there, and forgets it.
const char* kStopChannel =
    "if playingSounds[key] then\naudio.stop(playingSounds[key])\nplayingSounds[key] = nil\nend\n";

// From its start, once. The file keeps the picked bytes under ".mp3" whatever they are; the audio
// service recognises the format from the content. A file that is missing or cannot be decoded
// fails the unit, and nothing plays.
BlockCode playSound(const BlockRecord& r, BuildContext& ctx) {
    auto key = soundKey(r);
    if (!key) return {};
    std::string path = ctx.ownFolder + " .. " + luaString("/sound_" + chosenId(r, 0)->text() + ".mp3");
    return code(*key + "if playSounds[key] == nil then playSounds[key] = audio.loadStream(" + path +
                ", \"documents\") end\n" + kStopChannel +
                "local channel\nchannel = audio.play(playSounds[key], {onComplete = function(event)\n"
                "if event.completed and playingSounds[key] == channel then playingSounds[key] = nil end\nend})\n"
                "playingSounds[key] = channel");
}

// Stops the sound and releases its stream, so the next play loads the file again.
BlockCode stopSound(const BlockRecord& r, BuildContext&) {
    auto key = soundKey(r);
    if (!key) return {};
    return code(*key + kStopChannel +
                "if playSounds[key] then\naudio.release(playSounds[key])\nplaySounds[key] = nil\nend");
}

BlockCode stopAllSounds(const BlockRecord&, BuildContext&) {
    return code(
        "audio.stop()\nfor key, stream in pairs(playSounds) do\naudio.release(stream)\nplaySounds[key] = nil\nend\n"
        "for key in pairs(playingSounds) do playingSounds[key] = nil end");
}

// The master volume, a fraction; neither block limits it (the service keeps what is heard in 0..1).
BlockCode setVolumeSound(const BlockRecord& r, BuildContext& ctx) {
    return code("audio.setVolume(" + formulaParam(r, 0, ctx) + " / 100)");
}

BlockCode editVolumeSound(const BlockRecord& r, BuildContext& ctx) {
    return code("audio.setVolume(audio.getVolume() + " + formulaParam(r, 0, ctx) + " / 100)");
}

// One pulse every 100 ms for the given seconds, the first 100 ms after the block. The count of
// pulses is whole; a time that gives less than one pulse (0 s or less among them) starts nothing,
// where a timer count of 0 would pulse without end.
BlockCode vibration(const BlockRecord& r, BuildContext& ctx) {
    return code("local count = math.floor(" + formulaParam(r, 0, ctx) +
                " * 1000 / 100)\nif count >= 1 then timer.new(100, function() device.vibrate() end, count) end");
}

}  // namespace

void registerSound(BlockTable& t) {
    t.block("playSound", &playSound);
    t.block("stopSound", &stopSound);
    t.block("stopAllSounds", &stopAllSounds);
    t.block("setVolumeSound", &setVolumeSound);
    t.block("editVolumeSound", &editVolumeSound);
    t.block("vibration", &vibration);
}

}  // namespace lurvando::game::blocks
