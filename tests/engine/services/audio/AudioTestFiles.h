#pragma once
// Sound files made by the tests themselves, in a scratch folder of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

// A mono 16-bit PCM WAV of a square wave lasting `seconds`.
inline std::vector<unsigned char> makeWav(double seconds, int rate = 22050) {
    // The fraction is cut off: 0.05 s at 22050 gives 1102 samples, so 2204 data bytes and 2248
    // bytes with the header.
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = samples * 2;
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(s[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    text("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file, hence 36 rather than 44.
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    // The sign flips every 50 samples between -8192 (0xE000) and 8192.
    for (std::uint32_t i = 0; i < samples; ++i) u16((i / 50) % 2 ? 0x2000 : 0xE000);
    return out;
}

// A mono MP3 of silent MPEG 2.5 layer III frames at 8 kHz and 8 kbit/s, the lowest rate there is:
// 72 bytes hold 72 ms, so a file of a megabyte lasts a quarter of an hour. With `xingFrames` the
// first frame is an "Xing" frame claiming that many frames in all, as encoders write it.
inline std::vector<unsigned char> makeLowRateMp3(double seconds, std::uint32_t xingFrames = 0) {
    const std::size_t frames = static_cast<std::size_t>(seconds * 8000 / 576) + 1;
    std::vector<unsigned char> out;
    out.reserve(frames * 72);
    for (std::size_t f = 0; f < frames; ++f) {
        // Sync, MPEG 2.5, layer III, no CRC; 8 kbit/s, 8000 Hz, no padding; mono. Zero side
        // information: every granule is silence.
        const unsigned char header[4] = {0xFF, 0xE3, 0x18, 0xC0};
        out.insert(out.end(), header, header + 4);
        std::size_t body = out.size();
        out.resize(out.size() + 68, 0);
        if (f == 0 && xingFrames) {
            const char tag[] = "Xing";
            std::copy(tag, tag + 4, out.begin() + static_cast<std::ptrdiff_t>(body + 9));
            out[body + 16] = 0x01;  // flags: the frame count follows
            for (int i = 0; i < 4; ++i) out[body + 17 + std::size_t(i)] = static_cast<unsigned char>(xingFrames >> (8 * (3 - i)));
        }
    }
    return out;
}

// Byte offsets of makeWav's header fields.
enum WavField : std::size_t {
    kRiffSize = 4, kFmtSize = 16, kFormatTag = 20, kChannels = 22, kRate = 24, kByteRate = 28,
    kBlockAlign = 32, kBits = 34, kDataId = 36, kDataSize = 40
};

// makeWav(seconds) with one header field overwritten (little-endian, `width` bytes).
inline std::vector<unsigned char> wavWith(std::size_t offset, std::uint32_t value, int width, double seconds = 0.05) {
    std::vector<unsigned char> out = makeWav(seconds);
    for (int i = 0; i < width; ++i) out[offset + std::size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
    return out;
}

// Headers that passed the magic check and must never reach the mixer, each with the reason.
struct BadWav {
    const char* what;
    std::vector<unsigned char> bytes;
};
inline std::vector<BadWav> badWavs() {
    std::vector<unsigned char> cut = makeWav(0.05);
    cut.resize(60);  // the data chunk says 2205 bytes, 16 are there
    std::vector<unsigned char> noData = makeWav(0.05);
    noData.resize(36);
    return {
        {"0 channels", wavWith(kChannels, 0, 2)},
        {"0 channels, 0 block alignment", [] {
             auto w = wavWith(kChannels, 0, 2);
             for (int i = 0; i < 2; ++i) w[kBlockAlign + std::size_t(i)] = 0;
             return w;
         }()},
        {"65535 channels", wavWith(kChannels, 65535, 2)},
        {"rate 0", wavWith(kRate, 0, 4)},
        {"rate 4 GHz", wavWith(kRate, 0xFFFFFFFFu, 4)},
        {"0 bits", wavWith(kBits, 0, 2)},
        {"12 bits", wavWith(kBits, 12, 2)},
        {"block alignment 0", wavWith(kBlockAlign, 0, 2)},
        {"block alignment not a frame", wavWith(kBlockAlign, 3, 2)},
        {"unknown encoding", wavWith(kFormatTag, 0x55, 2)},
        {"format chunk of 4 bytes", wavWith(kFmtSize, 4, 4)},
        {"format chunk past the end", wavWith(kFmtSize, 0x7FFFFFF0u, 4)},
        {"data chunk past the end", cut},
        {"no data chunk", noData},
        {"data before format", [] {
             auto w = makeWav(0.05);
             std::copy(w.begin() + 12, w.begin() + 16, w.begin() + 36);  // swap the chunk names
             const char* data = "data";
             std::copy(data, data + 4, w.begin() + 12);
             const char* fmt = "fmt ";
             std::copy(fmt, fmt + 4, w.begin() + 36);
             return w;
         }()},
    };
}

class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp overwrites the six X characters in place, so the template must be a mutable
        // string, which afterwards holds the real path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "lurvando-audio-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::filesystem::path p = path_ / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are flushed
        // before the caller gets the path.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace audiotest
