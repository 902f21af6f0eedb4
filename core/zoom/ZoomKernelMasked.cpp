#include "zoom/ZoomKernelMasked.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/CpuFeatures.h"
#include "base/ParallelParts.h"
#include "zoom/ZoomKernelMaskedSpan.h"
#include "zoom/ZoomKernelWalk.h"

namespace velmora {

namespace {

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// Distances at and beyond this are held as it.
constexpr uint8_t kFar = 255;

// Every cell's chessboard distance (in cells, at most kFar) to the nearest
// cell of distance 0: a pass down and a pass up, each taking the four
// neighbours already passed (exact for this metric, whose balls are
// squares); the grid has a border of kFar cells, one wide, all round.
void ChessboardDistances(uint8_t* grid, int32_t width, int32_t height)
{
    const std::ptrdiff_t stride = width + 2;
    const auto near = [](int32_t a, int32_t b) { return uint8_t(std::min(a, std::min(b + 1, int32_t(kFar)))); };
    for (int32_t pass = 0; pass < 2; ++pass) {
        const std::ptrdiff_t step = pass == 0 ? stride : -stride;
        for (int32_t n = 0; n < height; ++n) {
            uint8_t* row = grid + (pass == 0 ? n + 1 : height - n) * stride;
            const uint8_t* before = row - step;
            for (int32_t x = 1; x <= width; ++x)
                row[x] = near(row[x], std::min({before[x - 1], before[x], before[x + 1]}));
            if (pass == 0)
                for (int32_t x = 1; x <= width; ++x) row[x] = near(row[x], row[x - 1]);
            else
                for (int32_t x = width; x >= 1; --x) row[x] = near(row[x], row[x + 1]);
        }
    }
}

inline int Channel(uint32_t word, int c) { return int((word >> (16 - 8 * c)) & 0xFF); }

// Walks this long or longer sum in 128 bits (the opening comment's widths).
constexpr int64_t kWideSteps = int64_t(1) << 31;

// Stretches shorter than this are summed by the plain loop even where the
// vector one runs: its set-up and closing sums cost more.
constexpr int32_t kVectorStretch = 16;
// From a block that holds pixels of both kinds, this many samples go into
// the sums with the mask together.
constexpr int32_t kMixedStretch = 16;

// (d16 - r16) full div d16, truncating toward zero; the product may pass 64 bits.
inline int64_t WalkSteps(int64_t d16, int64_t r16, int64_t full)
{
    const __int128 product = static_cast<__int128>(d16 - r16) * full;
    if (product >= std::numeric_limits<int64_t>::min() && product <= std::numeric_limits<int64_t>::max())
        return static_cast<int64_t>(product) / d16;
    return static_cast<int64_t>(product / d16);
}

// The pixel's aim point, span and steps; false when it keeps its value
// before any walk (the spot pixel, no steps).
struct TWalkShape {
    int64_t Steps = 0, StepX = 0, StepY = 0;
};

bool WalkShape(const TZoomParams& k, int32_t x, int32_t y, TWalkShape& shape)
{
    const TWidePoint target = TwistTargetWide(x, y, k.Spot, k.Twist);
    const int64_t dx = target.X - x;
    const int64_t dy = target.Y - y;
    if (dx == 0 && dy == 0) return false;
    int64_t span;
    if (Abs64(dx) >= Abs64(dy)) {
        span = Abs64(dx);
        shape.StepX = dx > 0 ? 256 : -256;
        shape.StepY = 256 * dy / span;
    } else {
        span = Abs64(dy);
        shape.StepY = dy > 0 ? 256 : -256;
        shape.StepX = 256 * dx / span;
    }
    const int64_t full = int64_t(k.Length) * span / 1024;
    const int64_t d16 = ApproxDistance16Wide(Abs64(int64_t(x) - k.Spot.X), Abs64(int64_t(y) - k.Spot.Y));
    shape.Steps = WalkSteps(d16, 16 * int64_t(k.SpotRadiusPixels), full);
    return shape.Steps > 0;
}

template <class TSum>
uint32_t MaskedBlend(uint32_t p, int m0, int32_t density, const TSum weights[3], const TSum sums[3])
{
    uint32_t word = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int pc = Channel(p, c);
        int64_t burst = pc;
        if (weights[c] != 0) {
            const int64_t avg = static_cast<int64_t>((weights[c] / 2 + sums[c]) / weights[c]);
            burst = (int64_t(density) * avg + int64_t(1024 - density) * pc) / 1024;
        }
        const int64_t out = (int64_t(m0) * pc + int64_t(255 - m0) * burst + 127) / 255;
        word |= uint32_t(out) << (16 - 8 * c);
    }
    return word;
}

// The blend of a maskless burst word with its pixel by the pixel's own mask.
inline uint32_t BlendOwn(uint32_t p, uint32_t burst, int m0)
{
    uint32_t word = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int out = (m0 * Channel(p, c) + (255 - m0) * Channel(burst, c) + 127) / 255;
        word |= uint32_t(out) << (16 - 8 * c);
    }
    return word;
}

template <class TSum>
uint32_t MaskedPixelReference(const TZoomParams& k, const uint8_t* mask, int32_t x, int32_t y, const TWalkShape& shape)
{
    const std::size_t at = std::size_t(y) * std::size_t(k.Width) + std::size_t(x);
    const uint32_t p = k.Bits[at];
    const int32_t falloff[3] = {k.FalloffR, k.FalloffG, k.FalloffB};
    TSum weights[3] = {0, 0, 0};
    TSum sums[3] = {0, 0, 0};
    int64_t posX = 256 * int64_t(x);
    int64_t posY = 256 * int64_t(y);
    for (int64_t i = 0; i < shape.Steps; ++i) {
        const int64_t col = posX >> 8;  // floor
        const int64_t row = posY >> 8;
        // A straight walk that has left the picture never comes back.
        if (col < 0 || col >= k.Width || row < 0 || row >= k.Height) break;
        const std::size_t sample = std::size_t(row) * std::size_t(k.Width) + std::size_t(col);
        const uint32_t s = k.Bits[sample];
        const int64_t u = 255 - int64_t(mask[sample]);
        for (int c = 0; c < 3; ++c) {
            const TSum wu = TSum(shape.Steps - falloff[c] * i / 1024) * u;
            weights[c] += wu;
            sums[c] += wu * Channel(s, c);
        }
        posX += shape.StepX;
        posY += shape.StepY;
    }
    return MaskedBlend(p, mask[at], k.Density, weights, sums);
}

}  // namespace

uint32_t ZoomPixelMaskedScalar(const TZoomParams& k, const uint8_t* mask, int32_t x, int32_t y)
{
    const uint32_t p = k.Bits[std::size_t(y) * std::size_t(k.Width) + std::size_t(x)];
    TWalkShape shape;
    if (!WalkShape(k, x, y, shape)) return p;
    if (shape.Steps < kWideSteps) return MaskedPixelReference<int64_t>(k, mask, x, y, shape);
    return MaskedPixelReference<__int128>(k, mask, x, y, shape);
}

// ---- fast path ----------------------------------------------------------------

void MaskedSpanSumsScalar(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3])
{
    const int64_t width = span.Width;
    const int64_t steps = span.Steps;
    const int64_t f0 = span.Falloff[0], f1 = span.Falloff[1], f2 = span.Falloff[2];
    int64_t posX = 256 * int64_t(span.X) + int64_t(span.Begin) * span.StepX;
    int64_t posY = 256 * int64_t(span.Y) + int64_t(span.Begin) * span.StepY;
    int64_t w0 = 0, w1 = 0, w2 = 0, s0 = 0, s1 = 0, s2 = 0;
    for (int64_t i = span.Begin; i < span.End; ++i, posX += span.StepX, posY += span.StepY) {
        const std::size_t sample = std::size_t((posY >> 8) * width + (posX >> 8));
        const int64_t u = 255 - int64_t(span.Mask[sample]);
        if (u == 0) continue;
        const uint32_t s = span.Bits[sample];
        const int64_t a = (steps - ((f0 * i) >> 10)) * u;
        const int64_t b = (steps - ((f1 * i) >> 10)) * u;
        const int64_t c = (steps - ((f2 * i) >> 10)) * u;
        w0 += a;
        w1 += b;
        w2 += c;
        s0 += a * int64_t((s >> 16) & 0xFF);
        s1 += b * int64_t((s >> 8) & 0xFF);
        s2 += c * int64_t(s & 0xFF);
    }
    weights[0] += w0;
    weights[1] += w1;
    weights[2] += w2;
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
}

bool MaskedKernelSupported(TMaskedKernelKind kind)
{
    if (kind != TMaskedKernelKind::FastAvx512) return true;
#if VELMORA_X86_KERNELS
    const TCpuFeatures& cpu = CpuFeatures();
    return cpu.Avx512F && cpu.Avx512BW && cpu.Avx512VL;
#else
    return false;
#endif
}

TMaskedKernelKind SelectedMaskedKernel()
{
    static const TMaskedKernelKind kind = CpuFeatures().ForceScalar ? TMaskedKernelKind::Scalar
                                          : MaskedKernelSupported(TMaskedKernelKind::FastAvx512)
                                              ? TMaskedKernelKind::FastAvx512
                                              : TMaskedKernelKind::Fast;
    return kind;
}

const char* MaskedKernelName(TMaskedKernelKind kind)
{
    switch (kind) {
    case TMaskedKernelKind::Scalar: return "scalar";
    case TMaskedKernelKind::Fast: return "fast";
    case TMaskedKernelKind::FastAvx512: return "fast-avx512";
    }
    return "?";
}

// The kernel's answers for the bundled row (ZoomKernelMaskedSpan.h).
struct TZoomMaskedRowKernel::TWalks final : TMaskedWalks {
    explicit TWalks(const TZoomMaskedRowKernel& kernel) : Kernel(kernel) {}
    bool SurelyClear(int32_t x0, int32_t x1, int32_t y) const override { return Kernel.SurelyClear(x0, x1, y); }
    int32_t FirstProtected(const TMaskedWalk& walk) const override
    {
        if (Kernel.SurelyClear(walk.X, walk.X, walk.Y)) return walk.Count;
        return Kernel.FirstProtected(walk);
    }
    uint32_t Crossing(const TMaskedWalk& walk, int32_t from, uint32_t p, uint8_t m0, const int64_t weights[3],
                      const int64_t sums[3]) const override
    {
        return Kernel.MaskedPixel(walk, from, p, m0, weights, sums);
    }
    const TZoomMaskedRowKernel& Kernel;
};

namespace {

// Samples i >= 0 with 0 <= (256 start + i step) >> 8 < size.
int64_t InsideCount(int64_t start, int64_t step, int64_t size)
{
    if (step > 0) return (256 * (size - start) - 1) / step + 1;
    if (step < 0) return 256 * start / -step + 1;
    return std::numeric_limits<int64_t>::max();
}

}  // namespace

TZoomMaskedRowKernel::TZoomMaskedRowKernel(const TZoomParams& params, const TProtectMask& mask, TMaskedKernelKind kind,
                                           TZoomKernelKind maskless, int32_t threads)
    : FParams(params), FMask(mask.Bytes()), FKind(MaskedKernelSupported(kind) ? kind : TMaskedKernelKind::Fast)
{
    if (FKind == TMaskedKernelKind::Scalar) return;
    FMaskless = std::make_unique<TZoomRowKernel>(params, maskless);
    const int32_t block = 1 << kBlockShift;
    FBlocksX = (params.Width + block - 1) >> kBlockShift;
    FBlocksY = (params.Height + block - 1) >> kBlockShift;
    // The two distance maps as they are worked out, with their border.
    const std::ptrdiff_t gridStride = FBlocksX + 2;
    std::vector<uint8_t> grids[2];
    for (auto& grid : grids) grid.assign(std::size_t(gridStride) * std::size_t(FBlocksY + 2), kFar);
    const bool vector = FKind == TMaskedKernelKind::FastAvx512;
    // Not cleared first: every word is written below.
    if (vector) FWordsByColumn.reset(new uint32_t[mask.PixelCount()]);
    // Bands of block rows, each on a thread of its own: which blocks hold a
    // protected pixel and which a pixel not fully protected (distance 0),
    // and the picture turned into columns.
    const auto setUpBand = [&](int32_t byBegin, int32_t byEnd) {
        for (int32_t by = byBegin; by < byEnd; ++by) {
            uint8_t* seeds[2] = {grids[0].data() + (by + 1) * gridStride + 1,
                                 grids[1].data() + (by + 1) * gridStride + 1};
            for (int32_t y = by * block; y < std::min(params.Height, (by + 1) * block); ++y) {
                const uint8_t* row = mask.Row(y);
                const int32_t whole = params.Width >> kBlockShift;
                for (int32_t bx = 0; bx < whole; ++bx) {
                    uint32_t bytes;  // the block's four pixels of this row
                    std::memcpy(&bytes, row + 4 * bx, 4);
                    if (bytes != 0) seeds[0][bx] = 0;
                    if (bytes != 0xFFFFFFFFu) seeds[1][bx] = 0;
                }
                for (int32_t x = whole << kBlockShift; x < params.Width; ++x) {
                    if (row[x] != 0) seeds[0][x >> kBlockShift] = 0;
                    if (row[x] != 255) seeds[1][x >> kBlockShift] = 0;
                }
            }
        }
#if VELMORA_X86_KERNELS
        if (vector)
            MaskedWordsByColumnAvx512(params.Bits, mask.Bytes(), params.Width, params.Height, byBegin * block,
                                      std::min(params.Height, byEnd * block), FWordsByColumn.get());
#endif
    };
    // Bands of whole tiles (8 block rows = 32 pixel rows); the last takes the rows left over.
    const std::size_t tileBands = std::size_t(std::max(1, FBlocksY / 8));
    ForEachPart(
        tileBands, threads,
        [&](std::size_t begin, std::size_t end) {
            setUpBand(int32_t(begin) * 8, end == tileBands ? FBlocksY : int32_t(end) * 8);
        },
        1);
    // The box round the protected pixels, in whole blocks.
    FProtected = TRect{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0, 0};
    for (int32_t by = 0; by < FBlocksY; ++by) {
        const uint8_t* seeds = grids[0].data() + (by + 1) * gridStride + 1;
        for (int32_t bx = 0; bx < FBlocksX; ++bx)
            if (seeds[bx] == 0) {
                FProtected.Left = std::min(FProtected.Left, bx * block);
                FProtected.Right = std::max(FProtected.Right, (bx + 1) * block);
                FProtected.Top = std::min(FProtected.Top, by * block);
                FProtected.Bottom = std::max(FProtected.Bottom, (by + 1) * block);
            }
    }
    // Both distance maps at once, one on each of two threads.
    ForEachPart(
        2, std::min(threads, 2),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t kind = begin; kind < end; ++kind)
                ChessboardDistances(grids[kind].data(), FBlocksX, FBlocksY);
        },
        1);
    // Joined, one word a block, and a word more for the gathers that read two.
    FDistances.assign(std::size_t(FBlocksX) * std::size_t(FBlocksY) + 1, 0);
    for (int32_t by = 0; by < FBlocksY; ++by) {
        const uint8_t* nearRow = grids[0].data() + (by + 1) * gridStride + 1;
        const uint8_t* openRow = grids[1].data() + (by + 1) * gridStride + 1;
        uint16_t* joined = FDistances.data() + std::size_t(by) * std::size_t(FBlocksX);
        for (int32_t bx = 0; bx < FBlocksX; ++bx) joined[bx] = uint16_t(nearRow[bx] | openRow[bx] << 8);
    }
    if (!vector) return;
    // The bundled row walks with the maskless kernel's tables and gathers
    // from the maps (their indices must fit an int32).
    FTables = std::make_unique<TZoomTables>();
    if (!BuildZoomTables(*FTables, params, 16) ||
        int64_t(params.Width) * params.Height > std::numeric_limits<int32_t>::max())
        FTables.reset();
    FVnni = maskless == TZoomKernelKind::Avx512Vnni && ZoomKernelSupported(maskless);
    FMaps = TMaskedMaps{FDistances.data(), FBlocksX, FWordsByColumn.get(), params.Height};
    const int32_t falloff[3] = {params.FalloffR, params.FalloffG, params.FalloffB};
    for (int c = 0; c < 3; ++c) {
        FDrops[c].resize(kMaskedDropTable);
        for (int32_t j = 0; j < kMaskedDropTable; ++j) FDrops[c][std::size_t(j)] = (falloff[c] * j) >> 10;
    }
}

TZoomMaskedRowKernel::~TZoomMaskedRowKernel() = default;

std::size_t TZoomMaskedRowKernel::BlockOf(const TMaskedWalk& walk, int32_t i) const
{
    return std::size_t(walk.Row(i) >> kBlockShift) * std::size_t(FBlocksX) + std::size_t(walk.Col(i) >> kBlockShift);
}

bool TZoomMaskedRowKernel::PrepareWalk(int32_t x, int32_t y, TMaskedWalk& walk) const
{
    walk.X = x;
    walk.Y = y;
    TWalkShape shape;
    if (!WalkShape(FParams, x, y, shape)) return false;
    walk.Steps = shape.Steps;
    walk.StepX = shape.StepX;
    walk.StepY = shape.StepY;
    const int64_t count = std::min(
        {walk.Steps, InsideCount(x, walk.StepX, FParams.Width), InsideCount(y, walk.StepY, FParams.Height)});
    walk.Count = int32_t(count);
    return count > 1;
}

// A straight walk's samples lie between the pixel and Length/1024 of the way
// to the spot on both axes (i < steps <= Length span / 1024, and the minor
// step is truncated toward zero): a box that misses every protected pixel
// clears the walk without working it out. Both ends of that reach, rounded
// away from the pixel, grow with the pixel's column (by at most one a
// column, with Length in 0..1024), so pixels x0..x1 reach no further than the low end of x0's and
// the high end of x1's.
bool TZoomMaskedRowKernel::SurelyClear(int32_t x0, int32_t x1, int32_t y) const
{
    if (ZoomTwistTurns(FParams.Twist)) return false;
    if (x0 != x1 && (FParams.Length < 0 || FParams.Length > 1024)) return false;  // the growth above needs these
    const auto reach = [this](int64_t from, int64_t to, int64_t& low, int64_t& high) {
        const int64_t d = to - from;
        const int64_t part = ((d < 0 ? -d : d) * FParams.Length + 1023) >> 10;  // rounded away from the pixel
        low = d < 0 ? from - part : from;
        high = d < 0 ? from : from + part;
    };
    int64_t low, high, unused, y0, y1;
    reach(x0, FParams.Spot.X, low, unused);
    reach(x1, FParams.Spot.X, unused, high);
    reach(y, FParams.Spot.Y, y0, y1);
    return high < FProtected.Left || low >= FProtected.Right || y1 < FProtected.Top || y0 >= FProtected.Bottom;
}

int32_t TZoomMaskedRowKernel::FirstProtected(const TMaskedWalk& walk) const
{
    for (int32_t i = 0; i < walk.Count;) {
        const int32_t distance = FDistances[BlockOf(walk, i)] & 0xFF;
        if (distance > 0) {
            i += Beyond(distance);
            continue;
        }
        if (FMask[std::size_t(walk.Row(i)) * std::size_t(FParams.Width) + std::size_t(walk.Col(i))] != 0) return i;
        ++i;
    }
    return walk.Count;
}

// The stretches to sum, gathered as the walk goes: neighbouring samples join
// into one stretch, so the vector loop runs long.
struct TZoomMaskedRowKernel::TSums {
    TMaskedSpan Span;
    bool Vector = false;
    int64_t Weights[3] = {0, 0, 0};
    int64_t Sums[3] = {0, 0, 0};
    // With Span.LowBits: the low plane's S_c.
    int64_t LowSums[3] = {0, 0, 0};
    void Add(int32_t begin, int32_t end, bool clear)
    {
        if (Span.End == begin && Span.Clear == clear) {
            Span.End = end;
            return;
        }
        Flush();
        Span.Begin = begin;
        Span.End = end;
        Span.Clear = clear;
    }
    void Flush()
    {
        if (Span.Begin >= Span.End) return;
        const bool twoPlanes = Span.LowBits != nullptr;
#if VELMORA_X86_KERNELS
        if (Vector && Span.End - Span.Begin >= kVectorStretch) {
            if (twoPlanes)
                MaskedSpanSumsTwoPlanesAvx512(Span, Weights, Sums, LowSums);
            else
                MaskedSpanSumsAvx512(Span, Weights, Sums);
            return;
        }
#endif
        MaskedSpanSumsScalar(Span, Weights, Sums);
        if (!twoPlanes) return;
        TMaskedSpan low = Span;
        low.Bits = Span.LowBits;
        int64_t unused[3] = {0, 0, 0};
        MaskedSpanSumsScalar(low, unused, LowSums);
    }
};

// Samples from .. Count-1: stretches in fully protected blocks add nothing
// and are skipped, as Beyond() says (by the distance to every block with
// a pixel not fully protected); stretches in blocks clear of the mask are
// summed as clear. Both only when they are at least kMixedStretch long, so
// that a mask of specks does not cut the sums into short stretches; from
// any other block the next kMixedStretch samples are summed with the mask,
// whatever blocks they reach.
void TZoomMaskedRowKernel::SumWalk(const TMaskedWalk& walk, int32_t from, TSums& sums) const
{
    for (int32_t i = from; i < walk.Count;) {
        const uint16_t distances = FDistances[BlockOf(walk, i)];
        if (const int32_t skipped = Beyond(distances >> 8); skipped >= kMixedStretch) {
            i += skipped;
            continue;
        }
        if (const int32_t clear = Beyond(distances & 0xFF); clear >= kMixedStretch) {
            const int32_t end = std::min(walk.Count, i + clear);
            sums.Add(i, end, true);
            i = end;
            continue;
        }
        const int32_t end = std::min(walk.Count, i + kMixedStretch);
        sums.Add(i, end, false);
        i = end;
    }
}

uint32_t TZoomMaskedRowKernel::MaskedPixel(const TMaskedWalk& walk, int32_t from, uint32_t p, uint8_t m0,
                                           const int64_t weights[3], const int64_t sums0[3]) const
{
    if (walk.Steps >= kWideSteps) return ZoomPixelMaskedScalar(FParams, FMask, walk.X, walk.Y);  // from is 0 then
    int64_t totals[3] = {weights[0], weights[1], weights[2]};
    int64_t sums[3] = {sums0[0], sums0[1], sums0[2]};
    CrossingSums(walk, from, totals, sums);
    return MaskedBlend(p, m0, FParams.Density, totals, sums);
}

bool TZoomMaskedRowKernel::WalkMeetsMask(int32_t x, int32_t y, TMaskedWalk& walk) const
{
    return !SurelyClear(x, x, y) && PrepareWalk(x, y, walk) && FirstProtected(walk) < walk.Count;
}

void TZoomMaskedRowKernel::CrossingSums(const TMaskedWalk& walk, int32_t from, int64_t weights[3],
                                        int64_t sums[3]) const
{
    CrossingSums(nullptr, walk, from, weights, sums, nullptr);
}

void TZoomMaskedRowKernel::CrossingSums(const TZoomMaskedRowKernel& low, const TMaskedWalk& walk, int32_t from,
                                        int64_t weights[3], int64_t sums[3], int64_t lowSums[3]) const
{
    CrossingSums(&low, walk, from, weights, sums, lowSums);
}

void TZoomMaskedRowKernel::CrossingSums(const TZoomMaskedRowKernel* low, const TMaskedWalk& walk, int32_t from,
                                        int64_t weights[3], int64_t sums[3], int64_t lowSums[3]) const
{
    TSums stretches;
    for (int c = 0; c < 3; ++c) {
        stretches.Weights[c] = weights[c];
        stretches.Sums[c] = sums[c];
    }
    stretches.Span = TMaskedSpan{FParams.Bits,
                                 FMask,
                                 {FDrops[0].data(), FDrops[1].data(), FDrops[2].data()},
                                 FWordsByColumn.get(),
                                 FParams.Height,
                                 FParams.Width,
                                 walk.X,
                                 walk.Y,
                                 int32_t(walk.StepX),
                                 int32_t(walk.StepY),
                                 walk.Steps,
                                 {FParams.FalloffR, FParams.FalloffG, FParams.FalloffB},
                                 0,
                                 0};
    stretches.Vector = FKind == TMaskedKernelKind::FastAvx512 && walk.Steps <= kMaskedVectorMaxSteps;
    stretches.Span.GatherColumns = int64_t(FParams.Width) * FParams.Height <= std::numeric_limits<int32_t>::max();
    if (low) {
        stretches.Span.LowBits = low->FParams.Bits;
        stretches.Span.LowWordsByColumn = low->FWordsByColumn.get();
        for (int c = 0; c < 3; ++c) stretches.LowSums[c] = lowSums[c];
    }
    SumWalk(walk, from, stretches);
    stretches.Flush();
    for (int c = 0; c < 3; ++c) {
        weights[c] = stretches.Weights[c];
        sums[c] = stretches.Sums[c];
        if (low) lowSums[c] = stretches.LowSums[c];
    }
}

void TZoomMaskedRowKernel::Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out) const
{
    const uint32_t* source = FParams.Bits + std::size_t(y) * std::size_t(FParams.Width);
    const uint8_t* mask = FMask + std::size_t(y) * std::size_t(FParams.Width);
    if (FKind == TMaskedKernelKind::Scalar) {
        for (int32_t x = xBegin; x < xEnd; ++x) out[x] = ZoomPixelMaskedScalar(FParams, FMask, x, y);
        return;
    }
#if VELMORA_X86_KERNELS
    if (FTables) {
        MaskedRowAvx512(FParams, *FTables, FMask, FMaps, TWalks(*this), FVnni, y, xBegin, xEnd, out);
        return;
    }
#endif
    SplitMaskedRow(
        mask, xBegin, xEnd,
        [&](int32_t x, TMaskedWalk& walk) {
            return !SurelyClear(x, x, y) && PrepareWalk(x, y, walk) && FirstProtected(walk) < walk.Count;
        },
        [&](int32_t begin, int32_t end, bool partly) {
            FMaskless->Row(y, begin, end, out);
            if (partly)
                for (int32_t r = begin; r < end; ++r)
                    if (mask[r] != 0) out[r] = BlendOwn(source[r], out[r], mask[r]);
        },
        [&](int32_t x, bool crossing, const TMaskedWalk& walk) {
            static constexpr int64_t kNone[3] = {0, 0, 0};
            out[x] = crossing ? MaskedPixel(walk, 0, source[x], mask[x], kNone, kNone) : source[x];
        });
}

void TZoomMaskedRowKernel::Band(int32_t yBegin, int32_t yEnd, uint32_t* out, std::size_t stride,
                                int32_t tileWidth) const
{
    if (tileWidth <= 0) tileWidth = FParams.Width;
    for (int32_t x0 = 0; x0 < FParams.Width; x0 += tileWidth) {
        const int32_t x1 = std::min(FParams.Width, x0 + tileWidth);
        for (int32_t y = yBegin; y < yEnd; ++y) Row(y, x0, x1, out + std::size_t(y - yBegin) * stride);
    }
}

}  // namespace velmora
