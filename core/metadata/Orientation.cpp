#include "metadata/Orientation.h"

#include <algorithm>

#include "geometry/RotateBitmap.h"

namespace velmora {

void MirrorBitmap(TBitmap& bitmap, bool leftRight)
{
    const int32_t h = bitmap.Height();
    if (bitmap.Empty()) return;
    if (leftRight) {
        for (int32_t y = 0; y < h; ++y) std::reverse(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
        return;
    }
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

}  // namespace velmora
