// WebP decode over libwebp and libwebpdemux.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "PictureFormat.h"

namespace velmora {

// Lossy, lossless, with or without alpha (flattened over white); of an
// animation, the first frame as shown on its canvas. When metadata is given
// it receives the ICCP, EXIF and XMP chunks.
TBitmap DecodeWebp(const uint8_t* data, std::size_t size, TPictureMetadata* metadata = nullptr);

struct TWebpHeader {
    int32_t Width = 0;  // the canvas
    int32_t Height = 0;
    bool Animated = false;
};
TWebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size);

}  // namespace velmora
