// Where a picture of an aspect goes, centred and as large as possible, in a
// rectangle; and where a whole bitmap must be stretched so that a crop window
// lands on that place. Results are relative to Rect's top-left corner.
#pragma once

#include "base/Bitmap.h"

namespace velmora {

TRect FitRect(const TRect& rect, int32_t aspectX, int32_t aspectY);
TRect FitAspectRect(const TRect& rect, TPoint aspect);
TRect FitBitmapRect(const TRect& rect, const TBitmap& bitmap);
TRect CropFitRect(const TRect& rect, const TBitmap* bitmap, TPoint aspect, int32_t shift);

}  // namespace velmora
