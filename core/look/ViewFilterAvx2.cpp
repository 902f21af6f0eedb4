// The look kernels on AVX2: eight pixels per step. The kernels themselves are
// in LookKernelsSimd.inc; this file supplies the vector operations.

#include "base/CpuFeatures.h"
#include "look/LookKernels.h"

#if VELMORA_X86_KERNELS
#include <immintrin.h>
#endif

namespace velmora::looks {

#if VELMORA_X86_KERNELS

namespace avx2 {

// Maps the short operation names that the included kernel text calls onto AVX2 intrinsics, inside
// a namespace of its own so that they cannot clash with another instruction set's. The target
// attribute enables AVX2 function by function, so RunLookAvx2 may only be called on a processor
// that has it. It passes the plan and pixels to the included RunLook, which works on the words in
// place; builds without x86 kernels take the scalar path instead.
#define VELMORA_SIMD __attribute__((target("avx2")))

using Vec = __m256i;
using VecF = __m256;
using Mask = __m256i;  // lanes all ones or all zeros
constexpr int32_t kLanes = 8;

VELMORA_SIMD inline Vec Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VELMORA_SIMD inline void Store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
VELMORA_SIMD inline Vec Set(int32_t v) { return _mm256_set1_epi32(v); }
VELMORA_SIMD inline Vec Add(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
VELMORA_SIMD inline Vec Sub(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
VELMORA_SIMD inline Vec Mul(Vec a, Vec b) { return _mm256_mullo_epi32(a, b); }
VELMORA_SIMD inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
VELMORA_SIMD inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
// The count is a template argument because the immediate shift needs a compile-time constant;
// SrlBy takes a run-time one.
template <int N>
VELMORA_SIMD inline Vec Srl(Vec v)
{
    return _mm256_srli_epi32(v, N);
}
template <int N>
VELMORA_SIMD inline Vec Sll(Vec v)
{
    return _mm256_slli_epi32(v, N);
}
template <int N>
VELMORA_SIMD inline Vec Sra(Vec v)
{
    return _mm256_srai_epi32(v, N);
}
VELMORA_SIMD inline Vec SrlBy(Vec v, uint32_t n) { return _mm256_srl_epi32(v, _mm_cvtsi32_si128(int(n))); }
VELMORA_SIMD inline Vec Min(Vec a, Vec b) { return _mm256_min_epi32(a, b); }
VELMORA_SIMD inline Vec Max(Vec a, Vec b) { return _mm256_max_epi32(a, b); }
VELMORA_SIMD inline Vec Abs(Vec a) { return _mm256_abs_epi32(a); }
// The comparison is signed: a lane of 0x80000000 or more counts as negative.
VELMORA_SIMD inline Mask Greater(Vec a, Vec b) { return _mm256_cmpgt_epi32(a, b); }
VELMORA_SIMD inline Mask Equal(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
VELMORA_SIMD inline Mask Both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
VELMORA_SIMD inline Mask Unless(Mask a, Mask b) { return _mm256_andnot_si256(b, a); }  // a and not b
VELMORA_SIMD inline bool None(Mask m) { return _mm256_testz_si256(m, m); }
// The blend takes its second operand where the mask is set, hence b before a.
VELMORA_SIMD inline Vec Select(Mask m, Vec a, Vec b) { return _mm256_blendv_epi8(b, a, m); }
// High 32 bits of the unsigned 64-bit products, lane by lane.
VELMORA_SIMD inline Vec MulHigh(Vec a, Vec b)
{
    // The multiply reads only lanes 0, 2, 4 and 6, so the odd lanes need a second one; 0xAA then
    // picks lanes 1, 3, 5 and 7 from it.
    const Vec even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 32);
    const Vec odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}
// A set lane is -1, so subtracting it adds one: 7 - (-1) = 8.
VELMORA_SIMD inline Vec AddOneWhere(Vec v, Mask m) { return _mm256_sub_epi32(v, m); }
VELMORA_SIMD inline VecF ToFloat(Vec v) { return _mm256_cvtepi32_ps(v); }
// Only an approximation, good to about 12 bits.
VELMORA_SIMD inline VecF Reciprocal(VecF v) { return _mm256_rcp_ps(v); }
VELMORA_SIMD inline VecF MulF(VecF a, VecF b) { return _mm256_mul_ps(a, b); }
VELMORA_SIMD inline Vec Truncate(VecF v) { return _mm256_cvttps_epi32(v); }

// One-channel curves by gathering from the word tables.
struct TCurveSet {
    // Borrowed: the plan must outlive the set.
    const TLookPlan* Plan;
};

VELMORA_SIMD inline TCurveSet LoadCurves(const TLookPlan& plan) { return {&plan}; }

VELMORA_SIMD inline Vec ApplyCurves(const TCurveSet& curves, Vec p)
{
    Vec out = And(p, Set(int32_t(0xFF000000u)));
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        const Vec x = And(_mm256_srl_epi32(p, _mm_cvtsi32_si128(shift)), Set(0xFF));
        // Table words are ORed in unshifted, so they must already sit in their channel's position.
        // For p = 0x00123456, channel 1 shifts by 8 and looks up entry 0x34.
        if (curves.Plan->Used[channel])
            out = Or(out, _mm256_i32gather_epi32(reinterpret_cast<const int*>(curves.Plan->CurveWord[channel]), x, 4));
        else
            out = Or(out, And(p, Set(0xFF << shift)));
    }
    return out;
}

#include "look/LookKernelsSimd.inc"

#undef VELMORA_SIMD

}  // namespace avx2

void RunLookAvx2(const TLookPlan& plan, uint32_t* words, int32_t count) { avx2::RunLook(plan, words, count); }

#else

void RunLookAvx2(const TLookPlan& plan, uint32_t* words, int32_t count) { ApplyLookScalar(plan.Look, words, count); }

#endif

}  // namespace velmora::looks
