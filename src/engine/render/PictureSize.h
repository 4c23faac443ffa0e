#pragma once
// The size of a picture read from its file's header, before anything is decoded: a small file can
// claim a size whose pixels would not fit in memory, and the decoder allocates them all up front.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// Limits on a picture the engine decodes: each side at most kMaxPictureSide pixels, and at most
// kMaxPicturePixels pixels in all (128 MB once decoded to 32-bit pixels).
constexpr std::uint32_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(1) << 25;

struct PictureSize {
    std::uint32_t width = 0, height = 0;
};

// The size a PNG, JPEG or GIF file says it has (a GIF: the larger of its screen and its first
// image, which the decoder allocates). Nothing for any other content or a header cut short; `why`
// then says which. Cost: reads headers only (a JPEG's segment headers up to its frame header).
std::optional<PictureSize> pictureSize(const unsigned char* data, std::size_t size, std::string& why);

// pictureSize, then the limits above: true when the picture may be decoded, else `why` says why not.
bool pictureFits(const unsigned char* data, std::size_t size, std::string& why);

}  // namespace engine
