// The burst with a protect mask over pictures of 16 bits a channel: the
// 8-bit masked rule (ZoomKernelMasked.h) on values 0..65535, so that a 16-bit
// make and linear light keep the subject as the 8-bit make does.
//
// The walk is the 16-bit kernel's (DeepZoomKernel.h), which is the 8-bit
// one's: samples i = 0 .. n-1 inside the picture, weights
// w_c(i) = steps - (F_c i) div 1024. With s_c(i) the sample's value
// 0..65535, m(i) the mask under it and u(i) = 255 - m(i):
//     W_c = sum w_c(i) u(i),   S_c = sum w_c(i) u(i) s_c(i)
//     burst_c = p_c                                   when W_c = 0
//             = (D avg_c + (1024 - D) p_c) div 1024   otherwise,
//       avg_c = (W_c div 2 + S_c) div W_c             (rounded half up)
//     out_c   = (m0 p_c + (255 - m0) burst_c + 127) div 255
// p the pixel's value, m0 the mask under it, D the density. W_c = 0 only
// when every sample is fully protected, and then the pixel keeps its value;
// at m0 = 255 the blend gives p_c, at m0 = 0 burst_c (127 < 255).
//
// With every u(i) = 255 the sums are 255 W and 255 S of the maskless kernel,
// and 255 W div 2 + 255 S = 255 (W div 2 + S) + e, e = 127 for odd W, else
// 0. Writing W div 2 + S = q W + r, 0 <= r < W, the numerator is
// q (255 W) + 255 r + e with 255 r + e <= 255 (W - 1) + 127 < 255 W: the
// quotient is q, the maskless average, whatever the values' width. A pixel
// whose walk meets no protection and whose own m0 is 0 (its own pixel is
// its walk's sample 0) therefore takes the 16-bit maskless kernel's words,
// and so does every pixel of an all-zero mask.
//
// Widths. A walk has at most 65535 samples (count < 2^16), u <= 255,
// s < 2^16, w <= steps: S_c < 2^16 255 steps count < steps 2^40, which
// int64 holds for steps < 2^23; W_c < steps 2^24. The steps are at most
// Length span / 1024 with Length <= 1024 and span the distance to the aim
// point in pixels: below 2^16 for a spot on the picture (sides < 2^16), so
// every make with its spot on the picture sums in 64 bits; a spot far
// outside (any int32 point) gives longer walks, and those of steps >= 2^23
// sum in 128 bits, as the 8-bit reference does beyond 2^31. The final blend
// stays below 2^24 (255 x 65535 + 127).
//
// The fast path keeps fully protected pixels, makes pixels whose walks meet
// no protection as the maskless kernel does (proved equal above) and sums
// only the crossing walks with the mask, over both byte planes in one pass
// of the 8-bit masked kernel's stretch walk (TZoomMaskedRowKernel's
// two-plane CrossingSums: its block distance maps skip stretches under fully
// protected pixels and its clean-walk test classifies pixels),
// S_c = 256 S_c(high) + S_c(low), the weights, the same for both planes,
// worked out once. Fast hands runs of clear pixels to TDeepZoomRowKernel.
// FastAvx512 over an AVX-512 maskless kernel walks 16 neighbouring pixels
// side by side over both planes as that kernel does (DeepZoomKernelMaskedRow.h),
// each walk cut at its first protected sample: up to there every u = 255,
// so a crossing walk's clear part adds 255 S and 255 W of the maskless
// sums (S from the bundle, W in closed form) and only its rest is summed
// with the mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/DeepBitmap.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/ProtectMask.h"

namespace velmora {

class TZoomMaskedRowKernel;
struct TMaskedWalk;
struct TZoomTables;

// The reference: one pixel, the walk written out sample by sample. mask
// holds Walk.Width x Walk.Height bytes, row after row; high and low receive
// the result's words of the two planes.
void DeepZoomPixelMaskedScalar(const TDeepZoomParams& params, const uint8_t* mask, int32_t x, int32_t y, uint32_t& high,
                               uint32_t& low);

// Scalar: the reference for every pixel; Fast: the shortcuts above with the
// crossing sums in a plain loop; FastAvx512: those sums 16 samples at a time
// (the 8-bit masked kernel's vector stretch sums over both planes at once)
// and, over an AVX-512 maskless kernel, the bundled row.
// SelectedDeepMaskedKernel() is the best this processor runs
// (VELMORA_FORCE_SCALAR=1: Scalar).
enum class TDeepMaskedKernelKind { Scalar, Fast, FastAvx512 };
TDeepMaskedKernelKind SelectedDeepMaskedKernel();
bool DeepMaskedKernelSupported(TDeepMaskedKernelKind kind);
const char* DeepMaskedKernelName(TDeepMaskedKernelKind kind);

// One run's masked 16-bit kernel. Row() and Band() may be called from
// several threads at once.
class TDeepZoomMaskedRowKernel {
public:
    // mask must have the picture's size and outlive the kernel; its maps are
    // set up on up to `threads` threads.
    TDeepZoomMaskedRowKernel(const TDeepZoomParams& params, const TProtectMask& mask,
                             TDeepMaskedKernelKind kind = SelectedDeepMaskedKernel(),
                             TDeepZoomKernelKind maskless = SelectedDeepZoomKernel(), int32_t threads = 1);
    ~TDeepZoomMaskedRowKernel();
    TDeepZoomMaskedRowKernel(const TDeepZoomMaskedRowKernel&) = delete;
    TDeepZoomMaskedRowKernel& operator=(const TDeepZoomMaskedRowKernel&) = delete;

    // As TDeepZoomRowKernel's.
    void Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low) const;
    void Band(int32_t yBegin, int32_t yEnd, TDeepBitmap& result, int32_t tileWidth) const;

private:
    TDeepZoomParams FParams;
    const TProtectMask& FMask;
    TDeepMaskedKernelKind FKind;
    std::unique_ptr<TDeepZoomRowKernel> FMaskless;
    // The 8-bit masked kernels of the high plane (which also classifies the
    // pixels) and the low plane: their crossing sums.
    std::unique_ptr<TZoomMaskedRowKernel> FHigh, FLow;
    // The bundled row's (DeepZoomKernelMaskedRow.h) tables; none: the row
    // goes pixel run by pixel run.
    class TWalks;
    std::unique_ptr<TZoomTables> FTables;
    bool FVnni = false;
    void Crossing(const TMaskedWalk& walk, int32_t from, uint8_t m0, const int64_t weights[3], const int64_t sums[3],
                  uint32_t& high, uint32_t& low) const;
};

}  // namespace velmora
