// JPEG decode and encode over libjpeg-turbo's IJG API. Errors never abort the
// process: libjpeg's message becomes an EFormatError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/EncodeWatch.h"

namespace velmora {

// Full-size decode; greyscale and CMYK/YCCK pictures become RGB words.
TBitmap DecodeJpeg(const uint8_t* data, std::size_t size);
TBitmap DecodeJpegFile(const std::string& path);

// A first look at a big JPEG, decoded at a fraction of its size with
// libjpeg's DCT scaling (1/8, 1/4 or 1/2: the smallest whose longer side still
// reaches minimumLongerSide; the full size when even 1/2 falls short). Sides
// round up as libjpeg scales them. Several times faster than a full decode,
// and only for showing: a make or a save always reads DecodeJpeg's pixels.
TBitmap DecodeJpegReduced(const uint8_t* data, std::size_t size, int32_t minimumLongerSide);
// The denominator DecodeJpegReduced uses for a picture of width x height.
int JpegReductionFor(int32_t width, int32_t height, int32_t minimumLongerSide);

// jpeg_set_defaults + jpeg_set_quality(quality, TRUE) with optimised Huffman
// tables, nothing else changed (the encoder writes its JFIF APP0 as the
// defaults do).
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality);
// The same, polling watch between rows (ECancelled once it is cancelled).
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, const TEncodeWatch& watch);

// The frame's size and component count, without decoding the picture.
struct TJpegHeader {
    int32_t Width = 0;
    int32_t Height = 0;
    int Components = 0;
};
TJpegHeader ReadJpegHeader(const uint8_t* data, std::size_t size);

// How pixels pass between libjpeg and our rows: Words lets libjpeg convert
// straight into the 32-bit rows; Rgb goes through 3-byte rows (the plain
// reference). Both give the same bytes. SelectedJpegKernel() is Words unless
// VELMORA_FORCE_SCALAR=1 (CpuFeatures.h).
enum class TJpegKernelKind { Words, Rgb };
TJpegKernelKind SelectedJpegKernel();
const char* JpegKernelName(TJpegKernelKind kind);
const char* JpegKernelName();                    // the selected one's
bool JpegKernelSupported(TJpegKernelKind kind);  // both, everywhere libjpeg-turbo builds
TBitmap DecodeJpeg(const uint8_t* data, std::size_t size, TJpegKernelKind kind);
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, TJpegKernelKind kind,
                                const TEncodeWatch& watch = {});

}  // namespace velmora
