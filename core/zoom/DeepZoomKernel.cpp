// The 16-bit zoom kernel: the scalar reference and the one place that picks
// a path for this process. The walk's geometry comes from the 8-bit kernel.
#include "zoom/DeepZoomKernel.h"

#include <algorithm>

#include "base/CpuFeatures.h"
#include "zoom/ZoomKernelWalk.h"

namespace velmora {

namespace {

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The 8-bit kernel whose walks a 16-bit kind runs on each byte plane: it is
// supported where that one is, and goes by its name.
TZoomKernelKind WalkKernel(TDeepZoomKernelKind kind)
{
    switch (kind) {
    // The scalar kind, and a value outside the enum, fall through to the return after the switch.
    case TDeepZoomKernelKind::Scalar: break;
    case TDeepZoomKernelKind::Avx512: return TZoomKernelKind::Avx512;
    case TDeepZoomKernelKind::Avx512Vnni: return TZoomKernelKind::Avx512Vnni;
    }
    return TZoomKernelKind::Scalar;
}

TDeepZoomKernelKind SetupDeepZoomKernel()
{
    if (CpuFeatures().ForceScalar) return TDeepZoomKernelKind::Scalar;
    // VNNI is tried first because its target is the plain AVX-512 set plus one extension; tried
    // second, it would lose to the plain path on CPUs that have both.
    if (DeepZoomKernelSupported(TDeepZoomKernelKind::Avx512Vnni)) return TDeepZoomKernelKind::Avx512Vnni;
    if (DeepZoomKernelSupported(TDeepZoomKernelKind::Avx512)) return TDeepZoomKernelKind::Avx512;
    return TDeepZoomKernelKind::Scalar;
}

}  // namespace

void DeepZoomBlend(int32_t density, const int64_t weights[3], const int64_t sums[3], uint32_t& high, uint32_t& low)
{
    uint32_t out[3];
    for (int c = 0; c < 3; ++c) {
        // Adding half the weight before dividing rounds to nearest: weights 10 and sums 1005 give
        // 1010 / 10 = 101. A weight must not be zero, which holds once a walk has taken its first
        // sample.
        const int64_t avg = (weights[c] / 2 + sums[c]) / weights[c];
        const int64_t own = DeepChannel(high, low, c);
        // Density 512 with avg 101 and own 50 gives 77312 / 1024 = 75, the half dropped. All three
        // channels are worked out before high and low are overwritten, since own is read from
        // them.
        out[c] = uint32_t((int64_t(density) * avg + int64_t(1024 - density) * own) / 1024);
    }
    SetDeepChannels(out, high, low);
}

void SetDeepChannels(const uint32_t out[3], uint32_t& high, uint32_t& low)
{
    // Saved first because the split overwrites both words; the OR below relies on it leaving the
    // fourth bytes clear.
    const uint32_t fourthHigh = high & 0xFF000000u, fourthLow = low & 0xFF000000u;
    SplitDeepPixel(out[0], out[1], out[2], high, low);
    high |= fourthHigh;
    low |= fourthLow;
}

void DeepZoomWalkStep(const TZoomParams& k, int32_t x, int32_t y, int64_t& stepX, int64_t& stepY)
{
    const TWidePoint target = TwistTargetWide(x, y, k.Spot, k.Twist);
    const int64_t dx = target.X - x;
    const int64_t dy = target.Y - y;
    // The longer axis moves one whole pixel per sample: dx = -4, dy = 3 gives steps -256 and 192.
    // The aim point must differ from the pixel, as two zero distances would divide by zero here;
    // DeepZoomPixelScalar checks the step count before it calls.
    if (Abs64(dx) >= Abs64(dy)) {
        stepX = dx > 0 ? 256 : -256;
        stepY = 256 * dy / Abs64(dx);
    } else {
        stepY = dy > 0 ? 256 : -256;
        stepX = 256 * dx / Abs64(dy);
    }
}

TDeepZoomParams DeepZoomParams(const TZoomParams& settings, const TDeepBitmap& source)
{
    TDeepZoomParams params;
    params.Walk = settings;
    // Only pointers to the planes are kept, so the source must outlive the params and any kernel
    // built on them.
    params.Walk.Bits = source.High.Bits();
    params.Walk.Width = source.Width();
    params.Walk.Height = source.Height();
    params.LowBits = source.Low.Bits();
    return params;
}

void DeepZoomPixelScalar(const TDeepZoomParams& d, int32_t x, int32_t y, uint32_t& high, uint32_t& low)
{
    const TZoomParams& k = d.Walk;
    const std::size_t width = std::size_t(k.Width);
    // The pixel's own words go in first: they are the result when there is no walk, and the blend
    // reads them as its own share.
    high = k.Bits[std::size_t(y) * width + std::size_t(x)];
    low = d.LowBits[std::size_t(y) * width + std::size_t(x)];
    const int64_t steps = ZoomPixelSteps(k, x, y);
    if (steps <= 0) return;

    int64_t stepX, stepY;
    DeepZoomWalkStep(k, x, y, stepX, stepY);
    const int32_t falloff[3] = {k.FalloffR, k.FalloffG, k.FalloffB};
    int64_t weights[3] = {0, 0, 0};
    int64_t sums[3] = {0, 0, 0};
    int64_t posX = 256 * int64_t(x);
    int64_t posY = 256 * int64_t(y);
    for (int64_t i = 0; i < steps; ++i, posX += stepX, posY += stepY) {
        // The shift matters left of and above the picture: -85 >> 8 is -1 and ends the walk, where
        // -85 / 256 would be 0 and sample the edge again.
        const int64_t col = posX >> 8;  // floor
        const int64_t row = posY >> 8;
        // A straight walk that has left the picture never comes back.
        if (col < 0 || col >= k.Width || row < 0 || row >= k.Height) break;
        const std::size_t at = std::size_t(row) * width + std::size_t(col);
        for (int c = 0; c < 3; ++c) {
            // With falloff at most 1024 and i below steps, the weight stays at least 1: steps 4,
            // falloff 512, i = 3 gives 4 - 1 = 3.
            const int64_t w = steps - falloff[c] * i / 1024;
            weights[c] += w;
            sums[c] += w * int64_t(DeepChannel(k.Bits[at], d.LowBits[at], c));
        }
    }
    DeepZoomBlend(k.Density, weights, sums, high, low);
}

bool DeepZoomKernelSupported(TDeepZoomKernelKind kind) { return ZoomKernelSupported(WalkKernel(kind)); }

TDeepZoomKernelKind SelectedDeepZoomKernel()
{
    static const TDeepZoomKernelKind kind = SetupDeepZoomKernel();
    return kind;
}

const char* DeepZoomKernelName(TDeepZoomKernelKind kind) { return ZoomKernelName(WalkKernel(kind)); }

int64_t DeepZoomWeightSum(const TZoomTables& t, int c, int64_t count, int64_t steps)
{
    const int64_t blocks = count / kZoomBlock, rest = count % kZoomBlock, f = t.Falloff[c];
    // Sample 1024 b + j drops f b more than sample j, so whole blocks need only the prefix sums.
    // For count 2050 and f 512: 524288 + 2 * 261632 + 2048 + 0 = 1049600.
    const int64_t drops = f * kZoomBlock * (blocks * (blocks - 1) / 2) + blocks * t.Prefix[c][kZoomBlock] +
                          rest * f * blocks + t.Prefix[c][rest];
    return count * steps - drops;
}

TDeepZoomRowKernel::TDeepZoomRowKernel(const TDeepZoomParams& params, TDeepZoomKernelKind kind)
    : FParams(params), FKind(DeepZoomKernelSupported(kind) ? kind : TDeepZoomKernelKind::Scalar)
{
    if (FKind == TDeepZoomKernelKind::Scalar) return;
    FTables = std::make_unique<TZoomTables>();
    // If the tables can't be built the run drops to the scalar path, so Kind() may differ from the
    // kind asked for. A fast kind therefore implies built tables, which Row() dereferences
    // unchecked.
    if (!BuildZoomTables(*FTables, params.Walk, 16)) FKind = TDeepZoomKernelKind::Scalar;
}

TDeepZoomRowKernel::~TDeepZoomRowKernel() = default;

void TDeepZoomRowKernel::Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* high, uint32_t* low) const
{
#if VELMORA_X86_KERNELS
    if (FKind == TDeepZoomKernelKind::Avx512) return DeepZoomRowAvx512(FParams, *FTables, y, xBegin, xEnd, high, low);
    if (FKind == TDeepZoomKernelKind::Avx512Vnni)
        return DeepZoomRowAvx512Vnni(FParams, *FTables, y, xBegin, xEnd, high, low);
#endif
    for (int32_t x = xBegin; x < xEnd; ++x) DeepZoomPixelScalar(FParams, x, y, high[x], low[x]);
}

void TDeepZoomRowKernel::Band(int32_t yBegin, int32_t yEnd, TDeepBitmap& result, int32_t tileWidth) const
{
    // Tiles of a few rows reuse the wedge of source their walks have just read.
    const int32_t width = FParams.Walk.Width;
    // A width of zero or less means one tile over the whole row; left at zero, the loop below
    // would never advance.
    if (tileWidth <= 0) tileWidth = width;
    for (int32_t x0 = 0; x0 < width; x0 += tileWidth) {
        const int32_t x1 = std::min(width, x0 + tileWidth);
        for (int32_t y = yBegin; y < yEnd; ++y) Row(y, x0, x1, result.High.ScanLine(y), result.Low.ScanLine(y));
    }
}

}  // namespace velmora
