// Writes a picture as PNG, TIFF or BMP, whole or not at all (a temporary file
// renamed over the target at the end). JPEG goes through SaveResultJpeg,
// which carries the source's APP1 store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PictureFormat.h"
#include "SaveJpeg.h"

namespace velmora {

// PNG (8-bit RGB), TIFF (8-bit RGB, deflate) or BMP (24-bit), all lossless.
// PNG and TIFF carry the metadata's ICC profile when it describes RGB, PNG
// also its Exif block.
std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, TPictureFormat format,
                                   const TPictureMetadata* metadata = nullptr);
void SavePictureFile(const std::string& path, const TBitmap& bitmap, TPictureFormat format,
                     const TPictureMetadata* metadata = nullptr);
// A result as its view shows it (through the look of options) with the
// store's metadata, as a JPEG save carries it: the ICC profile when it
// describes RGB, and the Exif block with its sizes and orientation patched
// and a thumbnail of the result in place of the source's (or none). A damaged
// Exif block throws EReadError, as a JPEG save does.
std::vector<uint8_t> EncodeResultPicture(const TBitmap& result, TPictureFormat format,
                                         const TSegmentStore& segmentStore, const TSaveJpegOptions& options);
TPictureMetadata MetadataForResult(const TBitmap& picture, const TSegmentStore& segmentStore,
                                   const TSaveJpegOptions& options);

}  // namespace velmora
