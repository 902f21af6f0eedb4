#pragma once

#include "base/Bitmap.h"

namespace velmora {

// Replaces the picture by itself turned a quarter turn; whole words move, nothing is interpolated.
void RotateBitmap(TBitmap& bitmap, bool clockwise);

}  // namespace velmora
