// The bookkeeping shared by every audio output, driven through the fake device.

#include "engine/services/audio/FakeAudio.h"

#include "engine/services/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine::services::audio;

namespace {

// Each test gets a fresh fixture, so channel numbers and device logs start from nothing. audio is
// built on tasks and must be declared after it, which also makes it go first on destruction. Ends
// reach the ends list only when a test calls tasks.run(), which lets tests examine the state
// between a stop and its report.
class FakeAudioTest : public ::testing::Test {
protected:
    engine::FrameTasks tasks;
    FakeAudio audio{tasks};
    audiotest::ScratchDir dir;
    std::vector<PlaybackEnd> ends;

    // The file holds WAV data whatever its name says, so loading must not depend on the extension.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    SoundId loadSound(const std::string& name = "sound_1.mp3") {
        LoadResult r = audio.load(dir.write(name, audiotest::makeWav(0.05)), LoadMode::Stream);
        EXPECT_TRUE(r.ok()) << r.error;
        return r.sound;
    }
    // Channel 0 leaves the choice of channel to the audio object; real channels count from 1.
    PlayOptions recording(int channel = 0, int loops = 0) {
        PlayOptions o;
        o.channel = channel;
        o.loops = loops;
        o.onComplete = [this](const PlaybackEnd& e) { ends.push_back(e); };
        return o;
    }
};

}  // namespace

TEST_F(FakeAudioTest, PlaysOnLowestFreeChannelAndReusesIt) {
    SoundId s = loadSound();
    PlayResult a = audio.play(s, recording());
    PlayResult b = audio.play(s, recording());
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.playback.channel, 1);
    EXPECT_EQ(b.playback.channel, 2);

    // Stands for the device reaching the end of the sound by itself, so the end counts as
    // completed, unlike one caused by stop().
    audio.finish(1);
    EXPECT_TRUE(ends.empty()) << "an end is delivered on the frame loop, not from the device";
    tasks.run();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].playback, a.playback);
    EXPECT_EQ(ends[0].sound, s);
    EXPECT_TRUE(ends[0].completed);

    PlayResult c = audio.play(s, recording());
    EXPECT_EQ(c.playback.channel, 1);
    // The channel number repeats, so the generation is what tells a new playback from an old
    // handle to the same channel.
    EXPECT_NE(c.playback.generation, a.playback.generation);
}

TEST_F(FakeAudioTest, StopEndsNotCompletedOnTheFrameLoopOnce) {
    SoundId s = loadSound();
    PlayResult a = audio.play(s, recording(0, -1));
    audio.stop(a.playback.channel);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_TRUE(ends.empty());
    // Several rounds give a second, late report of the same halt the chance to show up.
    for (int i = 0; i < 3; ++i) tasks.run();
    ASSERT_EQ(ends.size(), 1u) << "the device's own report of the halt must not end it twice";
    EXPECT_FALSE(ends[0].completed);

    // The playback is already over, so stopping it again by number or by handle must not add
    // another end.
    audio.stop(1);  // idle channel
    audio.stop(a.playback);
    tasks.run();
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(FakeAudioTest, EndOfAPlaybackIsNotTakenForTheNextOnTheSameChannel) {
    // The device ends channel 1; before that end is handled, a new sound starts there.
    SoundId s = loadSound();
    PlayResult first = audio.play(s, recording());
    audio.finish(1);
    // Asking for channel 1 by number takes it at once, although the first playback's end is still
    // waiting in tasks.
    PlayResult second = audio.play(s, recording(1));
    ASSERT_EQ(second.playback.channel, 1);
    tasks.run();
    ASSERT_EQ(ends.size(), 1u);
    // The waiting end must carry the handle of the playback it belongs to, not of the one now on
    // the channel.
    EXPECT_EQ(ends[0].playback, first.playback);
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_TRUE(audio.isPlaying(second.playback));
    EXPECT_FALSE(audio.isPlaying(first.playback));

    // A stop through the old playback's handle leaves the new one alone.
    audio.stop(first.playback);
    EXPECT_TRUE(audio.isPlaying(1));
    audio.stop(second.playback);
    EXPECT_FALSE(audio.isPlaying(1));
}

TEST_F(FakeAudioTest, AnyFreeChannelSkipsOneWhoseEndIsStillOnItsWay) {
    // A game that keeps "sound A is on channel 1" until A's end arrives would otherwise stop the
    // next sound when it stops A in that window.
    SoundId s = loadSound();
    audio.play(s, recording());
    audio.finish(1);
    PlayResult next = audio.play(s, recording());
    EXPECT_EQ(next.playback.channel, 2);
    tasks.run();
    EXPECT_EQ(audio.play(s, recording()).playback.channel, 1) << "free again once its end is delivered";

    // With every other channel busy, the waiting one is still used.
    for (int c = 3; c <= Audio::channelCount; ++c) ASSERT_TRUE(audio.play(s, recording()).ok());
    audio.finish(4);
    EXPECT_EQ(audio.play(s, recording()).playback.channel, 4);
}

TEST_F(FakeAudioTest, RequestedChannelReplacesWhatPlaysThere) {
    SoundId s = loadSound();
    PlayResult a = audio.play(s, recording(5, -1));
    ASSERT_EQ(a.playback.channel, 5);
    PlayResult b = audio.play(s, recording(5));
    ASSERT_EQ(b.playback.channel, 5);
    tasks.run();
    // Only the replaced playback ends, and as not completed; its successor has reported nothing
    // yet.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].playback, a.playback);
    EXPECT_FALSE(ends[0].completed);
    EXPECT_TRUE(audio.isPlaying(b.playback));
    // The old sound must be halted before the new one starts on the channel.
    EXPECT_EQ(audio.calls(), (std::vector<std::string>{"start 5 loops -1 sound_1.mp3", "halt 5",
                                                       "start 5 loops 0 sound_1.mp3"}));
}

TEST_F(FakeAudioTest, ReleaseStopsItsChannelsAndLeavesAHarmlessHandle) {
    SoundId s = loadSound("a.mp3");
    SoundId other = loadSound("b.mp3");
    // The three plays take channels 1, 2 and 3, so the released sound holds 1 and 3 with the other
    // sound between them.
    audio.play(s, recording());
    audio.play(other, recording());
    audio.play(s, recording());
    audio.release(s);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_TRUE(audio.isPlaying(2));
    EXPECT_FALSE(audio.isPlaying(3));
    tasks.run();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[0].completed);
    EXPECT_FALSE(ends[1].completed);

    // A released handle is answered with an error result and starts nothing.
    PlayResult again = audio.play(s, recording());
    EXPECT_FALSE(again.ok());
    EXPECT_FALSE(again.error.empty());
    audio.release(s);  // twice: nothing

    // The freed slot goes to a new sound under a new generation; the old handle stays dead.
    SoundId next = loadSound("c.mp3");
    EXPECT_EQ(next.slot, s.slot);
    EXPECT_NE(next, s);
    EXPECT_FALSE(audio.play(s, recording()).ok());
    EXPECT_TRUE(audio.play(next, recording()).ok());
}

TEST_F(FakeAudioTest, CallbackMayReleaseItsSoundAndPlayAgain) {
    // The sound preview releases its stream once it no longer plays, from its completion.
    SoundId s = loadSound();
    // This counter hides the fixture's list of the same name, as the test uses its own callback
    // instead of recording().
    int ends = 0;
    PlayOptions o;
    // The callback changes the sound table and starts a playback while an end is being delivered.
    // The new playback has no callback of its own, so the counter stays at 1. It lands on channel
    // 1, so that channel must already be free when the callback runs.
    o.onComplete = [&](const PlaybackEnd& e) {
        ++ends;
        audio.release(e.sound);
        SoundId t = loadSound("next.mp3");
        EXPECT_TRUE(audio.play(t, {}).ok());
    };
    audio.play(s, o);
    audio.finish(1);
    tasks.run();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(audio.isPlaying(1));
}

TEST_F(FakeAudioTest, PauseAndResume) {
    SoundId s = loadSound();
    audio.play(s, recording());
    audio.pause(1);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_TRUE(audio.isPaused(1));
    // isPlaying(1) is false here, so a search for free channels that relied on it alone would
    // wrongly pick channel 1.
    EXPECT_EQ(audio.play(s, recording()).playback.channel, 2) << "a paused channel is not free";
    audio.resume(1);
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_FALSE(audio.isPaused(1));
    audio.pause(1);
    // Stopping a paused channel must clear the pause as well and still reach the device, as the
    // final "halt 1" in the log shows.
    audio.stop(1);
    EXPECT_FALSE(audio.isPaused(1));
    EXPECT_EQ(audio.calls(), (std::vector<std::string>{"start 1 loops 0 sound_1.mp3", "pause 1",
                                                       "start 2 loops 0 sound_1.mp3", "resume 1", "pause 1",
                                                       "halt 1"}));
}

TEST_F(FakeAudioTest, RefusalsGiveAReasonAndStartNothing) {
    SoundId s = loadSound();
    struct Case {
        const char* what;
        SoundId sound;
        int channel;
        int loops;
    };
    // The last three cases use a valid sound, so only the channel or the loop count can be the
    // reason for the refusal.
    const Case cases[] = {
        {"no sound", SoundId{}, 0, 0},
        {"unknown slot", SoundId{99, 1}, 0, 0},
        {"channel above range", s, Audio::channelCount + 1, 0},
        {"negative channel", s, -1, 0},
        {"loops below -1", s, 0, -2},
    };
    for (const auto& c : cases) {
        PlayOptions o;
        o.channel = c.channel;
        o.loops = c.loops;
        PlayResult r = audio.play(c.sound, o);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    // The refusals must happen before the device is touched, so its log stays empty.
    EXPECT_TRUE(audio.calls().empty());

    // Occupies every channel; the next request for any channel then has nowhere to go and must say
    // so.
    for (int i = 0; i < Audio::channelCount; ++i) ASSERT_TRUE(audio.play(s, {}).ok());
    PlayResult full = audio.play(s, {});
    EXPECT_FALSE(full.ok());
    EXPECT_NE(full.error.find("free"), std::string::npos) << full.error;
}

TEST_F(FakeAudioTest, LoadFailuresAreResultsNotCrashes) {
    // Has the RIFF magic with no header after it, so recognising the first four bytes is not
    // enough to accept a file.
    std::vector<unsigned char> truncatedHeader = {'R', 'I', 'F', 'F'};
    struct Case {
        const char* what;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {"missing file", dir.path() / "nothing.mp3"},
        {"folder", dir.path()},
        {"empty file", dir.write("empty.mp3", {})},
        {"text", dir.write("text.mp3", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'})},
        {"bare RIFF", dir.write("riff.mp3", truncatedHeader)},
    };
    for (const auto& c : cases)
        for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
            LoadResult r = audio.load(c.file, mode);
            EXPECT_FALSE(r.ok()) << c.what;
            // The message must name the file, so a failed load can be traced from the text alone.
            EXPECT_NE(r.error.find(c.file.string()), std::string::npos) << c.what << ": " << r.error;
        }
}

TEST_F(FakeAudioTest, VolumesReadAsSetAndReachTheDeviceClamped) {
    struct Case {
        double channel, master, gain;
    };
    // Each factor is limited to 0..1 before they are multiplied: channel 0.5 with master 2.0 gives
    // 0.5 x 1.0 = 0.5, whereas limiting only the product would give 1.0. Not-a-number counts as
    // silence.
    const Case cases[] = {
        {1.0, 1.0, 1.0},   {0.5, 0.5, 0.25}, {1.5, 1.0, 1.0},  {-0.3, 1.0, 0.0},
        {0.5, 2.0, 0.5},   {1.0, -1.0, 0.0}, {0.8, 0.3, 0.24},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0},
    };
    for (const auto& c : cases) {
        audio.setVolume(3, c.channel);
        audio.setMasterVolume(c.master);
        // NaN is unequal even to itself, so the value read back needs its own test.
        if (std::isnan(c.channel))
            EXPECT_TRUE(std::isnan(audio.volume(3)));
        else
            EXPECT_EQ(audio.volume(3), c.channel);
        // Reading returns the unlimited value as written; the limits apply only to what the device
        // gets.
        EXPECT_EQ(audio.masterVolume(), c.master);
        EXPECT_NEAR(audio.deviceGain(3), c.gain, 1e-12) << c.channel << " x " << c.master;
    }
    // setVolumeSound 50 then editVolumeSound -20: the game reads back what it wrote.
    audio.setMasterVolume(0.5);
    audio.setMasterVolume(audio.masterVolume() - 0.2);
    EXPECT_NEAR(audio.masterVolume(), 0.3, 1e-12);

    // Channels run from 1 to channelCount. Setting a volume just outside that range is ignored,
    // and reading one gives 0.
    audio.setVolume(0, 0.5);
    audio.setVolume(Audio::channelCount + 1, 0.5);
    EXPECT_EQ(audio.volume(0), 0.0);
    EXPECT_EQ(audio.volume(Audio::channelCount + 1), 0.0);
}

TEST_F(FakeAudioTest, ChannelVolumeHoldsForLaterPlaybacks) {
    SoundId s = loadSound();
    // Set before anything plays, so the volume belongs to the channel and not to a playback.
    audio.setVolume(1, 0.4);
    audio.play(s, {});
    audio.stop(1);
    // The end of the stopped playback has not been delivered, since tasks.run() is not called, so
    // this one goes to channel 2. That channel was never given a volume and keeps the default of
    // 1.0.
    audio.play(s, {});
    EXPECT_NEAR(audio.deviceGain(1), 0.4, 1e-12);
    EXPECT_EQ(audio.deviceGain(2), 1.0);
}

TEST(FakeAudioLifetime, NoCallbackAfterDestruction) {
    engine::FrameTasks tasks;
    audiotest::ScratchDir dir;
    int calls = 0;
    {
        // The inner scope destroys audio while tasks lives on with its queued ends, which must
        // then not call back into the destroyed object.
        FakeAudio audio(tasks);
        SoundId s = audio.load(dir.write("s.wav", audiotest::makeWav(0.05)), LoadMode::Whole).sound;
        PlayOptions o;
        o.onComplete = [&](const PlaybackEnd&) { ++calls; };
        audio.play(s, o);
        audio.play(s, o);
        audio.stop(1);    // end posted, not yet run
        audio.finish(2);  // device end posted, not yet run
    }
    tasks.run();
    // A second round would also catch an end that the first round had merely put off.
    tasks.run();
    EXPECT_EQ(calls, 0);
}

TEST(FakeAudioSilent, LoadsCheckFilesButNothingPlays) {
    engine::FrameTasks tasks;
    audiotest::ScratchDir dir;
    // The second argument makes a fake without an output device.
    FakeAudio audio(tasks, false);
    EXPECT_FALSE(audio.hasOutput());
    LoadResult r = audio.load(dir.write("s.mp3", audiotest::makeWav(0.05)), LoadMode::Stream);
    ASSERT_TRUE(r.ok()) << r.error;
    // Even without output a damaged file is refused at load, so bad files do not go unnoticed on a
    // silent machine.
    EXPECT_FALSE(audio.load(dir.write("bad.mp3", {1, 2, 3, 4, 5}), LoadMode::Stream).ok());
    PlayResult p = audio.play(r.sound, {});
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.error.find("no audio output"), std::string::npos) << p.error;
    // With nothing playing, these calls must simply do nothing, so callers need not ask
    // hasOutput() first.
    audio.stop(1);
    audio.stopAll();
    audio.release(r.sound);
    EXPECT_FALSE(audio.isPlaying(1));
}
