// The walk sums with AVX-512: 32 samples per pass, gathered in two vectors of
// 16, their bytes spread into 16-bit words (blue and green of one half in one
// vector, red of both halves in another) and multiplied by 16-bit weights with
// pairwise 32-bit sums (vpmaddwd). A weight is at most 32767 and a sample at
// most 255, so one 32-bit lane gains at most 4 x 255 x 32767 per pass and
// 128 such products in a 1024-sample block: below 2^31. The lane sums go into
// 64-bit totals after every block. Only this file is built for AVX-512.
#include <immintrin.h>

#include "ZoomKernelWalk.h"

// GCC 12 flags the undefined pass-through operand inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace velmora {

namespace {

VELMORA_AVX512 inline void AddBlueGreen(__m512i acc, int64_t& blue, int64_t& green)
{
    // Per 128-bit lane the dwords are [blue, blue, green, green].
    const __m512i lo = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(acc));
    const __m512i hi = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(acc, 1));
    const __m512i sum = _mm512_add_epi64(lo, hi);
    blue += _mm512_mask_reduce_add_epi64(0x33, sum);
    green += _mm512_mask_reduce_add_epi64(0xCC, sum);
}

VELMORA_AVX512 inline int64_t SumLanes(__m512i acc)
{
    const __m512i lo = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(acc));
    const __m512i hi = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(acc, 1));
    return _mm512_reduce_add_epi64(_mm512_add_epi64(lo, hi));
}

template <bool UnitMinor>
VELMORA_AVX512 inline __m512i SampleIndex(__m512i linear, __m512i minor, __m512i minorStride)
{
    const __m512i rows = _mm512_srai_epi32(minor, 8);  // floor(i minorStep / 256)
    return _mm512_add_epi32(linear, UnitMinor ? rows : _mm512_mullo_epi32(rows, minorStride));
}

template <bool UnitMinor>
VELMORA_AVX512 void WalkSums(const TZoomWalk& walk, const TZoomTables& t, int64_t sums[3])
{
    const int32_t count = walk.Count;
    const int32_t* origin = reinterpret_cast<const int32_t*>(walk.Origin);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i minorStep = _mm512_set1_epi32(walk.MinorStep);
    const __m512i majorStride = _mm512_set1_epi32(walk.MajorStride);
    const __m512i minorStride = _mm512_set1_epi32(walk.MinorStride);
    const __m512i minorAdvance = _mm512_set1_epi32(32 * walk.MinorStep);
    const __m512i linearAdvance = _mm512_set1_epi32(32 * walk.MajorStride);
    __m512i minorA = _mm512_mullo_epi32(lane, minorStep);
    __m512i minorB = _mm512_add_epi32(minorA, _mm512_slli_epi32(minorStep, 4));
    __m512i linearA = _mm512_mullo_epi32(lane, majorStride);
    __m512i linearB = _mm512_add_epi32(linearA, _mm512_slli_epi32(majorStride, 4));

    // Per 128-bit lane: blue of samples 0..3 then green of samples 0..3, as words.
    const __m512i spreadBlueGreen =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
    const __m512i spreadRed =
        _mm512_broadcast_i32x4(_mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 2, -1, 6, -1, 10, -1, 14, -1));
    const __mmask64 lowHalves = 0x00FF00FF00FF00FFull;
    const __mmask64 highHalves = 0xFF00FF00FF00FF00ull;

    int64_t red = 0, green = 0, blue = 0;
    for (int32_t blockStart = 0; blockStart < count; blockStart += kZoomBlock) {
        const int64_t block = blockStart / kZoomBlock;
        // Weight of sample 1024 block + j: (steps - F block) - q(j).
        const __m512i baseBlueGreen =
            _mm512_mask_mov_epi16(_mm512_set1_epi16(int16_t(walk.Steps - t.Falloff[2] * block)), 0xF0F0F0F0u,
                                  _mm512_set1_epi16(int16_t(walk.Steps - t.Falloff[1] * block)));
        const __m512i baseRed = _mm512_set1_epi16(int16_t(walk.Steps - t.Falloff[0] * block));
        __m512i accBlueGreen = _mm512_setzero_si512();
        __m512i accRed = _mm512_setzero_si512();
        const int16_t* drops = t.Layout;
        const int32_t blockEnd = count - blockStart < kZoomBlock ? count : blockStart + kZoomBlock;

        auto pass = [&](__m512i a, __m512i b) VELMORA_AVX512 {
            const __m512i dropsA = _mm512_loadu_si512(drops);
            const __m512i dropsB = _mm512_loadu_si512(drops + 32);
            const __m512i dropsRed = _mm512_loadu_si512(drops + 64);
            const __m512i bgA = _mm512_shuffle_epi8(a, spreadBlueGreen);
            const __m512i bgB = _mm512_shuffle_epi8(b, spreadBlueGreen);
            const __m512i r = _mm512_mask_shuffle_epi8(_mm512_maskz_shuffle_epi8(lowHalves, a, spreadRed), highHalves,
                                                       b, spreadRed);
            accBlueGreen = _mm512_add_epi32(accBlueGreen,
                                            _mm512_madd_epi16(bgA, _mm512_sub_epi16(baseBlueGreen, dropsA)));
            accBlueGreen = _mm512_add_epi32(accBlueGreen,
                                            _mm512_madd_epi16(bgB, _mm512_sub_epi16(baseBlueGreen, dropsB)));
            accRed = _mm512_add_epi32(accRed, _mm512_madd_epi16(r, _mm512_sub_epi16(baseRed, dropsRed)));
        };

        int32_t i = blockStart;
        for (; i + 32 <= blockEnd; i += 32, drops += 96) {
            const __m512i a = _mm512_i32gather_epi32(SampleIndex<UnitMinor>(linearA, minorA, minorStride), origin, 4);
            const __m512i b = _mm512_i32gather_epi32(SampleIndex<UnitMinor>(linearB, minorB, minorStride), origin, 4);
            pass(a, b);
            minorA = _mm512_add_epi32(minorA, minorAdvance);
            minorB = _mm512_add_epi32(minorB, minorAdvance);
            linearA = _mm512_add_epi32(linearA, linearAdvance);
            linearB = _mm512_add_epi32(linearB, linearAdvance);
        }
        if (i < blockEnd) {  // the last, partial pass of the walk
            const int32_t rest = blockEnd - i;
            const __mmask16 maskA = rest >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << rest) - 1);
            const __mmask16 maskB = rest > 16 ? __mmask16((1u << (rest - 16)) - 1) : __mmask16(0);
            const __m512i zero = _mm512_setzero_si512();
            const __m512i a = _mm512_mask_i32gather_epi32(
                zero, maskA, SampleIndex<UnitMinor>(linearA, minorA, minorStride), origin, 4);
            const __m512i b = _mm512_mask_i32gather_epi32(
                zero, maskB, SampleIndex<UnitMinor>(linearB, minorB, minorStride), origin, 4);
            pass(a, b);
        }
        AddBlueGreen(accBlueGreen, blue, green);
        red += SumLanes(accRed);
    }
    sums[0] = red;
    sums[1] = green;
    sums[2] = blue;
}

}  // namespace

void ZoomWalkSumsAvx512(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3])
{
    if (walk.MinorStride == 1)
        WalkSums<true>(walk, tables, sums);
    else
        WalkSums<false>(walk, tables, sums);
}

}  // namespace velmora
