/*
 * Computes a masked burst over pictures held as two byte planes, a reference pixel by pixel and
 * faster rows that must give the same words. The constructor settles which helpers exist, and
 * Row() chooses its path by them: the reference for each pixel, the bundled AVX-512 row, or a
 * split into clear runs and single pixels. Pixels whose walks meet the mask end in Crossing(),
 * which sums both planes and shares its final blend with the reference. Row() and Band() change no
 * member, so threads can work on different rows of one kernel.
 */
#include "zoom/DeepZoomKernelMasked.h"

#include <algorithm>

#include "base/CpuFeatures.h"
#include "zoom/DeepZoomKernelMaskedRow.h"
#include "zoom/ZoomKernelMasked.h"
#include "zoom/ZoomKernelMaskedSpan.h"
#include "zoom/ZoomKernelWalk.h"

namespace velmora {

namespace {

// Walks this long or longer sum in 128 bits (the opening comment's widths).
constexpr int64_t kWideSteps = int64_t(1) << 23;

// out_c = (m0 p_c + (255 - m0) burst_c + 127) div 255 for the pixel whose
// plane words high and low hold, which receive the result; the fourth bytes stay.
template <class TSum>
void DeepMaskedBlend(int m0, int32_t density, const TSum weights[3], const TSum sums[3], uint32_t& high, uint32_t& low)
{
    // All three results are collected before either plane word is written, because each channel's
    // own value is read from those same words.
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t own = DeepChannel(high, low, c);
        int64_t burst = own;
        if (weights[c] != 0) {
            // Adding half the weight rounds to nearest: W = 10 and S = 25 give (5 + 25) / 10 = 3.
            // A zero weight must not get here; it leaves burst at the pixel's own value.
            const int64_t avg = static_cast<int64_t>((weights[c] / 2 + sums[c]) / weights[c]);
            burst = (int64_t(density) * avg + int64_t(1024 - density) * own) / 1024;
        }
        // With m0 = 128, own = 1000 and burst = 2000 this is (128000 + 254000 + 127) / 255 = 1498.
        // Two values up to 65535 blend to at most 65535, so the result fits its two bytes.
        out[c] = uint32_t((int64_t(m0) * own + int64_t(255 - m0) * burst + 127) / 255);
    }
    SetDeepChannels(out, high, low);
}

// TSum is the width of the sums, which the caller picks from steps. On entry high and low must
// hold the pixel's own words, since the closing blend reads them as p.
template <class TSum>
void DeepMaskedPixelReference(const TDeepZoomParams& d, const uint8_t* mask, int32_t x, int32_t y, int64_t steps,
                              uint32_t& high, uint32_t& low)
{
    const TZoomParams& k = d.Walk;
    const std::size_t width = std::size_t(k.Width);
    int64_t stepX, stepY;
    DeepZoomWalkStep(k, x, y, stepX, stepY);
    const int32_t falloff[3] = {k.FalloffR, k.FalloffG, k.FalloffB};
    TSum weights[3] = {0, 0, 0};
    TSum sums[3] = {0, 0, 0};
    // Positions count in 1/256 pixel, so sample 0 is the pixel itself.
    int64_t posX = 256 * int64_t(x);
    int64_t posY = 256 * int64_t(y);
    for (int64_t i = 0; i < steps; ++i, posX += stepX, posY += stepY) {
        // The shift rounds down where a division would round towards zero: position -1 gives
        // column -1 and ends the walk, while -1 / 256 would give column 0.
        const int64_t col = posX >> 8;  // floor
        const int64_t row = posY >> 8;
        // A straight walk that has left the picture never comes back.
        if (col < 0 || col >= k.Width || row < 0 || row >= k.Height) break;
        const std::size_t at = std::size_t(row) * width + std::size_t(col);
        const int64_t u = 255 - int64_t(mask[at]);
        for (int c = 0; c < 3; ++c) {
            // For steps = 100, falloff 512 and i = 10 the weight is 100 - 5120 / 1024 = 95; a mask
            // byte of 55 makes u = 200 and wu = 19000.
            const TSum wu = TSum(steps - falloff[c] * i / 1024) * u;
            weights[c] += wu;
            sums[c] += wu * TSum(DeepChannel(k.Bits[at], d.LowBits[at], c));
        }
    }
    DeepMaskedBlend(mask[std::size_t(y) * width + std::size_t(x)], k.Density, weights, sums, high, low);
}

// The blend of a maskless burst's words with the pixel's own by its mask m0.
void BlendOwn(uint32_t sourceHigh, uint32_t sourceLow, int m0, uint32_t& high, uint32_t& low)
{
    uint32_t out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = uint32_t((m0 * int64_t(DeepChannel(sourceHigh, sourceLow, c)) +
                           (255 - m0) * int64_t(DeepChannel(high, low, c)) + 127) /
                          255);
    SetDeepChannels(out, high, low);
}

}  // namespace

void DeepZoomPixelMaskedScalar(const TDeepZoomParams& d, const uint8_t* mask, int32_t x, int32_t y, uint32_t& high,
                               uint32_t& low)
{
    // The source words are loaded first because they are both the blend's input and the finished
    // result when the pixel has no steps.
    const std::size_t at = std::size_t(y) * std::size_t(d.Walk.Width) + std::size_t(x);
    high = d.Walk.Bits[at];
    low = d.LowBits[at];
    const int64_t steps = ZoomPixelSteps(d.Walk, x, y);
    if (steps <= 0) return;
    if (steps < kWideSteps) return DeepMaskedPixelReference<int64_t>(d, mask, x, y, steps, high, low);
    DeepMaskedPixelReference<__int128>(d, mask, x, y, steps, high, low);
}

namespace {

// Scalar leaves the switch for the return below it, which also catches a value outside the enum.
TMaskedKernelKind PlaneKind(TDeepMaskedKernelKind kind)
{
    switch (kind) {
    case TDeepMaskedKernelKind::Scalar: break;
    case TDeepMaskedKernelKind::Fast: return TMaskedKernelKind::Fast;
    case TDeepMaskedKernelKind::FastAvx512: return TMaskedKernelKind::FastAvx512;
    }
    return TMaskedKernelKind::Scalar;
}

}  // namespace

bool DeepMaskedKernelSupported(TDeepMaskedKernelKind kind) { return MaskedKernelSupported(PlaneKind(kind)); }

// The choice is made once, on the first call, and then kept for the whole process; later changes
// to the environment have no effect.
TDeepMaskedKernelKind SelectedDeepMaskedKernel()
{
    static const TDeepMaskedKernelKind kind = CpuFeatures().ForceScalar ? TDeepMaskedKernelKind::Scalar
                                              : DeepMaskedKernelSupported(TDeepMaskedKernelKind::FastAvx512)
                                                  ? TDeepMaskedKernelKind::FastAvx512
                                                  : TDeepMaskedKernelKind::Fast;
    return kind;
}

const char* DeepMaskedKernelName(TDeepMaskedKernelKind kind) { return MaskedKernelName(PlaneKind(kind)); }

// A kind this processor cannot run becomes Fast. For Scalar the helper kernels stay null, so Row()
// has to test FKind before it touches them.
TDeepZoomMaskedRowKernel::TDeepZoomMaskedRowKernel(const TDeepZoomParams& params, const TProtectMask& mask,
                                                   TDeepMaskedKernelKind kind, TDeepZoomKernelKind maskless,
                                                   int32_t threads)
    : FParams(params), FMask(mask), FKind(DeepMaskedKernelSupported(kind) ? kind : TDeepMaskedKernelKind::Fast)
{
    if (FKind == TDeepMaskedKernelKind::Scalar) return;
    FMaskless = std::make_unique<TDeepZoomRowKernel>(params, maskless);
    // Only their maps, walks and sums are used, so their own maskless
    // kernels are the plain one. Each still builds the mask's distance maps
    // and its vector tables: the maps are made twice, a small part of a make
    // beside the walks.
    TZoomParams low = params.Walk;
    // Only the bitmap pointer differs from the high plane's parameters, so both 8-bit kernels walk
    // the same samples with the same weights.
    low.Bits = params.LowBits;
    FHigh = std::make_unique<TZoomMaskedRowKernel>(params.Walk, mask, PlaneKind(FKind), TZoomKernelKind::Scalar,
                                                   threads);
    FLow = std::make_unique<TZoomMaskedRowKernel>(low, mask, PlaneKind(FKind), TZoomKernelKind::Scalar, threads);
    // The bundled row needs vector kernels on both the masked and the maskless side. Without
    // FTables, Row() takes the split path.
    if (FKind != TDeepMaskedKernelKind::FastAvx512 || FMaskless->Kind() == TDeepZoomKernelKind::Scalar) return;
    FTables = std::make_unique<TZoomTables>();
    // Tables that cannot be built are dropped again, which sends Row() to the split path instead
    // of failing the make.
    if (!BuildZoomTables(*FTables, params.Walk, 16)) FTables.reset();
    FVnni = FMaskless->Kind() == TDeepZoomKernelKind::Avx512Vnni;
}

// Lets the bundled row ask its questions without knowing the kernel class. The high plane's kernel
// answers for both planes, as they share walk and mask. It holds just a reference, so it must not
// outlive the kernel; Row() makes one per call.
class TDeepZoomMaskedRowKernel::TWalks final : public TDeepMaskedWalks {
public:
    explicit TWalks(const TDeepZoomMaskedRowKernel& kernel) : Kernel(kernel) {}
    bool SurelyClear(int32_t x0, int32_t x1, int32_t y) const override { return Kernel.FHigh->SurelyClear(x0, x1, y); }
    int32_t FirstProtected(const TMaskedWalk& walk) const override { return Kernel.FHigh->FirstProtected(walk); }
    void Crossing(const TMaskedWalk& walk, int32_t from, uint8_t m0, const int64_t weights[3], const int64_t sums[3],
                  uint32_t& high, uint32_t& low) const override
    {
        Kernel.Crossing(walk, from, m0, weights, sums, high, low);
    }
    const TDeepZoomMaskedRowKernel& Kernel;
};

void TDeepZoomMaskedRowKernel::Crossing(const TMaskedWalk& walk, int32_t from, uint8_t m0, const int64_t weights0[3],
                                        const int64_t sums0[3], uint32_t& high, uint32_t& low) const
{
    if (walk.Steps >= kWideSteps) {  // from is 0 then: no bundle walks that far
        // The reference starts again from sample 0 and reloads the pixel's words, so the partial
        // sums passed in are not used here.
        DeepZoomPixelMaskedScalar(FParams, FMask.Bytes(), walk.X, walk.Y, high, low);
        return;
    }
    // The weights are the same over both planes: one pass sums both, the
    // low plane's added to the 16-bit sums so far.
    int64_t weights[3] = {weights0[0], weights0[1], weights0[2]};
    // The caller's sums are of 16-bit values already and take the low plane's share directly; the
    // high plane's are kept apart until they are scaled.
    int64_t sums[3] = {sums0[0], sums0[1], sums0[2]};
    int64_t sumsHigh[3] = {0, 0, 0};
    FHigh->CrossingSums(*FLow, walk, from, weights, sumsHigh, sums);
    // A value is 256 times its high byte plus its low byte, and so is a weighted sum of values:
    // bytes 18 and 52 stand for 4660.
    for (int c = 0; c < 3; ++c) sums[c] += 256 * sumsHigh[c];
    DeepMaskedBlend(m0, FParams.Walk.Density, weights, sums, high, low);
}

// Defined here because the header only declares the types its unique_ptr members own, and deleting
// them needs the full types.
TDeepZoomMaskedRowKernel::~TDeepZoomMaskedRowKernel() = default;

void TDeepZoomMaskedRowKernel::Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low) const
{
    const TZoomParams& k = FParams.Walk;
    if (FKind == TDeepMaskedKernelKind::Scalar) {
        for (int32_t x = xBegin; x < xEnd; ++x)
            DeepZoomPixelMaskedScalar(FParams, FMask.Bytes(), x, y, high[x], low[x]);
        return;
    }
#if VELMORA_X86_KERNELS
    if (FTables) {
        DeepMaskedRowAvx512(FParams, *FTables, FMask.Row(y), TWalks(*this), FVnni, y, xBegin, xEnd, high, low);
        return;
    }
#endif
    const std::size_t rowStart = std::size_t(y) * std::size_t(k.Width);
    const uint32_t* sourceHigh = k.Bits + rowStart;
    const uint32_t* sourceLow = FParams.LowBits + rowStart;
    const uint8_t* mask = FMask.Row(y);
    SplitMaskedRow(
        mask, xBegin, xEnd, [&](int32_t x, TMaskedWalk& walk) { return FHigh->WalkMeetsMask(x, y, walk); },
        [&](int32_t begin, int32_t end, bool partly) {
            // The maskless kernel writes the burst for the whole run, and pixels with a mask byte
            // of their own are then blended back towards the source. A byte of 0 can be skipped:
            // (255 burst + 127) / 255 is burst again.
            FMaskless->Row(y, begin, end, high, low);
            if (partly)
                for (int32_t r = begin; r < end; ++r)
                    if (mask[r] != 0) BlendOwn(sourceHigh[r], sourceLow[r], mask[r], high[r], low[r]);
        },
        [&](int32_t x, bool crossing, const TMaskedWalk& walk) {
            // The pixel's own words go in first: they are the result when the walk does not cross,
            // and the input p of the blend when it does.
            high[x] = sourceHigh[x];
            low[x] = sourceLow[x];
            static constexpr int64_t kNone[3] = {0, 0, 0};
            if (crossing) Crossing(walk, 0, mask[x], kNone, kNone, high[x], low[x]);
        });
}

// Works through the band in column strips, finishing all its rows in one strip before the next.
// Width 1000 with tiles of 400 gives 0..400, 400..800 and 800..1000; a tile width of 0 or less
// means whole rows.
void TDeepZoomMaskedRowKernel::Band(int32_t yBegin, int32_t yEnd, TDeepBitmap& result, int32_t tileWidth) const
{
    const int32_t width = FParams.Walk.Width;
    if (tileWidth <= 0) tileWidth = width;
    for (int32_t x0 = 0; x0 < width; x0 += tileWidth) {
        const int32_t x1 = std::min(width, x0 + tileWidth);
        for (int32_t y = yBegin; y < yEnd; ++y) Row(y, x0, x1, result.High.ScanLine(y), result.Low.ScanLine(y));
    }
}

}  // namespace velmora
