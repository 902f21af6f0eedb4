// The body of the AVX-512 zoom kernel, included by ZoomKernelAvx512.cpp and
// ZoomKernelAvx512Vnni.cpp inside a namespace of their own, with
// VELMORA_AVX512 (the target attribute) and VELMORA_AVX512_VNNI (whether the
// multiply-adds fuse into vpdpwssd) defined. See ZoomKernelAvx512.cpp for the
// scheme and the integer widths.

namespace {

// acc + the pairwise products of the 16-bit words of a and b, per 32-bit lane.
VELMORA_AVX512 inline __m512i AddProducts(__m512i acc, __m512i a, __m512i b)
{
#if VELMORA_AVX512_VNNI
    return _mm512_dpwssd_epi32(acc, a, b);
#else
    return _mm512_add_epi32(acc, _mm512_madd_epi16(a, b));
#endif
}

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
    const __m512i spreadBlueGreen = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1));
    const __m512i spreadRed = _mm512_broadcast_i32x4(
        _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 2, -1, 6, -1, 10, -1, 14, -1));
    const __mmask64 lowHalves = 0x00FF00FF00FF00FFull;
    const __mmask64 highHalves = 0xFF00FF00FF00FF00ull;

    int64_t red = 0, green = 0, blue = 0;
    for (int32_t blockStart = 0; blockStart < count; blockStart += kZoomBlock) {
        const int64_t block = blockStart / kZoomBlock;
        // Weight of sample 1024 block + j: (steps - F block) - q(j).
        const __m512i baseBlueGreen = _mm512_mask_mov_epi16(
            _mm512_set1_epi16(int16_t(walk.Steps - t.Falloff[2] * block)), 0xF0F0F0F0u,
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
            accBlueGreen = AddProducts(accBlueGreen, bgA, _mm512_sub_epi16(baseBlueGreen, dropsA));
            accBlueGreen = AddProducts(accBlueGreen, bgB, _mm512_sub_epi16(baseBlueGreen, dropsB));
            accRed = AddProducts(accRed, r, _mm512_sub_epi16(baseRed, dropsRed));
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

// ---- bundles: 16 neighbouring pixels of a row walking side by side --------
//
// At step i, pixel x0 + k of a bundle samples
//   Y-major walks: row y +- i (the same for every lane), column x0 + k + floor(i s_k / 256);
//   X-major walks: column x0 + k +- i (16 neighbouring columns), row y + floor(i s_k / 256),
// so the 16 samples of one step lie within a few rows (X-major) or within 16 +
// floor(i s_max / 256) - floor(i s_min / 256) columns of one row (Y-major):
// a few masked loads, or two loads and a two-register permute, instead of a
// gather. floor(i s / 256) grows with s, so the lanes with the smallest and
// largest minor steps bound every lane exactly. Where the bound gets too wide
// (diagonal walks far out) the step falls back to a gather.
//
// Sums: the weights (<= 32767) and the channel bytes multiply as 16-bit words
// (vpmaddwd, the other word of each pair weighted 0), one product per lane and
// channel per step; the 32-bit lane sums move into 64-bit sums before they
// could pass 2^31.

constexpr int32_t kLanes = 16;
// Fewer neighbours than this in one direction walk one by one.
constexpr int32_t kMinBundle = 4;
// X-major steps spanning more rows than this gather instead.
constexpr int32_t kMaxBundleRows = 8;
// A two-plane Y-major step whose lanes' column offsets differ by at most
// this loads each offset's 16 columns as they lie: fewer cache lines of the
// two planes than the 32-column window and its permutes (3% of a
// 6000 x 4000 16-bit make, measured).
constexpr int32_t kTwoPlaneRowSpread = 1;

}  // namespace

// Per lane: samples taken, the walk's step count (its weights' start) and
// its minor step in 1/256 pixels. Outside the unnamed namespace, as the
// lane walks of the set-up build on it too.
struct TLaneArrays {
    alignas(64) int32_t Count[kLanes];
    alignas(64) int32_t Steps[kLanes];
    alignas(64) int32_t Minor[kLanes];
};

namespace {

struct TBundle : TLaneArrays {
    int32_t X0 = 0;
    int32_t Y = 0;
    bool YMajor = false;
    bool Forward = false;
    int32_t MinorMin = 0;
    int32_t MinorMax = 0;
    int32_t CountMin = 0;  // over the lanes in the bundle
    int32_t CountMax = 0;
    int32_t StepsMax = 0;
};

VELMORA_AVX512 inline void Widen(__m512i acc, __m512i& lo, __m512i& hi)
{
    lo = _mm512_add_epi64(lo, _mm512_cvtepi32_epi64(_mm512_castsi512_si256(acc)));
    hi = _mm512_add_epi64(hi, _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(acc, 1)));
}

// How a bundle step gets its three weight vectors: each channel from its own
// drop table, or, when every falloff is 1024 (no chromatic split), w = steps - i
// for all three, counted down by one a step with no table at all.
enum class TWeights { PerChannel, Linear };

// Widen for the two byte planes' word sums: 256 high + low (below 2^40).
VELMORA_AVX512 inline void WidenJoined(__m512i high, __m512i low, __m512i& lo, __m512i& hi)
{
    lo = _mm512_add_epi64(lo,
                          _mm512_add_epi64(_mm512_slli_epi64(_mm512_cvtepi32_epi64(_mm512_castsi512_si256(high)), 8),
                                           _mm512_cvtepi32_epi64(_mm512_castsi512_si256(low))));
    hi = _mm512_add_epi64(
        hi, _mm512_add_epi64(_mm512_slli_epi64(_mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(high, 1)), 8),
                             _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(low, 1))));
}

// TwoPlanes: the 16-bit kernel's walk over both byte planes at once. Each
// step's positions and weights serve the same addresses of k.Bits (the high
// bytes) and of lowBits (the low bytes); each plane has its own 32-bit
// accumulators (each within the 8-bit bound), and the 64-bit sums take
// 256 high + low at every flush, so sums are those of the 16-bit values.
// Aligned to a cache line so that its hot loops lie the same way whatever
// code precedes it (one placement measured 4% slower on the 8-bit make).
template <bool YMajor, TWeights Weights, bool TwoPlanes = false>
VELMORA_AVX512 __attribute__((aligned(64))) void BundleSums(const TZoomParams& k, const TZoomTables& t,
                                                            const TBundle& b, int64_t sums[3][kLanes],
                                                            const uint32_t* lowBits = nullptr)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i count = _mm512_load_si512(b.Count);
    const __m512i steps = _mm512_load_si512(b.Steps);
    const __m512i minorStep = _mm512_load_si512(b.Minor);
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
    const __mmask16 bundled = _mm512_cmpgt_epi32_mask(count, _mm512_setzero_si512());
    const int32_t width = k.Width;
    const int32_t x0 = b.X0;
    const __m512i laneColumn = _mm512_add_epi32(lane, _mm512_set1_epi32(x0));

    __m512i minor = _mm512_setzero_si512();  // i s_k
    int32_t minorLo = 0, minorHi = 0;        // i s_min, i s_max

    // Y-major: the row of step i; X-major: row y and the column of lane 0.
    const uint32_t* row = k.Bits + std::ptrdiff_t(b.Y) * width;
    const uint32_t* lowRow = TwoPlanes ? lowBits + std::ptrdiff_t(b.Y) * width : nullptr;
    const std::ptrdiff_t rowAdvance = b.Forward ? width : -width;
    const std::ptrdiff_t rowBytes = rowAdvance * std::ptrdiff_t(sizeof(uint32_t));
    constexpr std::ptrdiff_t kPrefetchSteps = 8;
    int32_t column = x0;
    const int32_t columnAdvance = b.Forward ? 1 : -1;

    __m512i accR = _mm512_setzero_si512(), accG = accR, accB = accR;
    __m512i lowR = accR, lowG = accR, lowB = accR;  // TwoPlanes only
    __m512i sumR0 = accR, sumR1 = accR, sumG0 = accR, sumG1 = accR, sumB0 = accR, sumB1 = accR;
    // Each step adds at most 255 x StepsMax to a lane.
    const int32_t flushEvery = int32_t(0x7FFFFFFF / (255 * int64_t(std::max(b.StepsMax, 1))));
    int32_t untilFlush = flushEvery;
    const int32_t minorMinStep = b.MinorMin, minorMaxStep = b.MinorMax;
    const int32_t countMin = b.CountMin, countMax = b.CountMax;

    for (int32_t blockStart = 0; blockStart < countMax; blockStart += kZoomBlock) {
        // Weight of step 1024 block + j: (steps - F block) - q(j).
        const int32_t block = blockStart / kZoomBlock;
        const __m512i baseR = _mm512_slli_epi32(_mm512_sub_epi32(steps, _mm512_set1_epi32(t.Falloff[0] * block)), 16);
        const __m512i baseG = _mm512_sub_epi32(steps, _mm512_set1_epi32(t.Falloff[1] * block));
        const __m512i baseB = _mm512_sub_epi32(steps, _mm512_set1_epi32(t.Falloff[2] * block));
        __m512i linear = baseB;  // Linear: steps - blockStart - j at step j
        const int32_t* dropR = t.Drop[0];
        const int32_t* dropG = t.Drop[1];
        const int32_t* dropB = t.Drop[2];

        // One step: the 16 samples into s (0 in lanes not sampled), then the weighted sums.
        auto step = [&](int32_t j, __mmask16 active) VELMORA_AVX512 {
            const __m512i rows = _mm512_srai_epi32(minor, 8);
            const int32_t lo = minorLo >> 8;
            const int32_t hi = minorHi >> 8;
            __m512i s, sLow = _mm512_setzero_si512();
            if constexpr (YMajor) {
                if (hi - lo <= 16 && width >= 32) {
                    // The lanes' columns lie within x0 + lo .. x0 + hi + 15, at most 32
                    // of them, and inside the row: so do columns start .. start + 31.
                    const int32_t start = std::clamp(x0 + lo, 0, width - 32);
                    {
                        // Every step reaches a new row: fetch the one a few steps on
                        // early (a prefetch never faults, also past the picture).
                        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(row + start) +
                                                     std::uintptr_t(kPrefetchSteps * rowBytes);
                        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(ahead + 64), _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(ahead + 127), _MM_HINT_T0);
                        if constexpr (TwoPlanes) {
                            const std::uintptr_t aheadLow = reinterpret_cast<std::uintptr_t>(lowRow + start) +
                                                            std::uintptr_t(kPrefetchSteps * rowBytes);
                            _mm_prefetch(reinterpret_cast<const char*>(aheadLow), _MM_HINT_T0);
                            _mm_prefetch(reinterpret_cast<const char*>(aheadLow + 64), _MM_HINT_T0);
                            _mm_prefetch(reinterpret_cast<const char*>(aheadLow + 127), _MM_HINT_T0);
                        }
                    }
                    if (TwoPlanes && hi - lo <= kTwoPlaneRowSpread) {
                        // Lane k on offset rows_k: one masked load per offset, the
                        // 16 columns as they lie (a masked-off lane is never read).
                        const std::uintptr_t at = std::uintptr_t(std::ptrdiff_t(x0 + lo) *
                                                                 std::ptrdiff_t(sizeof(uint32_t)));
                        const std::uintptr_t high = reinterpret_cast<std::uintptr_t>(row) + at;
                        const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(lowRow) + at;
                        s = sLow = _mm512_setzero_si512();
                        for (int32_t r = 0; r <= hi - lo; ++r) {
                            const __mmask16 on = _mm512_mask_cmpeq_epi32_mask(active, rows, _mm512_set1_epi32(lo + r));
                            s = _mm512_mask_loadu_epi32(s, on, reinterpret_cast<const void*>(high + 4 * r));
                            sLow = _mm512_mask_loadu_epi32(sLow, on, reinterpret_cast<const void*>(low + 4 * r));
                        }
                    } else {
                        const __m512i v0 = _mm512_loadu_si512(row + start);
                        const __m512i v1 = _mm512_loadu_si512(row + start + 16);
                        const __m512i index = _mm512_add_epi32(_mm512_add_epi32(lane, rows),
                                                               _mm512_set1_epi32(x0 - start));
                        s = _mm512_maskz_permutex2var_epi32(active, v0, index, v1);
                        if constexpr (TwoPlanes)
                            sLow = _mm512_maskz_permutex2var_epi32(active, _mm512_loadu_si512(lowRow + start), index,
                                                                   _mm512_loadu_si512(lowRow + start + 16));
                    }
                } else {
                    const __m512i index = _mm512_add_epi32(laneColumn, rows);
                    s = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, index, row, 4);
                    if constexpr (TwoPlanes)
                        sLow = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, index, lowRow, 4);
                }
                row += rowAdvance;
                if constexpr (TwoPlanes) lowRow += rowAdvance;
            } else {
                const int32_t spread = hi - lo;
                if (spread < kMaxBundleRows) {
                    // Lane k takes column `column` + k of row y + rows_k, one of rows
                    // y + lo .. y + hi: one masked load per row fills the lanes on it.
                    // A masked-off lane is never read, so a load may reach past the
                    // picture's sides, top or bottom where no active lane lies.
                    const std::uintptr_t rowSize = std::uintptr_t(width) * sizeof(uint32_t);
                    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(k.Bits) +
                                                 std::uintptr_t((std::ptrdiff_t(b.Y + lo) * width + column) *
                                                                std::ptrdiff_t(sizeof(uint32_t)));
                    // The low plane's samples lie as far from its start.
                    const std::uintptr_t firstLow = TwoPlanes ? first - reinterpret_cast<std::uintptr_t>(k.Bits) +
                                                                    reinterpret_cast<std::uintptr_t>(lowBits)
                                                              : 0;
                    const __mmask16 onFirst = _mm512_mask_cmpeq_epi32_mask(active, rows, _mm512_set1_epi32(lo));
                    s = _mm512_maskz_loadu_epi32(onFirst, reinterpret_cast<const void*>(first));
                    if constexpr (TwoPlanes)
                        sLow = _mm512_maskz_loadu_epi32(onFirst, reinterpret_cast<const void*>(firstLow));
                    for (int32_t r = 1; r <= spread; ++r) {
                        const __mmask16 on = _mm512_mask_cmpeq_epi32_mask(active, rows, _mm512_set1_epi32(lo + r));
                        s = _mm512_mask_loadu_epi32(s, on,
                                                    reinterpret_cast<const void*>(first + std::uintptr_t(r) * rowSize));
                        if constexpr (TwoPlanes)
                            sLow = _mm512_mask_loadu_epi32(
                                sLow, on, reinterpret_cast<const void*>(firstLow + std::uintptr_t(r) * rowSize));
                    }
                } else {
                    const __m512i index = _mm512_add_epi32(_mm512_mullo_epi32(rows, _mm512_set1_epi32(width)),
                                                           _mm512_add_epi32(lane, _mm512_set1_epi32(column)));
                    s = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, index, row, 4);
                    if constexpr (TwoPlanes)
                        sLow = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), active, index, lowRow, 4);
                }
                column += columnAdvance;
            }
            // Weights: blue and green in the low word of each lane, red in the
            // high word, matching the channel words.
            __m512i wR, wG, wB;
            if constexpr (Weights == TWeights::PerChannel) {
                wR = _mm512_sub_epi32(baseR, _mm512_set1_epi32(dropR[j]));
                wG = _mm512_sub_epi32(baseG, _mm512_set1_epi32(dropG[j]));
                wB = _mm512_sub_epi32(baseB, _mm512_set1_epi32(dropB[j]));
            } else {
                wB = linear;
                linear = _mm512_sub_epi32(linear, _mm512_set1_epi32(1));
                wG = wB;
                wR = _mm512_slli_epi32(wB, 16);  // below 2^15: the word moves up whole
            }
            const __m512i redBlue = _mm512_and_si512(s, lowBytes);  // words: blue, red
            const __m512i green = _mm512_srli_epi16(s, 8);          // words: green, fourth byte
            accR = AddProducts(accR, redBlue, wR);
            accG = AddProducts(accG, green, wG);
            accB = AddProducts(accB, redBlue, wB);
            if constexpr (TwoPlanes) {
                const __m512i lowRedBlue = _mm512_and_si512(sLow, lowBytes);
                lowR = AddProducts(lowR, lowRedBlue, wR);
                lowG = AddProducts(lowG, _mm512_srli_epi16(sLow, 8), wG);
                lowB = AddProducts(lowB, lowRedBlue, wB);
            }
            minor = _mm512_add_epi32(minor, minorStep);
            minorLo += minorMinStep;
            minorHi += minorMaxStep;
        };

        const int32_t blockSteps = std::min(kZoomBlock, countMax - blockStart);
        int32_t j = 0;
        while (j < blockSteps) {
            const int32_t segmentStart = j;
            const int32_t segmentEnd = std::min(blockSteps, j + untilFlush);
            // While every lane of the bundle still walks, no step needs its own mask.
            const int32_t allEnd = std::clamp(countMin - blockStart, j, segmentEnd);
            for (; j < allEnd; ++j) step(j, bundled);
            for (; j < segmentEnd; ++j)
                step(j, _mm512_mask_cmpgt_epi32_mask(bundled, count, _mm512_set1_epi32(blockStart + j)));
            untilFlush -= segmentEnd - segmentStart;
            if (untilFlush == 0) {
                if constexpr (TwoPlanes) {
                    WidenJoined(accR, lowR, sumR0, sumR1);
                    WidenJoined(accG, lowG, sumG0, sumG1);
                    WidenJoined(accB, lowB, sumB0, sumB1);
                    lowR = lowG = lowB = _mm512_setzero_si512();
                } else {
                    Widen(accR, sumR0, sumR1);
                    Widen(accG, sumG0, sumG1);
                    Widen(accB, sumB0, sumB1);
                }
                accR = accG = accB = _mm512_setzero_si512();
                untilFlush = flushEvery;
            }
        }
    }
    if constexpr (TwoPlanes) {
        WidenJoined(accR, lowR, sumR0, sumR1);
        WidenJoined(accG, lowG, sumG0, sumG1);
        WidenJoined(accB, lowB, sumB0, sumB1);
    } else {
        Widen(accR, sumR0, sumR1);
        Widen(accG, sumG0, sumG1);
        Widen(accB, sumB0, sumB1);
    }
    _mm512_storeu_si512(sums[0], sumR0);
    _mm512_storeu_si512(sums[0] + 8, sumR1);
    _mm512_storeu_si512(sums[1], sumG0);
    _mm512_storeu_si512(sums[1] + 8, sumG1);
    _mm512_storeu_si512(sums[2], sumB0);
    _mm512_storeu_si512(sums[2] + 8, sumB1);
}

template <TWeights Weights, bool TwoPlanes = false>
void BundleSumsWith(const TZoomParams& k, const TZoomTables& t, const TBundle& b, int64_t sums[3][kLanes],
                    const uint32_t* lowBits = nullptr)
{
    if (b.YMajor)
        BundleSums<true, Weights, TwoPlanes>(k, t, b, sums, lowBits);
    else
        BundleSums<false, Weights, TwoPlanes>(k, t, b, sums, lowBits);
}

void BundleSumsFor(const TZoomParams& k, const TZoomTables& t, const TBundle& b, int64_t sums[3][kLanes])
{
    if (t.Linear)
        BundleSumsWith<TWeights::Linear>(k, t, b, sums);
    else
        BundleSumsWith<TWeights::PerChannel>(k, t, b, sums);
}

// The sums of the 16-bit values 256 h + l, h from k.Bits and l from lowBits
// (a picture of k's size), in one walk.
inline void BundleSumsTwoPlanes(const TZoomParams& k, const uint32_t* lowBits, const TZoomTables& t, const TBundle& b,
                                int64_t sums[3][kLanes])
{
    if (t.Linear)
        BundleSumsWith<TWeights::Linear, true>(k, t, b, sums, lowBits);
    else
        BundleSumsWith<TWeights::PerChannel, true>(k, t, b, sums, lowBits);
}

}  // namespace

// ---- per-pixel set-up and blend, 16 pixels at a time ---------------------
//
// The same arithmetic as PrepareZoomWalk and BlendZoomWalk, in doubles that
// hold every intermediate exactly: all are integers below 2^50 while the
// spot lies within 2^20 pixels of the origin (the row driver checks), and
// each quotient is the rounded double quotient corrected by its exact
// remainder (one fused multiply-add).

constexpr double kLaneSpotLimit = 1048576.0;  // 2^20

// q, a floor of n / d that may be one off either way, made exact by the
// remainder n - q d (exact: every value an integer below 2^52).
VELMORA_AVX512 inline __m512d CorrectQuotient(__m512d q, __m512d n, __m512d d)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d r = _mm512_fnmadd_pd(q, d, n);
    q = _mm512_mask_sub_pd(q, _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_LT_OQ), q, one);
    return _mm512_mask_add_pd(q, _mm512_cmp_pd_mask(r, d, _CMP_GE_OQ), q, one);
}

// floor(n / d) for integers n, d > 0 held exactly, |n| < 2^52.
VELMORA_AVX512 inline __m512d FloorDiv(__m512d n, __m512d d)
{
    return CorrectQuotient(_mm512_roundscale_pd(_mm512_div_pd(n, d), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), n, d);
}

// floor(n / d) as FloorDiv, from inverse = 1 / d (rounded): n inverse is then
// within one of n / d for n / d below 2^51.
VELMORA_AVX512 inline __m512d FloorDivByInverse(__m512d n, __m512d d, __m512d inverse)
{
    return CorrectQuotient(_mm512_roundscale_pd(_mm512_mul_pd(n, inverse), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                           n, d);
}

VELMORA_AVX512 inline __m512d Floor(__m512d v)
{
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// Round(u) of a turned component, and the lanes too near a half to tell
// from the double quotient (the same test as RoundQuotientFast).
VELMORA_AVX512 inline __m512d RoundTurn(__m512d u, __mmask8& risky)
{
    const __m512d below = Floor(u);
    const __m512d fraction = _mm512_sub_pd(u, below);
    const __m512d margin = _mm512_fmadd_pd(_mm512_abs_pd(u), _mm512_set1_pd(0x1p-46), _mm512_set1_pd(0x1p-40));
    risky |= _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(fraction, _mm512_set1_pd(0.5))), margin, _CMP_LE_OQ);
    return _mm512_mask_add_pd(below, _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(0.5), _CMP_GT_OQ), below,
                              _mm512_set1_pd(1.0));
}

// What one row's set-up needs besides the pixel.
struct TLaneRow {
    double SpotX, SpotY, Y, Width, Height, R16, Length;
    bool Turns = false;
    double Ux = 0, Uy = 0, Vx = 0, Vy = 0, Inverse = 0;
};

// The walks of pixels x0 .. x0 + 7 (lanes beyond the picture are not moving).
VELMORA_AVX512 inline void PrepareHalf(const TLaneRow& r, int32_t x0, int32_t width, int32_t count[8], int32_t steps[8],
                                       int32_t minor[8], __mmask8& moving, __mmask8& yMajor, __mmask8& forward,
                                       __mmask8& risky)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d x = _mm512_add_pd(_mm512_set1_pd(double(x0)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    const __mmask8 inside = __mmask8(x0 + 8 <= width ? 0xFF : (1u << std::max(0, width - x0)) - 1);
    const __m512d spotDx = _mm512_sub_pd(_mm512_set1_pd(r.SpotX), x);
    const __m512d spotDy = _mm512_set1_pd(r.SpotY - r.Y);
    __m512d dx = spotDx, dy = spotDy;
    risky = 0;
    if (r.Turns) {
        const __m512d u = _mm512_fmadd_pd(_mm512_set1_pd(r.Ux), spotDx, _mm512_mul_pd(_mm512_set1_pd(r.Uy), spotDy));
        const __m512d v = _mm512_fmadd_pd(_mm512_set1_pd(r.Vx), spotDx, _mm512_mul_pd(_mm512_set1_pd(r.Vy), spotDy));
        dx = RoundTurn(_mm512_mul_pd(u, _mm512_set1_pd(r.Inverse)), risky);
        dy = RoundTurn(_mm512_mul_pd(v, _mm512_set1_pd(r.Inverse)), risky);
        risky &= inside;
    }
    const __m512d adx = _mm512_abs_pd(dx), ady = _mm512_abs_pd(dy);
    const __mmask8 xMajor = _mm512_cmp_pd_mask(adx, ady, _CMP_GE_OQ);
    const __m512d span = _mm512_max_pd(adx, ady);
    const __m512d minorDelta = _mm512_mask_blend_pd(xMajor, dx, dy);
    const __m512d majorDelta = _mm512_mask_blend_pd(xMajor, dy, dx);
    const __mmask8 ahead = _mm512_cmp_pd_mask(majorDelta, _mm512_setzero_pd(), _CMP_GT_OQ);
    const __m512d full = Floor(
        _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(r.Length), span), _mm512_set1_pd(1.0 / 1024)));

    // d16 to the spot itself: 16 M + (7 m m + M div 2) div M, or 16 (a + b) on an axis.
    const __m512d a = _mm512_abs_pd(spotDx), b = _mm512_abs_pd(spotDy);
    const __m512d big = _mm512_max_pd(a, b), small = _mm512_min_pd(a, b);
    const __m512d bend = FloorDiv(_mm512_fmadd_pd(_mm512_mul_pd(_mm512_set1_pd(7.0), small), small,
                                                  Floor(_mm512_mul_pd(big, _mm512_set1_pd(0.5)))),
                                  _mm512_max_pd(big, one));
    const __mmask8 onAxis = _mm512_cmp_pd_mask(small, _mm512_setzero_pd(), _CMP_EQ_OQ);
    const __m512d d16 = _mm512_mask_blend_pd(onAxis, _mm512_fmadd_pd(_mm512_set1_pd(16.0), big, bend),
                                             _mm512_mul_pd(_mm512_set1_pd(16.0), _mm512_add_pd(a, b)));
    // steps = (d16 - r16) full div d16, kept when not above 0.
    const __m512d stepsNumerator = _mm512_mul_pd(_mm512_sub_pd(d16, _mm512_set1_pd(r.R16)), full);
    const __mmask8 walks = _mm512_cmp_pd_mask(stepsNumerator, _mm512_setzero_pd(), _CMP_GT_OQ) &
                           _mm512_cmp_pd_mask(span, _mm512_setzero_pd(), _CMP_GT_OQ);
    const __m512d walkSteps = _mm512_maskz_mov_pd(walks, FloorDiv(stepsNumerator, _mm512_max_pd(d16, one)));

    // The minor step truncates toward zero.
    const __m512d minorSize = FloorDiv(_mm512_mul_pd(_mm512_set1_pd(256.0), _mm512_abs_pd(minorDelta)),
                                       _mm512_max_pd(span, one));
    const __mmask8 minorDown = _mm512_cmp_pd_mask(minorDelta, _mm512_setzero_pd(), _CMP_LT_OQ);
    const __m512d minorStep = _mm512_mask_sub_pd(minorSize, minorDown, _mm512_setzero_pd(), minorSize);

    // Samples inside the picture along each axis.
    const __m512d y = _mm512_set1_pd(r.Y);
    const __m512d majorPos = _mm512_mask_blend_pd(xMajor, y, x);
    const __m512d majorDim = _mm512_mask_blend_pd(xMajor, _mm512_set1_pd(r.Height), _mm512_set1_pd(r.Width));
    const __m512d majorCount = _mm512_mask_blend_pd(ahead, _mm512_add_pd(majorPos, one),
                                                    _mm512_sub_pd(majorDim, majorPos));
    const __m512d minorPos = _mm512_mask_blend_pd(xMajor, x, y);
    const __m512d minorDim = _mm512_mask_blend_pd(xMajor, _mm512_set1_pd(r.Width), _mm512_set1_pd(r.Height));
    // Up: (256 (dim - pos) - 1) div size + 1; down: 256 pos div size + 1.
    const __m512d divisor = _mm512_max_pd(minorSize, one);
    const __m512d minorRoom = _mm512_mask_blend_pd(
        minorDown, _mm512_fmsub_pd(_mm512_set1_pd(256.0), _mm512_sub_pd(minorDim, minorPos), one),
        _mm512_mul_pd(_mm512_set1_pd(256.0), minorPos));
    const __mmask8 level = _mm512_cmp_pd_mask(minorSize, _mm512_setzero_pd(), _CMP_EQ_OQ);
    __m512d minorCount = _mm512_add_pd(FloorDiv(minorRoom, divisor), one);
    minorCount = _mm512_mask_blend_pd(level, minorCount, _mm512_set1_pd(0x1p40));
    const __m512d samples = _mm512_min_pd(walkSteps, _mm512_min_pd(majorCount, minorCount));

    moving = walks & _mm512_cmp_pd_mask(samples, one, _CMP_GT_OQ) & inside & __mmask8(~risky);
    yMajor = __mmask8(~xMajor);
    forward = ahead;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(count), _mm512_cvtpd_epi32(samples));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps), _mm512_cvtpd_epi32(walkSteps));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(minor), _mm512_cvtpd_epi32(minorStep));
}

// The walks of pixels x0 .. x0 + 15 of a row as lane arrays (lanes past the
// picture's side do not move). A risky lane is too near a rounding tie for
// the doubles: its walk must come from PrepareZoomWalk.
struct TLaneWalks : TLaneArrays {
    __mmask16 Moving = 0;
    __mmask16 YMajor = 0;
    __mmask16 Forward = 0;
    __mmask16 Risky = 0;
};

VELMORA_AVX512 void PrepareLaneWalks(const TLaneRow& r, int32_t x0, int32_t width, TLaneWalks& w)
{
    __mmask8 move[2], yMajor[2], forward[2], risky[2];
    PrepareHalf(r, x0, width, w.Count, w.Steps, w.Minor, move[0], yMajor[0], forward[0], risky[0]);
    PrepareHalf(r, x0 + 8, width, w.Count + 8, w.Steps + 8, w.Minor + 8, move[1], yMajor[1], forward[1], risky[1]);
    auto join = [](const __mmask8 halves[2]) { return __mmask16(halves[0] | unsigned(halves[1]) << 8); };
    w.Moving = join(move);
    w.YMajor = join(yMajor);
    w.Forward = join(forward);
    w.Risky = join(risky);
}

// Lane j's walk as PrepareZoomWalk gives it, for a lane that is not risky.
bool LaneWalk(const TZoomParams& k, const TLaneWalks& w, int32_t x0, int32_t y, int32_t j, TZoomWalk& walk)
{
    if (!(w.Moving >> j & 1)) return false;
    walk.Origin = k.Bits + std::size_t(y) * std::size_t(k.Width) + std::size_t(x0 + j);
    walk.Steps = w.Steps[j];
    walk.Count = w.Count[j];
    walk.MinorStep = w.Minor[j];
    walk.YMajor = (w.YMajor >> j & 1) != 0;
    walk.Forward = (w.Forward >> j & 1) != 0;
    walk.MajorStride = walk.YMajor ? (walk.Forward ? k.Width : -k.Width) : (walk.Forward ? 1 : -1);
    walk.MinorStride = walk.YMajor ? 1 : k.Width;
    return true;
}

// 0 <= v < 2^52 as a double, without AVX512-DQ.
VELMORA_AVX512 inline __m512d ExactReal(__m512i v)
{
    const __m512d magic = _mm512_set1_pd(0x1p52);
    return _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(v, _mm512_castpd_si512(magic))), magic);
}

// Weight sums of 8 lanes' walks (count samples, steps): count steps - sum of
// (F i) div 1024 for i < count, at least 1. With every falloff 1024 the three
// channels share one, count steps - count (count - 1) / 2, and its reciprocal
// (inverse) serves all three quotients. The 16-bit kernel's blend shares it.
VELMORA_AVX512 __attribute__((always_inline)) inline void LaneWeightSums(const TZoomTables& t, __m512d count,
                                                                         __m512d steps, __m512d weight[3],
                                                                         __m512d& inverse)
{
    const __m512d toFixed = _mm512_set1_pd(1.0 / 1024);
    inverse = _mm512_setzero_pd();
    if (t.Linear) {
        const __m512d drop = _mm512_mul_pd(_mm512_mul_pd(count, _mm512_sub_pd(count, _mm512_set1_pd(1.0))),
                                           _mm512_set1_pd(0.5));
        weight[0] = weight[1] = weight[2] = _mm512_max_pd(_mm512_fmsub_pd(count, steps, drop), _mm512_set1_pd(1.0));
        inverse = _mm512_div_pd(_mm512_set1_pd(1.0), weight[0]);
    } else {
        const __m512d blocks = Floor(_mm512_mul_pd(count, toFixed));
        const __m512d within = _mm512_fnmadd_pd(blocks, _mm512_set1_pd(1024.0), count);
        const __m256i withinIndex = _mm512_cvtpd_epi32(within);
        for (int c = 0; c < 3; ++c) {
            const double f = t.Falloff[c];
            const __m512d prefix = _mm512_i32gather_pd(withinIndex, t.PrefixReal[c], 8);
            __m512d drop = _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(f * 512.0), blocks),
                                         _mm512_sub_pd(blocks, _mm512_set1_pd(1.0)));
            drop = _mm512_fmadd_pd(blocks, _mm512_set1_pd(t.PrefixReal[c][kZoomBlock]), drop);
            drop = _mm512_fmadd_pd(_mm512_mul_pd(within, _mm512_set1_pd(f)), blocks, drop);
            drop = _mm512_add_pd(drop, prefix);
            weight[c] = _mm512_max_pd(_mm512_fmsub_pd(count, steps, drop), _mm512_set1_pd(1.0));
        }
    }
}

// The result words of the bundled lanes (the others are left as they are).
VELMORA_AVX512 void BlendLanes(const TZoomParams& k, const TZoomTables& t, const TBundle& b,
                               const int64_t sums[3][kLanes], const uint32_t* source, uint32_t* out)
{
    const __m512d density = _mm512_set1_pd(double(k.Density));
    const __m512d rest = _mm512_set1_pd(double(1024 - k.Density));
    const __m512d toFixed = _mm512_set1_pd(1.0 / 1024);
    for (int32_t h = 0; h < 2; ++h) {
        const __m256i count32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.Count + 8 * h));
        const __mmask8 lanes = _mm256_cmpgt_epi32_mask(count32, _mm256_setzero_si256());
        if (!lanes) continue;
        const __m512d count = _mm512_cvtepi32_pd(count32);
        const __m512d steps = _mm512_cvtepi32_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(b.Steps + 8 * h)));
        const __m256i p = _mm256_maskz_loadu_epi32(lanes, source + 8 * h);  // not past the row's end
        __m256i word = _mm256_and_si256(p, _mm256_set1_epi32(int32_t(0xFF000000u)));
        __m512d weight[3], inverse;
        LaneWeightSums(t, count, steps, weight, inverse);
        for (int c = 0; c < 3; ++c) {
            const __m512d sum = ExactReal(_mm512_loadu_si512(sums[c] + 8 * h));
            const __m512d rounded = _mm512_add_pd(Floor(_mm512_mul_pd(weight[c], _mm512_set1_pd(0.5))), sum);
            const __m512d avg = t.Linear ? FloorDivByInverse(rounded, weight[c], inverse)
                                         : FloorDiv(rounded, weight[c]);
            const int shift = 16 - 8 * c;
            const __m512d own = _mm512_cvtepi32_pd(
                _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF)));
            const __m512d blended = Floor(
                _mm512_mul_pd(_mm512_fmadd_pd(density, avg, _mm512_mul_pd(rest, own)), toFixed));
            word = _mm256_or_si256(word, _mm256_slli_epi32(_mm512_cvtpd_epi32(blended), shift));
        }
        _mm256_mask_storeu_epi32(out + 8 * h, lanes, word);
    }
}

void WalkSumsOne(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3]);

// The sums and result of one pixel's own walk (not bundled).
void ZoomOne(const TZoomParams& k, const TZoomTables& t, const TZoomWalk& walk, uint32_t p, uint32_t& out)
{
    int64_t own[3];
    if (walk.Steps <= kZoomVectorMaxSteps)
        WalkSumsOne(walk, t, own);
    else
        ZoomWalkSumsScalar(walk, t, own);
    out = BlendZoomWalk(k, t, p, walk, own);
}

// The bundle of the lanes of the most common walk class (X- or Y-major,
// either way) among those the vector sums take; 0 when fewer than
// kMinBundle share one.
VELMORA_AVX512 __mmask16 GatherBundle(const TLaneWalks& w, __mmask16 candidates, int32_t x0, int32_t y, TBundle& b)
{
    const __m512i count = _mm512_load_si512(w.Count);
    const __m512i steps = _mm512_load_si512(w.Steps);
    const __m512i minor = _mm512_load_si512(w.Minor);
    candidates &= _mm512_cmple_epi32_mask(steps, _mm512_set1_epi32(int32_t(kZoomVectorMaxSteps)));
    // Classes numbered (Y-major ? 2 : 0) + (forward ? 1 : 0).
    const __mmask16 classes[4] = {
        __mmask16(candidates & ~w.YMajor & ~w.Forward), __mmask16(candidates & ~w.YMajor & w.Forward),
        __mmask16(candidates & w.YMajor & ~w.Forward), __mmask16(candidates & w.YMajor & w.Forward)};
    int best = 0;
    for (int c = 1; c < 4; ++c)
        if (std::popcount(unsigned(classes[c])) > std::popcount(unsigned(classes[best]))) best = c;
    const __mmask16 bundled = classes[best];
    if (std::popcount(unsigned(bundled)) < kMinBundle) return 0;
    b.X0 = x0;
    b.Y = y;
    b.YMajor = best >= 2;
    b.Forward = (best & 1) != 0;
    b.MinorMin = _mm512_mask_reduce_min_epi32(bundled, minor);
    b.MinorMax = _mm512_mask_reduce_max_epi32(bundled, minor);
    b.CountMin = _mm512_mask_reduce_min_epi32(bundled, count);
    b.CountMax = _mm512_mask_reduce_max_epi32(bundled, count);
    b.StepsMax = _mm512_mask_reduce_max_epi32(bundled, steps);
    _mm512_store_si512(b.Count, _mm512_maskz_mov_epi32(bundled, count));
    _mm512_store_si512(b.Steps, _mm512_maskz_mov_epi32(bundled, steps));
    _mm512_store_si512(b.Minor, _mm512_mask_mov_epi32(_mm512_set1_epi32(b.MinorMin), bundled, minor));
    return bundled;
}

// Columns xBegin..xEnd-1 of row y, the row loop of the 8-bit kernel and of
// the 16-bit one (which runs it over its high byte plane): bundles where the
// lanes' set-up is exact, the other pixels one by one. blend(x0, b, bundled)
// writes a bundle's lanes; lone(x, walk) a pixel that walks on its own;
// still(x) a pixel that keeps its value. Inlined into each row so that the
// three are too, under the caller's target.
template <class TBlend, class TLone, class TStill>
__attribute__((always_inline)) inline void WalkRow(const TZoomParams& k, int32_t y, int32_t xBegin, int32_t xEnd,
                                                   TBlend blend, TLone lone, TStill still)
{
    // The set-up and blend in doubles are exact while the spot lies within 2^20
    // of the origin and the parameters are in the setters' ranges. Otherwise
    // (the setters never give it; a spot that far makes walks too long for
    // the vector sums anyway) each pixel walks on its own.
    const bool lanes16 = std::abs(double(k.Spot.X)) <= kLaneSpotLimit && std::abs(double(k.Spot.Y)) <= kLaneSpotLimit &&
                         k.Length >= 0 && k.Length <= 1024 && k.Density >= 0 && k.Density <= 1024 &&
                         k.SpotRadiusPixels >= 0 && k.SpotRadiusPixels <= 65535;
    if (!lanes16) {
        for (int32_t x = xBegin; x < xEnd; ++x) {
            TZoomWalk walk;
            if (PrepareZoomWalk(k, x, y, walk))
                lone(x, walk);
            else
                still(x);
        }
        return;
    }
    TLaneRow laneRow{double(k.Spot.X), double(k.Spot.Y),          double(y),       double(k.Width),
                     double(k.Height), 16.0 * k.SpotRadiusPixels, double(k.Length)};
    laneRow.Turns = ZoomTwistCoefficients(k.Twist, laneRow.Ux, laneRow.Uy, laneRow.Vx, laneRow.Vy, laneRow.Inverse);
    for (int32_t x0 = xBegin; x0 < xEnd; x0 += kLanes) {
        const int32_t lanes = std::min(kLanes, xEnd - x0);
        const __mmask16 inRun = lanes == kLanes ? __mmask16(0xFFFF) : __mmask16((1u << lanes) - 1);
        TLaneWalks w;
        PrepareLaneWalks(laneRow, x0, k.Width, w);
        TBundle b;
        const __mmask16 bundled = GatherBundle(w, __mmask16(w.Moving & inRun), x0, y, b);
        if (bundled) blend(x0, b, bundled);
        // The rest one by one; a lane too near a rounding tie for the doubles
        // gets its walk from the exact set-up.
        for (__mmask16 rest = __mmask16(inRun & ~bundled); rest; rest &= __mmask16(rest - 1)) {
            const int32_t j = std::countr_zero(unsigned(rest));
            TZoomWalk walk;
            const bool moves = (w.Risky >> j & 1) ? PrepareZoomWalk(k, x0 + j, y, walk)
                                                  : LaneWalk(k, w, x0, y, j, walk);
            if (moves)
                lone(x0 + j, walk);
            else
                still(x0 + j);
        }
    }
}

void ZoomRow(const TZoomParams& k, const TZoomTables& t, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out)
{
    const uint32_t* source = k.Bits + std::size_t(y) * std::size_t(k.Width);
    WalkRow(
        k, y, xBegin, xEnd,
        [&](int32_t x0, const TBundle& b, __mmask16) {
            alignas(64) int64_t sums[3][kLanes];
            BundleSumsFor(k, t, b, sums);
            BlendLanes(k, t, b, sums, source + x0, out + x0);
        },
        [&](int32_t x, const TZoomWalk& walk) { ZoomOne(k, t, walk, source[x], out[x]); },
        [&](int32_t x) { out[x] = source[x]; });
}

void WalkSumsOne(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3])
{
    if (walk.MinorStride == 1)
        WalkSums<true>(walk, tables, sums);
    else
        WalkSums<false>(walk, tables, sums);
}
