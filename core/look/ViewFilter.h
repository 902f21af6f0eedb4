// Applies the look named by a view mode code to a rectangle of a bitmap.
#pragma once

#include <cstdint>

#include "base/Bitmap.h"
#include "look/PixelTransforms.h"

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
// AVX2 or AVX-512 kernels (identical results). SelectedLookKernel() is the
// widest the processor has, chosen once (CpuFeatures.h; VELMORA_FORCE_SCALAR=1
// forces Scalar).
enum class TLookKernelKind { Scalar, Avx2, Avx512 };

TLookKernelKind SelectedLookKernel();
const char* LookKernelName(TLookKernelKind kind);
const char* LookKernelName();  // the selected one's
// False when this build or this processor cannot run the kernel.
bool LookKernelSupported(TLookKernelKind kind);

// MakeViewBitmapRect with a given kernel (an unsupported one runs Scalar).
void MakeViewBitmapRectWithKernel(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour, TLookKernelKind kind);

}  // namespace velmora
