/*
 * Reads a picture's width and height from its PNG, JPEG or GIF header without decoding pixels, and
 * turns down pictures with no pixels or too many. pictureFits asks pictureSize, which picks a
 * parser by the leading bytes, then checks the result against the limits. A failure at either
 * stage leaves its reason in why, which is untouched on success.
 */
#include "engine/render/PictureSize.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// These readers build numbers byte by byte, so host byte order and alignment don't matter. They
// check no bounds: the caller must have done so.
std::uint32_t be16(const unsigned char* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
std::uint32_t le16(const unsigned char* p) { return std::uint32_t(p[1]) << 8 | p[0]; }

std::optional<PictureSize> none(std::string& why, const char* text) {
    why = text;
    return std::nullopt;
}

std::optional<PictureSize> pngSize(const unsigned char* d, std::size_t n, std::string& why) {
    // Signature, then the IHDR chunk first: length, "IHDR", width, height.
    if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return none(why, "the PNG header is cut short");
    return PictureSize{be32(d + 16), be32(d + 20)};
}

bool isFrameMarker(unsigned char m) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::optional<PictureSize> jpegSize(const unsigned char* d, std::size_t n, std::string& why) {
    // Past the two-byte start marker; from here on, at stands where a marker's 0xFF is expected.
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (d[at] != 0xFF) return none(why, "the JPEG segments are damaged");
        unsigned char m = d[at + 1];
        if (m == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) break;  // end of image, start of scan: no frame header came
        std::size_t length = be16(d + at + 2);
        // The length counts its own two bytes, so a smaller value cannot be real.
        if (length < 2) return none(why, "the JPEG segments are damaged");
        if (isFrameMarker(m)) {
            // Marker 2, length 2, precision 1, height 2 and width 2 make 9 bytes; height is stored
            // before width.
            if (length < 7 || at + 9 > n) break;
            return PictureSize{be16(d + at + 7), be16(d + at + 5)};
        }
        at += 2 + length;
    }
    return none(why, "the JPEG has no frame header");
}

std::optional<PictureSize> gifSize(const unsigned char* d, std::size_t n, std::string& why) {
    if (n < 13) return none(why, "the GIF header is cut short");
    PictureSize screen{le16(d + 6), le16(d + 8)};
    std::size_t at = 13;
    // The low three bits give the table size: 7 means 2 << 7 = 256 colours, 768 bytes, so at
    // becomes 781.
    if (d[10] & 0x80) at += 3 * (std::size_t(2) << (d[10] & 0x07));  // the global colour table
    // Extensions (each a run of sub-blocks) until the first image descriptor.
    while (at < n) {
        if (d[at] == ',') {
            if (at + 9 > n) break;
            std::uint32_t w = le16(d + at + 5), h = le16(d + at + 7);
            // A frame may be larger than the screen: screen 10 x 10 with frame 20 x 5 gives 20 x
            // 10.
            return PictureSize{std::max(screen.width, w), std::max(screen.height, h)};
        }
        if (d[at] != '!' || at + 2 > n) break;
        at += 2;
        while (at < n && d[at] != 0) at += 1 + std::size_t(d[at]);
        // Steps over the zero that ends the sub-blocks; if the data ran out, at is past n and the
        // outer loop ends.
        ++at;
    }
    return none(why, "the GIF has no image");
}

}  // namespace

std::optional<PictureSize> pictureSize(const unsigned char* data, std::size_t size, std::string& why) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return none(why, "the picture is empty");
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return pngSize(data, size, why);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return jpegSize(data, size, why);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return gifSize(data, size, why);
    return none(why, "not a PNG, JPEG or GIF picture");
}

bool pictureFits(const unsigned char* data, std::size_t size, std::string& why) {
    std::optional<PictureSize> s = pictureSize(data, size, why);
    if (!s) return false;
    if (s->width == 0 || s->height == 0) {
        why = "the picture has no pixels";
        return false;
    }
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32.
    if (s->width > kMaxPictureSide || s->height > kMaxPictureSide ||
        std::uint64_t(s->width) * s->height > kMaxPicturePixels) {
        why = "the picture is too large (" + std::to_string(s->width) + " x " + std::to_string(s->height) + " pixels)";
        return false;
    }
    return true;
}

}  // namespace engine
