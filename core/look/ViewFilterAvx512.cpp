// The look kernels on AVX-512 (with the byte instructions BW and VBMI):
// sixteen pixels per step, lane masks in mask registers, one-channel curves
// by byte permutes instead of gathers. The kernels themselves are in LookKernelsSimd.inc; this file
// supplies the vector operations.
#include "base/Avx512Intrinsics.h"
#include "look/LookKernels.h"

namespace velmora::looks {

#if VELMORA_X86_KERNELS

namespace avx512 {

#define VELMORA_SIMD __attribute__((target("avx512f,avx512bw,avx512vbmi")))

using Vec = __m512i;
using VecF = __m512;
using Mask = __mmask16;
constexpr int32_t kLanes = 16;

VELMORA_SIMD inline Vec Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
VELMORA_SIMD inline void Store(uint32_t* p, Vec v) { _mm512_storeu_si512(p, v); }
VELMORA_SIMD inline Vec Set(int32_t v) { return _mm512_set1_epi32(v); }
VELMORA_SIMD inline Vec Add(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
VELMORA_SIMD inline Vec Sub(Vec a, Vec b) { return _mm512_sub_epi32(a, b); }
VELMORA_SIMD inline Vec Mul(Vec a, Vec b) { return _mm512_mullo_epi32(a, b); }
VELMORA_SIMD inline Vec And(Vec a, Vec b) { return _mm512_and_si512(a, b); }
VELMORA_SIMD inline Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
template <int N>
VELMORA_SIMD inline Vec Srl(Vec v)
{
    return _mm512_srli_epi32(v, N);
}
template <int N>
VELMORA_SIMD inline Vec Sll(Vec v)
{
    return _mm512_slli_epi32(v, N);
}
template <int N>
VELMORA_SIMD inline Vec Sra(Vec v)
{
    return _mm512_srai_epi32(v, N);
}
VELMORA_SIMD inline Vec SrlBy(Vec v, uint32_t n) { return _mm512_srl_epi32(v, _mm_cvtsi32_si128(int(n))); }
VELMORA_SIMD inline Vec Min(Vec a, Vec b) { return _mm512_min_epi32(a, b); }
VELMORA_SIMD inline Vec Max(Vec a, Vec b) { return _mm512_max_epi32(a, b); }
VELMORA_SIMD inline Vec Abs(Vec a) { return _mm512_abs_epi32(a); }
VELMORA_SIMD inline Mask Greater(Vec a, Vec b) { return _mm512_cmpgt_epi32_mask(a, b); }
VELMORA_SIMD inline Mask Equal(Vec a, Vec b) { return _mm512_cmpeq_epi32_mask(a, b); }
VELMORA_SIMD inline Mask Both(Mask a, Mask b) { return Mask(a & b); }
VELMORA_SIMD inline Mask Unless(Mask a, Mask b) { return Mask(a & ~b); }
VELMORA_SIMD inline bool None(Mask m) { return m == 0; }
VELMORA_SIMD inline Vec Select(Mask m, Vec a, Vec b) { return _mm512_mask_blend_epi32(m, b, a); }
// High 32 bits of the unsigned 64-bit products, lane by lane.
VELMORA_SIMD inline Vec MulHigh(Vec a, Vec b)
{
    const Vec even = _mm512_srli_epi64(_mm512_mul_epu32(a, b), 32);
    const Vec odd = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32));
    return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}
VELMORA_SIMD inline Vec AddOneWhere(Vec v, Mask m) { return _mm512_mask_add_epi32(v, m, v, _mm512_set1_epi32(1)); }
VELMORA_SIMD inline VecF ToFloat(Vec v) { return _mm512_cvtepi32_ps(v); }
VELMORA_SIMD inline VecF Reciprocal(VecF v) { return _mm512_rcp14_ps(v); }
VELMORA_SIMD inline VecF MulF(VecF a, VecF b) { return _mm512_mul_ps(a, b); }
VELMORA_SIMD inline Vec Truncate(VecF v) { return _mm512_cvttps_epi32(v); }

// One-channel curves: each 256-byte table sits in four registers; a byte's
// low seven bits pick within a pair of them (vpermi2b), its top bit picks
// the pair.
struct TCurveSet {
    Vec Table[3][4];
    __mmask64 Used[3];  // the bytes of the channel in every word, or none
};

VELMORA_SIMD inline TCurveSet LoadCurves(const TLookPlan& plan)
{
    TCurveSet set;
    const __mmask64 bytes[3] = {0x4444444444444444ull, 0x2222222222222222ull, 0x1111111111111111ull};
    for (int channel = 0; channel < 3; ++channel) {
        for (int part = 0; part < 4; ++part)
            set.Table[channel][part] = _mm512_loadu_si512(plan.CurveByte[channel] + 64 * part);
        set.Used[channel] = plan.Used[channel] ? bytes[channel] : 0;
    }
    return set;
}

VELMORA_SIMD inline Vec ApplyCurves(const TCurveSet& curves, Vec p)
{
    const __mmask64 high = _mm512_movepi8_mask(p);  // byte values 128..255
    Vec out = p;
    for (int channel = 0; channel < 3; ++channel) {
        if (!curves.Used[channel]) continue;
        const Vec* t = curves.Table[channel];
        const Vec low = _mm512_permutex2var_epi8(t[0], p, t[1]);
        const Vec top = _mm512_permutex2var_epi8(t[2], p, t[3]);
        out = _mm512_mask_blend_epi8(curves.Used[channel] & ~high, out, low);
        out = _mm512_mask_blend_epi8(curves.Used[channel] & high, out, top);
    }
    return out;
}

#include "look/LookKernelsSimd.inc"

#undef VELMORA_SIMD

}  // namespace avx512

void RunLookAvx512(const TLookPlan& plan, uint32_t* words, int32_t count) { avx512::RunLook(plan, words, count); }

#else

void RunLookAvx512(const TLookPlan& plan, uint32_t* words, int32_t count) { ApplyLookScalar(plan.Look, words, count); }

#endif

}  // namespace velmora::looks
