// The one switch over the formats we write, from a picture as it is: no look,
// no store. A result goes through EncodeResultFile (ResultWriter.h), which
// comes here for every format but JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "codec/PictureFormat.h"
#include "codec/ResultFileOptions.h"

namespace velmora {

// options.Format as options asks: JPEG (no metadata: a result's JPEG carries
// its store's segments through EncodeResultFile) and lossy WebP at
// options.Quality, lossless WebP with options.Lossless, PNG (8-bit RGB), TIFF
// (8-bit RGB, deflate) and BMP (24-bit) lossless. PNG, TIFF and WebP carry
// the metadata's ICC profile when it describes RGB, its XMP packet, and (PNG,
// WebP) its Exif block. options.Cancel and Progress are polled between rows;
// the look and source size are not used here.
std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, const TResultFileOptions& options,
                                   const TPictureMetadata* metadata = nullptr);
// A picture of 16 bits a channel as PNG or TIFF (EFormatError for another format).
std::vector<uint8_t> EncodeDeepPicture(const TDeepBitmap& bitmap, const TResultFileOptions& options,
                                       const TPictureMetadata* metadata = nullptr);
// Losslessly: PNG, TIFF, lossless WebP or BMP (JPEG is refused).
std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, TPictureFormat format,
                                   const TPictureMetadata* metadata = nullptr);
void SavePictureFile(const std::string& path, const TBitmap& bitmap, TPictureFormat format,
                     const TPictureMetadata* metadata = nullptr);

}  // namespace velmora
