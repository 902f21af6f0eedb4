// The walk sums with AVX2: the same scheme as the AVX-512 path at half the
// width, 16 samples per pass. One 32-bit lane gains at most 4 x 255 x 32767
// per pass and 256 such products in a 1024-sample block, still below 2^31.
// Only this file is built for AVX2.
#include "base/CpuFeatures.h"

#if VELMORA_X86_KERNELS

#include <immintrin.h>

#include "zoom/ZoomKernelWalk.h"

// The target attribute applies per function, and the lambda in WalkSums does not take it from its
// enclosing function, so it carries the macro too. The CPU must support AVX2 before this code
// runs.
#define VELMORA_AVX2 __attribute__((target("avx2")))

namespace velmora {

namespace {

// Zero extension is right because the lane sums are never negative: samples are bytes, and weights
// of samples within the walk are at least 1.
VELMORA_AVX2 inline __m256i Widen(__m128i v) { return _mm256_cvtepu32_epi64(v); }

// The arithmetic shift rounds towards minus infinity, as the walk requires: with a minor step of
// -100, sample 1 gives -100 >> 8 = -1, where a division would give 0. UnitMinor drops the multiply
// when the minor stride is 1.
template <bool UnitMinor>
VELMORA_AVX2 inline __m256i SampleIndex(__m256i linear, __m256i minor, __m256i minorStride)
{
    const __m256i rows = _mm256_srai_epi32(minor, 8);  // floor(i minorStep / 256)
    return _mm256_add_epi32(linear, UnitMinor ? rows : _mm256_mullo_epi32(rows, minorStride));
}

// Adds weight times channel over the walk's Count samples and writes red, green, blue to sums.
// Steps must fit a signed 16-bit word, since the weights are formed in 16 bits. A Count of 0 gives
// three zeros.
template <bool UnitMinor>
VELMORA_AVX2 void WalkSums(const TZoomWalk& walk, const TZoomTables& t, int64_t sums[3])
{
    const int32_t count = walk.Count;
    const int* origin = reinterpret_cast<const int*>(walk.Origin);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i minorStep = _mm256_set1_epi32(walk.MinorStep);
    const __m256i majorStride = _mm256_set1_epi32(walk.MajorStride);
    const __m256i minorStride = _mm256_set1_epi32(walk.MinorStride);
    const __m256i minorAdvance = _mm256_set1_epi32(16 * walk.MinorStep);
    const __m256i linearAdvance = _mm256_set1_epi32(16 * walk.MajorStride);
    __m256i minorA = _mm256_mullo_epi32(lane, minorStep);
    // Vector A holds samples 0..7 of a pass and B samples 8..15, hence the offset of 8 steps here
    // and the advance of 16 for both.
    __m256i minorB = _mm256_add_epi32(minorA, _mm256_slli_epi32(minorStep, 3));
    __m256i linearA = _mm256_mullo_epi32(lane, majorStride);
    __m256i linearB = _mm256_add_epi32(linearA, _mm256_slli_epi32(majorStride, 3));

    // An index of -1 writes a zero byte, so each channel byte becomes a non-negative 16-bit word.
    // The shuffle stays within 128-bit halves, so the words run blue 0..3, green 0..3, blue 4..7,
    // green 4..7, and the drop table must have the same order.
    const __m256i spreadBlueGreen = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
    const __m256i spreadRedLow = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m256i spreadRedHigh = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1, 10, -1, 14, -1));

    int64_t red = 0, green = 0, blue = 0;
    // One table of drops serves every block, because 1024 more samples lower the weight by exactly
    // F. With F = 512, sample 1500 drops 750, which is 512 for block 1 plus 238 for j = 476.
    for (int32_t blockStart = 0; blockStart < count; blockStart += kZoomBlock) {
        const int64_t block = blockStart / kZoomBlock;
        const __m256i baseBlueGreen = _mm256_blend_epi32(_mm256_set1_epi16(int16_t(walk.Steps - t.Falloff[2] * block)),
                                                         _mm256_set1_epi16(int16_t(walk.Steps - t.Falloff[1] * block)),
                                                         0xCC);
        const __m256i baseRed = _mm256_set1_epi16(int16_t(walk.Steps - t.Falloff[0] * block));
        __m256i accBlueGreen = _mm256_setzero_si256();
        __m256i accRed = _mm256_setzero_si256();
        const int16_t* drops = t.Layout;
        const int32_t blockEnd = count - blockStart < kZoomBlock ? count : blockStart + kZoomBlock;

        auto pass = [&](__m256i a, __m256i b) VELMORA_AVX2 {
            const __m256i dropsA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drops));
            const __m256i dropsB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drops + 16));
            const __m256i dropsRed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drops + 32));
            const __m256i bgA = _mm256_shuffle_epi8(a, spreadBlueGreen);
            const __m256i bgB = _mm256_shuffle_epi8(b, spreadBlueGreen);
            // The two shuffles fill opposite halves of each 128-bit lane, so the OR merges them
            // without overlap. Red samples then lie in the order 0..3, 8..11, 4..7, 12..15, which
            // the third drop vector must match.
            const __m256i r = _mm256_or_si256(_mm256_shuffle_epi8(a, spreadRedLow),
                                              _mm256_shuffle_epi8(b, spreadRedHigh));
            accBlueGreen = _mm256_add_epi32(accBlueGreen,
                                            _mm256_madd_epi16(bgA, _mm256_sub_epi16(baseBlueGreen, dropsA)));
            accBlueGreen = _mm256_add_epi32(accBlueGreen,
                                            _mm256_madd_epi16(bgB, _mm256_sub_epi16(baseBlueGreen, dropsB)));
            accRed = _mm256_add_epi32(accRed, _mm256_madd_epi16(r, _mm256_sub_epi16(baseRed, dropsRed)));
        };

        int32_t i = blockStart;
        // Positions carry on across blocks while only the drops restart. A pass uses 48 drop
        // words: 16 for each blue-green vector and 16 for red.
        for (; i + 16 <= blockEnd; i += 16, drops += 48) {
            const __m256i a = _mm256_i32gather_epi32(origin, SampleIndex<UnitMinor>(linearA, minorA, minorStride), 4);
            const __m256i b = _mm256_i32gather_epi32(origin, SampleIndex<UnitMinor>(linearB, minorB, minorStride), 4);
            pass(a, b);
            minorA = _mm256_add_epi32(minorA, minorAdvance);
            minorB = _mm256_add_epi32(minorB, minorAdvance);
            linearA = _mm256_add_epi32(linearA, linearAdvance);
            linearB = _mm256_add_epi32(linearB, linearAdvance);
        }
        // With 11 samples left, mask A takes all eight lanes and mask B the first three.
        // Masked-off lanes are not read, so no address beyond the walk is touched, and their zero
        // samples cancel whatever weight the table gives.
        if (i < blockEnd) {  // the last, partial pass of the walk
            const __m256i rest = _mm256_set1_epi32(blockEnd - i);
            const __m256i maskA = _mm256_cmpgt_epi32(rest, lane);
            const __m256i maskB = _mm256_cmpgt_epi32(rest, _mm256_add_epi32(lane, _mm256_set1_epi32(8)));
            const __m256i zero = _mm256_setzero_si256();
            const __m256i a = _mm256_mask_i32gather_epi32(
                zero, origin, SampleIndex<UnitMinor>(linearA, minorA, minorStride), maskA, 4);
            const __m256i b = _mm256_mask_i32gather_epi32(
                zero, origin, SampleIndex<UnitMinor>(linearB, minorB, minorStride), maskB, 4);
            pass(a, b);
        }
        // Per 128-bit lane the blue-green dwords are [blue, blue, green, green].
        const __m256i bg = _mm256_add_epi64(Widen(_mm256_castsi256_si128(accBlueGreen)),
                                            Widen(_mm256_extracti128_si256(accBlueGreen, 1)));
        alignas(32) int64_t q[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), bg);
        blue += q[0] + q[1];
        green += q[2] + q[3];
        const __m256i rr = _mm256_add_epi64(Widen(_mm256_castsi256_si128(accRed)),
                                            Widen(_mm256_extracti128_si256(accRed, 1)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), rr);
        // Both halves of each 128-bit lane hold red here, so all four quadwords count, unlike the
        // blue and green split above.
        red += q[0] + q[1] + q[2] + q[3];
    }
    sums[0] = red;
    sums[1] = green;
    sums[2] = blue;
}

}  // namespace

// The choice is made once per walk, so the sample loop has no branch on the stride. Both versions
// agree when the stride is 1; the first just saves the multiply.
void ZoomWalkSumsAvx2(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3])
{
    if (walk.MinorStride == 1)
        WalkSums<true>(walk, tables, sums);
    else
        WalkSums<false>(walk, tables, sums);
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
