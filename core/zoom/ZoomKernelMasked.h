// The burst with a protect mask (ProtectMask.h): protected pixels neither
// blur nor smear into their neighbours' walks.
//
// The walk is the maskless kernel's (ZoomKernel.h): samples i = 0 .. steps-1,
// stopping at the first one outside the picture, with the channel weights
// w_c(i) = steps - (F_c i) div 1024. With m(i) the mask under sample i and
// u(i) = 255 - m(i) how unprotected it is:
//     W_c = sum w_c(i) u(i),   S_c = sum w_c(i) u(i) s_c(i)
//     burst_c = p_c                                   when W_c = 0
//             = (D avg_c + (1024 - D) p_c) div 1024   otherwise,
//       avg_c = (W_c div 2 + S_c) div W_c             (rounded half up)
//     out_c   = (m0 p_c + (255 - m0) burst_c + 127) div 255
// where p is the pixel, m0 the mask under it and D the density. W_c is 0
// only when every sample is fully protected (every w_c(i) >= 1), and then
// the pixel keeps its own value. The final blend gives p_c at m0 = 255 and
// burst_c at m0 = 0 (127 < 255), linear between, rounded to nearest.
//
// With every u(i) = 255 (no protection on the walk) the average is the
// maskless kernel's (W div 2 + S) div W. The sums are then 255 W and 255 S,
// and 255 W div 2 + 255 S = 255 (W div 2 + S) + e, e = 127 for odd W, else 0.
// Writing W div 2 + S = q W + r with 0 <= r < W, the numerator is
// q (255 W) + 255 r + e, and 255 r + e <= 255 (W - 1) + 127 < 255 W, so the
// quotient is q. Pixels whose walks meet no protection therefore take the
// maskless kernel's words unchanged, and so does every pixel of an all-zero
// mask.
//
// Widths. The walk has at most 65535 samples (the longer side), u <= 255,
// s <= 255, w <= steps: S_c < steps 2^32, so 64-bit sums hold every walk of
// steps < 2^31; longer nominal walks (a spot some 2^31 pixels away) sum in
// 128 bits. The final blend stays below 2^17.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zoom/ProtectMask.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomKernelMaskedSpan.h"

namespace velmora {

// The reference: one pixel, the walk written out sample by sample. mask
// holds params.Width x params.Height bytes, row after row.
uint32_t ZoomPixelMaskedScalar(const TZoomParams& params, const uint8_t* mask, int32_t x, int32_t y);

// Scalar: the reference for every pixel. Fast: the shortcuts below with the
// crossing walks summed by a plain loop; FastAvx512 walks 16 neighbouring
// pixels side by side as the maskless kernel does, each up to its first
// protected sample, and sums the rest of a crossing walk 16 samples at a
// time (ZoomKernelMaskedSpan.h). SelectedMaskedKernel() is the best this
// processor runs (VELMORA_FORCE_SCALAR=1: Scalar).
enum class TMaskedKernelKind { Scalar, Fast, FastAvx512 };
TMaskedKernelKind SelectedMaskedKernel();
bool MaskedKernelSupported(TMaskedKernelKind kind);
const char* MaskedKernelName(TMaskedKernelKind kind);

// One run's masked kernel. The fast path keeps fully protected pixels as
// they are, hands pixels whose walks meet no protection to the maskless
// kernel (proved equal above), and sums only the walks that cross the mask
// itself, skipping their stretches under fully protected pixels; maps of
// each block's distance to the mask let a walk step over whole stretches.
// Row() may be called from several threads at once.
class TZoomMaskedRowKernel {
public:
    // mask must have the picture's size and outlive the kernel; its tables
    // are set up on up to `threads` threads.
    TZoomMaskedRowKernel(const TZoomParams& params, const TProtectMask& mask,
                         TMaskedKernelKind kind = SelectedMaskedKernel(),
                         TZoomKernelKind maskless = SelectedZoomKernel(), int32_t threads = 1);
    ~TZoomMaskedRowKernel();
    TZoomMaskedRowKernel(const TZoomMaskedRowKernel&) = delete;
    TZoomMaskedRowKernel& operator=(const TZoomMaskedRowKernel&) = delete;

    void Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out) const;
    // As TZoomRowKernel::Band.
    void Band(int32_t yBegin, int32_t yEnd, uint32_t* out, std::size_t stride, int32_t tileWidth) const;

    // For the 16-bit masked kernel (DeepZoomKernelMasked.h), which walks the
    // same samples over the mask, one such kernel a byte plane: whether the
    // walk of pixel (x, y) meets a protected sample (walk then holds it), and
    // a crossing walk's W_c and S_c of samples from .. Count-1, added to
    // weights and sums, as the masked pixel sums them. Both need a kernel of
    // a kind other than Scalar; the sums need walks of Steps < 2^31.
    bool WalkMeetsMask(int32_t x, int32_t y, TMaskedWalk& walk) const;
    void CrossingSums(const TMaskedWalk& walk, int32_t from, int64_t weights[3], int64_t sums[3]) const;
    // The same over this kernel's plane and low's (a kernel of the same kind
    // and mask over the other byte plane) in one pass, the weights worked
    // out once: low's S_c added to lowSums.
    void CrossingSums(const TZoomMaskedRowKernel& low, const TMaskedWalk& walk, int32_t from, int64_t weights[3],
                      int64_t sums[3], int64_t lowSums[3]) const;
    // For its bundled row: the walk's first sample on a protected pixel
    // (Count when none is), and whether no pixel x0..x1 of row y is
    // protected nor walks over a protected pixel (false: it may).
    int32_t FirstProtected(const TMaskedWalk& walk) const;
    bool SurelyClear(int32_t x0, int32_t x1, int32_t y) const;

private:
    struct TWalks;
    bool PrepareWalk(int32_t x, int32_t y, TMaskedWalk& walk) const;
    // The block of the walk's sample i, as an index into the maps below.
    std::size_t BlockOf(const TMaskedWalk& walk, int32_t i) const;
    // weights and sums hold samples 0 .. from-1.
    uint32_t MaskedPixel(const TMaskedWalk& walk, int32_t from, uint32_t p, uint8_t m0, const int64_t weights[3],
                         const int64_t sums[3]) const;
    struct TSums;
    void CrossingSums(const TZoomMaskedRowKernel* low, const TMaskedWalk& walk, int32_t from, int64_t weights[3],
                      int64_t sums[3], int64_t lowSums[3]) const;
    void SumWalk(const TMaskedWalk& walk, int32_t from, TSums& sums) const;

    TZoomParams FParams;
    const uint8_t* FMask;
    TMaskedKernelKind FKind;
    std::unique_ptr<TZoomRowKernel> FMaskless;
    // Over blocks of 4 x 4 pixels, row after row: each block's chessboard
    // distance in blocks (capped at 255) to the nearest block holding a
    // protected pixel (low byte) and to the nearest holding a pixel not
    // fully protected (high byte).
    static constexpr int32_t kBlockShift = kMaskedBlockShift;
    int32_t FBlocksX = 0, FBlocksY = 0;
    std::vector<uint16_t> FDistances;
    // A walk moves at most one pixel along each axis per sample, so the k
    // samples after sample i lie within k pixels of it along both: from a
    // block at distance d > 0 the samples i .. i + 4 (d - 1) lie within d - 1
    // blocks of it, none of which holds what d is measured to; the next
    // sample that may is this many on.
    static constexpr int32_t Beyond(int32_t distance) { return (distance - 1) * (1 << kBlockShift) + 1; }
    // The blocks' box round every protected pixel (empty: none).
    TRect FProtected;
    // The vector path's words by column (colours and u) and weight drops (ZoomKernelMaskedSpan.h).
    std::unique_ptr<uint32_t[]> FWordsByColumn;
    std::vector<int32_t> FDrops[3];
    // The maskless kernel's tables for the bundled row (none: the row as the Fast kind's).
    std::unique_ptr<TZoomTables> FTables;
    bool FVnni = false;  // its multiply-adds fused, as the maskless kernel asked for
    TMaskedMaps FMaps;   // for its gathers
};

}  // namespace velmora
