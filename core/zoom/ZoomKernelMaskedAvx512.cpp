// The masked kernel's stretch sums with AVX-512: 16 samples per pass, loaded
// side by side where the walk keeps to one row or column, else gathered. Per lane and pass
// w u < 2^23 and w u s < 2^31: the weight sums stay in 32-bit lanes for 128
// passes (< 2^30) before they go into 64-bit totals, and the products go
// into 64-bit lanes at once. Only this file is built for AVX-512.
#include "base/CpuFeatures.h"

#if VELMORA_X86_KERNELS

#include <immintrin.h>

#include <cstddef>

#include "zoom/ZoomKernelMaskedSpan.h"

// GCC 12 flags the undefined pass-through operand inside its own AVX-512 headers.
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define VELMORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace velmora {

namespace {

constexpr int32_t kFlushPasses = 128;

VELMORA_AVX512 inline __m512i WidenSum(__m512i lanes32)
{
    const __m512i low = _mm512_cvtepu32_epi64(_mm512_castsi512_si256(lanes32));
    const __m512i high = _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(lanes32, 1));
    return _mm512_add_epi64(low, high);
}

// The words and u of samples i .. i+15 (u is 0 in lanes past left). The
// major coordinate moves by one per sample; while the minor one stays put the
// samples lie side by side in a row of Bits and Mask (a walk across) or a
// column of WordsByColumn (a walk down or up), forward or backward, and plain
// loads bring them; otherwise they are gathered.
VELMORA_AVX512 inline void Samples(const TMaskedSpan& span, int32_t i, int32_t left, __mmask16 k, __m512i index,
                                   __m512i& s, __m512i& u)
{
    const __m512i full = _mm512_set1_epi32(255);
    const __m512i kTurn = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const bool yMajor = span.StepY == 256 || span.StepY == -256;
    const int32_t count = left >= 16 ? 16 : left;
    const int32_t minorStart = yMajor ? 256 * span.X : 256 * span.Y;
    const int32_t minorStep = yMajor ? span.StepX : span.StepY;
    const int32_t minor = (minorStart + i * minorStep) >> 8;
    if (minor == (minorStart + (i + count - 1) * minorStep) >> 8) {
        const int32_t major = yMajor ? span.Y : span.X;
        const bool forward = (yMajor ? span.StepY : span.StepX) > 0;
        // Backward, lane L is the pixel at major - i - L: the load ends there
        // (its low lanes, before the stretch, stay unread) and is turned round.
        const std::ptrdiff_t first = forward ? major + i : major - i - 15;
        const __mmask16 lanes = forward ? k : __mmask16(~((1u << (16 - count)) - 1u));
        if (yMajor) {
            const uint32_t* column = span.WordsByColumn + std::size_t(minor) * std::size_t(span.Height);
            s = _mm512_maskz_loadu_epi32(lanes, column + first);
            if (!forward) s = _mm512_permutexvar_epi32(kTurn, s);
            u = _mm512_srli_epi32(s, 24);
        } else {
            const std::size_t row = std::size_t(minor) * std::size_t(span.Width);
            s = _mm512_maskz_loadu_epi32(lanes, span.Bits + row + first);
            __m512i m = _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(lanes, span.Mask + row + first));
            if (!forward) {
                s = _mm512_permutexvar_epi32(kTurn, s);
                m = _mm512_permutexvar_epi32(kTurn, m);
            }
            u = _mm512_maskz_sub_epi32(k, full, m);
        }
        return;
    }
    const __m512i col = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_set1_epi32(256 * span.X), _mm512_mullo_epi32(index, _mm512_set1_epi32(span.StepX))), 8);
    const __m512i row = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_set1_epi32(256 * span.Y), _mm512_mullo_epi32(index, _mm512_set1_epi32(span.StepY))), 8);
    const __m512i at = _mm512_add_epi32(_mm512_mullo_epi32(row, _mm512_set1_epi32(span.Width)), col);
    s = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), k, at, span.Bits, 4);
    const __m512i m = _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), k, at, span.Mask, 1),
                                       _mm512_set1_epi32(0xFF));
    u = _mm512_maskz_sub_epi32(k, full, m);
}

}  // namespace

VELMORA_AVX512 void MaskedSpanSumsAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3])
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i steps = _mm512_set1_epi32(int32_t(span.Steps));
    const __m512i byte = _mm512_set1_epi32(0xFF);
    __m512i weight32[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    __m512i weight64[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    __m512i sum64[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    int32_t passes = 0;
    for (int32_t i = span.Begin; i < span.End; i += 16) {
        const int32_t left = span.End - i;
        const __mmask16 k = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        const __m512i index = _mm512_add_epi32(_mm512_set1_epi32(i), lane);
        __m512i s, u;
        Samples(span, i, left, k, index, s, u);
        const int32_t block = i >> 10;
        for (int c = 0; c < 3; ++c) {
            const __m512i drop = _mm512_add_epi32(_mm512_set1_epi32(span.Falloff[c] * block),
                                                  _mm512_loadu_si512(span.Drops[c] + (i & 1023)));
            const __m512i wu = _mm512_mullo_epi32(_mm512_sub_epi32(steps, drop), u);
            weight32[c] = _mm512_add_epi32(weight32[c], wu);
            const __m512i sc = _mm512_and_si512(_mm512_srli_epi32(s, 16 - 8 * c), byte);
            const __m512i even = _mm512_mul_epu32(wu, sc);
            const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(wu, 32), _mm512_srli_epi64(sc, 32));
            sum64[c] = _mm512_add_epi64(sum64[c], _mm512_add_epi64(even, odd));
        }
        if (++passes == kFlushPasses) {
            passes = 0;
            for (int c = 0; c < 3; ++c) {
                weight64[c] = _mm512_add_epi64(weight64[c], WidenSum(weight32[c]));
                weight32[c] = _mm512_setzero_si512();
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        weights[c] += _mm512_reduce_add_epi64(_mm512_add_epi64(weight64[c], WidenSum(weight32[c])));
        sums[c] += _mm512_reduce_add_epi64(sum64[c]);
    }
}

}  // namespace velmora

#endif  // VELMORA_X86_KERNELS
