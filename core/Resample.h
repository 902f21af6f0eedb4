// Area-averaging stretch, our stand-in for halftone stretching: the whole
// source is drawn into a destination rectangle of the target, which may reach
// beyond the target; only pixels inside the target (and the clip) are written.
#pragma once

#include "Bitmap.h"

namespace velmora {

void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source);
void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip);

}  // namespace velmora
