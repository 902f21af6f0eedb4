/*
 * Shrinks a picture and encodes it as a JPEG without its APP0, either at one fixed size or by
 * trying sizes and qualities until the result fits a byte budget. Both entry points answer an
 * empty picture with an empty vector before any scaling, so the helpers can divide by the longer
 * side.
 */
#include "codec/ExifThumbnail.h"

#include <algorithm>

#include "base/Streams.h"
#include "codec/JpegCodec.h"
#include "geometry/Resample.h"
#include "metadata/JpegSegment.h"

namespace velmora {

namespace {

// The picture shrunk to at most side pixels on its longer side.
TBitmap Shrunk(const TBitmap& picture, int32_t side)
{
    const int64_t w = picture.Width(), h = picture.Height();
    const int64_t longer = std::max(w, h);
    int32_t tw = int32_t(w), th = int32_t(h);
    if (longer > side) {
        // Rounded to nearest, at least one pixel.
        tw = int32_t(std::max<int64_t>(1, (w * side + longer / 2) / longer));
        // A 4000 x 3000 picture at side 160 gets (3000 * 160 + 2000) / 4000 = 120 rows; a 10000 x
        // 10 strip would round to 0 and is held at 1.
        th = int32_t(std::max<int64_t>(1, (h * side + longer / 2) / longer));
    }
    TBitmap small(tw, th);
    StretchDraw(small, Rect(0, 0, tw, th), picture);
    return small;
}

// Our encoder's output without its APP0.
std::vector<uint8_t> BareJpeg(const TBitmap& picture, int quality)
{
    const std::vector<uint8_t> encoded = EncodeJpeg(picture, quality);
    TMemoryStream source, bare;
    source.Assign(encoded.data(), encoded.size());
    WriteJpegWithSegmentList(bare, source, {});
    return bare.Bytes();
}

}  // namespace

std::vector<uint8_t> MakeExifThumbnail(const TBitmap& picture, int quality)
{
    if (picture.Empty()) return {};
    return BareJpeg(Shrunk(picture, kExifThumbnailSide), quality);
}

std::vector<uint8_t> MakeExifThumbnailWithin(const TBitmap& picture, std::size_t room)
{
    if (picture.Empty()) return {};
    // Size and quality only fall, so the first result that fits is returned at once.
    for (int32_t side : {kExifThumbnailSide, 120, 80, 40}) {
        const TBitmap small = Shrunk(picture, side);
        for (int quality : {75, 50, 25}) {
            std::vector<uint8_t> jpeg = BareJpeg(small, quality);
            if (jpeg.size() <= room) return jpeg;
        }
    }
    return {};
}

}  // namespace velmora
