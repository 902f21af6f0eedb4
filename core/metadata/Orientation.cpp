/*
 * Turns a loaded picture's pixels upright by its Exif Orientation. For a JPEG the Exif block is
 * first copied out of the APP1 segments; the orientation read from the block then picks a mirror,
 * a quarter turn, a full reversal or a pair of these. The block's own tag is not changed here, so
 * a second pass over the same picture would turn it again.
 */
#include "metadata/Orientation.h"

#include <algorithm>

#include "geometry/RotateBitmap.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"
#include "metadata/SegmentStore.h"

namespace velmora {

void MirrorBitmap(TBitmap& bitmap, bool leftRight)
{
    const int32_t h = bitmap.Height();
    if (bitmap.Empty()) return;
    if (leftRight) {
        for (int32_t y = 0; y < h; ++y) std::reverse(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
        return;
    }
    // An odd height leaves the middle row in place: with h = 5, rows 0 and 1 swap with rows 4 and
    // 3.
    for (int32_t y = 0; y < h / 2; ++y)
        std::swap_ranges(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width(), bitmap.ScanLine(h - 1 - y));
}

void ApplyExifOrientation(TBitmap& bitmap, int orientation)
{
    switch (orientation) {
    case 2: MirrorBitmap(bitmap, true); break;
    case 3:
        // Half a turn: the whole word sequence reversed.
        std::reverse(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount());
        break;
    case 4: MirrorBitmap(bitmap, false); break;
    // The turn takes the pixel at (x, y) to (h-1-y, x), and the mirror over the new width h brings
    // it to (y, x).
    case 5:  // transpose: a clockwise turn, then left-right
        RotateBitmap(bitmap, true);
        MirrorBitmap(bitmap, true);
        break;
    case 6: RotateBitmap(bitmap, true); break;
    case 7:  // transverse: a counter-clockwise turn, then left-right
        RotateBitmap(bitmap, false);
        MirrorBitmap(bitmap, true);
        break;
    case 8: RotateBitmap(bitmap, false); break;
    default: break;
    }
}

void UprightByExif(TLoadedPicture& picture)
{
    if (picture.Format == TPictureFormat::Jpeg) {
        // Segments cut short keep what came before: the decoder took the file.
        for (const TJpegSegment& segment : picture.JpegSegments) {
            if (segment.Marker != kApp1Marker || !IsExifPayload(segment.Payload)) continue;
            picture.Metadata.Exif.assign(segment.Payload.begin() + kExifHeaderSize, segment.Payload.end());
            break;
        }
    }
    // HEIF states rotation in its own item properties, so its Exif tag does not move pixels.
    if (picture.Format == TPictureFormat::Heif) return;
    const std::string& exif = picture.Metadata.Exif;
    const int orientation = ReadExifOrientation(reinterpret_cast<const uint8_t*>(exif.data()), exif.size());
    ApplyExifOrientation(picture.Bitmap, orientation);
    // High and Low hold parts of the same pixels, so both planes must get the same turn.
    if (!picture.Deep.Empty()) {
        ApplyExifOrientation(picture.Deep.High, orientation);
        ApplyExifOrientation(picture.Deep.Low, orientation);
    }
}

}  // namespace velmora
