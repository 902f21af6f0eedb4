// The 16-bit zoom kernel with AVX-512 (F, BW and VL), and the same with the
// multiply-adds fused (AVX512-VNNI): the 8-bit kernel's AVX-512 walks
// (ZoomKernelAvx512Impl.h) over both byte planes, a bundle's in one pass,
// joined at 16 bits (DeepZoomKernelAvx512Impl.h), and the masked 16-bit
// kernel's row over the same bundles. Both bodies are included twice, each time in
// a namespace of its own under its own target attribute. Only this file and
// the 8-bit kernel's are built for AVX-512.
#include "base/Avx512Intrinsics.h"

#if VELMORA_X86_KERNELS

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "zoom/DeepZoomKernel.h"
#include "zoom/DeepZoomKernelMaskedRow.h"
#include "zoom/ZoomKernelWalk.h"

namespace velmora {

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define VELMORA_AVX512_VNNI 0
namespace deep_zoom_avx512 {
#include "zoom/ZoomKernelAvx512Impl.h"
// After the 8-bit body, whose walks it runs.
#include "zoom/DeepZoomKernelAvx512Impl.h"
}  // namespace deep_zoom_avx512
#undef VELMORA_AVX512
#undef VELMORA_AVX512_VNNI

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))
#define VELMORA_AVX512_VNNI 1
namespace deep_zoom_avx512_vnni {
#include "zoom/ZoomKernelAvx512Impl.h"
// After the 8-bit body, whose walks it runs.
#include "zoom/DeepZoomKernelAvx512Impl.h"
}  // namespace deep_zoom_avx512_vnni
#undef VELMORA_AVX512
#undef VELMORA_AVX512_VNNI

void DeepZoomRowAvx512(const TDeepZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin,
                       int32_t xEnd, uint32_t* high, uint32_t* low)
{
    deep_zoom_avx512::DeepRow(params, tables, y, xBegin, xEnd, high, low);
}

void DeepZoomRowAvx512Vnni(const TDeepZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin,
                           int32_t xEnd, uint32_t* high, uint32_t* low)
{
    deep_zoom_avx512_vnni::DeepRow(params, tables, y, xBegin, xEnd, high, low);
}

void DeepMaskedRowAvx512(const TDeepZoomParams& params, const TZoomTables& tables, const uint8_t* mask,
                         const TDeepMaskedWalks& walks, bool vnni, int32_t y, int32_t xBegin, int32_t xEnd,
                         uint32_t* high, uint32_t* low)
{
    if (vnni)
        deep_zoom_avx512_vnni::DeepMaskedRow(params, tables, mask, walks, y, xBegin, xEnd, high, low);
    else
        deep_zoom_avx512::DeepMaskedRow(params, tables, mask, walks, y, xBegin, xEnd, high, low);
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
