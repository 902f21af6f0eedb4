// WebP decode over libwebp and libwebpdemux, encode over libwebp and libwebpmux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "base/EncodeWatch.h"
#include "codec/PictureFormat.h"

namespace velmora {

// Lossy, lossless, with or without alpha (flattened over white); of an
// animation, the first frame as shown on its canvas. When metadata is given
// it receives the ICCP, EXIF and XMP chunks.
// keepAlpha: the alpha (255 without one) also goes into each word's fourth byte.
TBitmap DecodeWebp(const uint8_t* data, std::size_t size, TPictureMetadata* metadata = nullptr, bool keepAlpha = false);

struct TWebpHeader {
    int32_t Width = 0;  // the canvas
    int32_t Height = 0;
    bool Animated = false;
};
TWebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size);

// Lossy at quality (1-100), or lossless; with the metadata's ICC profile when
// it describes RGB, its Exif block and XMP packet (ICCP, EXIF, XMP chunks).
// At most 16383 pixels a side, as the format allows. watch is polled through
// libwebp's progress reports (ECancelled once it is cancelled).
std::vector<uint8_t> EncodeWebp(const TBitmap& bitmap, int quality, bool lossless,
                                const TPictureMetadata* metadata = nullptr, const TEncodeWatch& watch = {});

}  // namespace velmora
