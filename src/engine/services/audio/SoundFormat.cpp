#include "engine/services/audio/SoundFormat.h"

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
