// PNG decode and encode over libpng. libpng's errors come back through its
// setjmp handler as EFormatError; its warnings are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "base/EncodeWatch.h"
#include "codec/PictureFormat.h"

namespace velmora {

// Every colour type and depth, interlaced or not, as RGB words: palette and
// grey expanded, 16-bit samples rounded to 8 bits, transparency (alpha or
// tRNS) flattened over white. No gamma or colour correction. When metadata
// is given it receives the eXIf, iCCP and XMP (iTXt "XML:com.adobe.xmp") blocks.
// keepAlpha: the alpha (255 without one) also goes into each word's fourth byte.
TBitmap DecodePng(const uint8_t* data, std::size_t size, TPictureMetadata* metadata = nullptr, bool keepAlpha = false);

// The same picture at 16 bits a channel (grey as R = G = B, alpha flattened
// over white at 16 bits) when its samples have 16 bits; empty otherwise.
// The metadata is DecodePng's.
TDeepBitmap DecodePngDeep(const uint8_t* data, std::size_t size);

// The width and height from the header, without decoding.
struct TPngHeader {
    int32_t Width = 0;
    int32_t Height = 0;
};
TPngHeader ReadPngHeader(const uint8_t* data, std::size_t size);

// How the rows are filtered and deflated.
struct TPngDeflate {
    int Level;     // zlib level, 0-9
    int Strategy;  // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
    int Filters;   // PNG_FILTER_NONE ... PNG_ALL_FILTERS (a mask)
};
// The setting every PNG is written with, chosen by measurement (PngCodec.cpp).
extern const TPngDeflate kPngDeflate;

// 8-bit RGB, lossless; the ICC profile (iCCP), the Exif block (eXIf) and the
// XMP packet (iTXt "XML:com.adobe.xmp") when given. watch is polled between
// rows (ECancelled once it is cancelled).
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, const TPictureMetadata* metadata = nullptr,
                               const TEncodeWatch& watch = {}, const TPngDeflate& deflate = kPngDeflate);

// The same at 16 bits a channel (RGB, 48 bits a pixel).
std::vector<uint8_t> EncodePngDeep(const TDeepBitmap& bitmap, const TPictureMetadata* metadata = nullptr,
                                   const TEncodeWatch& watch = {}, const TPngDeflate& deflate = kPngDeflate);

}  // namespace velmora
