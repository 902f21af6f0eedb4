// TIFF decode and encode over libtiff. libtiff's errors and warnings go to
// handlers of this decoder (never to stderr); an error becomes EFormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "base/EncodeWatch.h"
#include "codec/PictureFormat.h"

namespace velmora {

// The first page, through libtiff's RGBA image reader (as tiff2rgba): RGB,
// grey, palette, CMYK (plain conversion), YCbCr; 1 to 16 bits; strips or
// tiles; every compression libtiff was built with; the Orientation tag
// applied (values outside 1-8 read as 1). 16-bit CMYK and grey, which that
// reader lacks or truncates, are read by our own strip and tile code. 16-bit
// samples are rounded to 8 bits, alpha flattened over white.
// When metadata is given it receives the ICC profile, the XMP packet, the
// IPTC block (as Photoshop image resources) and the Exif block (a TIFF
// structure rebuilt from the file's Exif directory and a few IFD0 fields).
// keepAlpha: the alpha (255 without one) also goes into each word's fourth byte.
TBitmap DecodeTiff(const uint8_t* data, std::size_t size, TPictureMetadata* metadata = nullptr, bool keepAlpha = false);

// The same first page at 16 bits a channel, the Orientation tag applied,
// when it holds 16-bit unsigned RGB or grey samples (alpha flattened over
// white at 16 bits); empty for any other picture. The metadata is DecodeTiff's.
TDeepBitmap DecodeTiffDeep(const uint8_t* data, std::size_t size);

// The stored size; the reader's result is Height x Width when Orientation is 5-8.
struct TTiffHeader {
    int32_t Width = 0;
    int32_t Height = 0;
    int Orientation = 1;  // 1-8; any other value is read as 1
};
TTiffHeader ReadTiffHeader(const uint8_t* data, std::size_t size);

// 8-bit RGB, deflate with the horizontal predictor, lossless; the ICC profile when given.
// watch is polled between rows (ECancelled once it is cancelled).
std::vector<uint8_t> EncodeTiff(const TBitmap& bitmap, const TPictureMetadata* metadata = nullptr,
                                const TEncodeWatch& watch = {});

// The same at 16 bits a channel.
std::vector<uint8_t> EncodeTiffDeep(const TDeepBitmap& bitmap, const TPictureMetadata* metadata = nullptr,
                                    const TEncodeWatch& watch = {});

// The Exif block of a TIFF file: IFD0's descriptive fields (make, model,
// orientation, resolution, dates, software, artist, copyright) and the Exif
// directory, copied with their values into a new little TIFF structure; ""
// when the file has no Exif directory. Bounded over any bytes.
std::string ExtractTiffExif(const uint8_t* data, std::size_t size);

}  // namespace velmora
