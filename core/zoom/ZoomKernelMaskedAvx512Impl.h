// The masked kernel's bundled row, included by ZoomKernelMaskedAvx512.cpp
// after the maskless kernel's body (ZoomKernelAvx512Impl.h), whose bundles
// it runs, inside the same namespace with the same VELMORA_AVX512 and
// VELMORA_AVX512_VNNI.
//
// The maskless kernel's row (ZoomKernelAvx512Impl.h) with every lane's walk
// cut at its first protected sample: up to there u = 255, so the masked sums
// are 255 times the maskless ones (S from the bundle, W in closed form), and
// a walk that never meets the mask takes the maskless word (the opening
// comment of ZoomKernelMasked.h; its pixel, sample 0, is clear too). The
// first protected samples, and the sums of the crossing walks from there
// until they reach clear blocks again, come from the lanes walked in
// lockstep over the distance maps (TraceLanes); what is left of a walk then,
// and the walks of pixels outside any bundle, go through TMaskedWalks.

namespace {

// sum of w_c(i) = steps - q_c(i) for i < n, with q_c(1024 b + j) = F_c b + q_c(j).
int64_t WeightSum(const TZoomTables& t, int c, int64_t steps, int64_t n)
{
    const int64_t blocks = n / kZoomBlock, within = n % kZoomBlock, f = t.Falloff[c];
    return n * steps - (512 * f * blocks * (blocks - 1) + blocks * t.Prefix[c][kZoomBlock] + within * f * blocks +
                        t.Prefix[c][within]);
}

// What the lockstep walk found per lane: the first protected sample (Count:
// none), where the lane stopped (the rest of the walk is for
// TMaskedWalks::Crossing), and W_c and S_c of the samples from First to
// Stop.
struct TLaneTrace {
    alignas(64) int32_t First[kLanes];
    alignas(64) int32_t Stop[kLanes];
    alignas(64) int64_t Weights[3][kLanes];
    alignas(64) int64_t Sums[3][kLanes];
};

// At most this many lockstep rounds (a walk that keeps one block from the
// mask moves a sample a round); then the lanes still walking stop where
// they are.
constexpr int32_t kTraceRounds = 256;
// A lane stops after reading this many samples one by one: where blocks of
// both kinds go on (a mask of noise, a wide soft edge) the stretch sums take
// 16 samples and more a pass. It keeps each lane's W in 32 bits: a read
// adds one w u < 2^23.
constexpr int32_t kTraceReads = 24;
static_assert(kTraceReads <= 256);

// How many samples on from a block at distance d > 0 the next may lie in a
// block nearer than d: (d - 1) 4 + 1 (TZoomMaskedRowKernel::Beyond).
VELMORA_AVX512 inline __m512i Beyond(__m512i d)
{
    return _mm512_sub_epi32(_mm512_slli_epi32(d, kMaskedBlockShift), _mm512_set1_epi32((1 << kMaskedBlockShift) - 1));
}

// The lanes' walks side by side, each at its own sample i, one round at a
// time: a lane in a block clear of protection (by the distance maps) jumps
// past the blocks nearer than that distance; before its first protected
// sample it reads u in blocks that hold one, after it sums every sample in
// blocks of both kinds, jumps over fully protected blocks alike, and stops
// on reaching a clear block again (a long clear stretch goes to the vector
// stretch sums), after kTraceReads reads, or at the end of its walk.
VELMORA_AVX512 void TraceLanes(const TMaskedMaps& maps, const TZoomTables& t, const TBundle& b, __mmask16 lanes,
                               TLaneTrace& trace)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i count = _mm512_load_si512(b.Count);
    const __m512i steps = _mm512_load_si512(b.Steps);
    const __m512i minorStep = _mm512_load_si512(b.Minor);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i byte = _mm512_set1_epi32(0xFF);
    // Sample i: major coordinate start +- i, minor (256 start + i minor) >> 8.
    const __m512i majorStart = b.YMajor ? _mm512_set1_epi32(b.Y) : _mm512_add_epi32(_mm512_set1_epi32(b.X0), lane);
    const __m512i minorStart = _mm512_slli_epi32(
        b.YMajor ? _mm512_add_epi32(_mm512_set1_epi32(b.X0), lane) : _mm512_set1_epi32(b.Y), 8);
    const __m512i blocksX = _mm512_set1_epi32(maps.BlocksX);
    const __m512i height = _mm512_set1_epi32(maps.Height);
    __m512i i = zero, first = count, readsLeft = _mm512_set1_epi32(kTraceReads);
    __m512i weights32[3] = {zero, zero, zero};
    __m512i sums64[3][2] = {{zero, zero}, {zero, zero}, {zero, zero}};
    __mmask16 active = lanes, found = 0;
    for (int32_t round = 0; active && round < kTraceRounds; ++round) {
        const __m512i major = b.Forward ? _mm512_add_epi32(majorStart, i) : _mm512_sub_epi32(majorStart, i);
        const __m512i minor = _mm512_srai_epi32(_mm512_add_epi32(minorStart, _mm512_mullo_epi32(i, minorStep)), 8);
        const __m512i col = b.YMajor ? minor : major;
        const __m512i row = b.YMajor ? major : minor;
        const __m512i block = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(row, kMaskedBlockShift), blocksX),
                                               _mm512_srai_epi32(col, kMaskedBlockShift));
        const __m512i distances = _mm512_mask_i32gather_epi32(zero, active, block, maps.Distances, 2);
        const __m512i near = _mm512_and_si512(distances, byte);
        const __m512i open = _mm512_and_si512(_mm512_srli_epi32(distances, 8), byte);
        const __mmask16 nearClear = _mm512_mask_cmpgt_epi32_mask(active, near, zero);
        const __mmask16 openFull = _mm512_mask_cmpgt_epi32_mask(active, open, zero);
        // After the first protected sample, a clear block ends the lockstep walk.
        const __mmask16 stops = nearClear & found;
        const __mmask16 jumpsClear = nearClear & __mmask16(~found);
        const __mmask16 jumpsFull = openFull & found;
        const __mmask16 reads = active & __mmask16(~nearClear) & __mmask16(~jumpsFull);
        const __m512i words = _mm512_mask_i32gather_epi32(
            zero, reads, _mm512_add_epi32(_mm512_mullo_epi32(col, height), row), maps.WordsByColumn, 4);
        const __m512i u = _mm512_srli_epi32(words, 24);
        const __mmask16 meets = reads & __mmask16(~found) & _mm512_cmpneq_epi32_mask(u, byte);
        first = _mm512_mask_mov_epi32(first, meets, i);
        found |= meets;
        const __mmask16 sums = reads & found;
        if (sums) {
            for (int c = 0; c < 3; ++c) {
                const __m512i drop = _mm512_srli_epi32(_mm512_mullo_epi32(i, _mm512_set1_epi32(t.Falloff[c])), 10);
                const __m512i wu = _mm512_maskz_mullo_epi32(sums, _mm512_sub_epi32(steps, drop), u);
                weights32[c] = _mm512_add_epi32(weights32[c], wu);
                const __m512i channel = _mm512_and_si512(_mm512_srli_epi32(words, 16 - 8 * c), byte);
                const __m512i product = _mm512_mullo_epi32(wu, channel);  // below 2^31
                sums64[c][0] = _mm512_add_epi64(sums64[c][0], _mm512_cvtepu32_epi64(_mm512_castsi512_si256(product)));
                sums64[c][1] = _mm512_add_epi64(sums64[c][1],
                                                _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(product, 1)));
            }
        }
        active &= __mmask16(~stops);
        i = _mm512_mask_add_epi32(i, jumpsClear, i, Beyond(near));
        i = _mm512_mask_add_epi32(i, jumpsFull, i, Beyond(open));
        i = _mm512_mask_add_epi32(i, reads, i, one);
        readsLeft = _mm512_mask_sub_epi32(readsLeft, reads, readsLeft, one);
        const __mmask16 ended = _mm512_mask_cmpge_epi32_mask(active, i, count);
        i = _mm512_mask_mov_epi32(i, ended, count);
        active &= __mmask16(~ended);
        // A lane that stops before its first protected sample has a walk
        // clear up to i, which may be protected: the rest starts there.
        const __mmask16 spent = _mm512_mask_cmpeq_epi32_mask(active, readsLeft, zero);
        first = _mm512_mask_mov_epi32(first, spent & __mmask16(~found), i);
        active &= __mmask16(~spent);
    }
    first = _mm512_mask_mov_epi32(first, active & __mmask16(~found), i);
    _mm512_store_si512(trace.First, first);
    _mm512_store_si512(trace.Stop, i);
    for (int c = 0; c < 3; ++c) {
        _mm512_store_si512(trace.Weights[c], _mm512_cvtepu32_epi64(_mm512_castsi512_si256(weights32[c])));
        _mm512_store_si512(trace.Weights[c] + 8, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(weights32[c], 1)));
        _mm512_store_si512(trace.Sums[c], sums64[c][0]);
        _mm512_store_si512(trace.Sums[c] + 8, sums64[c][1]);
    }
}

// The result words of the lanes whose trace holds their walks' whole W_c
// and S_c, by the rule of ZoomKernelMasked.h, in doubles: a bundled walk has
// at most 32767 steps and 65535 samples, so W_c < 2^39 and S_c < 2^47 are
// exact, and so is every value after them. W_c > 0: the pixel, sample 0,
// is not fully protected (those keep their value before any walk).
VELMORA_AVX512 void BlendMaskedLanes(const TZoomParams& k, __mmask16 lanes, const TLaneTrace& trace,
                                     const uint8_t* mask, const uint32_t* source, uint32_t* out)
{
    const __m512d density = _mm512_set1_pd(double(k.Density));
    const __m512d rest = _mm512_set1_pd(double(1024 - k.Density));
    const __m512d full = _mm512_set1_pd(255.0);
    for (int32_t h = 0; h < 2; ++h) {
        const __mmask8 half = __mmask8(lanes >> (8 * h));
        if (!half) continue;
        const __m256i p = _mm256_maskz_loadu_epi32(half, source + 8 * h);
        const __m512d m0 = _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_maskz_loadu_epi8(half, mask + 8 * h)));
        __m256i word = _mm256_and_si256(p, _mm256_set1_epi32(int32_t(0xFF000000u)));
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            const __m512d own = _mm512_cvtepi32_pd(
                _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0xFF)));
            const __m512d weight = ExactReal(_mm512_load_si512(trace.Weights[c] + 8 * h));
            const __m512d sum = ExactReal(_mm512_load_si512(trace.Sums[c] + 8 * h));
            const __m512d avg = FloorDiv(_mm512_add_pd(Floor(_mm512_mul_pd(weight, _mm512_set1_pd(0.5))), sum), weight);
            const __m512d burst = Floor(
                _mm512_mul_pd(_mm512_fmadd_pd(density, avg, _mm512_mul_pd(rest, own)), _mm512_set1_pd(1.0 / 1024)));
            const __m512d blended = _mm512_fmadd_pd(
                m0, own, _mm512_fmadd_pd(_mm512_sub_pd(full, m0), burst, _mm512_set1_pd(127.0)));
            word = _mm256_or_si256(word, _mm256_slli_epi32(_mm512_cvtpd_epi32(FloorDiv(blended, full)), shift));
        }
        _mm256_mask_storeu_epi32(out + 8 * h, half, word);
    }
}

// The bundle's lanes; mask, source and out start at its first pixel.
VELMORA_AVX512 void MaskedBundle(const TZoomParams& k, const TZoomTables& t, const TMaskedMaps& maps,
                                 const TMaskedWalks& walks, const TBundle& b, __mmask16 bundled, const uint8_t* mask,
                                 const uint32_t* source, uint32_t* out)
{
    alignas(64) int64_t sums[3][kLanes];
    if (walks.SurelyClear(b.X0, b.X0 + kLanes - 1, b.Y)) {
        BundleSumsFor(k, t, b, sums);
        BlendLanes(k, t, b, sums, source, out);
        return;
    }
    TBundle prefix = b;  // each lane up to its first protected sample
    __mmask16 crossing = 0, walked = 0;
    for (__mmask16 rest = bundled; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        if (mask[j] == 255) {
            prefix.Count[j] = 0;
            out[j] = source[j];
        } else {
            walked |= __mmask16(1u << j);
        }
    }
    TLaneTrace trace;
    TraceLanes(maps, t, b, walked, trace);
    // A clear walk's pixel, its sample 0, is clear too: no blend with its own mask.
    for (__mmask16 rest = walked; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        if (trace.First[j] < b.Count[j]) {
            crossing |= __mmask16(1u << j);
            prefix.Count[j] = trace.First[j];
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
    // The crossing walks' sums, whole for those the lockstep walk took to their end.
    __mmask16 whole = 0;
    for (__mmask16 rest = crossing; rest; rest &= __mmask16(rest - 1)) {
        const int32_t j = std::countr_zero(unsigned(rest));
        const int32_t from = prefix.Count[j];
        for (int c = 0; c < 3 && from > 0; ++c) {
            trace.Weights[c][j] += 255 * WeightSum(t, c, b.Steps[j], from);
            trace.Sums[c][j] += 255 * sums[c][j];
        }
        if (trace.Stop[j] == b.Count[j]) {
            whole |= __mmask16(1u << j);
            continue;
        }
        const int64_t weights[3] = {trace.Weights[0][j], trace.Weights[1][j], trace.Weights[2][j]};
        const int64_t walkSums[3] = {trace.Sums[0][j], trace.Sums[1][j], trace.Sums[2][j]};
        out[j] = walks.Crossing(MaskedWalkOf(b.X0 + j, b.Y, b.YMajor, b.Forward, b.Minor[j], b.Steps[j], b.Count[j]),
                                trace.Stop[j], source[j], mask[j], weights, walkSums);
    }
    if (whole) BlendMaskedLanes(k, whole, trace, mask, source, out);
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
    if (walks.FirstProtected(walk) == walk.Count) {  // and so is the pixel, its sample 0
        ZoomOne(k, t, zoomWalk, p, out);
        return;
    }
    static constexpr int64_t kNone[3] = {0, 0, 0};
    out = walks.Crossing(walk, 0, p, m0, kNone, kNone);
}

}  // namespace

void MaskedRow(const TZoomParams& k, const TZoomTables& t, const uint8_t* mask, const TMaskedMaps& maps,
               const TMaskedWalks& walks, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out)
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
            MaskedBundle(k, t, maps, walks, b, bundled, maskRow + x0, source + x0, out + x0);
        },
        [&](int32_t x, const TZoomWalk& walk) { MaskedLone(k, t, walks, x, y, walk, source[x], maskRow[x], out[x]); },
        [&](int32_t x) { out[x] = source[x]; });
}
