// The zoom kernel with AVX-512 (F, BW and VL). Only this file and its VNNI twin
// are built for AVX-512.
//
// Rows go 16 pixels at a time ("bundles", below): neighbouring pixels whose
// walks share a direction step side by side, one pixel per lane, so the 16
// samples of a step come from one row or a few rows with plain loads. Pixels
// that do not fit their bundle walk alone, 32 samples per pass gathered in two
// vectors of 16 (WalkSums). Both give exactly the scalar sums. The per-pixel
// set-up (aim point, steps, clipping) and the final blend also run 16 pixels
// at a time, in doubles that hold every intermediate integer exactly.
//
// Lone walks: the sample bytes are spread into 16-bit words (blue and green of
// one half in one vector, red of both halves in another) and multiplied by
// 16-bit weights with pairwise 32-bit sums (vpmaddwd). A weight is at most
// 32767 and a sample at most 255, so one 32-bit lane gains at most
// 4 x 255 x 32767 per pass and 128 such products in a 1024-sample block: below
// 2^31. The lane sums go into 64-bit totals after every block.
#include "base/Avx512Intrinsics.h"

#if VELMORA_X86_KERNELS

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "zoom/ZoomKernelWalk.h"

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define VELMORA_AVX512_VNNI 0

namespace velmora {
namespace zoom_avx512 {
#include "zoom/ZoomKernelAvx512Impl.h"
}  // namespace zoom_avx512

void ZoomRowAvx512(const TZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin, int32_t xEnd,
                   uint32_t* out)
{
    zoom_avx512::ZoomRow(params, tables, y, xBegin, xEnd, out);
}

void ZoomWalkSumsAvx512(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3])
{
    zoom_avx512::WalkSumsOne(walk, tables, sums);
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
