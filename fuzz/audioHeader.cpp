// Fuzz driver for the audio door: files that start as sound files are loaded through the SDL mixer
// output (the disk driver is enough) in both load modes. A crash, a hang or a sanitizer report is
// the failure; a refused file is the expected outcome for most inputs.
//
// Plain form: fuzz_audioHeader [seconds] [seed] mutates WAV headers for that long (default 3 s)
// and prints how many inputs ran and how many loaded. With -fsanitize=fuzzer the same check is
// LLVMFuzzerTestOneInput and libFuzzer supplies the inputs (build with LURVANDO_FUZZ_LIBFUZZER).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/FrameTasks.h"
#include "engine/services/audio/SdlAudio.h"

namespace fs = std::filesystem;
using namespace engine::services::audio;

namespace {

struct Door {
    engine::FrameTasks tasks;
    SdlAudio audio{tasks};
    fs::path file;

    Door() {
        file = fs::temp_directory_path() / ("lurvando-fuzz-audio-" + std::to_string(::getpid()) + ".mp3");
    }
    ~Door() {
        std::error_code ec;
        fs::remove(file, ec);
    }

    // Loads the bytes both ways; true when either load was accepted.
    bool feed(const std::uint8_t* data, std::size_t size) {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        bool loaded = false;
        for (LoadMode mode : {LoadMode::Stream, LoadMode::Whole}) {
            LoadResult r = audio.load(file, mode);
            if (!r.ok()) continue;
            loaded = true;
            audio.release(r.sound);
        }
        tasks.run();
        return loaded;
    }
};

Door& door() {
    static Door d;
    return d;
}

std::vector<std::uint8_t> wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                              std::uint32_t frames) {
    std::uint16_t align = std::uint16_t(channels * bits / 8);
    std::uint32_t dataBytes = frames * align;
    std::vector<std::uint8_t> out;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(s[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(bits);
    text("data");
    u32(dataBytes);
    for (std::uint32_t i = 0; i < dataBytes; ++i) out.push_back(std::uint8_t(i * 37));
    return out;
}

// One input: a sound WAV of a random shape, then a few of its header bytes, fields or its length
// changed at random.
std::vector<std::uint8_t> mutant(std::mt19937& rng) {
    auto pick = [&](std::initializer_list<std::uint32_t> values) {
        return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    std::vector<std::uint8_t> w = wav(std::uint16_t(pick({1, 1, 3, 6, 7})), std::uint16_t(pick({1, 2})),
                                      pick({8000, 22050, 44100}), std::uint16_t(pick({8, 16, 32})),
                                      pick({0, 1, 64, 700}));
    int changes = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int c = 0; c < changes; ++c) {
        switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
            case 0: {  // a header field to an edge value
                std::size_t at = pick({4, 16, 20, 22, 24, 28, 32, 34, 40});
                std::uint32_t v = pick({0, 1, 2, 3, 4, 7, 8, 9, 0x11, 0xFF, 0xFFFE, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF});
                int width = (at == 20 || at == 22 || at == 32 || at == 34) ? 2 : 4;
                for (int i = 0; i < width && at + std::size_t(i) < w.size(); ++i) w[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
                break;
            }
            case 1: {  // one header byte at random
                if (w.size() <= 12) break;
                std::size_t at = std::uniform_int_distribution<std::size_t>(12, std::min<std::size_t>(w.size(), 64) - 1)(rng);
                w[at] = std::uint8_t(rng());
                break;
            }
            case 2:  // cut short
                w.resize(std::uniform_int_distribution<std::size_t>(12, w.size())(rng));
                break;
            case 3: {  // an extra chunk before the data
                std::vector<std::uint8_t> extra = {'L', 'I', 'S', 'T', std::uint8_t(rng() % 9), 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
                if (w.size() >= 36) w.insert(w.begin() + 36, extra.begin(), extra.end());
                break;
            }
            default:  // a second format chunk
                if (w.size() >= 36) {
                    std::vector<std::uint8_t> fmt(w.begin() + 12, w.begin() + 36);
                    fmt[10] = std::uint8_t(rng());
                    w.insert(w.begin() + 36, fmt.begin(), fmt.end());
                }
        }
    }
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    door().feed(data, size);
    return 0;
}

#ifndef LURVANDO_LIBFUZZER
int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    if (!door().audio.hasOutput()) {
        std::fprintf(stderr, "fuzz_audioHeader: no audio device (set SDL_AUDIODRIVER=disk)\n");
        return 2;
    }
    std::mt19937 rng(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long inputs = 0, loaded = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::vector<std::uint8_t> input = mutant(rng);
        loaded += door().feed(input.data(), input.size());
        ++inputs;
    }
    std::printf("fuzz_audioHeader: %ld inputs, %ld loaded, seed %u\n", inputs, loaded, seed);
    return 0;
}
#endif
