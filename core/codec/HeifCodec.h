// HEIF decode (HEIC, HEIF, AVIF) over libheif.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/EncodeWatch.h"
#include "codec/PictureFormat.h"

namespace velmora {

// The primary image with the transforms the file asks for (rotation, mirror,
// crop) applied, as libheif does by default; alpha flattened over white;
// samples above 8 bits rounded to 8 (v * 255 / max, to nearest). When
// metadata is given it receives the Exif block (after its 4-byte offset
// prefix, from the TIFF header on), the raw ICC profile and the XMP packet.
// keepAlpha: the alpha (255 without one) also goes into each word's fourth byte.
TBitmap DecodeHeif(const uint8_t* data, std::size_t size, TPictureMetadata* metadata = nullptr, bool keepAlpha = false);

// A sample of a deep picture (max = 2^bits - 1) as 8 bits: v * 255 / max
// rounded to nearest, as (v * 255 + max div 2) div max; values above max
// count as max.
inline uint8_t DeepSampleTo8(uint32_t v, uint32_t max) { return uint8_t((std::min(v, max) * 255 + max / 2) / max); }

// Why AVIF cannot be written here ("" when it can): libheif missing, too
// old, or without an AV1 encoder; checked when asked, not at start.
std::string AvifEncoderMissing();

// AVIF through libheif's AV1 encoder at quality 1..100, 8-bit RGB, with the
// ICC profile, Exif block and XMP packet given. Throws EFormatError naming
// what is missing when there is no encoder.
std::vector<uint8_t> EncodeAvif(const TBitmap& bitmap, int quality, const TPictureMetadata* metadata = nullptr,
                                const TEncodeWatch& watch = {});

struct THeifHeader {
    int32_t Width = 0;  // the primary image as shown (transforms applied)
    int32_t Height = 0;
};
THeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size);

}  // namespace velmora
