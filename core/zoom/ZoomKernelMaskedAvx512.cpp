// The masked kernel with AVX-512 (F, BW, VL): its stretch sums, 32 samples
// per pass, each run of them that keeps to one row or column loaded side by
// side (or, when 16 samples spread over many, gathered), the products summed
// from 16-bit words (the widths are at the sums below); and its bundled row
// (ZoomKernelMaskedAvx512Impl.h), with and without VNNI. Only this file is
// built for AVX-512.
#include "base/Avx512Intrinsics.h"

#if VELMORA_X86_KERNELS

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "zoom/ZoomKernelMaskedSpan.h"
#include "zoom/ZoomKernelWalk.h"

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace velmora {

namespace {

constexpr int32_t kFlushPasses = 128;
// Stretches of 16 samples on more rows or columns than this gather them.
constexpr int32_t kMaxRunLoads = 4;

VELMORA_AVX512 inline __m512i WidenSum(__m512i lanes32)
{
    const __m512i low = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(lanes32));
    const __m512i high = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(lanes32, 1));
    return _mm512_add_epi64(low, high);
}

// The words and u of samples i .. i+15 (u is 0 in lanes past left). The
// major coordinate moves by one per sample, so the samples that share a
// minor coordinate lie side by side in a row of Bits and Mask (a walk
// across) or a column of WordsByColumn (a walk down or up): each such run of
// lanes comes from one masked load, at most 17 of them for a diagonal walk.
// Backward, lane L is the pixel at major - i - L: the loads fill the lanes
// turned round (lane 15 - L, from an address 15 before, the lanes outside
// the run unread) and one permute turns them back.
// TwoPlanes: lowS receives the same samples' words of LowBits (LowWordsByColumn).
template <bool WithU, bool TwoPlanes>
VELMORA_AVX512 inline void Samples(const TMaskedSpan& span, int32_t i, int32_t left, __mmask16 k, __m512i index,
                                   __m512i& s, __m512i& u, __m512i& lowS)
{
    const __m512i turn = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const bool yMajor = span.StepY == 256 || span.StepY == -256;
    const int32_t count = left >= 16 ? 16 : left;
    const int32_t minorStart = yMajor ? 256 * span.X : 256 * span.Y;
    const int32_t minorStep = yMajor ? span.StepX : span.StepY;
    const int32_t firstMinor = (minorStart + i * minorStep) >> 8;
    const int32_t lastMinor = (minorStart + (i + count - 1) * minorStep) >> 8;
    const int32_t direction = lastMinor >= firstMinor ? 1 : -1;
    const int32_t values = (lastMinor - firstMinor) * direction + 1;
    const __m512i minor = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_set1_epi32(minorStart), _mm512_mullo_epi32(index, _mm512_set1_epi32(minorStep))), 8);
    const int32_t major = yMajor ? span.Y : span.X;
    const bool forward = (yMajor ? span.StepY : span.StepX) > 0;
    if (values > kMaxRunLoads && span.GatherColumns) {
        // Many short runs (a walk near the diagonal): one gather from the
        // columns, which hold u too, costs less than a load per run.
        const __m512i majorLanes = forward ? _mm512_add_epi32(_mm512_set1_epi32(major), index)
                                           : _mm512_sub_epi32(_mm512_set1_epi32(major), index);
        const __m512i column = yMajor ? minor : majorLanes;
        const __m512i row = yMajor ? majorLanes : minor;
        const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(column, _mm512_set1_epi32(span.Height)), row);
        s = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), k, at, span.WordsByColumn, 4);
        if (TwoPlanes) lowS = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), k, at, span.LowWordsByColumn, 4);
        if (WithU) u = _mm512_srli_epi32(s, 24);
        return;
    }
    const std::ptrdiff_t first = forward ? major + i : major - i - 15;
    const __m512i minorLanes = forward ? minor : _mm512_permutexvar_epi32(turn, minor);
    const __mmask16 valid = forward ? k : __mmask16(~((1u << (16 - count)) - 1u));
    __m512i words = _mm512_setzero_si512(), lowWords = _mm512_setzero_si512();
    __m128i maskBytes = _mm_setzero_si128();
    for (int32_t v = firstMinor, n = 0; n < values; v += direction, ++n) {
        const __mmask16 lanes = _mm512_mask_cmpeq_epi32_mask(valid, minorLanes, _mm512_set1_epi32(v));
        if (yMajor) {
            const std::ptrdiff_t at = std::ptrdiff_t(v) * span.Height + first;
            words = _mm512_mask_loadu_epi32(words, lanes, span.WordsByColumn + at);
            if (TwoPlanes) lowWords = _mm512_mask_loadu_epi32(lowWords, lanes, span.LowWordsByColumn + at);
        } else {
            const std::ptrdiff_t row = std::ptrdiff_t(v) * span.Width + first;
            words = _mm512_mask_loadu_epi32(words, lanes, span.Bits + row);
            if (TwoPlanes) lowWords = _mm512_mask_loadu_epi32(lowWords, lanes, span.LowBits + row);
            if (WithU) maskBytes = _mm_mask_loadu_epi8(maskBytes, lanes, span.Mask + row);
        }
    }
    s = forward ? words : _mm512_permutexvar_epi32(turn, words);
    if (TwoPlanes) lowS = forward ? lowWords : _mm512_permutexvar_epi32(turn, lowWords);
    if (!WithU) return;
    if (yMajor) {
        u = _mm512_maskz_srli_epi32(k, s, 24);
    } else {
        __m512i m = _mm512_cvtepu8_epi32(maskBytes);
        if (!forward) m = _mm512_permutexvar_epi32(turn, m);
        u = _mm512_maskz_sub_epi32(k, _mm512_set1_epi32(255), m);
    }
}

}  // namespace

// Signed 32-bit lanes summed into 64-bit ones.
VELMORA_AVX512 static inline __m512i WidenSigned(__m512i lanes32)
{
    const __m512i low = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(lanes32));
    const __m512i high = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(lanes32, 1));
    return _mm512_add_epi64(low, high);
}

// 32 samples per pass, in 16-bit words: the weights w <= 32767 of both
// halves packed alike with what they multiply (their order does not matter
// to a sum), summed in pairs (vpmaddwd); lanes past the end have w = 0.
//   Masked: v = u s <= 65025, and w v = w (v - 32768) + 32768 w, since
//     v - 32768 fits a signed word: a pair is within 2 x 32767 x 32768 < 2^31
//     and goes into 64-bit lanes at once; w u pairs stay below 2^24, so their
//     32-bit lanes hold 128 passes.
//   Clear of the mask (u = 255 throughout): S = 255 sum w s, W = 255 sum w,
//     and the w s pairs, below 2^24 too, hold 128 passes.
// The w pairs, below 2^16, hold every walk. TwoPlanes: the low plane's S
// beside, from the same weights (lowSums).
template <bool Masked, bool TwoPlanes>
VELMORA_AVX512 static void SpanSums(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3], int64_t lowSums[3])
{
    constexpr int kPlanes = TwoPlanes ? 2 : 1;
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i steps = _mm512_set1_epi32(int32_t(span.Steps));
    const __m512i byte = _mm512_set1_epi32(0xFF);
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i bias = _mm512_set1_epi16(int16_t(-32768));
    const __m512i zero = _mm512_setzero_si512();
    __m512i lanes32[kPlanes][3], lanes64[kPlanes][3], sum64[kPlanes][3];  // flushed, their totals; Masked: S
    for (int p = 0; p < kPlanes; ++p)
        for (int c = 0; c < 3; ++c) lanes32[p][c] = lanes64[p][c] = sum64[p][c] = zero;
    __m512i weight32[3] = {zero, zero, zero};  // Masked: sum w u, flushed
    __m512i weight64[3] = {zero, zero, zero};
    __m512i plain32[3] = {zero, zero, zero};  // sum w
    int32_t passes = 0;
    for (int32_t i = span.Begin; i < span.End; i += 32) {
        __m512i s[kPlanes][2], u[2];
        __mmask16 k[2];
        for (int h = 0; h < 2; ++h) {
            const int32_t at = i + 16 * h;
            const int32_t left = span.End - at;
            k[h] = left >= 16 ? __mmask16(0xFFFF) : left > 0 ? __mmask16((1u << left) - 1) : __mmask16(0);
            __m512i lowS = zero;
            if (left > 0) {
                Samples<Masked, TwoPlanes>(span, at, left, k[h], _mm512_add_epi32(_mm512_set1_epi32(at), lane), s[0][h],
                                           u[h], lowS);
            } else {
                s[0][h] = u[h] = zero;
            }
            if constexpr (TwoPlanes) s[1][h] = lowS;
        }
        const __m512i u16 = Masked ? _mm512_packus_epi32(u[0], u[1]) : zero;
        for (int c = 0; c < 3; ++c) {
            __m512i w[2];
            for (int h = 0; h < 2; ++h) {
                const int32_t at = i + 16 * h;
                const __m512i drop = _mm512_add_epi32(_mm512_set1_epi32(span.Falloff[c] * (at >> 10)),
                                                      _mm512_loadu_si512(span.Drops[c] + (at & 1023)));
                w[h] = _mm512_maskz_sub_epi32(k[h], steps, drop);
            }
            const __m512i w16 = _mm512_packus_epi32(w[0], w[1]);
            for (int p = 0; p < kPlanes; ++p) {
                __m512i v[2];
                for (int h = 0; h < 2; ++h) {
                    v[h] = _mm512_and_si512(_mm512_srli_epi32(s[p][h], 16 - 8 * c), byte);
                    // u and the channel both below 256: the low word of each lane is their product.
                    if (Masked) v[h] = _mm512_mullo_epi16(u[h], v[h]);
                }
                const __m512i v16 = _mm512_packus_epi32(v[0], v[1]);
                if (Masked)
                    sum64[p][c] = _mm512_add_epi64(sum64[p][c],
                                                   WidenSigned(_mm512_madd_epi16(w16, _mm512_add_epi16(v16, bias))));
                else
                    lanes32[p][c] = _mm512_add_epi32(lanes32[p][c], _mm512_madd_epi16(w16, v16));
            }
            if (Masked) weight32[c] = _mm512_add_epi32(weight32[c], _mm512_madd_epi16(w16, u16));
            plain32[c] = _mm512_add_epi32(plain32[c], _mm512_madd_epi16(w16, ones));
        }
        if (++passes == kFlushPasses) {
            passes = 0;
            for (int c = 0; c < 3; ++c) {
                if (Masked) {
                    weight64[c] = _mm512_add_epi64(weight64[c], WidenSum(weight32[c]));
                    weight32[c] = zero;
                } else {
                    for (int p = 0; p < kPlanes; ++p) {
                        lanes64[p][c] = _mm512_add_epi64(lanes64[p][c], WidenSum(lanes32[p][c]));
                        lanes32[p][c] = zero;
                    }
                }
            }
        }
    }
    int64_t* planeSums[2] = {sums, lowSums};
    for (int c = 0; c < 3; ++c) {
        const int64_t plain = _mm512_reduce_add_epi64(WidenSum(plain32[c]));
        if (Masked) {
            weights[c] += _mm512_reduce_add_epi64(_mm512_add_epi64(weight64[c], WidenSum(weight32[c])));
            for (int p = 0; p < kPlanes; ++p) planeSums[p][c] += _mm512_reduce_add_epi64(sum64[p][c]) + 32768 * plain;
        } else {
            weights[c] += 255 * plain;
            for (int p = 0; p < kPlanes; ++p)
                planeSums[p][c] += 255 *
                                   _mm512_reduce_add_epi64(_mm512_add_epi64(lanes64[p][c], WidenSum(lanes32[p][c])));
        }
    }
}

// Tiles of 16 x 16 pixels turned round in registers: four rounds of
// swapping the off-diagonal blocks of 8, 4, 2 and 1 lanes between the rows
// k and k + b, so that the columns written stay whole cache lines.
VELMORA_AVX512 void MaskedWordsByColumnAvx512(const uint32_t* bits, const uint8_t* mask, int32_t width, int32_t height,
                                              int32_t y0, int32_t y1, uint32_t* columns)
{
    const auto word = [&](int32_t x, int32_t y) {
        const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
        return (bits[at] & 0x00FFFFFFu) | uint32_t(255 - mask[at]) << 24;
    };
    const auto column = [&](int32_t x) { return columns + std::size_t(x) * std::size_t(height); };
    const __m512i colour = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i full = _mm512_set1_epi32(255);
    __m512i swapLow[4], swapHigh[4];
    for (int level = 0, b = 8; level < 4; ++level, b /= 2) {
        alignas(64) int32_t low[16], high[16];
        for (int32_t l = 0; l < 16; ++l) {
            low[l] = (l & b) == 0 ? l : 16 + l - b;
            high[l] = (l & b) == 0 ? l + b : 16 + l;
        }
        swapLow[level] = _mm512_load_si512(low);
        swapHigh[level] = _mm512_load_si512(high);
    }
    int32_t y = y0;
    for (; y + 16 <= y1; y += 16) {
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            __m512i r[16];
            for (int32_t k = 0; k < 16; ++k) {
                const std::size_t at = std::size_t(y + k) * std::size_t(width) + std::size_t(x);
                const __m512i m = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + at)));
                r[k] = _mm512_or_si512(_mm512_and_si512(_mm512_loadu_si512(bits + at), colour),
                                       _mm512_slli_epi32(_mm512_sub_epi32(full, m), 24));
            }
            for (int level = 0, b = 8; level < 4; ++level, b /= 2)
                for (int32_t k = 0; k < 16; ++k)
                    if ((k & b) == 0) {
                        const __m512i a = r[k];
                        r[k] = _mm512_permutex2var_epi32(a, swapLow[level], r[k + b]);
                        r[k + b] = _mm512_permutex2var_epi32(a, swapHigh[level], r[k + b]);
                    }
            for (int32_t k = 0; k < 16; ++k) _mm512_storeu_si512(column(x + k) + y, r[k]);
        }
        for (; x < width; ++x)
            for (int32_t k = 0; k < 16; ++k) column(x)[y + k] = word(x, y + k);
    }
    for (; y < y1; ++y)
        for (int32_t x = 0; x < width; ++x) column(x)[y] = word(x, y);
}

VELMORA_AVX512 void MaskedSpanSumsAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3])
{
    if (span.Clear)
        SpanSums<false, false>(span, weights, sums, nullptr);
    else
        SpanSums<true, false>(span, weights, sums, nullptr);
}

VELMORA_AVX512 void MaskedSpanSumsTwoPlanesAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3],
                                                  int64_t lowSums[3])
{
    if (span.Clear)
        SpanSums<false, true>(span, weights, sums, lowSums);
    else
        SpanSums<true, true>(span, weights, sums, lowSums);
}

// ---- the bundled row (ZoomKernelMaskedAvx512Impl.h), with and without VNNI ----

#undef VELMORA_AVX512
#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define VELMORA_AVX512_VNNI 0
namespace masked_avx512 {
#include "zoom/ZoomKernelAvx512Impl.h"
// After the maskless body, whose bundles it runs.
#include "zoom/ZoomKernelMaskedAvx512Impl.h"
}  // namespace masked_avx512
#undef VELMORA_AVX512
#undef VELMORA_AVX512_VNNI

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))
#define VELMORA_AVX512_VNNI 1
namespace masked_avx512_vnni {
#include "zoom/ZoomKernelAvx512Impl.h"
// After the maskless body, whose bundles it runs.
#include "zoom/ZoomKernelMaskedAvx512Impl.h"
}  // namespace masked_avx512_vnni
#undef VELMORA_AVX512
#undef VELMORA_AVX512_VNNI

void MaskedRowAvx512(const TZoomParams& k, const TZoomTables& t, const uint8_t* mask, const TMaskedMaps& maps,
                     const TMaskedWalks& walks, bool vnni, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out)
{
    if (vnni)
        masked_avx512_vnni::MaskedRow(k, t, mask, maps, walks, y, xBegin, xEnd, out);
    else
        masked_avx512::MaskedRow(k, t, mask, maps, walks, y, xBegin, xEnd, out);
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
