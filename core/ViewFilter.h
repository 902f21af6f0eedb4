// Applies the look named by a view mode code to a rectangle of a bitmap.
#pragma once

#include <cstdint>

#include "Bitmap.h"
#include "PixelTransforms.h"

namespace velmora {

// colour is 0x00BBGGRR (red in the low byte), used by code 1 only.
void MakeViewBitmapRect(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour);
void MakeViewBitmap(TBitmap* bitmap, int32_t code, uint32_t colour);

// True for exactly the codes the View menu can produce.
bool IsMenuViewModeCode(int32_t code);

// The look and parameters a view mode code names (Kind None for code 0 and
// for every code that names no look). colour as for MakeViewBitmapRect; its
// fourth byte is ignored.
TLook DecodeViewMode(int32_t code, uint32_t colour);

// How the filter's inner loop runs: the plain per-pixel transforms, or the
// AVX2 or AVX-512 kernels (identical results). Chosen once per process by
// SelectLookPath(): the widest the processor has; VELMORA_FORCE_SCALAR=1
// forces Scalar.
enum class TLookPath { Scalar, Avx2, Avx512 };

TLookPath SelectLookPath();
const char* LookPathName(TLookPath path);
// False when this build or this processor cannot run the path.
bool LookPathAvailable(TLookPath path);

// MakeViewBitmapRect on a given path (an unavailable path runs Scalar).
void MakeViewBitmapRectOnPath(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour, TLookPath path);

}  // namespace velmora
