/*
 * Builds small WAV files in memory and puts them on disk for tests to load. A test takes bytes
 * from the generator, or bytes of its own, and hands them to a scratch directory object, which
 * returns the path of the written file. The directory and its contents go away with that object,
 * so paths are good only during its lifetime.
 */
#pragma once
// Sound files made by the tests themselves, in a scratch folder of their own.

#include <gtest/gtest.h>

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
