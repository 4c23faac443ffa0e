#pragma once
// Audio for headless tests: the shared bookkeeping of every output over a pretend device. It
// records what the device was asked to do and lets a test end a channel's playback by hand, as the
// device does when a sound reaches its end. Loads read and check real files, as the real form does;
// a sound whose frames do not tell its length (an OGG) counts as lasting one second.

#include "engine/services/audio/AudioCore.h"

#include <string>
#include <vector>

namespace engine::services::audio {

class FakeAudio final : public AudioCore {
public:
    // output false: behaves as the silent form (play fails).
    explicit FakeAudio(FrameTasks& tasks, bool output = true);
    ~FakeAudio() override;

    // Device calls in order: "start <channel> loops <n> <file name>", "halt <channel>",
    // "pause <channel>", "resume <channel>".
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // The channel's playback reaches its end; the end arrives at the next FrameTasks::run().
    // A looping playback ends too. Does nothing on an idle channel.
    void finish(int channel);

    // The gain the device was last given for the channel.
    double deviceGain(int channel) const;

private:
    bool deviceReady() const override { return output_; }
    std::string deviceError() const override { return "the fake has no output"; }
    std::unique_ptr<Decoded> prepare(const std::filesystem::path& file, std::vector<unsigned char> bytes,
                                     SoundFormat format, LoadMode mode, double& seconds,
                                     std::string& error) override;
    bool start(int channel, Decoded& sound, int loops, std::string& error) override;
    void halt(int channel) override;
    void pauseChannel(int channel) override;
    void resumeChannel(int channel) override;
    bool busy(int channel) const override;
    void applyGain(int channel, double gain) override;

    bool output_;
    std::vector<std::string> calls_;
    std::array<bool, channelCount + 1> busy_{};
    std::array<double, channelCount + 1> gains_{};
};

}  // namespace engine::services::audio
