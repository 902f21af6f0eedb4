// The AVX-512 zoom kernel with the multiply-adds fused (AVX512-VNNI vpdpwssd);
// otherwise the same code as ZoomKernelAvx512.cpp, which describes it.
#include "base/Avx512Intrinsics.h"

#if VELMORA_X86_KERNELS

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "zoom/ZoomKernelWalk.h"

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))
#define VELMORA_AVX512_VNNI 1

namespace velmora {
namespace zoom_avx512_vnni {
#include "zoom/ZoomKernelAvx512Impl.h"
}  // namespace zoom_avx512_vnni

void ZoomRowAvx512Vnni(const TZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin, int32_t xEnd,
                       uint32_t* out)
{
    zoom_avx512_vnni::ZoomRow(params, tables, y, xBegin, xEnd, out);
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
