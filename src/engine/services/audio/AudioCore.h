#pragma once
// What every audio output shares: sound slots with generations, which playback holds each channel,
// volumes, and delivering playback ends on the frame loop. A device backend (the SDL mixer, the
// fake) supplies the hooks below and never sees handles or callbacks.

#include "engine/core/FrameTasks.h"
#include "engine/services/audio/Audio.h"
#include "engine/services/audio/SoundFormat.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::services::audio {

class AudioCore : public Audio {
public:
    explicit AudioCore(FrameTasks& tasks);
    ~AudioCore() override;
    AudioCore(const AudioCore&) = delete;
    AudioCore& operator=(const AudioCore&) = delete;

    bool hasOutput() const override { return deviceReady(); }
    LoadResult load(const std::filesystem::path& file, LoadMode mode) override;
    void release(SoundId sound) override;
    PlayResult play(SoundId sound, const PlayOptions& options) override;
    void stop(int channel) override;
    void stop(Playback playback) override;
    void stopAll() override;
    void pause(int channel) override;
    void resume(int channel) override;
    bool isPlaying(int channel) const override;
    bool isPlaying(Playback playback) const override;
    bool isPaused(int channel) const override;
    void setVolume(int channel, double volume) override;
    double volume(int channel) const override;
    void setMasterVolume(double volume) override;
    double masterVolume() const override;

    // The output gain of a channel: its volume and the master volume, each clamped to 0..1 (NaN as
    // 0), multiplied.
    double outputGain(int channel) const;

    // Sounds loaded and not yet released (tests check that a caller gave back what it took).
    std::size_t soundCount() const { return sounds_.size() - 1 - freeSlots_.size(); }

    // Backend data of one loaded sound, opaque to the core.
    class Decoded {
    public:
        virtual ~Decoded() = default;
    };

protected:
    virtual bool deviceReady() const = 0;
    virtual std::string deviceError() const = 0;
    // Takes the file's bytes, already recognised as format; Whole decodes them now. Null with error
    // set when the decoder refuses them. `seconds` comes in as the length its frames tell (-1:
    // unknown); the backend raises it to what its decoder tells, when that is longer. A backend
    // must not decode a sound whose length came out above maxSeconds (the core refuses it), and
    // refuses one that decodes to clearly more than decodedBytes(seconds) (a length both misjudged).
    virtual std::unique_ptr<Decoded> prepare(const std::filesystem::path& file, std::vector<unsigned char> bytes,
                                             SoundFormat format, LoadMode mode, double& seconds,
                                             std::string& error) = 0;
    // Starts the sound on a channel (1-based) that the device has free.
    virtual bool start(int channel, Decoded& sound, int loops, std::string& error) = 0;
    // Stops the channel at once; may call channelEnded from inside (the core ignores that end).
    virtual void halt(int channel) = 0;
    virtual void pauseChannel(int channel) = 0;
    virtual void resumeChannel(int channel) = 0;
    // Playing or paused in the device.
    virtual bool busy(int channel) const = 0;
    virtual void applyGain(int channel, double gain) = 0;

    // For the backend, from any thread: the device finished the channel's playback by itself.
    // Cost: one post to the frame loop.
    void channelEnded(int channel);

    // For the backend's destructor, while its device is still open: halts every channel, frees
    // every sound and drops every pending end, so no callback runs afterwards.
    void shutdown();

private:
    struct SoundSlot {
        std::uint32_t generation = 1;
        std::unique_ptr<Decoded> data;
    };
    struct Active {
        Playback playback;
        SoundId sound;
        bool paused = false;
        std::function<void(const PlaybackEnd&)> onComplete;
    };
    struct Token {
        AudioCore* core;
    };

    static bool validChannel(int channel) { return channel >= 1 && channel <= channelCount; }
    Decoded* lookup(SoundId sound) const;
    const Active* current(int channel) const;
    Active* current(int channel);
    // Removes the playback's record and hands its end to the caller's callback: at once when
    // already on the frame loop (a device end), else at the next run().
    void end(std::uint64_t generation, bool completed, bool deliverNow);

    FrameTasks& tasks_;
    std::shared_ptr<Token> alive_;
    std::weak_ptr<Token> weak_;

    std::vector<SoundSlot> sounds_;  // index 0 unused, so slot 0 means "no sound"
    std::vector<std::uint32_t> freeSlots_;

    std::unordered_map<std::uint64_t, Active> playbacks_;  // started, end not yet delivered
    // Generation of the playback on each channel, 0 for none. Written on the main thread before a
    // start; read by the audio thread when the device ends the channel, so the end names the right
    // playback even when the channel is reused before the end is handled.
    std::array<std::atomic<std::uint64_t>, channelCount + 1> current_{};
    std::array<double, channelCount + 1> volumes_{};
    double master_ = 1.0;
    std::uint64_t nextGeneration_ = 1;
};

}  // namespace engine::services::audio
