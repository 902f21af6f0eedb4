// A decoded picture with what its file carried: the pixels, the format, the
// metadata blocks, and a JPEG's segments. The loader makes it; orientation
// and the segment store read it.
#pragma once

#include <exception>
#include <vector>

#include "base/Bitmap.h"
#include "codec/PictureFormat.h"
#include "metadata/JpegSegment.h"

namespace velmora {

struct TLoadedPicture {
    TBitmap Bitmap;
    TPictureFormat Format = TPictureFormat::Jpeg;
    TPictureMetadata Metadata;
    // A JPEG file's APP1, APP2 and APP13 segments, read with its pixels (up to
    // where the walk stopped), and why that read failed when it did: the
    // pixels stand on their own, the segment store reports the failure.
    std::vector<TJpegSegment> JpegSegments;
    std::exception_ptr JpegSegmentsFailure;
    // Loaded with keepAlpha from a format with alpha: each word's fourth byte
    // is the alpha (255 where the file has none).
    bool HasAlpha = false;
};

}  // namespace velmora
