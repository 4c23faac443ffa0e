#pragma once
// Audio output through the SDL mixer: 32 mixing channels, 44.1 kHz stereo.
//
// The object initialises SDL's audio subsystem and opens the device for its lifetime. When either
// fails it is the silent form: hasOutput() is false, loads still check files, play fails with the
// reason, and the failure is logged once. The mixer is one per process: while one SdlAudio holds
// the device, another one is silent.
//
// Must be created and destroyed on the main thread, and destroyed before its FrameTasks.

#include "engine/services/audio/AudioCore.h"

#include <string>

namespace engine::services::audio {

class SdlAudio final : public AudioCore {
public:
    explicit SdlAudio(FrameTasks& tasks);
    ~SdlAudio() override;

private:
    bool deviceReady() const override { return open_; }
    std::string deviceError() const override { return error_; }
    std::unique_ptr<Decoded> prepare(const std::filesystem::path& file, std::vector<unsigned char> bytes,
                                     SoundFormat format, LoadMode mode, double& seconds,
                                     std::string& error) override;
    bool start(int channel, Decoded& sound, int loops, std::string& error) override;
    void halt(int channel) override;
    void pauseChannel(int channel) override;
    void resumeChannel(int channel) override;
    bool busy(int channel) const override;
    void applyGain(int channel, double gain) override;

    static void onChannelFinished(int mixerChannel);

    bool subsystem_ = false;
    bool open_ = false;
    std::string error_;
};

}  // namespace engine::services::audio
