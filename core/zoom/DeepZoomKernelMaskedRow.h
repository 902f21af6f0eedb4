// Internal to the masked 16-bit kernel (DeepZoomKernelMasked.h): its
// AVX-512 row, which walks 16 neighbouring pixels side by side over both
// byte planes as the maskless 16-bit kernel does, each up to its first
// protected sample, and what that row asks of the kernel.
#pragma once

#include <cstdint>

#include "zoom/DeepZoomKernel.h"
#include "zoom/ZoomKernelMaskedSpan.h"

namespace velmora {

class TDeepMaskedWalks {
public:
    // No pixel x0..x1 of row y is protected nor walks over a protected pixel
    // (false: it may).
    virtual bool SurelyClear(int32_t x0, int32_t x1, int32_t y) const = 0;
    // The first sample of the walk on a protected pixel (mask > 0); Count when none is.
    virtual int32_t FirstProtected(const TMaskedWalk& walk) const = 0;
    // The result of a pixel whose walk meets the mask into high and low,
    // which hold the pixel's own words; weights and sums hold W_c and S_c
    // (of the 16-bit values) of samples 0 .. from-1, the rest is added here.
    virtual void Crossing(const TMaskedWalk& walk, int32_t from, uint8_t m0, const int64_t weights[3],
                          const int64_t sums[3], uint32_t& high, uint32_t& low) const = 0;

protected:
    ~TDeepMaskedWalks() = default;
};

// Columns xBegin..xEnd-1 of row y into high[x] and low[x] (the rows'
// starts), with AVX-512 (F, BW, VL); mask is the row's mask bytes; vnni:
// fuse the multiply-adds (AVX512-VNNI).
void DeepMaskedRowAvx512(const TDeepZoomParams& params, const TZoomTables& tables, const uint8_t* mask,
                         const TDeepMaskedWalks& walks, bool vnni, int32_t y, int32_t xBegin, int32_t xEnd,
                         uint32_t* high, uint32_t* low);

}  // namespace velmora
