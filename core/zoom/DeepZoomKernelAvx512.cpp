// The 16-bit walk sums with AVX-512: eight samples a pass, each one 64-bit
// pixel of the kernel's copy (blue, green, red, 0 in 16-bit fields) fetched
// by one gather.
//
// Walks of up to 32767 steps: a byte shuffle puts the same byte of two
// neighbouring samples side by side, [Bl Bl Bh Bh Gl Gl Gh Gh Rl Rl Rh Rh 0
// 0 0 0] per two samples, widened to words; one multiply-add of words with
// the weights in the same order sums each pair into a 32-bit lane, below
// 2 x 32767 x 255 < 2^24 a pass, and every 64 passes the lanes go into
// 64-bit sums. Longer walks (below 65536 steps): widened to 32-bit lanes,
// four pixels fill a vector as [B G R 0] x 4, and one unsigned 32 x 32 -> 64
// multiply of the even lanes (blue, red) and one of the odd lanes (green)
// add every product to 64-bit lanes; a 32-bit lane of the weight sums gains
// two weights a pass, at most 16384 x 65535 < 2^30 over a walk.
// Only this file is built for AVX-512.
#include "base/CpuFeatures.h"

#if VELMORA_X86_KERNELS

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start from _mm512_undefined_* values and trip
// -Wuninitialized or -Wmaybe-uninitialized wherever they are inlined (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>

#include "zoom/DeepZoomKernel.h"
#include "zoom/ZoomKernelWalk.h"

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx2")))

namespace velmora {

namespace {

// Walks of fewer steps than these go through the word and the wide vector sums.
constexpr int64_t kDeepWordSteps = 32768;
constexpr int64_t kDeepVectorSteps = 65536;

template <bool UnitMinor>
VELMORA_AVX512 inline __m256i SampleIndex(__m256i linear, __m256i minor, __m256i minorStride)
{
    const __m256i rows = _mm256_srai_epi32(minor, 8);  // floor(i minorStep / 256)
    return _mm256_add_epi32(linear, UnitMinor ? rows : _mm256_mullo_epi32(rows, minorStride));
}

// The two 32-bit sums (below 2^31 together after 64 passes) into the 64-bit ones.
VELMORA_AVX512 inline void FlushNarrow(__m512i& a, __m512i& b, __m512i& wide, __m512i& wideHigh)
{
    const __m512i n = _mm512_add_epi32(a, b);
    wide = _mm512_add_epi64(wide, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(n)));
    wideHigh = _mm512_add_epi64(wideHigh, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(n, 1)));
    a = b = _mm512_setzero_si512();
}

// sums: red, green, blue; the walk's steps are at most 32767.
template <bool UnitMinor>
VELMORA_AVX512 void WordWalkSums(const TZoomWalk& walk, const TDeepZoomTables& t, const uint64_t* origin,
                                 int64_t sums[3])
{
    const int32_t count = walk.Count;
    const auto* base = reinterpret_cast<const long long*>(origin);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i linear = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.MajorStride));
    __m256i minor = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.MinorStep));
    const __m256i linearAdvance = _mm256_set1_epi32(8 * walk.MajorStride);
    const __m256i minorAdvance = _mm256_set1_epi32(8 * walk.MinorStep);
    const __m256i minorStride = _mm256_set1_epi32(walk.MinorStride);
    // Per 128-bit lane (two pixels a, b): a0 b0 a1 b1 ... a5 b5, then zeros.
    const __m512i pairs = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, -128, -128, -128, -128));
    const __m512i falloffs = _mm512_load_si512(t.Falloffs);
    const __m512i steps = _mm512_set1_epi16(int16_t(walk.Steps));

    __m512i wide = _mm512_setzero_si512();  // 64-bit sums of lanes 0-7 of the 32-bit ones
    __m512i wideHigh = _mm512_setzero_si512();
    __m512i narrowA = _mm512_setzero_si512(), narrowB = _mm512_setzero_si512();
    int32_t passes = 0;
    for (int32_t block = 0; block * 1024 < count; ++block) {
        // steps - F_c k, the weight before the block's own drops.
        const __m512i start = _mm512_sub_epi16(steps, _mm512_mullo_epi16(_mm512_set1_epi16(int16_t(block)), falloffs));
        const int32_t end = std::min(count, (block + 1) * 1024);
        for (int32_t i = block * 1024; i < end; i += 8) {
            const int32_t left = end - i;
            const __mmask8 take = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
            const __m256i index = SampleIndex<UnitMinor>(linear, minor, minorStride);
            const __m512i pixels = _mm512_shuffle_epi8(
                _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), take, index, base, 8), pairs);
            const int16_t* drops = t.Drops[(i % 1024) / 4];
            const __m512i wA = _mm512_sub_epi16(start, _mm512_load_si512(drops));
            const __m512i wB = _mm512_sub_epi16(start, _mm512_load_si512(drops + 32));
            narrowA = _mm512_add_epi32(narrowA,
                                       _mm512_madd_epi16(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(pixels)), wA));
            narrowB = _mm512_add_epi32(
                narrowB, _mm512_madd_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(pixels, 1)), wB));
            linear = _mm256_add_epi32(linear, linearAdvance);
            minor = _mm256_add_epi32(minor, minorAdvance);
            if (++passes == 64) {
                FlushNarrow(narrowA, narrowB, wide, wideHigh);
                passes = 0;
            }
        }
    }
    FlushNarrow(narrowA, narrowB, wide, wideHigh);
    // 64-bit lane k of wide (and of wideHigh) holds byte k % 8 of
    // [Bl Bh Gl Gh Rl Rh 0 0] summed over its groups.
    const __m512i all = _mm512_add_epi64(wide, wideHigh);
    alignas(64) int64_t lanes[8];
    _mm512_store_si512(lanes, all);
    sums[2] = lanes[0] + 256 * lanes[1];
    sums[1] = lanes[2] + 256 * lanes[3];
    sums[0] = lanes[4] + 256 * lanes[5];
}

VELMORA_AVX512 void WalkSums(const TZoomWalk& walk, const uint64_t* origin, const int32_t falloff[3],
                             int64_t weights[3], int64_t sums[3])
{
    const int32_t count = walk.Count;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i linear = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.MajorStride));
    __m256i minor = _mm256_mullo_epi32(lane, _mm256_set1_epi32(walk.MinorStep));
    const __m256i linearAdvance = _mm256_set1_epi32(8 * walk.MajorStride);
    const __m256i minorAdvance = _mm256_set1_epi32(8 * walk.MinorStep);
    const __m256i minorStride = _mm256_set1_epi32(walk.MinorStride);

    // Lanes of a vector: sample (lane / 4) of its four, channel lane % 4 (B, G, R, none).
    const int32_t fb = falloff[2], fg = falloff[1], fr = falloff[0];
    const __m512i f = _mm512_setr_epi32(fb, fg, fr, 0, fb, fg, fr, 0, fb, fg, fr, 0, fb, fg, fr, 0);
    __m512i iA = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    __m512i iB = _mm512_add_epi32(iA, _mm512_set1_epi32(4));
    __m512i dropA = _mm512_mullo_epi32(iA, f);  // F i, shifted down by 10 for the drop
    __m512i dropB = _mm512_mullo_epi32(iB, f);
    const __m512i dropAdvance = _mm512_slli_epi32(f, 3);
    const __m512i eight = _mm512_set1_epi32(8);
    const __m512i steps = _mm512_set1_epi32(int32_t(walk.Steps));
    const __m512i countLanes = _mm512_set1_epi32(count);

    __m512i even = _mm512_setzero_si512(), odd = _mm512_setzero_si512(), weight = _mm512_setzero_si512();
    for (int32_t i = 0; i < count; i += 8) {
        const int32_t left = count - i;
        const __mmask8 take = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
        const __m256i index = _mm256_add_epi32(linear, _mm256_mullo_epi32(_mm256_srai_epi32(minor, 8), minorStride));
        const __m512i pixels = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), take, index,
                                                           reinterpret_cast<const long long*>(origin), 8);
        const __m512i valuesA = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(pixels));
        const __m512i valuesB = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(pixels, 1));
        const __m512i wA = _mm512_maskz_sub_epi32(_mm512_cmplt_epi32_mask(iA, countLanes), steps,
                                                  _mm512_srli_epi32(dropA, 10));
        const __m512i wB = _mm512_maskz_sub_epi32(_mm512_cmplt_epi32_mask(iB, countLanes), steps,
                                                  _mm512_srli_epi32(dropB, 10));
        weight = _mm512_add_epi32(weight, _mm512_add_epi32(wA, wB));
        even = _mm512_add_epi64(even, _mm512_add_epi64(_mm512_mul_epu32(wA, valuesA), _mm512_mul_epu32(wB, valuesB)));
        odd = _mm512_add_epi64(
            odd, _mm512_add_epi64(_mm512_mul_epu32(_mm512_srli_epi64(wA, 32), _mm512_srli_epi64(valuesA, 32)),
                                  _mm512_mul_epu32(_mm512_srli_epi64(wB, 32), _mm512_srli_epi64(valuesB, 32))));
        linear = _mm256_add_epi32(linear, linearAdvance);
        minor = _mm256_add_epi32(minor, minorAdvance);
        iA = _mm512_add_epi32(iA, eight);
        iB = _mm512_add_epi32(iB, eight);
        dropA = _mm512_add_epi32(dropA, dropAdvance);
        dropB = _mm512_add_epi32(dropB, dropAdvance);
    }
    // 64-bit lane k of even holds 32-bit lane 2k (blue for even k, red for
    // odd k), of odd lane 2k + 1 (green for even k).
    sums[0] = _mm512_mask_reduce_add_epi64(0xAA, even);
    sums[1] = _mm512_mask_reduce_add_epi64(0x55, odd);
    sums[2] = _mm512_mask_reduce_add_epi64(0x55, even);
    const __m512i weightLow = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(weight));
    const __m512i weightHigh = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(weight, 1));
    const __m512i weightAll = _mm512_add_epi64(weightLow, weightHigh);  // lane k: channel k % 4
    weights[0] = _mm512_mask_reduce_add_epi64(0x44, weightAll);
    weights[1] = _mm512_mask_reduce_add_epi64(0x22, weightAll);
    weights[2] = _mm512_mask_reduce_add_epi64(0x11, weightAll);
}

}  // namespace

VELMORA_AVX512 void DeepZoomRowAvx512(const TDeepZoomParams& params, const TDeepZoomTables& tables,
                                      const uint64_t* pixels, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high,
                                      uint32_t* low)
{
    const TZoomParams& k = params.Walk;
    const std::size_t rowStart = std::size_t(y) * std::size_t(k.Width);
    for (int32_t x = xBegin; x < xEnd; ++x) {
        high[x] = k.Bits[rowStart + std::size_t(x)];
        low[x] = params.LowBits[rowStart + std::size_t(x)];
        TZoomWalk walk;
        if (!PrepareZoomWalk(k, x, y, walk)) continue;
        if (walk.Steps >= kDeepVectorSteps) {
            DeepZoomPixelScalar(params, x, y, high[x], low[x]);
            continue;
        }
        int64_t weights[3], sums[3];
        const uint64_t* origin = pixels + (walk.Origin - k.Bits);
        if (walk.Steps < kDeepWordSteps) {
            if (walk.MinorStride == 1)
                WordWalkSums<true>(walk, tables, origin, sums);
            else
                WordWalkSums<false>(walk, tables, origin, sums);
            for (int c = 0; c < 3; ++c) weights[c] = DeepZoomWeightSum(tables, c, walk.Count, walk.Steps);
        } else {
            WalkSums(walk, origin, tables.Falloff, weights, sums);
        }
        DeepZoomBlend(k.Density, weights, sums, high[x], low[x]);
    }
}

}  // namespace velmora

#endif
