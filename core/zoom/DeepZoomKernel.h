// The zoom burst kernel over pictures of 16 bits a channel (TDeepBitmap):
// the plain scalar reference and fast paths (AVX-512) that give the same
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
// products stay below 2^27. The reference has no floating point but the
// twist's turn, which is the 8-bit kernel's.
//
// The fast path splits each value into its bytes, s = 256 h + l, and sums
// S_c = 256 sum(w h) + sum(w l): the two byte planes of the picture are two
// 8-bit pictures at the same positions. The 8-bit kernel's AVX-512 bundle
// walk (16 neighbouring pixels) runs over both planes in one pass: each
// step's positions and weights serve both planes' loads, each plane keeps its
// own 32-bit word sums (within the 8-bit bound) and each flush adds
// 256 high + low to the 64-bit sums, so each sum comes exactly. Lone walks
// run the 8-bit walk (or its 64-bit fallback) once per plane. W_c comes in
// closed form from the 8-bit tables' prefix sums of the drops
// (F_c j) div 1024, j < 1024, as
//     W_c = n steps - (1024 F_c K (K - 1) / 2 + K P_c(1024) + r F_c K + P_c(r)),
// n = 1024 K + r; the blend is the reference's, in 64-bit integers for a
// lone walk and, for a bundle, 8 lanes at a time in doubles that hold every
// value exactly (sums below 2^47, W_c below 2^30, with the 8-bit blend's own
// weight sums), each quotient corrected by its remainder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

enum class TDeepZoomKernelKind { Scalar, Avx512, Avx512Vnni };

// Chosen once from the CPU features; VELMORA_FORCE_SCALAR=1 forces Scalar.
TDeepZoomKernelKind SelectedDeepZoomKernel();
const char* DeepZoomKernelName(TDeepZoomKernelKind kind);
bool DeepZoomKernelSupported(TDeepZoomKernelKind kind);

// W_c of a walk of count samples and the given steps; tables: the 8-bit
// kernel's (ZoomKernelWalk.h).
int64_t DeepZoomWeightSum(const TZoomTables& tables, int c, int64_t count, int64_t steps);

// One run's kernel: the parameters and the fast path's tables. Row() and
// Band() may be called from several threads at once.
class TDeepZoomRowKernel {
public:
    explicit TDeepZoomRowKernel(const TDeepZoomParams& params, TDeepZoomKernelKind kind = SelectedDeepZoomKernel());
    ~TDeepZoomRowKernel();
    TDeepZoomRowKernel(const TDeepZoomRowKernel&) = delete;
    TDeepZoomRowKernel& operator=(const TDeepZoomRowKernel&) = delete;
    // Columns xBegin..xEnd-1 of row y into high[x] and low[x].
    void Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low) const;
    // Rows yBegin..yEnd-1 of the result's planes, in tiles of tileWidth columns.
    void Band(int32_t yBegin, int32_t yEnd, TDeepBitmap& result, int32_t tileWidth) const;
    TDeepZoomKernelKind Kind() const { return FKind; }

private:
    TDeepZoomParams FParams;
    TDeepZoomKernelKind FKind;
    std::unique_ptr<TZoomTables> FTables;
};

// The references' walk of pixel (x, y): its step per sample toward its aim
// point, in 1/256 pixel (one axis +-256, the other truncated toward zero).
void DeepZoomWalkStep(const TZoomParams& params, int32_t x, int32_t y, int64_t& stepX, int64_t& stepY);

// The channels out (red, green, blue, 0..65535) into the plane words high
// and low, whose fourth bytes stay.
void SetDeepChannels(const uint32_t out[3], uint32_t& high, uint32_t& low);

// The blend of a walk's weights and value sums (red, green, blue) with the
// pixel whose plane words high and low hold, which receive the result.
void DeepZoomBlend(int32_t density, const int64_t weights[3], const int64_t sums[3], uint32_t& high, uint32_t& low);

// The fast paths' rows (DeepZoomKernelAvx512.cpp).
void DeepZoomRowAvx512(const TDeepZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin,
                       int32_t xEnd, uint32_t* high, uint32_t* low);
void DeepZoomRowAvx512Vnni(const TDeepZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin,
                           int32_t xEnd, uint32_t* high, uint32_t* low);

}  // namespace velmora
