#include "engine/services/audio/SoundFormat.h"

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
