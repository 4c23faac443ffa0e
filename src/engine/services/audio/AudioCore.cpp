#include "engine/services/audio/AudioCore.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace engine::services::audio {

namespace {

double clamp01(double v) {
    if (!(v > 0.0)) return 0.0;  // also NaN
    return v > 1.0 ? 1.0 : v;
}

}  // namespace

// sounds_ starts with one unused entry, so the first load gets slot 1 and slot 0 can mean no
// sound.
AudioCore::AudioCore(FrameTasks& tasks)
    : tasks_(tasks), alive_(std::make_shared<Token>(Token{this})), weak_(alive_), sounds_(1) {
    volumes_.fill(1.0);
}

AudioCore::~AudioCore() = default;

// The token goes first, so ends already posted, or caused by the halts below, call nobody.
// Channels are halted before sounds_ is cleared, because the device may still be reading the
// samples.
void AudioCore::shutdown() {
    alive_.reset();
    for (int ch = 1; ch <= channelCount; ++ch)
        if (busy(ch)) halt(ch);
    playbacks_.clear();
    for (auto& c : current_) c.store(0);
    sounds_.clear();
    freeSlots_.clear();
}

AudioCore::Decoded* AudioCore::lookup(SoundId sound) const {
    // Slots are reused, so the number alone proves nothing: if slot 3 was at generation 5, release
    // moves it to 6 and the handle {3, 5} finds nothing, even after a new sound has moved in.
    if (sound.slot == 0 || sound.slot >= sounds_.size()) return nullptr;
    const SoundSlot& s = sounds_[sound.slot];
    return s.generation == sound.generation ? s.data.get() : nullptr;
}

const AudioCore::Active* AudioCore::current(int channel) const {
    if (!validChannel(channel)) return nullptr;
    // A mark without a record counts as no playback; play() sets the mark before it stores the
    // record.
    std::uint64_t gen = current_[channel].load();
    if (gen == 0) return nullptr;
    auto it = playbacks_.find(gen);
    return it == playbacks_.end() ? nullptr : &it->second;
}

AudioCore::Active* AudioCore::current(int channel) {
    return const_cast<Active*>(static_cast<const AudioCore*>(this)->current(channel));
}

LoadResult AudioCore::load(const fs::path& file, LoadMode mode) {
    LoadResult result;
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        result.error = "cannot read " + file.string() + ": it is a folder";
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = "cannot read " + file.string() + ": " +
                       (fs::exists(file, ec) ? "not readable" : "no such file");
        return result;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        result.error = "cannot read " + file.string();
        return result;
    }
    SoundFormat format = detectSoundFormat(bytes.data(), bytes.size());
    if (format == SoundFormat::Unknown) {
        result.error = file.string() + ": not a WAV, OGG or MP3 sound";
        return result;
    }
    std::string error;
    // The mixer's WAV readers divide by header fields: a file with none of them must not reach it.
    if (format == SoundFormat::Wav && !checkWavHeader(bytes.data(), bytes.size(), error)) {
        result.error = file.string() + ": cannot decode WAV: " + error;
        return result;
    }
    // The length comes from the frames before any decoder sees them: past the bound nothing is
    // decoded, whatever the file's metadata claims.
    double seconds = soundSeconds(bytes.data(), bytes.size(), format);
    auto tooLong = [&] {
        result.error = file.string() + ": the sound lasts " + std::to_string(long(seconds)) +
                       " s, longer than a sound may (" + std::to_string(long(maxSeconds)) + " s)";
        return result;
    };
    if (seconds > maxSeconds) return tooLong();
    std::unique_ptr<Decoded> data = prepare(file, std::move(bytes), format, mode, seconds, error);
    if (!data) {
        if (seconds > maxSeconds) return tooLong();
        result.error = file.string() + ": cannot decode " + std::string(soundFormatName(format)) +
                       (error.empty() ? "" : ": " + error);
        return result;
    }
    if (!(seconds >= 0) || seconds > maxSeconds) {
        if (seconds > maxSeconds) return tooLong();
        result.error = file.string() + ": cannot tell how long the sound lasts";
        return result;
    }
    result.decodedBytes = decodedBytes(seconds);
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(sounds_.size());
        sounds_.emplace_back();
    }
    sounds_[slot].data = std::move(data);
    result.sound = {slot, sounds_[slot].generation};
    return result;
}

void AudioCore::release(SoundId sound) {
    if (!lookup(sound)) return;
    // The device must not hold the sound's samples when they are freed.
    for (int ch = 1; ch <= channelCount; ++ch) {
        const Active* a = current(ch);
        if (a && a->sound == sound) stop(ch);
    }
    SoundSlot& s = sounds_[sound.slot];
    s.data.reset();
    ++s.generation;
    freeSlots_.push_back(sound.slot);
}

PlayResult AudioCore::play(SoundId sound, const PlayOptions& options) {
    PlayResult result;
    if (!deviceReady()) {
        result.error = "no audio output: " + deviceError();
        return result;
    }
    Decoded* data = lookup(sound);
    if (!data) {
        result.error = "the sound was released or never loaded";
        return result;
    }
    if (options.loops < -1) {
        result.error = "loops must be -1 (endless) or more";
        return result;
    }
    int ch = options.channel;
    if (ch == 0) {
        // A channel whose last playback ended in the device but whose end is not yet delivered is
        // taken only when no other is free: a caller that still counts the old playback on that
        // channel and stops it before its end arrives must not silence the new one.
        for (int c = 1; c <= channelCount && ch == 0; ++c)
            if (!busy(c) && current_[c].load() == 0) ch = c;
        for (int c = 1; c <= channelCount && ch == 0; ++c)
            if (!busy(c)) ch = c;
        if (ch == 0) {
            result.error = "no free audio channel";
            return result;
        }
    } else if (!validChannel(ch)) {
        result.error = "audio channel must be 0 (any free) or 1.." + std::to_string(channelCount);
        return result;
    } else {
        // The checks on the device, sound and loops come before this, so a request they refuse
        // does not interrupt the channel. A start that fails further down does: the old playback
        // is gone by then.
        stop(ch);
    }

    std::uint64_t gen = nextGeneration_++;
    // A playback that ended by itself and whose end is still on its way keeps its record; only the
    // channel's mark moves on.
    current_[ch].store(gen);
    applyGain(ch, outputGain(ch));
    std::string error;
    if (!start(ch, *data, options.loops, error)) {
        // No record exists yet, so a failed start never runs onComplete; the caller learns of it
        // from the error alone.
        current_[ch].store(0);
        result.error = error.empty() ? "the sound could not be played" : error;
        return result;
    }
    Active a;
    a.playback = {ch, gen};
    a.sound = sound;
    a.onComplete = options.onComplete;
    playbacks_.emplace(gen, std::move(a));
    result.playback = {ch, gen};
    return result;
}

void AudioCore::end(std::uint64_t generation, bool completed, bool deliverNow) {
    auto it = playbacks_.find(generation);
    if (it == playbacks_.end()) return;
    // The record is moved out and erased before the callback runs, so the callback may start or
    // stop playbacks itself, and a second end for this generation finds nothing.
    Active a = std::move(it->second);
    playbacks_.erase(it);
    std::uint64_t expected = generation;
    // Clears the mark only while it is still this playback's. If 7 finished by itself and 8 has
    // since started on the channel, the mark stays 8 and the end of 7 is still reported.
    current_[a.playback.channel].compare_exchange_strong(expected, 0);
    if (!a.onComplete) return;
    PlaybackEnd e{a.playback, a.sound, completed};
    if (deliverNow) {
        a.onComplete(e);
        return;
    }
    // A stop never calls back from inside the caller's own call: the end waits for the frame loop.
    tasks_.post([w = weak_, fn = std::move(a.onComplete), e] {
        if (w.lock()) fn(e);
    });
}

void AudioCore::stop(int channel) {
    const Active* a = current(channel);
    // A playback the device already finished is left to its own end, which reports it completed.
    if (!a || !busy(channel)) return;
    std::uint64_t gen = a->playback.generation;
    halt(channel);
    end(gen, false, false);
}

void AudioCore::stop(Playback playback) {
    if (!validChannel(playback.channel) || current_[playback.channel].load() != playback.generation) return;
    stop(playback.channel);
}

void AudioCore::stopAll() {
    for (int ch = 1; ch <= channelCount; ++ch) stop(ch);
}

void AudioCore::pause(int channel) {
    Active* a = current(channel);
    // Between the device finishing and the end being delivered, the record is still there but the
    // channel is not busy; such a playback cannot be paused. The playing and paused queries test
    // busy() for the same reason.
    if (!a || a->paused || !busy(channel)) return;
    pauseChannel(channel);
    a->paused = true;
}

void AudioCore::resume(int channel) {
    Active* a = current(channel);
    if (!a || !a->paused) return;
    resumeChannel(channel);
    a->paused = false;
}

bool AudioCore::isPlaying(int channel) const {
    const Active* a = current(channel);
    return a && !a->paused && busy(channel);
}

bool AudioCore::isPlaying(Playback playback) const {
    return validChannel(playback.channel) && current_[playback.channel].load() == playback.generation &&
           isPlaying(playback.channel);
}

bool AudioCore::isPaused(int channel) const {
    const Active* a = current(channel);
    return a && a->paused && busy(channel);
}

void AudioCore::setVolume(int channel, double volume) {
    if (!validChannel(channel)) return;
    volumes_[channel] = volume;
    applyGain(channel, outputGain(channel));
}

double AudioCore::volume(int channel) const {
    return validChannel(channel) ? volumes_[channel] : 0.0;
}

void AudioCore::setMasterVolume(double volume) {
    master_ = volume;
    // The master volume is part of every channel's gain, so a change is sent to all of them, idle
    // ones included.
    for (int ch = 1; ch <= channelCount; ++ch) applyGain(ch, outputGain(ch));
}

double AudioCore::masterVolume() const { return master_; }

double AudioCore::outputGain(int channel) const {
    if (!validChannel(channel)) return 0.0;
    // Each factor is clamped before multiplying: a channel at 1.5 with the master at 0.5 gives
    // 0.5, not 0.75.
    return clamp01(volumes_[channel]) * clamp01(master_);
}

void AudioCore::channelEnded(int channel) {
    if (!validChannel(channel)) return;
    std::uint64_t gen = current_[channel].load();
    if (gen == 0) return;
    // The generation alone names the playback (generations are never reused on any channel); a
    // stale end (the playback was stopped, or replaced) finds no record and does nothing.
    tasks_.post([w = weak_, gen] {
        if (auto t = w.lock()) t->core->end(gen, true, true);
    });
}

}  // namespace engine::services::audio
