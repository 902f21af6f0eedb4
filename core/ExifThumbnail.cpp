/*
 * Shrinks a picture to thumbnail size, encodes it as JPEG and passes the stream through a segment
 * rewrite. Everything happens in memory.
 */
#include "ExifThumbnail.h"

#include <algorithm>

#include "JpegCodec.h"
#include "JpegSegment.h"
#include "Resample.h"
#include "Streams.h"

namespace velmora {

std::vector<uint8_t> MakeExifThumbnail(const TBitmap& picture, int quality)
{
    if (picture.Empty()) return {};
    const int64_t w = picture.Width(), h = picture.Height();
    const int64_t longer = std::max(w, h);
    int32_t tw = int32_t(w), th = int32_t(h);
    // Adding half the divisor rounds to nearest: 4000 x 3000 gives 160 x 120. For 10000 x 20 the
    // height would come out as 0, hence the minimum of 1.
    if (longer > kExifThumbnailSide) {
        // Rounded to nearest, at least one pixel.
        tw = int32_t(std::max<int64_t>(1, (w * kExifThumbnailSide + longer / 2) / longer));
        th = int32_t(std::max<int64_t>(1, (h * kExifThumbnailSide + longer / 2) / longer));
    }
    TBitmap small(tw, th);
    StretchDraw(small, Rect(0, 0, tw, th), picture);
    const std::vector<uint8_t> encoded = EncodeJpeg(small, quality);

    // EncodeJpeg leaves its JFIF APP0 in the stream; the rewrite with an empty segment list yields
    // the bare form.
    TMemoryStream source, bare;
    source.Assign(encoded.data(), encoded.size());
    WriteJpegWithSegmentList(bare, source, {});
    return bare.Bytes();
}

}  // namespace velmora
