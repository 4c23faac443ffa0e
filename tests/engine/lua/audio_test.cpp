// The audio and device tables of a game over the fake audio device and the fake vibrator.

#include "engine/lua/fixture.h"

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/core/Paths.h"
#include "engine/services/audio/AudioTestFiles.h"
#include "engine/services/audio/FakeAudio.h"
#include "engine/services/haptics/Haptics.h"

namespace fs = std::filesystem;
using engine::Paths;

namespace {

// Runs a game over a FakeAudio and a FakeHaptics, with sound files in a temporary folder named
// after the test, so that tests do not share files. Scripts find that folder in the Lua global
// `folder`.
class GameAudio : public luatest::Game {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        // The fake and the files come before startWithDevices, which hands the fake's address to
        // the host.
        fake = std::make_unique<engine::services::audio::FakeAudio>(h.engine().tasks());
        folder = std::string("lua_audio_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(Paths::temporaryDir() / folder);
        // WAV data under an .mp3 name loads all the same, so the format is taken from the content.
        // The text in noise.mp3 is there to be refused.
        write("a.mp3", audiotest::makeWav(0.05));
        write("b.mp3", audiotest::makeWav(0.05));
        std::ofstream(Paths::temporaryDir() / folder / "noise.mp3") << "not a sound at all";
        startWithDevices();
    }
    void TearDown() override {
        // The host goes first because it was given a plain pointer to the fake. The error code
        // keeps a failed delete from throwing out of TearDown.
        game.reset();
        fake.reset();
        std::error_code ec;
        fs::remove_all(Paths::temporaryDir() / folder, ec);
    }
    // Tests call this again to get other limits. It ends the running host first, and sets `folder`
    // anew because the new host starts with fresh globals.
    void startWithDevices(engine::lua::Limits limits = {}) {
        game.reset();
        engine::lua::GameHostConfig c;
        c.limits = limits;
        c.errorSink = [this](const std::string& m) { errors.push_back(m); };
        c.audio = fake.get();
        c.haptics = &haptics;
        game = std::make_unique<engine::lua::GameHost>(h.engine(), c);
        run("folder = '" + folder + "'");
    }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream(Paths::temporaryDir() / folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::unique_ptr<engine::services::audio::FakeAudio> fake;
    engine::services::FakeHaptics haptics;
    std::string folder;
};

}  // namespace

TEST_F(GameAudio, StreamsPlayOnFreeChannelsAndStop) {
    run("a = audio.loadStream(folder .. '/a.mp3', 'temporary') b = audio.loadStream(folder .. '/b.mp3', 'temporary')");
    EXPECT_EQ(eval("tostring(a)"), "sound");
    EXPECT_EQ(eval("audio.play(a), audio.play(b)"), "1, 2");
    EXPECT_EQ(eval("audio.isPlaying(1), audio.isPlaying(2), audio.isPlaying(3)"), "true, true, false");
    run("audio.stop(1)");
    EXPECT_EQ(eval("audio.isPlaying(1), audio.isPlaying(2)"), "false, true");
    // A named channel is used even though channel 1 is free again after the stop; without the
    // option the two plays above took 1 and then 2.
    EXPECT_EQ(eval("audio.play(a, {channel = 5, loops = -1})"), "5");
    run("audio.stop()");
    EXPECT_EQ(eval("audio.isPlaying(2), audio.isPlaying(5)"), "false, false");
    EXPECT_EQ(fake->calls().front(), "start 1 loops 0 a.mp3");
}

TEST_F(GameAudio, CompletionTellsAnEndFromAStop) {
    run("a = audio.loadStream(folder .. '/a.mp3', 'temporary') ends = {}"
        "local function note(e) ends[#ends + 1] = tostring(e.channel) .. (e.completed and ' done' or ' stopped') end "
        "audio.play(a, {onComplete = note}) audio.play(a, {onComplete = note})");
    fake->finish(1);
    run("audio.stop(2)");
    // The endings are read after a step. finish(1) stands for a sound running out and gives
    // completed = true; audio.stop(2) reports through the same callback without it.
    h.step(1);
    EXPECT_EQ(eval("#ends, ends[1], ends[2]"), "2, 1 done, 2 stopped");
}

TEST_F(GameAudio, ReleasedSoundsStopAndRefuseToPlay) {
    run("a = audio.loadStream(folder .. '/a.mp3', 'temporary') audio.play(a) audio.release(a)");
    EXPECT_FALSE(fake->isPlaying(1));
    EXPECT_EQ(eval("tostring(a)"), "sound (released)");
    EXPECT_NE(failure("audio.play(a)").find("audio.play: the sound was released"), std::string::npos);
    run("audio.release(a)");  // twice: nothing
}

TEST_F(GameAudio, BadFilesAndArgumentsAreErrorsThatNameTheCall) {
    // The message is a part of the expected error and is searched for anywhere in it, so a
    // position in front of it does not matter.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"audio.loadStream(folder .. '/missing.mp3', 'temporary')", "audio.loadStream: cannot load"},
        {"audio.loadStream(folder .. '/noise.mp3', 'temporary')", "not a WAV, OGG or MP3 sound"},
        {"audio.loadStream('../x.mp3', 'documents')", "path refused"},
        {"audio.loadStream('a.mp3', 'home')", "unknown choice 'home'"},
        {"audio.play(42)", "audio.play: sound expected, got number"},
        {"audio.play(gfx.rect(0, 0, 1, 1))", "sound expected, got display object"},
        // ... nor a sound for a display object, on the paths that compiled code takes as well.
        {"gfx.stage.translate(audio.loadStream(folder .. '/a.mp3', 'temporary'), 1, 2)",
         "translate: display object expected, got sound"},
        {"gfx.stage.rotate(audio.loadStream(folder .. '/a.mp3', 'temporary'), 90)", "rotate: display object expected"},
        {"audio.stop(0)", "audio.stop: 1..32 expected"},
        {"audio.play(audio.loadStream(folder .. '/a.mp3', 'temporary'), {chanel = 1})", "unknown option 'chanel'"},
        {"audio.setVolume('loud')", "audio.setVolume: number expected, got string"},
    };
    for (const Case& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(GameAudio, AGameHoldsAtMost256SoundsAtOnce) {
    run("held = {} for i = 1, 256 do held[i] = audio.loadStream(folder .. '/a.mp3', 'temporary') end");
    EXPECT_NE(failure("audio.loadStream(folder .. '/a.mp3', 'temporary')").find("too many sounds (at most 256"),
              std::string::npos);
    // One release makes room for one more: 256 - 1 + 1 = 256. The count below also shows that the
    // refused load left no sound in the service.
    run("audio.release(held[1]) extra = audio.loadStream(folder .. '/a.mp3', 'temporary')");
    EXPECT_EQ(fake->soundCount(), 256u);
}

// A sound's decoded samples count against the game's cap from its load to its release: the same
// two files loaded and played again and again were decoded, each copy outside the cap, to gigabytes.
TEST_F(GameAudio, DecodedSoundsAreChargedToTheCapUntilReleased) {
    engine::lua::Limits limits;
    limits.memoryBytes = std::size_t(64) << 20;
    startWithDevices(limits);
    write("long.mp3", audiotest::makeWav(200, 100));  // 40 KB of file, 35 MB decoded
    // Decoded, the file takes 44100 frames a second at 4 bytes each: 35,280,000 bytes. One copy
    // fits under the cap of 67,108,864; two need 70,560,000 and do not.
    const double decoded = 200.0 * 44100 * 4;
    // Measured after the restart, so the differences below leave out what the new host itself
    // uses; the tolerance of 1 << 20 bytes leaves room for small growth of the Lua state.
    double before = double(game->state().memoryUsed());
    run("s1 = audio.loadStream(folder .. '/long.mp3', 'temporary') audio.play(s1)");
    EXPECT_NEAR(double(game->state().memoryUsed()) - before, decoded, 1 << 20);
    engine::lua::CallResult r = game->run("s2 = audio.loadStream(folder .. '/long.mp3', 'temporary')");
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.message.find("script stopped: memory limit of 64 MB reached"), std::string::npos) << r.message;
    EXPECT_EQ(fake->soundCount(), 1u) << "the refused copy is given back to the service";
    run("audio.release(s1)");
    EXPECT_LT(double(game->state().memoryUsed()) - before, 1 << 20);
    // The memory stop ended that one script and not the game, which can load the same file again
    // now that s1 is released.
    run("s2 = audio.loadStream(folder .. '/long.mp3', 'temporary') audio.release(s2) audio.release(s2)");
    EXPECT_LT(double(game->state().memoryUsed()) - before, 1 << 20) << "released twice, given back once";
}

TEST_F(GameAudio, MasterAndChannelVolumesAreKeptAsWritten) {
    EXPECT_EQ(eval("audio.getVolume()"), "1");
    // The master goes from 1 to 0.5 to 0.3. The 0.25 belongs to channel 3 and leaves both the
    // master and channel 4 as they were.
    run("audio.setVolume(0.5) audio.setVolume(audio.getVolume() - 0.2) audio.setVolume(0.25, 3)");
    EXPECT_EQ(eval("audio.getVolume(), audio.getVolume(3), audio.getVolume(4)"), "0.3, 0.25, 1");
    EXPECT_DOUBLE_EQ(fake->masterVolume(), 0.3);
    run("audio.setVolume(-2)");
    EXPECT_EQ(eval("audio.getVolume()"), "-2");
    EXPECT_DOUBLE_EQ(fake->deviceGain(1), 0.0) << "what is heard is clamped";
}

TEST_F(GameAudio, ShutdownStopsAndReleasesWhatTheGameHolds) {
    run("a = audio.loadStream(folder .. '/a.mp3', 'temporary') b = audio.loadStream(folder .. '/b.mp3', 'temporary')"
        "called = 0 audio.play(a, {loops = -1, onComplete = function() called = called + 1 end}) audio.play(b)");
    // A sound of the system's own on another channel stays.
    auto own = fake->load(Paths::temporaryDir() / folder / "a.mp3", engine::services::audio::LoadMode::Stream);
    ASSERT_TRUE(own.ok());
    // The game is using channels 1 and 2, so this sound gets another one and must go on playing
    // through the shutdown.
    auto ownPlay = fake->play(own.sound, {});
    game->shutdown();
    EXPECT_FALSE(fake->isPlaying(1));
    EXPECT_FALSE(fake->isPlaying(2));
    EXPECT_TRUE(fake->isPlaying(ownPlay.playback));
    // These steps give a late onComplete its chance to run, which after the shutdown would call
    // into a game that has ended; an error from it would land in `errors`.
    h.step(2);
    EXPECT_TRUE(errors.empty());
    // The game's handles are gone from the service: playing them is refused.
    EXPECT_FALSE(fake->play(engine::services::audio::SoundId{1, 1}, {}).ok());
}

TEST_F(GameAudio, WithoutAnOutputLoadingFailsAndTheRestIsQuiet) {
    game.reset();
    engine::lua::GameHostConfig c;
    // This config names neither audio nor haptics. Loading is an error the script can see, while
    // stop, setVolume and vibrate do nothing: the volume still reads 1 after setVolume(0.5).
    game = std::make_unique<engine::lua::GameHost>(h.engine(), c);
    run("folder = '" + folder + "'");
    EXPECT_NE(failure("audio.loadStream(folder .. '/a.mp3', 'temporary')").find("no audio output"), std::string::npos);
    run("audio.stop() audio.stop(1) audio.setVolume(0.5) device.vibrate()");
    EXPECT_EQ(eval("audio.getVolume(), audio.isPlaying(1)"), "1, false");
}

TEST_F(GameAudio, VibrateGivesOnePulsePerCall) {
    run("for i = 1, 3 do device.vibrate() end");
    EXPECT_EQ(haptics.impacts, 3);
    game->shutdown();
    EXPECT_EQ(haptics.impacts, 3);
}
