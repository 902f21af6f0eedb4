// JPEG decode and encode over libjpeg-turbo's IJG API. Errors never abort the
// process: libjpeg's message becomes an EFormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace velmora {

// Full-size decode; greyscale and CMYK/YCCK pictures become RGB words.
TBitmap DecodeJpeg(const uint8_t* data, std::size_t size);
TBitmap DecodeJpegFile(const std::string& path);

// jpeg_set_defaults + jpeg_set_quality(quality, TRUE), nothing else changed
// (the encoder writes its JFIF APP0 as the defaults do).
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality);

}  // namespace velmora
