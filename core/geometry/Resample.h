// Area-averaging stretch, our stand-in for halftone stretching: the whole
// source is drawn into a destination rectangle of the target, which may reach
// beyond the target; only pixels inside the target (and the clip) are written.
//
// Target pixel (x, y) inside dest covers the source interval
// [(x - dest.Left) * SW / DW, (x - dest.Left + 1) * SW / DW) across and the
// like interval down; each channel is the average of the source pixels under
// it weighted by the area they cover, rounded to nearest (halves up). Shrinking
// thus averages every covered pixel; enlarging repeats each source pixel with a
// blend only where a target pixel straddles two source pixels, so edges stay
// crisp without ringing. The fourth byte of written words is 0, except for the
// 1:1 case (DW = SW and DH = SH), which copies whole words.
#pragma once

#include "base/Bitmap.h"

namespace velmora {

void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source);
void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip);

// The same with only the window (a rectangle inside source) drawn, as if it
// were a bitmap of its own: no copy of it is made.
void StretchDrawWindow(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& window);
void StretchDrawWindow(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& window,
                       const TRect& clip);

// The same average written out pixel by pixel in two dimensions: the
// definition the separable version is tested against. Slow; for tests.
void StretchDrawReference(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip);

// How the separable version's inner loops run: plain C++ or compiled for
// AVX2 (identical results). SelectedResampleKernel() is chosen once
// (CpuFeatures.h; VELMORA_FORCE_SCALAR=1 forces Scalar).
enum class TResampleKernelKind { Scalar, Avx2 };

TResampleKernelKind SelectedResampleKernel();
const char* ResampleKernelName(TResampleKernelKind kind);
const char* ResampleKernelName();  // the selected one's
// False when this build or this processor cannot run the kernel.
bool ResampleKernelSupported(TResampleKernelKind kind);
// StretchDraw with a given kernel (an unsupported one runs Scalar).
void StretchDrawWithKernel(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip,
                           TResampleKernelKind kind);

}  // namespace velmora
