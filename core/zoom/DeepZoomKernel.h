// The zoom burst kernel over pictures of 16 bits a channel (TDeepBitmap):
// the plain scalar reference and a fast path (AVX-512) that gives the same
// values bit for bit. Linear light runs through it too, on linear values.
//
// The walk is the 8-bit kernel's, sample for sample: the same aim point,
// steps, positions and weights (ZoomKernel.h), so only the values differ.
// For pixel p and channel c, with s_c(i) the sample values 0..65535 of the
// samples i = 0 .. n-1 inside the picture (n <= steps), falloff F_c in
// 0..1024 and density D in 0..1024:
//     w_c(i) = steps - (F_c i) div 1024          (1 .. steps)
//     W_c    = sum of w_c(i),   S_c = sum of w_c(i) s_c(i)
//     avg_c  = (W_c div 2 + S_c) div W_c          (the mean, halves up)
//     out_c  = (D avg_c + (1024 - D) p_c) div 1024 (truncated, as at 8 bits)
// Widths: a walk has at most 65535 samples (the longer side), so W_c < 2^32
// and S_c < 2^48 for steps below 65536; the reference keeps W and S in 64
// bits for any steps (the spot may lie far outside), and the blend's
// products stay below 2^27. No floating point but the twist's turn, which
// is the 8-bit kernel's.
//
// The fast path splits each value into its bytes, s = 256 h + l, and sums
// S_c = 256 sum(w h) + sum(w l): for steps up to 32767 the weights fit
// signed 16-bit words and one multiply-add of words (w_a b_a + w_b b_b, two
// samples' same byte) stays below 2^24, so 32-bit lanes take 64 passes
// before they are moved to 64-bit sums. The weights come from a table of
// the drops (F_c j) div 1024, j < 1024, as (F_c (1024 k + j)) div 1024 =
// F_c k + (F_c j) div 1024; W_c from the table's prefix sums. Walks of
// steps 32768..65535 multiply 32 x 32 -> 64 bits (weights and values below
// 2^16); longer ones take the reference walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/DeepBitmap.h"
#include "zoom/ZoomKernel.h"

namespace velmora {

// The kernel's view of a run: the settings and walk geometry of the 8-bit
// kernel (Walk.Bits is the high plane) and the low plane beside it.
struct TDeepZoomParams {
    TZoomParams Walk;
    const uint32_t* LowBits = nullptr;
};

TDeepZoomParams DeepZoomParams(const TZoomParams& settings, const TDeepBitmap& source);

// The reference: one pixel, the walk written out sample by sample; the
// result's words of the high and low planes.
void DeepZoomPixelScalar(const TDeepZoomParams& params, int32_t x, int32_t y, uint32_t& high, uint32_t& low);

enum class TDeepZoomKernelKind { Scalar, Avx512 };

// Chosen once from the CPU features; VELMORA_FORCE_SCALAR=1 forces Scalar.
TDeepZoomKernelKind SelectedDeepZoomKernel();
const char* DeepZoomKernelName(TDeepZoomKernelKind kind);
bool DeepZoomKernelSupported(TDeepZoomKernelKind kind);

// One run's kernel. The fast path reads the source from a copy of its own
// with the three channels of a pixel side by side in 64 bits (blue in bits
// 0-15, green 16-31, red 32-47), made by the constructor. Row() and Band()
// may be called from several threads at once.
// The fast path's tables for one run's falloffs.
struct TDeepZoomTables {
    int32_t Falloff[3] = {};  // red, green, blue
    // Prefix[c][j] = sum of (F_c i) div 1024 for i < j, j <= 1024.
    int64_t Prefix[3][1025] = {};
    // Per 4 samples j..j+3 of a 1024-sample block, the words of the drops in
    // the order the multiply-adds take the values: per 2 samples a, b
    // [B a, B b, B a, B b, G a, G b, G a, G b, R a, R b, R a, R b, 0 x 4].
    alignas(64) int16_t Drops[256][32] = {};
    alignas(64) int16_t Falloffs[32] = {};  // F_c in the same order
};

// W_c of a walk of count samples and the given steps.
int64_t DeepZoomWeightSum(const TDeepZoomTables& tables, int c, int64_t count, int64_t steps);

class TDeepZoomRowKernel {
public:
    // threads: how many threads make the fast path's copy of the source.
    explicit TDeepZoomRowKernel(const TDeepZoomParams& params, TDeepZoomKernelKind kind = SelectedDeepZoomKernel(),
                                int32_t threads = 1);
    // Columns xBegin..xEnd-1 of row y into high[x] and low[x].
    void Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low) const;
    // Rows yBegin..yEnd-1 of the result's planes, in tiles of tileWidth columns.
    void Band(int32_t yBegin, int32_t yEnd, TDeepBitmap& result, int32_t tileWidth) const;
    TDeepZoomKernelKind Kind() const { return FKind; }

private:
    TDeepZoomParams FParams;
    TDeepZoomKernelKind FKind;
    std::unique_ptr<uint64_t[]> FPixels;  // the fast path's copy of the source
    std::unique_ptr<TDeepZoomTables> FTables;
};

// The blend of a walk's weights and value sums (red, green, blue) with the
// pixel whose plane words high and low hold, which receive the result.
void DeepZoomBlend(int32_t density, const int64_t weights[3], const int64_t sums[3], uint32_t& high, uint32_t& low);

// The fast path's row (DeepZoomKernelAvx512.cpp); pixels is the 64-bit copy.
void DeepZoomRowAvx512(const TDeepZoomParams& params, const TDeepZoomTables& tables, const uint64_t* pixels, int32_t y,
                       int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low);

}  // namespace velmora
