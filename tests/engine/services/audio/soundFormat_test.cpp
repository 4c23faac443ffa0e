/*
 * Checks how a sound is judged from its bytes alone: its format from the opening bytes, the
 * validity of a WAV header, and its length in seconds. The inputs are built in memory, partly by
 * the audiotest generators, and run through tables whose labels show up in a failure message.
 * Nothing is decoded or played, so no audio device is needed. A length is either a number of
 * seconds or exactly -1 when the bytes do not tell it.
 */
#include "engine/services/audio/SoundFormat.h"

#include "engine/services/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <vector>

using engine::services::audio::detectSoundFormat;
using engine::services::audio::SoundFormat;

namespace {

struct FormatCase {
    const char* what;
    std::vector<unsigned char> bytes;
    SoundFormat expected;
};

// The length is passed by hand because the literals hold zero bytes: measured as a C string, the
// 8-byte Ogg sample would end after "OggS", at 4.
std::vector<unsigned char> bytesOf(const char* s, std::size_t n) { return {s, s + n}; }

}  // namespace

TEST(SoundFormat, RecognisesByContent) {
    // The four near-miss sync rows each change one field of the valid header FF FB 90 64: EB
    // spoils the version bits, F9 the layer bits, F0 the bitrate index and 9C the sample-rate
    // bits. Sync bits alone must not pass for an MP3.
    const FormatCase cases[] = {
        {"RIFF WAVE", bytesOf("RIFF\x24\0\0\0WAVEfmt ", 16), SoundFormat::Wav},
        {"RIFF of another kind", bytesOf("RIFF\x24\0\0\0AVI LIST", 16), SoundFormat::Unknown},
        {"Ogg page", bytesOf("OggS\0\x02\0\0", 8), SoundFormat::Ogg},
        {"ID3 tag", bytesOf("ID3\x04\0\0\0\0\0\x21", 10), SoundFormat::Mp3},
        {"MPEG-1 layer 3 frame", {0xFF, 0xFB, 0x90, 0x64}, SoundFormat::Mp3},
        {"MPEG-2 layer 3 frame", {0xFF, 0xF3, 0x80, 0xC4}, SoundFormat::Mp3},
        {"sync with reserved version", {0xFF, 0xEB, 0x90, 0x64}, SoundFormat::Unknown},
        {"sync with reserved layer", {0xFF, 0xF9, 0x90, 0x64}, SoundFormat::Unknown},
        {"sync with bad bitrate", {0xFF, 0xFB, 0xF0, 0x64}, SoundFormat::Unknown},
        {"sync with reserved rate", {0xFF, 0xFB, 0x9C, 0x64}, SoundFormat::Unknown},
        {"all 0xFF", {0xFF, 0xFF, 0xFF, 0xFF}, SoundFormat::Unknown},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, SoundFormat::Unknown},
        {"three bytes of a tag", bytesOf("ID3", 3), SoundFormat::Unknown},
        {"empty", {}, SoundFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectSoundFormat(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(WavHeader, SoundHeadersPassAndEveryFaultIsNamed) {
    using engine::services::audio::checkWavHeader;
    std::vector<unsigned char> plain = audiotest::makeWav(0.05);
    // A chunk of odd length before the data: its pad byte must be skipped.
    std::vector<unsigned char> withList(plain.begin(), plain.begin() + 36);
    const std::vector<unsigned char> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // The RIFF header (12 bytes) and the fmt chunk (24) fill the first 36 bytes, so the new chunk
    // lands right before "data". It declares 3 bytes but takes 4; a reader that steps by 3 would
    // look for the next chunk one byte early.
    withList.insert(withList.end(), list.begin(), list.end());
    withList.insert(withList.end(), plain.begin() + 36, plain.end());
    std::string why;
    for (const auto& good : {plain, withList, audiotest::makeWav(0.01, 44100)})
        EXPECT_TRUE(checkWavHeader(good.data(), good.size(), why)) << why;
    for (const auto& bad : audiotest::badWavs()) {
        // Emptied for each file, so a reason left by the previous one cannot satisfy the check
        // that this refusal is explained.
        why.clear();
        EXPECT_FALSE(checkWavHeader(bad.bytes.data(), bad.bytes.size(), why)) << bad.what;
        EXPECT_FALSE(why.empty()) << bad.what;
    }
}

// The length a load trusts comes from the frames themselves: a long sound at a low rate is a small
// file, and an "Xing" frame that claims fewer frames than the file holds must not shorten it.
TEST(SoundLength, FramesTellHowLongASoundLasts) {
    using engine::services::audio::soundSeconds;
    // The tag's size field says 20 and does not count its own 10-byte header, so the frames start
    // at byte 30.
    std::vector<unsigned char> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    tagged.resize(30, 0xFF);  // the tag's 20 bytes, sync-like, skipped as a tag
    std::vector<unsigned char> frames = audiotest::makeLowRateMp3(10);
    tagged.insert(tagged.end(), frames.begin(), frames.end());
    std::vector<unsigned char> junkBetween = audiotest::makeLowRateMp3(5);
    // A frame takes 72 bytes (72 ms at 8 kbit/s), so byte 720 is the border after the tenth frame.
    // The 37 junk bytes must neither add time nor hide the frames behind them: the answer stays 5
    // s.
    junkBetween.insert(junkBetween.begin() + 72 * 10, 37, 0x11);
    std::vector<unsigned char> freeFormat = {0xFF, 0xE3, 0x08, 0xC0};  // bitrate index 0
    freeFormat.resize(200, 0);
    // In the Xing row, believing the claimed 2 frames would give 0.144 s instead of 1000.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        SoundFormat format;
        double seconds;  // -1: not told
    } cases[] = {
        {"WAV of 0.5 s at 22050 Hz", audiotest::makeWav(0.5), SoundFormat::Wav, 0.5},
        {"WAV of 200 s at 100 Hz", audiotest::makeWav(200, 100), SoundFormat::Wav, 200},
        {"WAV at 1 Hz", audiotest::makeWav(4000, 1), SoundFormat::Wav, 4000},
        {"WAV without a data chunk", audiotest::badWavs().back().bytes, SoundFormat::Wav, -1},
        {"MP3 of 1000 s at 8 kbit/s", audiotest::makeLowRateMp3(1000), SoundFormat::Mp3, 1000},
        {"MP3 whose Xing frame claims 2 frames", audiotest::makeLowRateMp3(1000, 2), SoundFormat::Mp3, 1000},
        {"MP3 after an ID3 tag", tagged, SoundFormat::Mp3, 10},
        {"MP3 with junk between frames", junkBetween, SoundFormat::Mp3, 5},
        {"MP3 of free format", freeFormat, SoundFormat::Mp3, -1},
        {"OGG", bytesOf("OggS\0\x02\0\0", 8), SoundFormat::Ogg, -1},
        {"empty", {}, SoundFormat::Mp3, -1},
    };
    for (const auto& c : cases) {
        double s = soundSeconds(c.bytes.data(), c.bytes.size(), c.format);
        if (c.seconds < 0) EXPECT_EQ(s, -1) << c.what;
        else EXPECT_NEAR(s, c.seconds, 0.08) << c.what;  // an MP3 ends on a whole frame (72 ms)
    }
}
