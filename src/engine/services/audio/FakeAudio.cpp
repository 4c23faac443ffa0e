/*
 * Stands in for a sound device with a log of calls, a busy flag and a gain per channel. The base
 * class drives the hooks; a started channel stays busy until finish() or a halt clears its flag
 * and reports the end through channelEnded().
 */
#include "engine/services/audio/FakeAudio.h"

namespace engine::services::audio {

namespace {

class FakeSound final : public AudioCore::Decoded {
public:
    std::string name;
};

}  // namespace

FakeAudio::FakeAudio(FrameTasks& tasks, bool output) : AudioCore(tasks), output_(output) {
    // Seeds the gains so deviceGain() answers before any applyGain() call.
    for (int ch = 1; ch <= channelCount; ++ch) gains_[ch] = outputGain(ch);
}

// Must run here: once this destructor is done, the virtual halt() and its arrays are gone.
FakeAudio::~FakeAudio() { shutdown(); }

void FakeAudio::finish(int channel) {
    if (channel < 1 || channel > channelCount || !busy_[channel]) return;
    // Cleared before reporting, so a second finish() without a new start reports nothing.
    busy_[channel] = false;
    channelEnded(channel);
}

double FakeAudio::deviceGain(int channel) const {
    return channel >= 1 && channel <= channelCount ? gains_[channel] : 0.0;
}

std::unique_ptr<AudioCore::Decoded> FakeAudio::prepare(const std::filesystem::path& file, std::vector<unsigned char>,
                                                       SoundFormat, LoadMode, double& seconds, std::string&) {
    // Only an unknown length changes: -1 becomes 1, while 2.5 stays 2.5.
    if (seconds < 0) seconds = 1;
    auto sound = std::make_unique<FakeSound>();
    sound->name = file.filename().string();
    return sound;
}

bool FakeAudio::start(int channel, Decoded& sound, int loops, std::string&) {
    busy_[channel] = true;
    calls_.push_back("start " + std::to_string(channel) + " loops " + std::to_string(loops) + " " +
                     static_cast<FakeSound&>(sound).name);
    return true;
}

void FakeAudio::halt(int channel) {
    // Logged even for an idle channel, which reports no end.
    calls_.push_back("halt " + std::to_string(channel));
    if (busy_[channel]) {
        busy_[channel] = false;
        channelEnded(channel);  // as the mixer does: a halt reports the end too
    }
}

// Leaves the busy flag set, since a paused channel still counts as busy.
void FakeAudio::pauseChannel(int channel) { calls_.push_back("pause " + std::to_string(channel)); }

void FakeAudio::resumeChannel(int channel) { calls_.push_back("resume " + std::to_string(channel)); }

bool FakeAudio::busy(int channel) const { return busy_[channel]; }

void FakeAudio::applyGain(int channel, double gain) { gains_[channel] = gain; }

}  // namespace engine::services::audio
