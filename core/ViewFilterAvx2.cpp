// AVX2 kernels of the colour looks: eight pixels per step, each channel in a
// 32-bit lane, the same integer formulas as PixelTransforms.h.
//
// Divisions by a constant use TDivider (multiply and shift). Divisions by a
// per-pixel value (vivid, mattari, miyabi, the deep looks) use DivideSmall:
// a single-precision estimate corrected by one exact integer step, valid for
// dividends below 2^24 and quotients that are channel values. The largest
// dividends are (x + k) * 256 <= 587520 for vivid and mattari (k <= 2040),
// y * D <= 65025 for the deep looks and m * (q + R) <= 255 * 1785 for deep
// yellow. The fixed tone curves of sepia and uguisu and the per-call colorish
// curves come from 256-entry tables. The tests compare every kernel with the
// plain transforms over all 2^24 colours.
#include "LookKernels.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_HAVE_AVX2_KERNELS 1
#define VELMORA_AVX2 __attribute__((target("avx2")))
#endif

namespace velmora::looks {

#if VELMORA_HAVE_AVX2_KERNELS

namespace {

// n / 255 as the high half of n * ceil(2^32 / 255): the excess is 254, so it
// is exact for n * 254 < 2^32; mattari's dividends stay below 64 * 255 * 255.
constexpr uint32_t kBy255 = uint32_t(((uint64_t(1) << 32) + 254) / 255);
static_assert(uint64_t(64 * 255 * 255) * 254 < (uint64_t(1) << 32));

template <class Curve>
constexpr std::array<uint32_t, 256> Tabulate(Curve curve)
{
    std::array<uint32_t, 256> table{};
    for (int x = 0; x < 256; ++x) table[x] = uint32_t(curve(x));
    return table;
}

constexpr auto kLift4 = Tabulate([](int x) { return LiftCurve(x, 4, 8); });
constexpr auto kLift28 = Tabulate([](int x) { return LiftCurve(x, 28, 2); });
constexpr auto kDrop = Tabulate([](int x) { return DropCurve(x); });

VELMORA_AVX2 inline __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
VELMORA_AVX2 inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
VELMORA_AVX2 inline __m256i Set(int32_t v) { return _mm256_set1_epi32(v); }
VELMORA_AVX2 inline __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
VELMORA_AVX2 inline __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
VELMORA_AVX2 inline __m256i Mul(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
VELMORA_AVX2 inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
VELMORA_AVX2 inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
// mask ? a : b, mask lanes all ones or all zeros.
VELMORA_AVX2 inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

VELMORA_AVX2 inline __m256i Lookup(const uint32_t* table, __m256i index)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
}

// High 32 bits of the unsigned 64-bit products, lane by lane.
VELMORA_AVX2 inline __m256i MulHigh(__m256i a, __m256i b)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Division by a per-lane divisor where the quotient is known to be small.
// A single-precision estimate n * (1 / d) is within 1 of the quotient (rcp is
// good to 1.5 * 2^-12 relative, and every quotient here is a channel value
// <= 255, so the estimate is off by less than 0.1); one integer step then
// makes it exact: q * d <= n < (q + 1) * d. Needs 0 <= n < 2^24 and d >= 1.
struct TSmallDivisor {
    __m256i D;
    __m256 Inverse;
};

VELMORA_AVX2 inline TSmallDivisor SmallDivisor(__m256i d) { return {d, _mm256_rcp_ps(_mm256_cvtepi32_ps(d))}; }

VELMORA_AVX2 inline __m256i DivideSmall(__m256i n, const TSmallDivisor& d)
{
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), d.Inverse));
    const __m256i rest = Sub(n, Mul(q, d.D));
    q = Add(q, _mm256_srai_epi32(rest, 31));                       // rest < 0: one less
    q = Sub(q, _mm256_cmpgt_epi32(rest, Sub(d.D, Set(1))));       // rest >= d: one more
    return q;
}

VELMORA_AVX2 inline __m256i Divide(__m256i n, TDivider divider)
{
    return _mm256_srl_epi32(Mul(n, Set(int32_t(divider.Mul))), _mm_cvtsi32_si128(int(divider.Shift)));
}

struct TChannels {
    __m256i R, G, B, Fourth;
};

VELMORA_AVX2 inline TChannels Split(__m256i p)
{
    const __m256i byte = Set(0xFF);
    return {And(_mm256_srli_epi32(p, 16), byte), And(_mm256_srli_epi32(p, 8), byte), And(p, byte),
            And(p, Set(int32_t(0xFF000000u)))};
}

VELMORA_AVX2 inline __m256i Join(__m256i fourth, __m256i r, __m256i g, __m256i b)
{
    return Or(Or(fourth, _mm256_slli_epi32(r, 16)), Or(_mm256_slli_epi32(g, 8), b));
}

// Runs kernel over groups of eight words; the last few go through the plain
// transform.
template <class Kernel>
VELMORA_AVX2 void RunKernel(const TLookPlan& plan, uint32_t* words, int32_t count, const Kernel& kernel)
{
    int32_t i = 0;
    for (; count - i >= 8; i += 8) Store(words + i, kernel(Load(words + i)));
    ApplyLookScalar(plan.Look, words + i, count - i);
}

struct TColorishKernel {
    const TLookPlan* Plan;
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        return Or(Or(c.Fourth, Lookup(Plan->ColorishRed, c.R)),
                  Or(Lookup(Plan->ColorishGreen, c.G), Lookup(Plan->ColorishBlue, c.B)));
    }
};

struct TGrayKernel {
    int32_t L;
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        const __m256i sum = Add(Add(Mul(c.R, Set(13)), Mul(c.G, Set(25))), Add(Mul(c.B, Set(5)), Set(42)));
        const __m256i y = Divide(sum, kLumaDivider);
        const __m256i base = Add(Mul(y, Set(10 - L)), Set(9));
        const __m256i l = Set(L);
        return Join(c.Fourth, Divide(Add(base, Mul(c.R, l)), kByTen), Divide(Add(base, Mul(c.G, l)), kByTen),
                    Divide(Add(base, Mul(c.B, l)), kByTen));
    }
};

VELMORA_AVX2 inline __m256i Mean(const TChannels& c) { return Divide(Add(Add(c.R, c.G), c.B), kByThree); }

struct TVividKernel {
    int32_t S;
    VELMORA_AVX2 __m256i Channel(__m256i x, __m256i m) const
    {
        const __m256i d = Sub(x, m);
        const __m256i k = _mm256_srli_epi32(Mul(Set(S), _mm256_abs_epi32(d)), 1);
        const __m256i above = _mm256_cmpgt_epi32(d, _mm256_setzero_si256());
        // Above the mean: (x + k) * 256 / (k + 256); below: x * 256 / (256 + k);
        // at the mean k = 0 and the quotient is x.
        const __m256i n = _mm256_slli_epi32(Add(x, And(above, k)), 8);
        return DivideSmall(n, SmallDivisor(Add(k, Set(256))));
    }
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        const __m256i m = Mean(c);
        return Join(c.Fourth, Channel(c.R, m), Channel(c.G, m), Channel(c.B, m));
    }
};

struct TMattariKernel {
    int32_t S;
    bool Miyabi;  // only channels below the mean move
    VELMORA_AVX2 __m256i Channel(__m256i x, __m256i m) const
    {
        const __m256i d = Sub(x, m);
        const __m256i above = _mm256_cmpgt_epi32(d, _mm256_setzero_si256());
        const __m256i weight = Select(above, m, Sub(Set(255), m));
        const __m256i product = Mul(Mul(Set(S), _mm256_abs_epi32(d)), weight);  // <= 64 * 16256
        __m256i k = _mm256_srli_epi32(MulHigh(product, Set(int32_t(kBy255))), 1);
        if (Miyabi) k = _mm256_andnot_si256(above, k);
        const __m256i n = _mm256_slli_epi32(Miyabi ? x : Add(x, And(above, k)), 8);
        return DivideSmall(n, SmallDivisor(Add(k, Set(256))));
    }
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        const __m256i m = Mean(c);
        return Join(c.Fourth, Channel(c.R, m), Channel(c.G, m), Channel(c.B, m));
    }
};

struct TToneKernel {
    int32_t S;
    TDivider Divider;  // / (S + 6)
    bool Uguisu;
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        // S * x + 3 * (the two others) = (S - 3) * x + 3 * (R + G + B)
        const __m256i three = Mul(Add(Add(c.R, c.G), c.B), Set(3));
        const __m256i own = Set(S - 3);
        const __m256i r1 = Divide(Add(Mul(c.R, own), three), Divider);
        const __m256i g1 = Divide(Add(Mul(c.G, own), three), Divider);
        const __m256i b1 = Divide(Add(Mul(c.B, own), three), Divider);
        const __m256i b = Lookup(kDrop.data(), b1);
        if (Uguisu) return Join(c.Fourth, Lookup(kLift28.data(), r1), Lookup(kLift4.data(), g1), b);
        return Join(c.Fourth, Lookup(kLift4.data(), r1), g1, b);
    }
};

struct TDeepKernel {
    const TLookPlan* Plan;
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        const __m256i top = _mm256_max_epi32(c.R, _mm256_max_epi32(c.G, c.B));
        const __m256i middle =
            _mm256_max_epi32(_mm256_min_epi32(c.R, c.G), _mm256_min_epi32(_mm256_max_epi32(c.R, c.G), c.B));
        const __m256i e = Sub(top, middle);
        const __m256i dominated = _mm256_cmpgt_epi32(e, _mm256_setzero_si256());  // a channel is strictly largest
        if (_mm256_testz_si256(dominated, dominated)) return p;
        const __m256i redTop = _mm256_cmpeq_epi32(c.R, top);
        const __m256i greenTop = _mm256_cmpeq_epi32(c.G, top);
        const __m256i keep = Select(redTop, Set(Plan->Keep[0]), Select(greenTop, Set(Plan->Keep[1]), Set(Plan->Keep[2])));
        const __m256i pull = Select(redTop, Set(Plan->Pull[0]), Select(greenTop, Set(Plan->Pull[1]), Set(Plan->Pull[2])));
        // top + 2 e >= 1 wherever the quotient is used (it is >= 3 there).
        const TSmallDivisor pull_divisor = SmallDivisor(_mm256_max_epi32(Add(top, Add(e, e)), Set(1)));
        const TDivider divider = Plan->DeepDivisor;
        auto channel = [&](__m256i y) VELMORA_AVX2 {
            const __m256i t = DivideSmall(Mul(y, top), pull_divisor);
            const __m256i moved = Divide(Add(Mul(y, keep), Mul(t, pull)), divider);
            // The dominant channel itself, and pixels without one, keep their value.
            const __m256i change = _mm256_andnot_si256(_mm256_cmpeq_epi32(y, top), dominated);
            return Select(change, moved, y);
        };
        return Join(c.Fourth, channel(c.R), channel(c.G), channel(c.B));
    }
};

struct TDeepYellowKernel {
    int32_t W;
    VELMORA_AVX2 __m256i operator()(__m256i p) const
    {
        const TChannels c = Split(p);
        const __m256i low = _mm256_min_epi32(c.R, c.G);
        const __m256i high = _mm256_max_epi32(c.R, c.G);
        const __m256i f = Sub(Sub(Add(low, low), high), c.B);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i yellow = And(_mm256_cmpgt_epi32(low, c.B), _mm256_cmpgt_epi32(f, zero));
        if (_mm256_testz_si256(yellow, yellow)) return p;
        const __m256i q = Mul(f, Set(6));
        const __m256i sum = Add(c.R, c.G);
        const __m256i m = _mm256_srli_epi32(sum, 1);
        // Lanes that stay unchanged divide by 1 (their f, hence q, may be negative).
        const __m256i one = Set(1);
        const TSmallDivisor toMean = SmallDivisor(Select(yellow, Add(q, m), one));
        const TSmallDivisor toBlue = SmallDivisor(Select(yellow, Add(sum, Add(q, q)), one));
        const __m256i r1 = DivideSmall(Mul(m, Add(q, c.R)), toMean);
        const __m256i g1 = DivideSmall(Mul(m, Add(q, c.G)), toMean);
        const __m256i b1 = DivideSmall(Mul(c.B, sum), toBlue);
        const __m256i rest = Set(10 - W), w = Set(W);
        auto blend = [&](__m256i x, __m256i x1) VELMORA_AVX2 {
            return Select(yellow, Divide(Add(Mul(x, rest), Mul(x1, w)), kByTen), x);
        };
        return Join(c.Fourth, blend(c.R, r1), blend(c.G, g1), blend(c.B, b1));
    }
};

}  // namespace

bool Avx2Supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

VELMORA_AVX2 void RunLookAvx2(const TLookPlan& plan, uint32_t* words, int32_t count)
{
    const TLook& look = plan.Look;
    switch (look.Kind) {
    case TLookKind::None: return;
    case TLookKind::Colorish: RunKernel(plan, words, count, TColorishKernel{&plan}); return;
    case TLookKind::Gray: RunKernel(plan, words, count, TGrayKernel{look.P1}); return;
    case TLookKind::Vivid: RunKernel(plan, words, count, TVividKernel{look.P1}); return;
    case TLookKind::Mattari: RunKernel(plan, words, count, TMattariKernel{look.P1, false}); return;
    case TLookKind::Miyabi: RunKernel(plan, words, count, TMattariKernel{look.P1, true}); return;
    case TLookKind::Sepia: RunKernel(plan, words, count, TToneKernel{look.P1, plan.Tone, false}); return;
    case TLookKind::Uguisu: RunKernel(plan, words, count, TToneKernel{look.P1, plan.Tone, true}); return;
    case TLookKind::DeepRed:
    case TLookKind::DeepGreen:
    case TLookKind::DeepBlue:
    case TLookKind::Deep3Colors: RunKernel(plan, words, count, TDeepKernel{&plan}); return;
    case TLookKind::DeepYellow: RunKernel(plan, words, count, TDeepYellowKernel{look.P1}); return;
    }
}

#else

bool Avx2Supported() { return false; }
void RunLookAvx2(const TLookPlan& plan, uint32_t* words, int32_t count) { ApplyLookScalar(plan.Look, words, count); }

#endif

}  // namespace velmora::looks
