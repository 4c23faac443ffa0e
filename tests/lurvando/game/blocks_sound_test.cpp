// Sound and vibration blocks over the fake audio device and vibrator: one stream per sound, a
// channel entry only while its sound plays there, the master volume, and leaving a game by every
// way out stopping what it played and releasing its streams.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

std::string snd(int id) { return R"(["sounds",)" + std::to_string(id) + "]"; }

// A start script and a touchScreen script for object 2.
std::string scripts(const std::vector<std::string>& start, const std::vector<std::string>& onTouch) {
    std::string s = startScript(start);
    s.pop_back();
    s += R"(,["touchScreen",[]])";
    for (const auto& b : onTouch) s += "," + b;
    return s + "]";
}

class SoundBlocks : public BlocksFixture {
protected:
    void startWith(const std::vector<std::string>& start, const std::vector<std::string>& onTouch = {}) {
        project(scripts(start, onTouch));
        sounds(2, {1, 2, 3}, {3});
        play();
        harness->step(1);
    }
    bool playing(int channel) { return audio->isPlaying(channel); }
};

TEST_F(SoundBlocks, PlayingASoundAgainRestartsItOnOneStream) {
    startWith({blk("playSound", {snd(1)}), blk("lua", {text("firstStream = playSounds[1]")}), blk("playSound", {snd(1)})});
    EXPECT_EQ(audio->calls(), (std::vector<std::string>{"start 1 loops 0 sound_1.mp3", "halt 1",
                                                        "start 1 loops 0 sound_1.mp3"}));
    EXPECT_EQ(value("playSounds[1] == firstStream"), "true");
    EXPECT_EQ(audio->soundCount(), 1u);
    harness->step(2);  // the stopped playback's end must not clear the new one's entry
    lua("audio.stop(1)");
    EXPECT_FALSE(playing(1));
}

TEST_F(SoundBlocks, TwoSoundsPlayOnTwoChannels) {
    startWith({blk("playSound", {snd(1)}), blk("playSound", {snd(2)})});
    EXPECT_TRUE(playing(1));
    EXPECT_TRUE(playing(2));
    EXPECT_EQ(audio->soundCount(), 2u);
}

TEST_F(SoundBlocks, StopReleasesSoThatTheNextPlayLoadsAgain) {
    startWith({blk("playSound", {snd(1)}), blk("lua", {text("firstStream = playSounds[1]")}), blk("stopSound", {snd(1)}),
               blk("lua", {text("afterStop = playSounds[1]")}), blk("playSound", {snd(1)})});
    EXPECT_EQ(value("afterStop"), "nil");
    EXPECT_EQ(value("tostring(firstStream)"), "sound (released)");
    EXPECT_EQ(value("playSounds[1] ~= firstStream"), "true");
    EXPECT_TRUE(playing(1));
    EXPECT_EQ(audio->soundCount(), 1u);
}

// Sound 1 ends by itself on channel 1; sound 2 then takes a channel; stopping sound 1 must leave
// sound 2 playing, whether sound 1's end was delivered before the tap (sound 2 gets channel 1, the
// one the stop would find) or is still on its way (channel 1 is taken last: sound 2 gets 2).
TEST_F(SoundBlocks, StoppingAFinishedSoundNeverSilencesTheOneOnItsChannel) {
    for (bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "end delivered" : "end on its way");
        startWith({blk("playSound", {snd(1)})}, {blk("playSound", {snd(2)}), blk("stopSound", {snd(1)})});
        audio->finish(1);
        if (delivered) harness->step(1);
        audio->clearCalls();
        harness->touch(engine::TouchPhase::Began, 360, 300);
        const int channel = delivered ? 1 : 2;
        EXPECT_EQ(audio->calls(), (std::vector<std::string>{"start " + std::to_string(channel) + " loops 0 sound_2.mp3"}))
            << "the stop of the finished sound 1 halts no channel";
        EXPECT_TRUE(playing(channel)) << "sound 2 was stopped by the stop of sound 1";
        EXPECT_EQ(value("playingSounds"), "nil") << "the program's own local";
        harness->touch(engine::TouchPhase::Ended, 360, 300);
        runner->leave();
    }
}

TEST_F(SoundBlocks, VolumeIsSetAndChangedInPercent) {
    startWith({blk("setVolumeSound", {num("50")}), blk("editVolumeSound", {num("-20")})});
    EXPECT_NEAR(audio->masterVolume(), 0.3, 1e-12);
    runner->leave();
    EXPECT_EQ(audio->masterVolume(), 1) << "the volume before the game comes back";
}

TEST_F(SoundBlocks, ASoundThatCannotBeDecodedFailsOnlyItsBlock) {
    startWith({blk("playSound", {snd(3)}), blk("setVariable", {gvar(1), num("7")}), blk("playSound", {snd(9)}),
               blk("setVariable", {gvar(2), num("8")})});
    EXPECT_EQ(var(1), 7);
    EXPECT_EQ(var(2), 8);
    EXPECT_TRUE(audio->calls().empty());
    EXPECT_EQ(audio->soundCount(), 0u);
}

TEST_F(SoundBlocks, StopAllStopsEveryChannelAndReleasesTheStreams) {
    startWith({blk("playSound", {snd(1)}), blk("playSound", {snd(2)}), blk("stopAllSounds"),
               blk("lua", {text("left = next(playSounds)")})});
    EXPECT_FALSE(playing(1));
    EXPECT_FALSE(playing(2));
    EXPECT_EQ(value("left"), "nil");
    EXPECT_EQ(audio->soundCount(), 0u);
}

// Every way out of a game stops channel 1 (where the editor's own sound plays here) and every
// channel the game started, and releases every stream it loaded, also of a sound that already
// ended by itself.
TEST_F(SoundBlocks, LeavingStopsAndReleasesEverything) {
    enum Way { Back, ExitBlock, LeaveCall, FailedBuild };
    for (Way way : {Back, ExitBlock, LeaveCall, FailedBuild}) {
        SCOPED_TRACE(int(way));
        auto own = audio->load(docs / "editor.wav", engine::services::audio::LoadMode::Stream);
        if (!own.ok()) {
            auto bytes = audiotest::makeWav(0.05);
            writeFile(docs / "editor.wav", std::string(bytes.begin(), bytes.end()));
            own = audio->load(docs / "editor.wav", engine::services::audio::LoadMode::Stream);
        }
        ASSERT_TRUE(own.ok());
        ASSERT_TRUE(audio->play(own.sound, {1, -1, {}}).ok());
        std::vector<std::string> start = {blk("playSound", {snd(1)}), blk("playSound", {snd(2)}),
                                          blk("playSound", {snd(2)})};
        if (way == FailedBuild) start.push_back(blk("setVolumeSound"));
        project(scripts(start, {blk("exitGame")}));
        sounds(2, {1, 2});
        if (way == FailedBuild) {
            EXPECT_FALSE(buildError().empty());
        } else {
            play();
            harness->step(1);
            ASSERT_EQ(audio->soundCount(), 3u);  // the editor's and the game's two
            audio->finish(2);                      // sound 1 ended by itself: its entry is gone
            harness->step(1);
            if (way == Back) harness->pressKey("deleteBack");
            if (way == ExitBlock) harness->tap(360, 300), harness->step(2);
            if (way == LeaveCall) runner->leave();
        }
        EXPECT_FALSE(runner->running());
        for (int c = 1; c <= 4; ++c) EXPECT_FALSE(playing(c)) << "channel " << c;
        EXPECT_EQ(audio->soundCount(), 1u) << "only the editor's own sound is left";
        audio->release(own.sound);
    }
}

TEST_F(SoundBlocks, JunkInTheSoundTablesCannotKeepTheGameFromBeingLeft) {
    startWith({blk("lua", {text("playSounds[99] = 5")}), blk("playSound", {snd(1)})});
    restored = 0;
    harness->pressKey("deleteBack");
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(playing(1));
}

// A sound the game started on channel 1 outside the sound blocks (a `lua` block) stops too.
TEST_F(SoundBlocks, ChangingSceneStopsChannelOneAndReleasesThePlayedSounds) {
    startWith({blk("lua", {text("audio.play(audio.loadStream('project_1/scene_1/object_2/sound_2.mp3', 'documents'))")}),
               blk("playSound", {snd(1)}), blk("lua", {text("old = playSounds[1]")})},
              {blk("runScene", {R"(["scenes",1])"})});
    ASSERT_TRUE(playing(1));
    ASSERT_TRUE(playing(2));
    harness->touch(engine::TouchPhase::Began, 360, 300);
    EXPECT_FALSE(playing(1));
    EXPECT_FALSE(playing(2));
    EXPECT_EQ(value("tostring(old)"), "sound (released)");
    harness->touch(engine::TouchPhase::Ended, 360, 300);
    harness->step(2);  // the scene starts again and its start script plays anew
    EXPECT_TRUE(playing(1) || playing(2));
    EXPECT_TRUE(runner->running());
}

TEST_F(SoundBlocks, VibrationPulsesTenTimesASecondForTheGivenTime) {
    struct Case {
        const char* seconds;
        int pulses;
    } cases[] = {{"0.5", 5}, {"0", 0}, {"-1", 0}, {"0.05", 0}, {"0.25", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        haptics.impacts = 0;
        startWith({blk("vibration", {num(c.seconds)})});
        harness->step(5);
        EXPECT_EQ(haptics.impacts, 0) << "the first pulse comes 100 ms after the block";
        harness->step(120);
        EXPECT_EQ(haptics.impacts, c.pulses);
        runner->leave();
    }
}

}  // namespace
}  // namespace lurvando
