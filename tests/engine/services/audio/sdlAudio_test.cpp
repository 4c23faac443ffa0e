// The SDL mixer output on SDL's disk driver (SDL_AUDIODRIVER=disk writing /dev/null, set by the
// test main): the device runs for real, so ends are awaited by polling the frame loop.

#include "engine/services/audio/SdlAudio.h"

#include "engine/services/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace engine::services::audio;

namespace {

// Runs the frame loop until done() holds or a generous bound passes (the disk driver plays in
// real time when SDL_DISKAUDIODELAY is not 0).
bool runUntil(engine::FrameTasks& tasks, const std::function<bool()>& done,
              std::chrono::seconds bound = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        tasks.run();
        if (done()) return true;
        std::this_thread::yield();
    }
    return false;
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!audio.hasOutput()) GTEST_SKIP() << "no audio device, not even SDL's disk driver";
    }

    engine::FrameTasks tasks;
    SdlAudio audio{tasks};
    audiotest::ScratchDir dir;
    std::vector<PlaybackEnd> ends;

    PlayOptions recording(int channel = 0, int loops = 0) {
        PlayOptions o;
        o.channel = channel;
        o.loops = loops;
        o.onComplete = [this](const PlaybackEnd& e) { ends.push_back(e); };
        return o;
    }
};

}  // namespace

TEST_F(SdlAudioTest, WavUnderAnMp3NamePlaysToItsEnd) {
    for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
        ends.clear();
        LoadResult r = audio.load(dir.write("sound_7.mp3", audiotest::makeWav(0.05)), mode);
        ASSERT_TRUE(r.ok()) << r.error;
        PlayResult p = audio.play(r.sound, recording());
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.playback.channel, 1);
        ASSERT_TRUE(runUntil(tasks, [&] { return !ends.empty(); })) << "the playback never ended";
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].playback, p.playback);
        EXPECT_TRUE(ends[0].completed);
        EXPECT_FALSE(audio.isPlaying(1));
        audio.release(r.sound);
    }
}

TEST_F(SdlAudioTest, LoopingPlaybacksShareChannelsAndStop) {
    LoadResult r = audio.load(dir.write("loop.wav", audiotest::makeWav(0.02)), LoadMode::Whole);
    ASSERT_TRUE(r.ok()) << r.error;
    PlayResult a = audio.play(r.sound, recording(0, -1));
    PlayResult b = audio.play(r.sound, recording(0, -1));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(b.playback.channel, 2);
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_TRUE(audio.isPlaying(2));

    audio.pause(2);
    EXPECT_TRUE(audio.isPaused(2));
    audio.resume(2);
    EXPECT_TRUE(audio.isPlaying(2));

    audio.stop(1);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_EQ(audio.play(r.sound, recording(0, -1)).playback.channel, 1);

    // Releasing the sound stops every channel that plays it.
    audio.release(r.sound);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_FALSE(audio.isPlaying(2));
    tasks.run();
    ASSERT_EQ(ends.size(), 3u);
    for (const auto& e : ends) EXPECT_FALSE(e.completed);
    EXPECT_FALSE(audio.play(r.sound, {}).ok());
}

TEST_F(SdlAudioTest, FilesThatWillNotLoadGiveAnError) {
    std::vector<unsigned char> wav = audiotest::makeWav(0.05);
    std::vector<unsigned char> cut(wav.begin(), wav.begin() + 16);  // RIFF WAVE, then nothing
    std::vector<unsigned char> fakeOgg = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> fakeMp3(400, 0);
    fakeMp3[0] = 'I', fakeMp3[1] = 'D', fakeMp3[2] = '3';
    struct Case {
        const char* what;
        std::filesystem::path file;
    };
    const Case cases[] = {
        {"missing", dir.path() / "none.mp3"},
        {"not a sound", dir.write("text.mp3", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'})},
        {"cut WAV", dir.write("cut.mp3", cut)},
        {"OGG magic, no stream", dir.write("ogg.mp3", fakeOgg)},
        {"ID3 tag, no frames", dir.write("id3.mp3", fakeMp3)},
    };
    for (const auto& c : cases)
        for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
            LoadResult r = audio.load(c.file, mode);
            EXPECT_FALSE(r.ok()) << c.what;
            EXPECT_FALSE(r.error.empty()) << c.what;
        }
}

// The mixer's loaders divide by header fields: a WAV with 0 channels ended the app (SIGFPE).
TEST_F(SdlAudioTest, BadWavHeadersAreRefusedBeforeTheMixer) {
    int n = 0;
    for (const auto& bad : audiotest::badWavs()) {
        auto file = dir.write("bad_" + std::to_string(++n) + ".mp3", bad.bytes);
        for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
            LoadResult r = audio.load(file, mode);
            EXPECT_FALSE(r.ok()) << bad.what;
            EXPECT_NE(r.error.find("WAV"), std::string::npos) << bad.what << ": " << r.error;
        }
    }
}

// Sounds are decoded whole at the output's rate: a small file of a long, low-rate sound decoded to
// hundreds of megabytes. Past maxSeconds a load is refused before anything is decoded, whatever
// the file's metadata claims; below it, the load tells what its samples take.
TEST_F(SdlAudioTest, SoundsLongerThanTheBoundAreRefusedAndOthersTellTheirDecodedSize) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        double seconds;  // 0: refused as too long
    } cases[] = {
        {"MP3 of 1000 s at 8 kbit/s (1 MB)", audiotest::makeLowRateMp3(1000), 0},
        {"the same, its Xing frame claiming 2 frames", audiotest::makeLowRateMp3(1000, 2), 0},
        {"WAV of a day at 1 Hz", audiotest::makeWav(86400, 1), 0},
        {"MP3 of 60 s at 8 kbit/s", audiotest::makeLowRateMp3(60), 60},
        {"WAV of 2 s", audiotest::makeWav(2), 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto file = dir.write("long_" + std::to_string(++n) + ".mp3", c.bytes);
        for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
            LoadResult r = audio.load(file, mode);
            if (c.seconds == 0) {
                EXPECT_FALSE(r.ok()) << c.what;
                EXPECT_NE(r.error.find("longer than a sound may (300 s)"), std::string::npos) << c.what << ": " << r.error;
                continue;
            }
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error;
            EXPECT_NEAR(double(r.decodedBytes), c.seconds * 44100 * 4, 0.08 * 44100 * 4) << c.what;
            ASSERT_TRUE(audio.play(r.sound, {}).ok()) << c.what;  // decoded within what it told
            audio.release(r.sound);
        }
    }
}

TEST_F(SdlAudioTest, ASecondServiceIsSilentWhileTheFirstHoldsTheDevice) {
    SdlAudio second(tasks);
    EXPECT_FALSE(second.hasOutput());
    LoadResult r = second.load(dir.write("s.wav", audiotest::makeWav(0.05)), LoadMode::Whole);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_FALSE(second.play(r.sound, {}).ok());
    EXPECT_TRUE(audio.hasOutput());
}

TEST(SdlAudioLifetime, NoEndIsDeliveredAfterDestruction) {
    engine::FrameTasks tasks;
    audiotest::ScratchDir dir;
    int calls = 0;
    {
        SdlAudio audio(tasks);
        if (!audio.hasOutput()) GTEST_SKIP() << "no audio device";
        LoadResult r = audio.load(dir.write("s.wav", audiotest::makeWav(0.01)), LoadMode::Whole);
        ASSERT_TRUE(r.ok()) << r.error;
        // Channel 2's sound outlasts the stop below even on a slow (sanitized, loaded) machine, so
        // its end is not yet among the posts counted right after the stop.
        LoadResult longer = audio.load(dir.write("t.wav", audiotest::makeWav(0.3)), LoadMode::Whole);
        ASSERT_TRUE(longer.ok()) << longer.error;
        PlayOptions endless, once;
        endless.loops = -1;  // channel 1 cannot end by itself: only the stop ends it
        endless.onComplete = once.onComplete = [&](const PlaybackEnd&) { ++calls; };
        ASSERT_TRUE(audio.play(r.sound, endless).ok());
        ASSERT_TRUE(audio.play(longer.sound, once).ok());
        ASSERT_TRUE(audio.isPlaying(1));
        audio.stop(1);  // its end waits on the frame loop
        const std::size_t afterStop = tasks.pendingPosts();
        ASSERT_GE(afterStop, 1u);
        // Let the device end channel 2 by itself without running the frame loop. The mixer stops
        // counting the channel as playing a moment before its end is posted, so wait for the post
        // too.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((audio.isPlaying(2) || tasks.pendingPosts() <= afterStop) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE(audio.isPlaying(2));
        ASSERT_GT(tasks.pendingPosts(), afterStop);
    }
    tasks.run();
    tasks.run();
    EXPECT_EQ(calls, 0);
}

TEST(SdlAudioSilent, AFailedDeviceLeavesAWorkingSilentService) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    engine::FrameTasks tasks;
    audiotest::ScratchDir dir;
    {
        SdlAudio audio(tasks);
        EXPECT_FALSE(audio.hasOutput());
        LoadResult r = audio.load(dir.write("s.mp3", audiotest::makeWav(0.05)), LoadMode::Stream);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_FALSE(audio.load(dir.write("bad.mp3", {9, 9, 9, 9, 9}), LoadMode::Whole).ok());
        PlayResult p = audio.play(r.sound, {});
        EXPECT_FALSE(p.ok());
        EXPECT_NE(p.error.find("no audio output"), std::string::npos) << p.error;
        audio.setMasterVolume(0.3);
        EXPECT_EQ(audio.masterVolume(), 0.3);
        audio.stopAll();
        audio.release(r.sound);
    }
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    // The device is free again for the next service.
    SdlAudio again(tasks);
    EXPECT_TRUE(again.hasOutput());
}
