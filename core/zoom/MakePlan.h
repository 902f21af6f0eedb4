// The arithmetic of a make between its caller and the engine: output size,
// where the picture is shown, spot mapping, and the working bitmap. The crop
// window itself is geometry/FitGeometry.h's.
#pragma once

#include <cstdint>

#include "base/Bitmap.h"
#include "geometry/FitGeometry.h"

namespace velmora {

// Output size for make size S > 0 (the longer side), without or with an aspect.
TPoint OutputSizeForMake(int32_t width, int32_t height, int32_t size, TPoint aspect);
// The output size of a make of size S: S <= 0 asks for full size, the crop
// window's (or the picture's) own pixel size; so does S equal to the crop
// window's longer side, which the aspect's truncated formula would miss by a
// pixel (4:3 on 1999 x 1333: 1777 x 1333, not 1777 x 1332). Any other S > 0
// is OutputSizeForMake's.
TPoint OutputSizeForRequest(int32_t width, int32_t height, int32_t size, TPoint aspect, int32_t cropShift);
// Output size for S <= 0 when the make is shown in a view: the size at which
// the view rectangle shows the picture (the crop window), never above its own.
TPoint OutputSizeForPanel(int32_t width, int32_t height, const TRect& view, TPoint aspect);
// The rectangle in which a view shows the picture or the crop window.
TRect DisplayRectForMake(int32_t width, int32_t height, const TRect& view, TPoint aspect);
// A point of the view (the spot marker's centre) in output pixels; display must not be empty.
TPoint MapSpotToOutput(TPoint markerCentre, const TRect& display, TPoint outputSize);

// The source scaled (and cropped) into a bitmap of exactly outputSize.
// Without an aspect the whole picture is stretched onto it (1:1 copies). With
// one, the crop window and only the crop window lands on the whole bitmap:
// copied pixel for pixel at its own size, stretched by area averaging at any
// other, never leaving an uncovered strip.
void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift);
// The same with the rows shared out between workers threads (the same bytes:
// every pixel's average depends only on its own place).
void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift,
                       int32_t workers);
// Whether that working bitmap would be the source as it stands (no crop, its
// own size), so that a make can read the source instead.
bool WorkingBitmapIsSource(const TBitmap& source, TPoint outputSize, TPoint aspect);

}  // namespace velmora
