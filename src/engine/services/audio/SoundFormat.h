#pragma once
// Recognising a sound file by its first bytes. Sound files keep the bytes the user picked under a
// fixed ".mp3" name, so the extension says nothing about what they hold.

#include <cstddef>
#include <string_view>

namespace engine::services::audio {

enum class SoundFormat { Unknown, Wav, Ogg, Mp3 };

// WAV: "RIFF" size "WAVE". OGG: "OggS". MP3: an "ID3" tag, or an MPEG audio frame header (sync
// bits, a valid version, layer, bitrate and sample rate). Anything else, or fewer than 4 bytes,
// is Unknown. Cost: looks at the first 12 bytes.
SoundFormat detectSoundFormat(const unsigned char* data, std::size_t size);

std::string_view soundFormatName(SoundFormat format);

}  // namespace engine::services::audio
