#include "engine/services/audio/SoundFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine::services::audio {

namespace {

bool startsWith(const unsigned char* data, std::size_t size, const char* magic, std::size_t offset = 0) {
    std::size_t n = std::strlen(magic);
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
}

// The frame header alone: sync, then fields whose all-ones or reserved values no real frame has.
// Checking them keeps random bytes that happen to start with 0xFF from passing as MP3.
bool isMpegFrameHeader(const unsigned char* h, std::size_t size) {
    if (size < 4) return false;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    int version = (h[1] >> 3) & 0x03;  // 01 is reserved
    int layer = (h[1] >> 1) & 0x03;    // 00 is reserved
    int bitrate = (h[2] >> 4) & 0x0F;  // 1111 is invalid
    int rate = (h[2] >> 2) & 0x03;     // 11 is reserved
    return version != 1 && layer != 0 && bitrate != 0x0F && rate != 0x03;
}

}  // namespace

SoundFormat detectSoundFormat(const unsigned char* data, std::size_t size) {
    if (!data || size < 4) return SoundFormat::Unknown;
    if (startsWith(data, size, "RIFF") && startsWith(data, size, "WAVE", 8)) return SoundFormat::Wav;
    if (startsWith(data, size, "OggS")) return SoundFormat::Ogg;
    if (startsWith(data, size, "ID3") || isMpegFrameHeader(data, size)) return SoundFormat::Mp3;
    return SoundFormat::Unknown;
}

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool refuse(std::string& why, const char* text) {
    why = text;
    return false;
}

// The fields of a "fmt " chunk of `size` bytes at p.
bool checkFormatChunk(const unsigned char* p, std::uint32_t size, std::string& why) {
    if (size < 16) return refuse(why, "the WAV format chunk is too short");
    std::uint16_t tag = le16(p);
    std::uint32_t channels = le16(p + 2);
    std::uint32_t rate = le32(p + 4);
    std::uint32_t align = le16(p + 12);
    std::uint32_t bits = le16(p + 14);
    if (tag == 0xFFFE) {  // extensible: the real encoding is the first two bytes of the sub-format
        if (size < 40) return refuse(why, "the WAV format chunk is too short");
        tag = le16(p + 24);
    }
    if (channels < 1 || channels > 8) return refuse(why, "the WAV has no usable channel count (1 to 8)");
    if (rate < 1 || rate > 384000) return refuse(why, "the WAV has no usable sample rate");
    if (align < 1) return refuse(why, "the WAV has a block alignment of 0");
    switch (tag) {
        case 1:  // PCM
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return refuse(why, "the WAV has an unusable sample size");
            break;
        case 3:  // IEEE float
            if (bits != 32 && bits != 64) return refuse(why, "the WAV has an unusable sample size");
            break;
        case 6:  // A-law
        case 7:  // mu-law
            if (bits != 8) return refuse(why, "the WAV has an unusable sample size");
            break;
        case 2:     // MS ADPCM
        case 0x11:  // IMA ADPCM
            if (bits != 4) return refuse(why, "the WAV has an unusable sample size");
            if (align < channels * 4) return refuse(why, "the WAV block alignment holds no whole frame");
            return true;
        default: return refuse(why, "the WAV uses an encoding the mixer does not decode");
    }
    if (align != channels * bits / 8) return refuse(why, "the WAV block alignment does not match its frames");
    return true;
}

}  // namespace

bool checkWavHeader(const unsigned char* data, std::size_t size, std::string& why) {
    if (detectSoundFormat(data, size) != SoundFormat::Wav) return refuse(why, "not a WAV file");
    bool format = false;
    // Every chunk: a 4-byte name and a 4-byte size, then its bytes padded to an even length.
    std::uint64_t at = 12;
    while (at + 8 <= size) {
        const unsigned char* head = data + at;
        std::uint64_t length = le32(head + 4);
        if (at + 8 + length > size) return refuse(why, "a WAV chunk runs past the end of the file");
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (format) return refuse(why, "the WAV has two format chunks");
            if (!checkFormatChunk(head + 8, std::uint32_t(length), why)) return false;
            format = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!format) return refuse(why, "the WAV data comes before its format");
            return true;
        }
        at += 8 + length + (length & 1);
    }
    return refuse(why, format ? "the WAV has no data chunk" : "the WAV has no format chunk");
}

namespace {

double wavSeconds(const unsigned char* data, std::size_t size) {
    std::uint32_t channels = 0, rate = 0, align = 0, bits = 0;
    std::uint64_t at = 12;
    while (at + 8 <= size) {
        const unsigned char* head = data + at;
        std::uint64_t length = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && length >= 16 && at + 8 + 16 <= size) {
            channels = le16(head + 10), rate = le32(head + 12), align = le16(head + 20), bits = le16(head + 22);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (channels == 0 || rate == 0 || align == 0 || bits == 0) return -1;
            std::uint64_t bytes = std::min<std::uint64_t>(length, size - (at + 8));
            // Compressed encodings (4-bit ADPCM) hold at most 8 / bits samples a byte per channel.
            double frames = bits < 8 ? double(bytes) * 8.0 / (double(bits) * channels) : double(bytes / align);
            return frames / rate;
        }
        at += 8 + length + (length & 1);
    }
    return -1;
}

// One MPEG audio frame's length in bytes and its samples, from its header; false for a header no
// frame has, or a free-format one (bitrate 0), whose length only its next frame tells.
bool mpegFrame(const unsigned char* h, std::size_t& bytes, double& seconds) {
    static const int kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (!isMpegFrameHeader(h, 4)) return false;
    int version = (h[1] >> 3) & 0x03;             // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    int layer = 4 - ((h[1] >> 1) & 0x03);         // 1, 2 or 3
    int v = version == 3 ? 0 : version == 2 ? 1 : 2;
    int kbps = kBitrates[v == 0 ? 0 : 1][layer - 1][(h[2] >> 4) & 0x0F];
    int rate = kRates[v][(h[2] >> 2) & 0x03];
    int padding = (h[2] >> 1) & 0x01;
    if (kbps == 0) return false;
    int samples = layer == 1 ? 384 : (layer == 3 && v != 0) ? 576 : 1152;
    if (layer == 1) bytes = std::size_t((12 * kbps * 1000 / rate + padding) * 4);
    else bytes = std::size_t(samples / 8 * kbps * 1000 / rate + padding);
    seconds = double(samples) / rate;
    return bytes >= 4;
}

double mp3Seconds(const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
    // An ID3v2 tag: "ID3", version, flags, then its size in four 7-bit bytes.
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
        at = 10 + (std::size_t(data[6] & 0x7F) << 21 | std::size_t(data[7] & 0x7F) << 14 |
                   std::size_t(data[8] & 0x7F) << 7 | std::size_t(data[9] & 0x7F));
    double total = 0;
    bool found = false;
    while (at + 4 <= size) {
        std::size_t bytes = 0;
        double seconds = 0;
        if (mpegFrame(data + at, bytes, seconds)) {
            total += seconds;
            found = true;
            at += bytes;
        } else {
            ++at;  // as a decoder does, look for the next frame's sync
        }
    }
    return found ? total : -1;
}

}  // namespace

double soundSeconds(const unsigned char* data, std::size_t size, SoundFormat format) {
    if (!data) return -1;
    switch (format) {
        case SoundFormat::Wav: return wavSeconds(data, size);
        case SoundFormat::Mp3: return mp3Seconds(data, size);
        case SoundFormat::Ogg:
        case SoundFormat::Unknown: break;
    }
    return -1;
}

std::string_view soundFormatName(SoundFormat format) {
    switch (format) {
        case SoundFormat::Wav: return "WAV";
        case SoundFormat::Ogg: return "OGG";
        case SoundFormat::Mp3: return "MP3";
        case SoundFormat::Unknown: break;
    }
    return "unknown";
}

}  // namespace engine::services::audio
