// Where a picture of an aspect goes, centred and as large as possible, in a
// rectangle; the crop window an aspect cuts from a picture; and where a whole
// bitmap must be stretched so that its crop window lands on the fitted place.
// Fitted rectangles are relative to Rect's top-left corner.
#pragma once

#include "base/Bitmap.h"

namespace velmora {

// An aspect crop is in force when both parts lie in 1..999.
bool AspectInForce(TPoint aspect);

// The one crop placement rule: the window of the aspect's shape (parts > 0)
// that fills the picture's width or height, centred and moved shift pixels
// toward the left (top) edge, kept inside the picture. A side truncated to
// nothing keeps one pixel.
TRect CropWindow(int32_t width, int32_t height, TPoint aspect, int32_t shift);
// The crop window in source pixels: CropWindow's, or the whole picture when
// no aspect is in force.
TRect GetCropRect(int32_t width, int32_t height, TPoint aspect, int32_t cropShift);

TRect FitRect(const TRect& rect, int32_t aspectX, int32_t aspectY);
TRect FitAspectRect(const TRect& rect, TPoint aspect);
TRect FitBitmapRect(const TRect& rect, const TBitmap& bitmap);
TRect CropFitRect(const TRect& rect, const TBitmap* bitmap, TPoint aspect, int32_t shift);

}  // namespace velmora
