// The small JPEG that goes into a saved file's Exif block as its thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"

namespace velmora {

// The longest side of an Exif thumbnail (the Exif standard's 160 x 120).
constexpr int32_t kExifThumbnailSide = 160;

// The picture shrunk to at most kExifThumbnailSide on its longer side (never
// enlarged), as a JPEG without the encoder's APP0: a thumbnail is a bare
// JPEG stream. Empty for an empty picture.
std::vector<uint8_t> MakeExifThumbnail(const TBitmap& picture, int quality = 75);

// The best such thumbnail of at most room bytes: lower qualities first, then
// smaller sides (120, 80, 40). Empty when none fits.
std::vector<uint8_t> MakeExifThumbnailWithin(const TBitmap& picture, std::size_t room);

}  // namespace velmora
