#pragma once
// Recognising a sound file by its first bytes. Sound files keep the bytes the user picked under a
// fixed ".mp3" name, so the extension says nothing about what they hold.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::services::audio {

enum class SoundFormat { Unknown, Wav, Ogg, Mp3 };

// WAV: "RIFF" size "WAVE". OGG: "OggS". MP3: an "ID3" tag, or an MPEG audio frame header (sync
// bits, a valid version, layer, bitrate and sample rate). Anything else, or fewer than 4 bytes,
// is Unknown. Cost: looks at the first 12 bytes.
SoundFormat detectSoundFormat(const unsigned char* data, std::size_t size);

std::string_view soundFormatName(SoundFormat format);

// Whether a file recognised as WAV has a header the mixer can decode safely: the chunks lie within
// the file, a "fmt " chunk comes before the "data" chunk, with 1..8 channels, a rate of
// 1..384000 Hz, a sample size the encoding allows (PCM 8/16/24/32 bits, float 32/64, A-law and
// mu-law 8, ADPCM 4) and a block alignment that holds a whole frame (PCM and float: exactly
// channels * bits / 8). The mixer divides by these fields, so a zero there would end the app.
// False with `why` set otherwise. Cost: one walk over the chunk headers.
bool checkWavHeader(const unsigned char* data, std::size_t size, std::string& why);

// How long the sound lasts by its own frames, in seconds, or -1 where its bytes do not say: a WAV
// (one that checkWavHeader accepted) by its data chunk, an MP3 by every frame header found in it
// (metadata such as an "Xing" frame count is not trusted; a free-format stream is not measured);
// an OGG is not measured here. A decoder makes no more samples than these frames hold. Cost: a
// WAV one walk over its chunk headers, an MP3 one over its frame headers.
double soundSeconds(const unsigned char* data, std::size_t size, SoundFormat format);

}  // namespace engine::services::audio
