// BMP files and packed DIBs (the clipboard's image/bmp data after its 14-byte
// file header). Every size, offset and dimension is checked against the data
// before anything is allocated; bad data throws EFormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/EncodeWatch.h"

namespace velmora {

// A bitmap information header, its colour table or masks, then the bits.
TBitmap ReadPackedDib(const uint8_t* data, std::size_t size);
// A whole BMP file ("BM", file header, packed DIB; honours bfOffBits). With
// keepAlpha each word's fourth byte holds the pixel's alpha (255 without an
// alpha mask); the colours are laid over white all the same.
TBitmap ReadBmp(const uint8_t* data, std::size_t size, bool keepAlpha = false);
TBitmap ReadBmpFile(const std::string& path);

// Uncompressed 24-bit bottom-up BMP file / packed DIB.
// watch is polled between rows (ECancelled once it is cancelled).
std::vector<uint8_t> WriteBmp(const TBitmap& bitmap, const TEncodeWatch& watch = {});
std::vector<uint8_t> WritePackedDib(const TBitmap& bitmap);

}  // namespace velmora
