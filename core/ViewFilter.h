// Applies the look named by a view mode code to a rectangle of a bitmap.
#pragma once

#include <cstdint>

#include "Bitmap.h"

namespace velmora {

// colour is 0x00BBGGRR (red in the low byte), used by code 1 only.
void MakeViewBitmapRect(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour);
void MakeViewBitmap(TBitmap* bitmap, int32_t code, uint32_t colour);

// True for exactly the codes the View menu can produce.
bool IsMenuViewModeCode(int32_t code);

}  // namespace velmora
