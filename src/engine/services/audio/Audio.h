#pragma once
// Audio output: sounds loaded from files, played on numbered channels.
//
// Sounds and playbacks are held by value handles with generations. A handle of a released sound,
// or of a playback that has ended, stays safe to pass anywhere: calls given it do nothing (play
// fails with a message). Channels are numbered 1..channelCount, as games see them.
//
// Every playback ends exactly once, and its onComplete then runs on the frame loop (inside
// FrameTasks::run(), never from the call that stopped it and never from the audio thread): with
// completed = true when it ran to its end, false when it was stopped, replaced on its channel or its
// sound was released. Nothing runs after the service is destroyed.
//
// Volumes are kept as set (reads give the value written, 1.5 or -3 included); what reaches the
// output is each value clamped to 0..1, the channel's volume times the master volume.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace engine::services::audio {

struct SoundId {
    std::uint32_t slot = 0;  // 0: no sound
    std::uint32_t generation = 0;

    explicit operator bool() const { return slot != 0; }
    bool operator==(const SoundId&) const = default;
};

// One start of a sound on a channel; the generation tells it from later starts on that channel.
struct Playback {
    int channel = 0;  // 0: nothing was started
    std::uint64_t generation = 0;

    explicit operator bool() const { return channel != 0; }
    bool operator==(const Playback&) const = default;
};

// Stream: the file is read and checked now and decoded when first played. Whole: decoded now.
// Both play on any channel, several at once.
enum class LoadMode { Stream, Whole };

struct LoadResult {
    SoundId sound;
    std::string error;  // set when sound is empty
    // The memory its samples take once decoded (at the output's rate and format), whatever the mode:
    // what a caller that counts memory should count for the sound while it is loaded.
    std::size_t decodedBytes = 0;

    bool ok() const { return static_cast<bool>(sound); }
};

struct PlaybackEnd {
    Playback playback;
    SoundId sound;
    bool completed = false;  // true: ran to its end; false: stopped, replaced or released
};

struct PlayOptions {
    // 0: the lowest free channel (preferring channels whose last end has been delivered);
    // 1..channelCount: that one, stopping what plays there.
    int channel = 0;
    int loops = 0;    // extra repeats: 0 plays once, 2 three times, -1 until stopped; below -1 refused
    std::function<void(const PlaybackEnd&)> onComplete;  // optional; runs on the frame loop
};

struct PlayResult {
    Playback playback;
    std::string error;  // set when nothing was started

    bool ok() const { return static_cast<bool>(playback); }
};

class Audio {
public:
    static constexpr int channelCount = 32;
    // Sounds are decoded to the output's format: 44.1 kHz, 16-bit stereo (4 bytes a frame).
    static constexpr int outputRate = 44100;
    static constexpr std::size_t outputFrameBytes = 4;
    // The longest sound a load accepts: decoded, its samples take about 53 MB, and decoding it
    // (on its first play, in one call) takes a few hundred milliseconds.
    static constexpr double maxSeconds = 300;
    static std::size_t decodedBytes(double seconds) {
        return (static_cast<std::size_t>(seconds * outputRate) + 1) * outputFrameBytes;
    }

    virtual ~Audio() = default;

    // False when the device could not be opened: the service then works silently (loads still
    // check files; play fails with the reason).
    virtual bool hasOutput() const = 0;

    // Reads the file and recognises WAV, OGG or MP3 by its bytes, whatever its extension. A file
    // that is missing, unreadable, of another kind or that the decoder refuses gives an error
    // result, and so does one that lasts longer than maxSeconds or whose length neither its frames
    // nor the decoder can tell (a long sound at a low rate is a small file that decodes to
    // gigabytes). Cost: reads the whole file; Whole also decodes it to PCM (tens of ms for a minute).
    virtual LoadResult load(const std::filesystem::path& file, LoadMode mode) = 0;

    // Stops every channel playing the sound (their playbacks end, not completed), then frees it.
    virtual void release(SoundId sound) = 0;

    // Starts the sound from its beginning. Refuses a released sound, a channel out of range, loops
    // below -1, no free channel, and a silent service. A Stream sound is decoded on its first play.
    virtual PlayResult play(SoundId sound, const PlayOptions& options) = 0;

    virtual void stop(int channel) = 0;
    // Stops the playback only while it is still the one on its channel.
    virtual void stop(Playback playback) = 0;
    virtual void stopAll() = 0;

    virtual void pause(int channel) = 0;
    virtual void resume(int channel) = 0;

    // Playing and not paused.
    virtual bool isPlaying(int channel) const = 0;
    virtual bool isPlaying(Playback playback) const = 0;
    virtual bool isPaused(int channel) const = 0;

    // Per channel, kept for later playbacks on the channel; default 1. Out-of-range channels: no-op,
    // and volume() reads 0.
    virtual void setVolume(int channel, double volume) = 0;
    virtual double volume(int channel) const = 0;
    virtual void setMasterVolume(double volume) = 0;
    virtual double masterVolume() const = 0;
};

}  // namespace engine::services::audio
