// The masked kernel's bundled row, included by ZoomKernelMaskedAvx512.cpp
// after the maskless kernel's body (ZoomKernelAvx512Impl.h), whose bundles
// it runs, inside the same namespace with the same VELMORA_AVX512 and
// VELMORA_AVX512_VNNI.
//
// The maskless kernel's row (ZoomKernelAvx512Impl.h) with every lane's walk
// cut at its first protected sample: up to there u = 255, so the masked sums
// are 255 times the maskless ones (S from the bundle, W in closed form), and
// a walk that never meets the mask takes the maskless word (the opening
// comment of ZoomKernelMasked.h), blended by the pixel's own mask.

namespace {

// sum of w_c(i) = steps - q_c(i) for i < n, with q_c(1024 b + j) = F_c b + q_c(j).
int64_t WeightSum(const TZoomTables& t, int c, int64_t steps, int64_t n)
{
    const int64_t blocks = n / kZoomBlock, within = n % kZoomBlock, f = t.Falloff[c];
    return n * steps - (512 * f * blocks * (blocks - 1) + blocks * t.Prefix[c][kZoomBlock] + within * f * blocks +
                        t.Prefix[c][within]);
}

TMaskedWalk MaskedWalkOf(int32_t x, int32_t y, bool yMajor, bool forward, int32_t minor, int64_t steps, int32_t count)
{
    TMaskedWalk walk;
    walk.X = x;
    walk.Y = y;
    walk.Steps = steps;
    walk.Count = count;
    const int64_t major = forward ? 256 : -256;
    walk.StepX = yMajor ? minor : major;
    walk.StepY = yMajor ? major : minor;
    return walk;
}

// The bundle's lanes; mask, source and out start at its first pixel.
VELMORA_AVX512 void MaskedBundle(const TZoomParams& k, const TZoomTables& t, const TMaskedWalks& walks,
                                 const TBundle& b, __mmask16 bundled, const uint8_t* mask, const uint32_t* source,
                                 uint32_t* out)
{
    alignas(64) int64_t sums[3][kLanes];
    if (walks.SurelyClear(b.X0, b.X0 + kLanes - 1, b.Y)) {
        BundleSumsFor(k, t, b, sums);
        BlendLanes(k, t, b, sums, source, out);
        return;
    }
    TBundle prefix = b;  // each lane up to its first protected sample
    __mmask16 crossing = 0, partly = 0;
    for (__mmask16 rest = bundled; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        if (mask[j] == 255) {
            prefix.Count[j] = 0;
            out[j] = source[j];
            continue;
        }
        const int32_t first = walks.FirstProtected(
            MaskedWalkOf(b.X0 + j, b.Y, b.YMajor, b.Forward, b.Minor[j], b.Steps[j], b.Count[j]));
        if (first < b.Count[j]) {
            crossing |= __mmask16(1u << j);
            prefix.Count[j] = first;
        } else if (mask[j] != 0) {
            partly |= __mmask16(1u << j);
        }
    }
    const __m512i count = _mm512_load_si512(prefix.Count);
    const __mmask16 walking = _mm512_cmpgt_epi32_mask(count, _mm512_setzero_si512());
    if (walking) {
        prefix.CountMin = _mm512_mask_reduce_min_epi32(walking, count);
        prefix.CountMax = _mm512_mask_reduce_max_epi32(walking, count);
        BundleSumsFor(k, t, prefix, sums);
    }
    if (walking & ~crossing) {
        TBundle clear = prefix;
        _mm512_store_si512(clear.Count, _mm512_maskz_mov_epi32(__mmask16(~crossing), count));
        BlendLanes(k, t, clear, sums, source, out);
    }
    for (__mmask16 rest = partly; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        out[j] = BlendOwnMask(source[j], out[j], mask[j]);
    }
    for (__mmask16 rest = crossing; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        const int32_t from = prefix.Count[j];
        int64_t weights[3] = {0, 0, 0}, walkSums[3] = {0, 0, 0};
        for (int c = 0; from > 0 && c < 3; ++c) {
            weights[c] = 255 * WeightSum(t, c, b.Steps[j], from);
            walkSums[c] = 255 * sums[c][j];
        }
        out[j] = walks.Crossing(MaskedWalkOf(b.X0 + j, b.Y, b.YMajor, b.Forward, b.Minor[j], b.Steps[j], b.Count[j]),
                                from, source[j], mask[j], weights, walkSums);
    }
}

// A pixel that walks on its own.
void MaskedLone(const TZoomParams& k, const TZoomTables& t, const TMaskedWalks& walks, int32_t x, int32_t y,
                const TZoomWalk& zoomWalk, uint32_t p, uint8_t m0, uint32_t& out)
{
    if (m0 == 255) {
        out = p;
        return;
    }
    const TMaskedWalk walk = MaskedWalkOf(x, y, zoomWalk.YMajor, zoomWalk.Forward, zoomWalk.MinorStep, zoomWalk.Steps,
                                          zoomWalk.Count);
    if (walks.FirstProtected(walk) == walk.Count) {
        ZoomOne(k, t, zoomWalk, p, out);
        if (m0 != 0) out = BlendOwnMask(p, out, m0);
        return;
    }
    static constexpr int64_t kNone[3] = {0, 0, 0};
    out = walks.Crossing(walk, 0, p, m0, kNone, kNone);
}

}  // namespace

void MaskedRow(const TZoomParams& k, const TZoomTables& t, const uint8_t* mask, const TMaskedWalks& walks, int32_t y,
               int32_t xBegin, int32_t xEnd, uint32_t* out)
{
    if (walks.SurelyClear(xBegin, xEnd - 1, y)) {
        ZoomRow(k, t, y, xBegin, xEnd, out);
        return;
    }
    const std::size_t row = std::size_t(y) * std::size_t(k.Width);
    const uint32_t* source = k.Bits + row;
    const uint8_t* maskRow = mask + row;
    WalkRow(
        k, y, xBegin, xEnd,
        [&](int32_t x0, const TBundle& b, __mmask16 bundled) {
            MaskedBundle(k, t, walks, b, bundled, maskRow + x0, source + x0, out + x0);
        },
        [&](int32_t x, const TZoomWalk& walk) { MaskedLone(k, t, walks, x, y, walk, source[x], maskRow[x], out[x]); },
        [&](int32_t x) { out[x] = source[x]; });
}
