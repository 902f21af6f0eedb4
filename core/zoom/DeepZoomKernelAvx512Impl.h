// The body of the 16-bit AVX-512 kernel, included by DeepZoomKernelAvx512.cpp
// (once per target) after the 8-bit kernel's body (ZoomKernelAvx512Impl.h),
// inside the same namespace. DeepRow runs the 8-bit row loop (WalkRow): a
// bundle walks both byte planes of the picture in one pass
// (BundleSumsTwoPlanes), which gives the sums of the 16-bit values,
// S = 256 S(high bytes) + S(low bytes), exactly; a lone walk runs the 8-bit
// walk over each plane and joins the sums the same way. Only the blend is
// done here, at 16 bits, with the 8-bit blend's weight sums (LaneWeightSums).
// DeepMaskedRow, the masked 16-bit kernel's row (DeepZoomKernelMaskedRow.h),
// runs the same bundles with each walk cut at its first protected sample.

namespace {

// One plane's walk: the same samples read from the other plane.
TZoomWalk OnPlane(const TZoomWalk& walk, const TZoomParams& from, const uint32_t* plane)
{
    TZoomWalk other = walk;
    other.Origin = plane + (walk.Origin - from.Bits);
    return other;
}

// Sums of one walk over both planes, joined to 16-bit values.
void LoneWalkSums(const TZoomParams& high, const TZoomParams& low, const TZoomTables& t, const TZoomWalk& walk,
                  int64_t sums[3])
{
    int64_t upper[3], lower[3];
    const TZoomWalk lowWalk = OnPlane(walk, high, low.Bits);
    if (walk.Steps <= kZoomVectorMaxSteps) {
        WalkSumsOne(walk, t, upper);
        WalkSumsOne(lowWalk, t, lower);
    } else {
        ZoomWalkSumsScalar(walk, t, upper);
        ZoomWalkSumsScalar(lowWalk, t, lower);
    }
    for (int c = 0; c < 3; ++c) sums[c] = 256 * upper[c] + lower[c];
}

void ZoomLone(const TDeepZoomParams& params, const TZoomParams& low, const TZoomTables& t, const TZoomWalk& walk,
              uint32_t& outHigh, uint32_t& outLow)
{
    int64_t sums[3], weights[3];
    LoneWalkSums(params.Walk, low, t, walk, sums);
    for (int c = 0; c < 3; ++c) weights[c] = DeepZoomWeightSum(t, c, walk.Count, walk.Steps);
    DeepZoomBlend(params.Walk.Density, weights, sums, outHigh, outLow);
}

// The bundled lanes' results, as DeepZoomBlend gives them, in doubles that
// hold every value exactly (sums below 2^47, weights below 2^30, the blend's
// products below 2^27); each quotient is corrected by its exact remainder.
// The weight sums are the 8-bit blend's (LaneWeightSums).
VELMORA_AVX512 void BlendDeepLanes(int32_t density, const TZoomTables& t, const TBundle& b,
                                   const int64_t sums[3][kLanes], uint32_t* high, uint32_t* low)
{
    const __m512d share = _mm512_set1_pd(double(density));
    const __m512d rest = _mm512_set1_pd(double(1024 - density));
    const __m512d toFixed = _mm512_set1_pd(1.0 / 1024);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (int32_t h = 0; h < 2; ++h) {
        const __m256i count32 = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.Count + 8 * h));
        const __mmask8 lanes = _mm256_cmpgt_epi32_mask(count32, _mm256_setzero_si256());
        if (!lanes) continue;
        __m512d weight[3], inverse;
        LaneWeightSums(t, _mm512_cvtepi32_pd(count32),
                       _mm512_cvtepi32_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(b.Steps + 8 * h))), weight,
                       inverse);
        const __m256i highWords = _mm256_maskz_loadu_epi32(lanes, high + 8 * h);
        const __m256i lowWords = _mm256_maskz_loadu_epi32(lanes, low + 8 * h);
        const __m256i fourth = _mm256_set1_epi32(int32_t(0xFF000000u));
        __m256i outHigh = _mm256_and_si256(highWords, fourth), outLow = _mm256_and_si256(lowWords, fourth);
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const __m256i own = _mm256_or_si256(
                _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(highWords, shift), byte), 8),
                _mm256_and_si256(_mm256_srli_epi32(lowWords, shift), byte));
            const __m512d sum = ExactReal(_mm512_loadu_si512(sums[c] + 8 * h));
            const __m512d rounded = _mm512_add_pd(Floor(_mm512_mul_pd(weight[c], _mm512_set1_pd(0.5))), sum);
            const __m512d avg = t.Linear ? FloorDivByInverse(rounded, weight[c], inverse)
                                         : FloorDiv(rounded, weight[c]);
            const __m512d blended = Floor(
                _mm512_mul_pd(_mm512_fmadd_pd(share, avg, _mm512_mul_pd(rest, _mm512_cvtepi32_pd(own))), toFixed));
            const __m256i value = _mm512_cvtpd_epi32(blended);
            outHigh = _mm256_or_si256(outHigh, _mm256_slli_epi32(_mm256_srli_epi32(value, 8), shift));
            outLow = _mm256_or_si256(outLow, _mm256_slli_epi32(_mm256_and_si256(value, byte), shift));
        }
        _mm256_mask_storeu_epi32(high + 8 * h, lanes, outHigh);
        _mm256_mask_storeu_epi32(low + 8 * h, lanes, outLow);
    }
}

// The pixels' own words into high and low (the rows'), and the low plane's
// parameters for its lone walks.
TZoomParams CopyInRow(const TDeepZoomParams& params, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high,
                      uint32_t* low)
{
    TZoomParams lowPlane = params.Walk;
    lowPlane.Bits = params.LowBits;
    const std::size_t rowStart = std::size_t(y) * std::size_t(params.Walk.Width);
    for (int32_t x = xBegin; x < xEnd; ++x) {
        high[x] = params.Walk.Bits[rowStart + std::size_t(x)];
        low[x] = params.LowBits[rowStart + std::size_t(x)];
    }
    return lowPlane;
}

}  // namespace

// The 8-bit kernel's row loop (WalkRow) with the sums of both planes.
VELMORA_AVX512 void DeepRow(const TDeepZoomParams& params, const TZoomTables& t, int32_t y, int32_t xBegin,
                            int32_t xEnd, uint32_t* high, uint32_t* low)
{
    const TZoomParams& k = params.Walk;
    const TZoomParams lowPlane = CopyInRow(params, y, xBegin, xEnd, high, low);
    WalkRow(
        k, y, xBegin, xEnd,
        [&](int32_t x0, const TBundle& b, __mmask16) {
            alignas(64) int64_t sums[3][kLanes];
            BundleSumsTwoPlanes(k, params.LowBits, t, b, sums);
            BlendDeepLanes(k.Density, t, b, sums, high + x0, low + x0);
        },
        [&](int32_t x, const TZoomWalk& walk) { ZoomLone(params, lowPlane, t, walk, high[x], low[x]); },
        [](int32_t) {});  // both planes are copied in already
}

// ---- the masked row (DeepZoomKernelMaskedRow.h) ----------------------------
//
// Every bundled lane's walk is cut at its first protected sample: up to there
// u = 255, so the masked sums are 255 times the maskless ones (S from the
// two-plane bundle, W in closed form), and a walk that never meets the mask
// takes the maskless words (DeepZoomKernelMasked.h; its pixel, sample 0, is
// clear too). The rest of a crossing walk goes to walks.Crossing.

// The bundle's lanes; mask, high and low are the row's.
VELMORA_AVX512 void DeepMaskedBundle(const TDeepZoomParams& params, const TZoomTables& t, const TDeepMaskedWalks& walks,
                                     const TBundle& b, __mmask16 bundled, const uint8_t* mask, uint32_t* high,
                                     uint32_t* low)
{
    const TZoomParams& k = params.Walk;
    const int32_t x0 = b.X0, y = b.Y;
    alignas(64) int64_t sums[3][kLanes];
    if (walks.SurelyClear(x0, x0 + kLanes - 1, y)) {
        BundleSumsTwoPlanes(k, params.LowBits, t, b, sums);
        BlendDeepLanes(k.Density, t, b, sums, high + x0, low + x0);
        return;
    }
    TBundle prefix = b;  // each lane up to its first protected sample
    __mmask16 crossing = 0;
    for (__mmask16 rest = bundled; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        if (mask[x0 + j] == 255) {  // keeps its words
            prefix.Count[j] = 0;
            continue;
        }
        const int32_t first = walks.FirstProtected(
            MaskedWalkOf(x0 + j, y, b.YMajor, b.Forward, b.Minor[j], b.Steps[j], b.Count[j]));
        if (first < b.Count[j]) {
            crossing |= __mmask16(1u << j);
            prefix.Count[j] = first;
        }
    }
    const __m512i count = _mm512_load_si512(prefix.Count);
    const __mmask16 walking = _mm512_cmpgt_epi32_mask(count, _mm512_setzero_si512());
    if (walking) {
        prefix.CountMin = _mm512_mask_reduce_min_epi32(walking, count);
        prefix.CountMax = _mm512_mask_reduce_max_epi32(walking, count);
        BundleSumsTwoPlanes(k, params.LowBits, t, prefix, sums);
    }
    if (walking & ~crossing) {
        TBundle clear = prefix;
        _mm512_store_si512(clear.Count, _mm512_maskz_mov_epi32(__mmask16(~crossing), count));
        BlendDeepLanes(k.Density, t, clear, sums, high + x0, low + x0);
    }
    for (__mmask16 rest = crossing; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        const int32_t from = prefix.Count[j];
        int64_t weights[3] = {0, 0, 0}, walkSums[3] = {0, 0, 0};
        for (int c = 0; c < 3 && from > 0; ++c) {
            weights[c] = 255 * DeepZoomWeightSum(t, c, from, b.Steps[j]);
            walkSums[c] = 255 * sums[c][j];
        }
        walks.Crossing(MaskedWalkOf(x0 + j, y, b.YMajor, b.Forward, b.Minor[j], b.Steps[j], b.Count[j]), from,
                       mask[x0 + j], weights, walkSums, high[x0 + j], low[x0 + j]);
    }
}

VELMORA_AVX512 void DeepMaskedRow(const TDeepZoomParams& params, const TZoomTables& t, const uint8_t* mask,
                                  const TDeepMaskedWalks& walks, int32_t y, int32_t xBegin, int32_t xEnd,
                                  uint32_t* high, uint32_t* low)
{
    if (walks.SurelyClear(xBegin, xEnd - 1, y)) {
        DeepRow(params, t, y, xBegin, xEnd, high, low);
        return;
    }
    const TZoomParams& k = params.Walk;
    const TZoomParams lowPlane = CopyInRow(params, y, xBegin, xEnd, high, low);
    WalkRow(
        k, y, xBegin, xEnd,
        [&](int32_t, const TBundle& b, __mmask16 bundled) {
            DeepMaskedBundle(params, t, walks, b, bundled, mask, high, low);
        },
        [&](int32_t x, const TZoomWalk& zoomWalk) {
            if (mask[x] == 255) return;  // keeps its words
            const TMaskedWalk walk = MaskedWalkOf(x, y, zoomWalk.YMajor, zoomWalk.Forward, zoomWalk.MinorStep,
                                                  zoomWalk.Steps, zoomWalk.Count);
            if (walks.FirstProtected(walk) == walk.Count) {  // and so is the pixel, its sample 0
                ZoomLone(params, lowPlane, t, zoomWalk, high[x], low[x]);
                return;
            }
            static constexpr int64_t kNone[3] = {0, 0, 0};
            walks.Crossing(walk, 0, mask[x], kNone, kNone, high[x], low[x]);
        },
        [](int32_t) {});  // both planes are copied in already
}
