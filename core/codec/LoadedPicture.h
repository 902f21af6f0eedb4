// A decoded picture with what its file carried: the pixels, the format, the
// metadata blocks, and a JPEG's segments. The loader makes it and turns it
// upright; the segment store for its save is made from it.
#pragma once

#include <exception>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "codec/PictureFormat.h"
#include "metadata/JpegSegment.h"
#include "metadata/SegmentStore.h"

namespace velmora {

struct TLoadedPicture {
    TBitmap Bitmap;
    TPictureFormat Format = TPictureFormat::Jpeg;
    TPictureMetadata Metadata;
    // The same picture at 16 bits a channel, when asked for and the file
    // holds 16-bit samples (a PNG, or a TIFF of RGB or grey); else empty.
    TDeepBitmap Deep;
    // A JPEG file's APP1, APP2 and APP13 segments, read with its pixels (up to
    // where the walk stopped), and why that read failed when it did: the
    // pixels stand on their own, the segment store reports the failure.
    std::vector<TJpegSegment> JpegSegments;
    std::exception_ptr JpegSegmentsFailure;
    // Loaded with keepAlpha from a format with alpha: each word's fourth byte
    // is the alpha (255 where the file has none).
    bool HasAlpha = false;
};

// After decoding: a JPEG's Metadata.Exif is filled from its first Exif APP1
// in JpegSegments, and a picture whose Exif says Orientation 2 to 8 is
// turned upright. HEIF pictures come out of their decoder upright already.
void UprightByExif(TLoadedPicture& picture);

// The store for a loaded picture: a JPEG's own segments (rethrowing the
// failure of their read), another format's metadata blocks; with the
// picture's size.
TSegmentStore SegmentStoreOf(const TLoadedPicture& picture);

}  // namespace velmora
