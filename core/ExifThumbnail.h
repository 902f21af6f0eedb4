// The small JPEG that goes into a saved file's Exif block as its thumbnail.
#pragma once

#include <cstdint>
#include <vector>

#include "Bitmap.h"

namespace velmora {

// The longest side of an Exif thumbnail (the Exif standard's 160 x 120).
constexpr int32_t kExifThumbnailSide = 160;

// The picture shrunk to at most kExifThumbnailSide on its longer side (never
// enlarged), as a JPEG without the encoder's APP0: a thumbnail is a bare
// JPEG stream. Empty for an empty picture.
std::vector<uint8_t> MakeExifThumbnail(const TBitmap& picture, int quality = 75);

}  // namespace velmora
