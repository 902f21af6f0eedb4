// Writes a picture as PNG, TIFF or BMP, whole or not at all (a temporary file
// renamed over the target at the end). JPEG goes through SaveResultJpeg,
// which carries the source's APP1 store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PictureFormat.h"

namespace velmora {

// PNG (8-bit RGB), TIFF (8-bit RGB, deflate) or BMP (24-bit), all lossless.
// PNG and TIFF carry the metadata's ICC profile, PNG also its Exif block.
std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, TPictureFormat format,
                                   const TPictureMetadata* metadata = nullptr);
void SavePictureFile(const std::string& path, const TBitmap& bitmap, TPictureFormat format,
                     const TPictureMetadata* metadata = nullptr);
// A result as its view shows it: through the look (code, colour as for
// MakeViewBitmap; 0 none) on a copy, then encoded as EncodePicture does.
std::vector<uint8_t> EncodeResultPicture(const TBitmap& result, TPictureFormat format, int32_t look, uint32_t colour,
                                         const TPictureMetadata* metadata = nullptr);

// The source's metadata as a result of width x height carries it: the ICC
// profile as it is, the Exif block with its pixel dimensions patched and its
// Orientation 1 (a damaged block throws EReadError, as a JPEG save does).
TPictureMetadata MetadataForResult(const TPictureMetadata& source, int32_t width, int32_t height);

}  // namespace velmora
