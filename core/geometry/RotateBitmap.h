#pragma once

#include <cstdint>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"

namespace velmora {

// Replaces the picture by itself turned a quarter turn; whole words move, nothing is interpolated.
void RotateBitmap(TBitmap& bitmap, bool clockwise);
// The same turn of a 16-bit picture: both planes turn alike.
void RotateBitmap(TDeepBitmap& bitmap, bool clockwise);
// clockwiseTurns quarter turns clockwise (any number; a negative one turns
// counter-clockwise), made as the fewest single turns: three clockwise are
// one counter-clockwise.
void TurnBitmap(TDeepBitmap& bitmap, int32_t clockwiseTurns);

}  // namespace velmora
