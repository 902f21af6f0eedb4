// Area-averaging stretch, separable and in exact integers.
//
// One axis: a source of S pixels drawn over D target pixels. Measured in
// units of 1/D source pixel, source pixel i spans [i*D, (i+1)*D) and target
// position u spans [u*S, (u+1)*S); its weight for pixel i is the length of
// the overlap, and its weights add up to S. Both spans are multiples of
// g = gcd(S, D), so every overlap is too: the plan divides by g, which keeps
// the numbers small (6000 -> 2400 gives weights 0..2 summing to 5).
// A weight is at most min(S, D) / g <= 65535.
//
// Two passes per target row: the rows under it are summed with their
// vertical weights into one row of per-channel sums (at most
// 255 * SH/gy < 2^24, 32 bits), then each target pixel sums its columns of
// that row with the horizontal weights (at most 255 * T, T = SW/gx * SH/gy;
// T <= SW * SH <= 2^28, so below 2^36) and is divided by T once, rounding to
// nearest with halves up. The result equals the direct two-dimensional
// average: nothing is rounded before that single division. Only the target
// pixels inside the target, the clip and dest are computed, with weight
// tables for just those columns and rows.
//
// Enlarging, a target pixel lies inside one source pixel (a copy of its
// colour) or straddles two (a blend by the covered parts): nearest neighbour
// with exact edges, no overshoot.
//
// The passes exist twice: plain C++ and AVX2 (the same integer sums in
// 32-bit lanes, the division as a multiply). They give the same bytes; the
// tests compare both with a direct two-dimensional average. The byte view of
// a pixel word (blue first) assumes a little-endian machine.
#include "geometry/Resample.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

#include "base/CpuFeatures.h"
#include "base/Error.h"

#if VELMORA_X86_KERNELS
#include <immintrin.h>
#define VELMORA_AVX2 __attribute__((target("avx2")))
#endif

namespace velmora {

static_assert(std::endian::native == std::endian::little, "pixel words are read as bytes, blue first");

namespace {

// round(n / d) as floor((n + d/2) / d), by multiplying with a reciprocal.
// With l = ceil(log2 d) and m = ceil(2^(N+l) / d), floor(n / d) equals
// floor(n * m / 2^(N+l)) for every n < 2^N (Granlund and Montgomery,
// division by invariant integers), and m < 2^(N+1).
// Wide: N = 63, the product in 128 bits; any of our numerators (< 2^37).
// Narrow: N = 31, so m < 2^32 and the product fits 64 bits (also in the
// 32 x 32 -> 64 multiplies of AVX2); for n + d/2 < 2^31.
struct TRoundingDivider {
    explicit TRoundingDivider(uint64_t d)
        : Half(d / 2), WideShift(63 + std::bit_width(d - 1)), NarrowShift(31 + std::bit_width(d - 1))
    {
        const unsigned __int128 one = 1;
        WideMagic = uint64_t(((one << WideShift) + d - 1) / d);
        NarrowMagic = uint64_t(((one << NarrowShift) + d - 1) / d);
    }
    // True when every n <= maxN may go through Narrow().
    bool NarrowFits(uint64_t maxN) const { return maxN + Half < (uint64_t(1) << 31); }

    uint32_t Wide(uint64_t n) const
    {
        return uint32_t((static_cast<unsigned __int128>(n + Half) * WideMagic) >> WideShift);
    }
    uint32_t Narrow(uint32_t n) const { return uint32_t(((n + Half) * NarrowMagic) >> NarrowShift); }

    uint64_t Half;
    int WideShift;
    int NarrowShift;
    uint64_t WideMagic = 0;
    uint64_t NarrowMagic = 0;
};

// The weights of the target positions [First, First + Count) on one axis.
struct TAxisPlan {
    int32_t First = 0;
    int32_t Count = 0;
    int32_t SourceLo = 0;  // source pixels any position touches: [SourceLo, SourceHi)
    int32_t SourceHi = 0;
    uint32_t Total = 0;            // the weights of each position add up to this
    std::vector<int32_t> Start;    // first source pixel, per position
    std::vector<uint32_t> Offset;  // position k's weights are Weights[Offset[k] .. Offset[k + 1])
    std::vector<uint32_t> Weights;
    // The same weights in rows of MaxTaps, zeros after each position's own:
    // fixed-length loops for the vector path, which may thus read up to
    // MaxTaps - 1 source pixels past SourceHi (the sums row is padded).
    int32_t MaxTaps = 0;
    std::vector<uint32_t> Padded;

    int32_t Taps(int32_t k) const { return int32_t(Offset[k + 1] - Offset[k]); }
    const uint32_t* WeightsOf(int32_t k) const { return Weights.data() + Offset[k]; }
};

// destStart, destLength: where the source goes on the target axis; [first, last)
// the target positions wanted, all inside it.
TAxisPlan PlanAxis(int64_t destStart, int64_t destLength, int32_t sourceLength, int32_t first, int32_t last)
{
    const int64_t g = std::gcd(int64_t(sourceLength), destLength);
    const int64_t s = sourceLength / g;
    const int64_t d = destLength / g;
    TAxisPlan plan;
    plan.First = first;
    plan.Count = last - first;
    plan.Total = uint32_t(s);
    plan.Start.resize(std::size_t(plan.Count));
    plan.Offset.resize(std::size_t(plan.Count) + 1);
    plan.Weights.reserve(std::size_t(plan.Count) * std::size_t(s / d + 2));
    for (int32_t k = 0; k < plan.Count; ++k) {
        const int64_t u = int64_t(first) + k - destStart;
        const int64_t a = u * s;
        const int64_t b = a + s;
        const int64_t i0 = a / d;
        const int64_t i1 = (b + d - 1) / d;
        plan.Start[k] = int32_t(i0);
        plan.Offset[k] = uint32_t(plan.Weights.size());
        for (int64_t i = i0; i < i1; ++i)
            plan.Weights.push_back(uint32_t(std::min(b, (i + 1) * d) - std::max(a, i * d)));
    }
    plan.Offset[plan.Count] = uint32_t(plan.Weights.size());
    plan.SourceLo = plan.Start.front();
    plan.SourceHi = plan.Start.back() + plan.Taps(plan.Count - 1);
    for (int32_t k = 0; k < plan.Count; ++k) plan.MaxTaps = std::max(plan.MaxTaps, plan.Taps(k));
    plan.Padded.assign(std::size_t(plan.Count) * std::size_t(plan.MaxTaps), 0);
    for (int32_t k = 0; k < plan.Count; ++k)
        std::copy(plan.WeightsOf(k), plan.WeightsOf(k) + plan.Taps(k),
                  plan.Padded.begin() + std::ptrdiff_t(k) * plan.MaxTaps);
    return plan;
}

// ---- the two passes: plain ------------------------------------------------

// sums[k] = sum over t of weights[t] * rows[t][k], for the bytes k < count.
// Blocks of the row keep the sums in L1 while the taps run over them.
void VerticalPlain(uint32_t* sums, const uint8_t* const* rows, const uint32_t* weights, int32_t taps, std::size_t count)
{
    constexpr std::size_t kBlock = 4096;
    for (std::size_t begin = 0; begin < count; begin += kBlock) {
        const std::size_t n = std::min(kBlock, count - begin);
        uint32_t* out = sums + begin;
        const uint8_t* in = rows[0] + begin;
        const uint32_t w0 = weights[0];
        for (std::size_t k = 0; k < n; ++k) out[k] = w0 * in[k];
        for (int32_t t = 1; t < taps; ++t) {
            const uint8_t* row = rows[t] + begin;
            const uint32_t w = weights[t];
            for (std::size_t k = 0; k < n; ++k) out[k] += w * row[k];
        }
    }
}

// One target row from the vertical sums (four per source pixel, from
// SourceLo on). Narrow when every sum (at most 255 * T) suits the narrow divider.
template <bool Narrow>
void HorizontalPlain(uint32_t* out, const uint32_t* sums, const TAxisPlan& plan, const TRoundingDivider& divider)
{
    using Sum = std::conditional_t<Narrow, uint32_t, uint64_t>;
    auto divide = [&](Sum n) { return Narrow ? divider.Narrow(uint32_t(n)) : divider.Wide(n); };
    for (int32_t k = 0; k < plan.Count; ++k) {
        const uint32_t* in = sums + 4 * std::size_t(plan.Start[k] - plan.SourceLo);
        const uint32_t* w = plan.WeightsOf(k);
        const int32_t taps = plan.Taps(k);
        Sum b = 0, g = 0, r = 0;
        for (int32_t t = 0; t < taps; ++t, in += 4) {
            b += Sum(w[t]) * in[0];
            g += Sum(w[t]) * in[1];
            r += Sum(w[t]) * in[2];
        }
        out[k] = (divide(r) << 16) | (divide(g) << 8) | divide(b);
    }
}

struct TPassKernels {
    void (*Vertical)(uint32_t*, const uint8_t* const*, const uint32_t*, int32_t, std::size_t);
    void (*HorizontalNarrow)(uint32_t*, const uint32_t*, const TAxisPlan&, const TRoundingDivider&);
    void (*HorizontalWide)(uint32_t*, const uint32_t*, const TAxisPlan&, const TRoundingDivider&);
};

constexpr TPassKernels kPlainKernels{VerticalPlain, HorizontalPlain<true>, HorizontalPlain<false>};

// ---- the two passes: AVX2 -------------------------------------------------
//
// The same sums in the same order of magnitude: 32-bit lanes hold the
// vertical sums (< 2^24) and the narrow horizontal sums (< 2^31); the
// division is the narrow divider's multiply (m < 2^32) in 64-bit lanes.

#if VELMORA_X86_KERNELS

// Eight bytes widened to eight 32-bit lanes.
VELMORA_AVX2 inline __m256i Widen(const uint8_t* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// 32 bytes of the row at a time, the sums kept in registers across the taps.
VELMORA_AVX2 void VerticalAvx2(uint32_t* sums, const uint8_t* const* rows, const uint32_t* weights, int32_t taps,
                               std::size_t count)
{
    std::size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int32_t t = 0; t < taps; ++t) {
            const uint8_t* in = rows[t] + k;
            const __m256i w = _mm256_set1_epi32(int32_t(weights[t]));
            s0 = _mm256_add_epi32(s0, _mm256_mullo_epi32(Widen(in), w));
            s1 = _mm256_add_epi32(s1, _mm256_mullo_epi32(Widen(in + 8), w));
            s2 = _mm256_add_epi32(s2, _mm256_mullo_epi32(Widen(in + 16), w));
            s3 = _mm256_add_epi32(s3, _mm256_mullo_epi32(Widen(in + 24), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), s0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k + 8), s1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k + 16), s2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k + 24), s3);
    }
    for (; k < count; ++k) {
        uint32_t sum = 0;
        for (int32_t t = 0; t < taps; ++t) sum += weights[t] * rows[t][k];
        sums[k] = sum;
    }
}

// The four lanes (blue, green, red, fourth) of target position k.
VELMORA_AVX2 inline __m128i SumTaps(const TAxisPlan& plan, const uint32_t* sums, int32_t k)
{
    const int32_t taps = plan.MaxTaps;
    const uint32_t* in = sums + 4 * std::size_t(plan.Start[k] - plan.SourceLo);
    const uint32_t* w = plan.Padded.data() + std::size_t(k) * std::size_t(taps);
    __m128i a = _mm_setzero_si128();
    for (int32_t t = 0; t < taps; ++t)
        a = _mm_add_epi32(a, _mm_mullo_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * t)),
                                             _mm_set1_epi32(int32_t(w[t]))));
    return a;
}

// Eight lanes divided by the narrow divider, then each half's blue, green
// and red packed into its low word.
VELMORA_AVX2 inline __m256i DivideNarrow(__m256i n, __m256i half, __m256i magic, __m128i shift, __m256i pick)
{
    n = _mm256_add_epi32(n, half);
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(n, magic), shift);
    const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), shift);
    return _mm256_shuffle_epi8(_mm256_or_si256(even, _mm256_slli_epi64(odd, 32)), pick);
}

// Two target pixels per step: each sums its padded taps as four 32-bit
// lanes (blue, green, red, fourth), then all eight lanes are divided at once.
VELMORA_AVX2 void HorizontalNarrowAvx2(uint32_t* out, const uint32_t* sums, const TAxisPlan& plan,
                                       const TRoundingDivider& divider)
{
    const __m256i half = _mm256_set1_epi32(int32_t(divider.Half));
    const __m256i magic = _mm256_set1_epi64x(int64_t(divider.NarrowMagic));
    const __m128i shift = _mm_cvtsi32_si128(divider.NarrowShift);
    // Bytes 0, 4 and 8 of each half (blue, green, red) into one word; the fourth byte 0.
    const __m256i pick = _mm256_setr_epi8(0, 4, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                          0, 4, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t k = 0;
    for (; k + 2 <= plan.Count; k += 2) {
        const __m256i n = _mm256_set_m128i(SumTaps(plan, sums, k + 1), SumTaps(plan, sums, k));
        const __m256i q = DivideNarrow(n, half, magic, shift, pick);
        out[k] = uint32_t(_mm256_extract_epi32(q, 0));
        out[k + 1] = uint32_t(_mm256_extract_epi32(q, 4));
    }
    if (k < plan.Count) {
        const __m256i n = _mm256_set_m128i(_mm_setzero_si128(), SumTaps(plan, sums, k));
        out[k] = uint32_t(_mm256_extract_epi32(DivideNarrow(n, half, magic, shift, pick), 0));
    }
}

VELMORA_AVX2 void HorizontalWideAvx2(uint32_t* o, const uint32_t* s, const TAxisPlan& p, const TRoundingDivider& d)
{
    HorizontalPlain<false>(o, s, p, d);
}

constexpr TPassKernels kAvx2Kernels{VerticalAvx2, HorizontalNarrowAvx2, HorizontalWideAvx2};

#endif

const TPassKernels& KernelsOf(TResampleKernelKind kind)
{
#if VELMORA_X86_KERNELS
    if (kind == TResampleKernelKind::Avx2 && ResampleKernelSupported(kind)) return kAvx2Kernels;
#endif
    return kPlainKernels;
}

// ---- shared set-up -----------------------------------------------------------

struct TStretchArea {
    int64_t DestLeft = 0, DestTop = 0, DestWidth = 0, DestHeight = 0;
    TRect Area;  // target pixels to write
    bool OneToOne = false;
};

// The part of a bitmap a stretch reads, as if it were a bitmap of its own.
struct TSourceView {
    const TBitmap& Bitmap;
    TRect Window;  // inside Bitmap
    int32_t Width() const { return Window.Width(); }
    int32_t Height() const { return Window.Height(); }
    bool Empty() const { return Window.IsEmpty(); }
    const uint32_t* ScanLine(int32_t y) const { return Bitmap.ScanLine(Window.Top + y) + Window.Left; }
};

TSourceView WholeOf(const TBitmap& bitmap) { return TSourceView{bitmap, TRect{0, 0, bitmap.Width(), bitmap.Height()}}; }

// False when nothing is to be written.
template <typename TSource>
bool PrepareStretch(const TBitmap& target, const TRect& dest, const TSource& source, const TRect& clip,
                    TStretchArea& out)
{
    if (target.Empty() || source.Empty()) return false;
    // 64 bits: dest may span more than 2^31 (a crop fit of a very wide picture).
    out.DestLeft = dest.Left;
    out.DestTop = dest.Top;
    out.DestWidth = int64_t(dest.Right) - dest.Left;
    out.DestHeight = int64_t(dest.Bottom) - dest.Top;
    if (out.DestWidth <= 0 || out.DestHeight <= 0) return false;
    TRect area = IntersectRect(IntersectRect(TRect{0, 0, target.Width(), target.Height()}, clip), dest);
    if (area.IsEmpty()) return false;
    out.Area = area;
    out.OneToOne = out.DestWidth == source.Width() && out.DestHeight == source.Height();
    return true;
}

template <typename TSource>
void CopyOneToOne(TBitmap& target, const TStretchArea& s, const TSource& source)
{
    const TRect& a = s.Area;
    for (int32_t y = a.Top; y < a.Bottom; ++y)
        std::memcpy(target.ScanLine(y) + a.Left, source.ScanLine(int32_t(y - s.DestTop)) + (a.Left - s.DestLeft),
                    std::size_t(a.Width()) * sizeof(uint32_t));
}

TResampleKernelKind SetupResampleKernel()
{
    if (CpuFeatures().ForceScalar) return TResampleKernelKind::Scalar;
    return ResampleKernelSupported(TResampleKernelKind::Avx2) ? TResampleKernelKind::Avx2 : TResampleKernelKind::Scalar;
}

}  // namespace

TResampleKernelKind SelectedResampleKernel()
{
    static const TResampleKernelKind kind = SetupResampleKernel();
    return kind;
}

const char* ResampleKernelName(TResampleKernelKind kind)
{
    return kind == TResampleKernelKind::Avx2 ? "avx2" : "scalar";
}

const char* ResampleKernelName() { return ResampleKernelName(SelectedResampleKernel()); }

bool ResampleKernelSupported(TResampleKernelKind kind)
{
    switch (kind) {
    case TResampleKernelKind::Scalar: return true;
    case TResampleKernelKind::Avx2: return CpuFeatures().Avx2;
    }
    return false;
}

namespace {

void StretchView(TBitmap& target, const TRect& dest, const TSourceView& source, const TRect& clip,
                 TResampleKernelKind kind)
{
    TStretchArea s;
    if (!PrepareStretch(target, dest, source, clip, s)) return;
    if (&target == &source.Bitmap) {
        // Rows written would be read again later: draw from a copy of the window.
        TBitmap copy;
        copy.SetSizeUninitialized(source.Width(), source.Height());
        for (int32_t y = 0; y < source.Height(); ++y)
            std::memcpy(copy.ScanLine(y), source.ScanLine(y), std::size_t(source.Width()) * sizeof(uint32_t));
        StretchView(target, dest, WholeOf(copy), clip, kind);
        return;
    }
    if (s.OneToOne) {
        CopyOneToOne(target, s, source);
        return;
    }
    const TRect& a = s.Area;
    const TAxisPlan columns = PlanAxis(s.DestLeft, s.DestWidth, source.Width(), a.Left, a.Right);
    const TAxisPlan rows = PlanAxis(s.DestTop, s.DestHeight, source.Height(), a.Top, a.Bottom);
    const uint64_t total = uint64_t(columns.Total) * rows.Total;
    const TRoundingDivider divider(total);
    const TPassKernels& kernels = KernelsOf(kind);
    const auto horizontal = divider.NarrowFits(255 * total) ? kernels.HorizontalNarrow : kernels.HorizontalWide;

    // Padded with zeros for the fixed-length tap loops.
    const std::size_t sumCount = 4 * std::size_t(columns.SourceHi - columns.SourceLo);
    std::vector<uint32_t> sums(sumCount + 4 * std::size_t(columns.MaxTaps));
    std::vector<const uint8_t*> sourceRows;
    int32_t lastStart = -1;
    for (int32_t k = 0; k < rows.Count; ++k) {
        const int32_t taps = rows.Taps(k);
        const uint32_t* weights = rows.WeightsOf(k);
        // Enlarging, neighbouring target rows often sit over the same rows with the same weights.
        const bool sameAsLast = k > 0 && rows.Start[k] == lastStart && taps == rows.Taps(k - 1) &&
                                std::equal(weights, weights + taps, rows.WeightsOf(k - 1));
        if (!sameAsLast) {
            sourceRows.clear();
            for (int32_t t = 0; t < taps; ++t)
                sourceRows.push_back(
                    reinterpret_cast<const uint8_t*>(source.ScanLine(rows.Start[k] + t) + columns.SourceLo));
            kernels.Vertical(sums.data(), sourceRows.data(), weights, taps, sumCount);
            lastStart = rows.Start[k];
        }
        horizontal(target.ScanLine(a.Top + k) + a.Left, sums.data(), columns, divider);
    }
}

}  // namespace

void StretchDrawWithKernel(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip,
                           TResampleKernelKind kind)
{
    StretchView(target, dest, WholeOf(source), clip, kind);
}

void StretchDrawWindow(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& window)
{
    StretchDrawWindow(target, dest, source, window, TRect{0, 0, target.Width(), target.Height()});
}

void StretchDrawWindow(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& window,
                       const TRect& clip)
{
    Enforce<EFormatError>(
        window.Left >= 0 && window.Top >= 0 && window.Right <= source.Width() && window.Bottom <= source.Height(),
        "the stretch window lies outside the picture");
    StretchView(target, dest, TSourceView{source, window}, clip, SelectedResampleKernel());
}

void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip)
{
    StretchDrawWithKernel(target, dest, source, clip, SelectedResampleKernel());
}

void StretchDraw(TBitmap& target, const TRect& dest, const TBitmap& source)
{
    StretchDraw(target, dest, source, TRect{0, 0, target.Width(), target.Height()});
}

void StretchDrawReference(TBitmap& target, const TRect& dest, const TBitmap& source, const TRect& clip)
{
    TStretchArea s;
    if (!PrepareStretch(target, dest, source, clip, s)) return;
    if (&target == &source) {
        const TBitmap copy = source;
        StretchDrawReference(target, dest, copy, clip);
        return;
    }
    if (s.OneToOne) {
        CopyOneToOne(target, s, source);
        return;
    }
    const int64_t sw = source.Width();
    const int64_t sh = source.Height();
    const int64_t dw = s.DestWidth;
    const int64_t dh = s.DestHeight;
    const uint64_t total = uint64_t(sw) * uint64_t(sh);
    for (int32_t y = s.Area.Top; y < s.Area.Bottom; ++y) {
        // Rows covered, in units of 1/dh source row.
        const int64_t y0 = (y - s.DestTop) * sh;
        const int64_t y1 = y0 + sh;
        for (int32_t x = s.Area.Left; x < s.Area.Right; ++x) {
            const int64_t x0 = (x - s.DestLeft) * sw;
            const int64_t x1 = x0 + sw;
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t j = y0 / dh; j * dh < y1; ++j) {
                const uint64_t wy = uint64_t(std::min(y1, (j + 1) * dh) - std::max(y0, j * dh));
                for (int64_t i = x0 / dw; i * dw < x1; ++i) {
                    const uint64_t wx = uint64_t(std::min(x1, (i + 1) * dw) - std::max(x0, i * dw));
                    const uint32_t p = source.Pixel(int32_t(i), int32_t(j));
                    sum[0] += wx * wy * uint64_t(RedOf(p));
                    sum[1] += wx * wy * uint64_t(GreenOf(p));
                    sum[2] += wx * wy * uint64_t(BlueOf(p));
                }
            }
            // sum / total, rounded to nearest, halves up.
            int c[3];
            for (int i = 0; i < 3; ++i) c[i] = int((sum[i] + total / 2) / total);
            target.ScanLine(y)[x] = RgbWord(c[0], c[1], c[2]);
        }
    }
}

}  // namespace velmora
