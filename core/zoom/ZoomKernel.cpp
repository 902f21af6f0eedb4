// The zoom burst kernel: the scalar reference, the per-pixel set-up shared by
// the fast paths, and the one place that picks a path for this process.
#include "zoom/ZoomKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/CpuFeatures.h"
#include "zoom/ZoomKernelWalk.h"

namespace velmora {

namespace {

// The aim vector turned by a twist index: u = (Ux dx + Uy dy) / D, v = (Vx dx + Vy dy) / D.
struct TTwistRow {
    int32_t Ux, Uy, Vx, Vy;
    int32_t Divisor;  // index into kTwistDivisors
};

// The divisors are the lengths of the coefficient pairs (sqrt 26, 13, sqrt 13,
// sqrt 2) held as these decimal constants, so the turn keeps the vector's length.
constexpr long double kTwistDivisors[4] = {5.09901951L, 13.0L, 3.60555128L, 1.41421356L};
constexpr double kTwistInverses[4] = {1.0 / 5.09901951, 1.0 / 13.0, 1.0 / 3.60555128, 1.0 / 1.41421356};

// Index twist + 7; a positive index turns counter-clockwise on the screen.
constexpr TTwistRow kTwistRows[15] = {
    {1, -5, 5, 1, 0},    // -7
    {5, -12, 12, 5, 1},  // -6
    {2, -3, 3, 2, 2},    // -5
    {1, -1, 1, 1, 3},    // -4
    {3, -2, 2, 3, 2},    // -3
    {12, -5, 5, 12, 1},  // -2
    {5, -1, 1, 5, 0},    // -1
    {0, 0, 0, 0, 0},     //  0 (no turn)
    {5, 1, -1, 5, 0},    //  1
    {12, 5, -5, 12, 1},  //  2
    {3, 2, -2, 3, 2},    //  3
    {1, 1, -1, 1, 3},    //  4
    {2, 3, -3, 2, 2},    //  5
    {5, 12, -12, 5, 1},  //  6
    {1, 5, -5, 1, 0},    //  7
};

bool TwistTurns(int32_t twist) { return twist != 0 && twist >= -7 && twist <= 7; }

int64_t RoundQuotient(int64_t numerator, int32_t divisor)
{
    return int64_t(roundevenl(static_cast<long double>(numerator) / kTwistDivisors[divisor]));
}

// The same rounding from a double quotient when that quotient is clearly off
// a half-integer; the extended division decides only the near ties. The
// double quotient is within |q| 2^-50 of the extended one (three roundings of
// 2^-53 and the divisor's own), so a margin of |q| 2^-46 is safe.
inline int64_t RoundQuotientFast(int64_t numerator, int32_t divisor)
{
    const double q = static_cast<double>(numerator) * kTwistInverses[divisor];
    const int64_t t = static_cast<int64_t>(q);  // |q| < 2^40: exact truncation
    const int64_t floorQ = t - (q < static_cast<double>(t));
    const double fraction = q - static_cast<double>(floorQ);  // exact
    if (std::fabs(fraction - 0.5) > std::fabs(q) * 0x1p-46 + 0x1p-40) return floorQ + (fraction > 0.5);
    return RoundQuotient(numerator, divisor);
}

inline int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

inline int Channel(uint32_t word, int c) { return int((word >> (16 - 8 * c)) & 0xFF); }

// (d16 - r16) * full div d16, truncating toward zero; the product may pass 64 bits.
inline int64_t WalkSteps(int64_t d16, int64_t r16, int64_t full)
{
    const __int128 product = static_cast<__int128>(d16 - r16) * full;
    if (product >= std::numeric_limits<int64_t>::min() && product <= std::numeric_limits<int64_t>::max())
        return static_cast<int64_t>(product) / d16;
    return static_cast<int64_t>(product / d16);
}

// out_c = (density * avg_c + (1024 - density) * p_c) div 1024, avg_c rounded half up.
inline uint32_t Blend(uint32_t p, int32_t density, const int64_t weights[3], const int64_t sums[3])
{
    uint32_t word = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int64_t avg = (weights[c] / 2 + sums[c]) / weights[c];
        const int64_t out = (int64_t(density) * avg + int64_t(1024 - density) * Channel(p, c)) / 1024;
        word |= uint32_t(out) << (16 - 8 * c);
    }
    return word;
}

}  // namespace

bool ZoomTwistTurns(int32_t twist) { return TwistTurns(twist); }

bool ZoomTwistCoefficients(int32_t twist, double& ux, double& uy, double& vx, double& vy, double& inverse)
{
    if (!TwistTurns(twist)) return false;
    const TTwistRow& row = kTwistRows[twist + 7];
    ux = row.Ux;
    uy = row.Uy;
    vx = row.Vx;
    vy = row.Vy;
    inverse = kTwistInverses[row.Divisor];
    return true;
}

int64_t ApproxDistance16Wide(int64_t a, int64_t b)
{
    if (a == 0 || b == 0) return 16 * (a + b);
    const int64_t big = std::max(a, b);
    const int64_t small = std::min(a, b);
    if (big < (int64_t(1) << 30)) return 16 * big + (7 * small * small + big / 2) / big;
    const __int128 numerator = static_cast<__int128>(7) * small * small + big / 2;
    return 16 * big + static_cast<int64_t>(numerator / big);
}

TWidePoint TwistTargetWide(int64_t x, int64_t y, TPoint spot, int32_t twist)
{
    if (!TwistTurns(twist)) return TWidePoint{spot.X, spot.Y};
    const int64_t dx = spot.X - x;
    const int64_t dy = spot.Y - y;
    const TTwistRow& row = kTwistRows[twist + 7];
    const int64_t u = RoundQuotient(row.Ux * dx + row.Uy * dy, row.Divisor);
    const int64_t v = RoundQuotient(row.Vx * dx + row.Vy * dy, row.Divisor);
    return TWidePoint{x + u, y + v};
}

uint32_t ZoomPixelScalar(const TZoomParams& k, int32_t x, int32_t y)
{
    const uint32_t p = k.Bits[std::size_t(y) * std::size_t(k.Width) + std::size_t(x)];
    const TWidePoint target = TwistTargetWide(x, y, k.Spot, k.Twist);
    if (target.X == x && target.Y == y) return p;

    const int64_t dx = target.X - x;
    const int64_t dy = target.Y - y;
    int64_t span, stepX, stepY;
    if (Abs64(dx) >= Abs64(dy)) {
        span = Abs64(dx);
        stepX = dx > 0 ? 256 : -256;
        stepY = 256 * dy / span;
    } else {
        span = Abs64(dy);
        stepY = dy > 0 ? 256 : -256;
        stepX = 256 * dx / span;
    }
    const int64_t full = int64_t(k.Length) * span / 1024;
    const int64_t d16 = ApproxDistance16Wide(Abs64(int64_t(x) - k.Spot.X), Abs64(int64_t(y) - k.Spot.Y));
    const int64_t r16 = 16 * int64_t(k.SpotRadiusPixels);
    const int64_t steps = WalkSteps(d16, r16, full);
    if (steps <= 0) return p;

    const int32_t falloff[3] = {k.FalloffR, k.FalloffG, k.FalloffB};
    int64_t weights[3] = {0, 0, 0};
    int64_t sums[3] = {0, 0, 0};
    int64_t posX = 256 * int64_t(x);
    int64_t posY = 256 * int64_t(y);
    for (int64_t i = 0; i < steps; ++i) {
        const int64_t col = posX >> 8;  // floor
        const int64_t row = posY >> 8;
        // A straight walk that has left the picture never comes back, so the
        // rest of it would add nothing.
        if (col < 0 || col >= k.Width || row < 0 || row >= k.Height) break;
        const uint32_t s = k.Bits[std::size_t(row) * std::size_t(k.Width) + std::size_t(col)];
        for (int c = 0; c < 3; ++c) {
            const int64_t w = steps - falloff[c] * i / 1024;
            weights[c] += w;
            sums[c] += w * Channel(s, c);
        }
        posX += stepX;
        posY += stepY;
    }
    return Blend(p, k.Density, weights, sums);
}

// A walk whose only sample is the pixel itself averages to the pixel, and the
// blend of a channel with itself gives it back: such pixels keep their value.
bool PrepareZoomWalk(const TZoomParams& k, int32_t x, int32_t y, TZoomWalk& walk)
{
    int64_t tx = k.Spot.X;
    int64_t ty = k.Spot.Y;
    if (TwistTurns(k.Twist)) {
        const TTwistRow& row = kTwistRows[k.Twist + 7];
        const int64_t sdx = int64_t(k.Spot.X) - x;
        const int64_t sdy = int64_t(k.Spot.Y) - y;
        tx = x + RoundQuotientFast(row.Ux * sdx + row.Uy * sdy, row.Divisor);
        ty = y + RoundQuotientFast(row.Vx * sdx + row.Vy * sdy, row.Divisor);
    }
    const int64_t dx = tx - x;
    const int64_t dy = ty - y;
    const int64_t adx = Abs64(dx);
    const int64_t ady = Abs64(dy);
    if (adx == 0 && ady == 0) return false;

    int64_t span, minorDelta, majorCount, minorPos, minorDim;
    if (adx >= ady) {
        span = adx;
        minorDelta = dy;
        walk.MajorStride = dx > 0 ? 1 : -1;
        walk.MinorStride = k.Width;
        walk.YMajor = false;
        walk.Forward = dx > 0;
        majorCount = dx > 0 ? k.Width - x : x + 1;
        minorPos = y;
        minorDim = k.Height;
    } else {
        span = ady;
        minorDelta = dx;
        walk.MajorStride = dy > 0 ? k.Width : -k.Width;
        walk.MinorStride = 1;
        walk.YMajor = true;
        walk.Forward = dy > 0;
        majorCount = dy > 0 ? k.Height - y : y + 1;
        minorPos = x;
        minorDim = k.Width;
    }
    const int64_t full = int64_t(k.Length) * span / 1024;
    const int64_t d16 = ApproxDistance16Wide(Abs64(int64_t(x) - k.Spot.X), Abs64(int64_t(y) - k.Spot.Y));
    const int64_t steps = WalkSteps(d16, 16 * int64_t(k.SpotRadiusPixels), full);
    if (steps <= 0) return false;

    // The minor step truncates toward zero; |minor| <= 256.
    const int32_t minor = static_cast<int32_t>(256 * minorDelta / span);
    // Samples while 0 <= 256 minorPos + i minor < 256 minorDim.
    int64_t minorCount = std::numeric_limits<int64_t>::max();
    if (minor > 0)
        minorCount = (256 * (minorDim - minorPos) - 1) / minor + 1;
    else if (minor < 0)
        minorCount = 256 * minorPos / -int64_t(minor) + 1;
    const int64_t count = std::min({steps, majorCount, minorCount});
    if (count <= 1) return false;

    walk.Origin = k.Bits + std::size_t(y) * std::size_t(k.Width) + std::size_t(x);
    walk.Steps = steps;
    walk.Count = static_cast<int32_t>(count);
    walk.MinorStep = minor;
    return true;
}

void ZoomWalkSumsScalar(const TZoomWalk& walk, const TZoomTables& t, int64_t sums[3])
{
    int64_t s0 = 0, s1 = 0, s2 = 0;
    int64_t minorPos = 0;
    const int64_t f0 = t.Falloff[0], f1 = t.Falloff[1], f2 = t.Falloff[2];
    for (int64_t i = 0; i < walk.Count; ++i, minorPos += walk.MinorStep) {
        const uint32_t s = walk.Origin[i * walk.MajorStride + (minorPos >> 8) * walk.MinorStride];
        s0 += (walk.Steps - ((f0 * i) >> 10)) * int64_t((s >> 16) & 0xFF);
        s1 += (walk.Steps - ((f1 * i) >> 10)) * int64_t((s >> 8) & 0xFF);
        s2 += (walk.Steps - ((f2 * i) >> 10)) * int64_t(s & 0xFF);
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
}

namespace {

// sum of (F i) div 1024 for i < count.
inline int64_t DropSum(const TZoomTables& t, int c, int64_t count)
{
    const int64_t blocks = count / kZoomBlock;
    const int64_t rest = count % kZoomBlock;
    const int64_t f = t.Falloff[c];
    return f * kZoomBlock * (blocks * (blocks - 1) / 2) + blocks * t.Prefix[c][kZoomBlock] + rest * f * blocks +
           t.Prefix[c][rest];
}

}  // namespace

uint32_t BlendZoomWalk(const TZoomParams& k, const TZoomTables& t, uint32_t p, const TZoomWalk& walk,
                       const int64_t sums[3])
{
    int64_t weights[3];
    for (int c = 0; c < 3; ++c) weights[c] = walk.Count * walk.Steps - DropSum(t, c, walk.Count);
    return Blend(p, k.Density, weights, sums);
}

namespace {

#if VELMORA_X86_KERNELS

using TWalkSums = void (*)(const TZoomWalk&, const TZoomTables&, int64_t*);

void ZoomRowFast(const TZoomParams& k, const TZoomTables& t, TWalkSums vectorSums, int32_t y, int32_t xBegin,
                 int32_t xEnd, uint32_t* out)
{
    const uint32_t* source = k.Bits + std::size_t(y) * std::size_t(k.Width);
    for (int32_t x = xBegin; x < xEnd; ++x) {
        const uint32_t p = source[x];
        TZoomWalk walk;
        if (!PrepareZoomWalk(k, x, y, walk)) {
            out[x] = p;
            continue;
        }
        int64_t sums[3];
        if (walk.Steps <= kZoomVectorMaxSteps)
            vectorSums(walk, t, sums);
        else
            ZoomWalkSumsScalar(walk, t, sums);
        out[x] = BlendZoomWalk(k, t, p, walk, sums);
    }
}

#endif

TZoomKernelKind SetupZoomKernel()
{
    if (CpuFeatures().ForceScalar) return TZoomKernelKind::Scalar;
    if (ZoomKernelSupported(TZoomKernelKind::Avx512Vnni)) return TZoomKernelKind::Avx512Vnni;
    if (ZoomKernelSupported(TZoomKernelKind::Avx512)) return TZoomKernelKind::Avx512;
    if (ZoomKernelSupported(TZoomKernelKind::Avx2)) return TZoomKernelKind::Avx2;
    return TZoomKernelKind::Scalar;
}

}  // namespace

int64_t ZoomPixelSteps(const TZoomParams& k, int32_t x, int32_t y)
{
    const TWidePoint target = TwistTargetWide(x, y, k.Spot, k.Twist);
    const int64_t span = std::max(Abs64(target.X - x), Abs64(target.Y - y));
    if (span == 0) return 0;
    const int64_t full = int64_t(k.Length) * span / 1024;
    const int64_t d16 = ApproxDistance16Wide(Abs64(int64_t(x) - k.Spot.X), Abs64(int64_t(y) - k.Spot.Y));
    return std::max<int64_t>(0, WalkSteps(d16, 16 * int64_t(k.SpotRadiusPixels), full));
}

bool ZoomKernelSupported(TZoomKernelKind kind)
{
    const TCpuFeatures& cpu = CpuFeatures();
    switch (kind) {
    case TZoomKernelKind::Scalar: return true;
    case TZoomKernelKind::Avx2: return cpu.Avx2;
    case TZoomKernelKind::Avx512: return cpu.Avx512F && cpu.Avx512BW && cpu.Avx512VL;
    case TZoomKernelKind::Avx512Vnni: return ZoomKernelSupported(TZoomKernelKind::Avx512) && cpu.Avx512Vnni;
    }
    return false;
}

TZoomKernelKind SelectedZoomKernel()
{
    static const TZoomKernelKind kind = SetupZoomKernel();
    return kind;
}

const char* ZoomKernelName(TZoomKernelKind kind)
{
    switch (kind) {
    case TZoomKernelKind::Scalar: return "scalar";
    case TZoomKernelKind::Avx2: return "avx2";
    case TZoomKernelKind::Avx512: return "avx512";
    case TZoomKernelKind::Avx512Vnni: return "avx512-vnni";
    }
    return "?";
}

const char* ZoomKernelName() { return ZoomKernelName(SelectedZoomKernel()); }

void BuildZoomLayout(TZoomTables& t, int32_t lanes)
{
    auto q = [&](int c, int32_t j) { return int16_t((t.Falloff[c] * j) >> 10); };
    const int32_t group = 2 * lanes;
    int16_t* out = t.Layout;
    for (int32_t g = 0; g < kZoomBlock; g += group, out += 3 * group) {
        int16_t* bgA = out;
        int16_t* bgB = out + group;
        int16_t* red = out + 2 * group;
        for (int32_t l = 0; l < lanes / 4; ++l)
            for (int32_t s = 0; s < 4; ++s) {
                const int32_t a = g + 4 * l + s;
                const int32_t b = a + lanes;
                bgA[8 * l + s] = q(2, a);
                bgA[8 * l + 4 + s] = q(1, a);
                bgB[8 * l + s] = q(2, b);
                bgB[8 * l + 4 + s] = q(1, b);
                red[8 * l + s] = q(0, a);
                red[8 * l + 4 + s] = q(0, b);
            }
    }
}

bool BuildZoomTables(TZoomTables& tables, const TZoomParams& params, int32_t lanes)
{
    const int32_t falloff[3] = {params.FalloffR, params.FalloffG, params.FalloffB};
    for (int c = 0; c < 3; ++c) {
        // The setters keep the falloffs in 0..1024; anything else would break the word weights.
        tables.Falloff[c] = std::clamp(falloff[c], 0, 1024);
        tables.Prefix[c][0] = 0;
        for (int32_t j = 0; j < kZoomBlock; ++j) {
            const int32_t q = (tables.Falloff[c] * j) >> 10;
            tables.Prefix[c][j + 1] = tables.Prefix[c][j] + q;
            tables.PrefixReal[c][j + 1] = double(tables.Prefix[c][j + 1]);
            tables.Drop[c][j] = c == 0 ? q << 16 : q;
        }
    }
    tables.Linear = std::all_of(std::begin(tables.Falloff), std::end(tables.Falloff),
                                [](int32_t f) { return f == kZoomBlock; });
    BuildZoomLayout(tables, lanes);
    return tables.Falloff[0] == falloff[0] && tables.Falloff[1] == falloff[1] && tables.Falloff[2] == falloff[2];
}

TZoomRowKernel::TZoomRowKernel(const TZoomParams& params, TZoomKernelKind kind)
    : FParams(params), FKind(ZoomKernelSupported(kind) ? kind : TZoomKernelKind::Scalar)
{
    if (FKind == TZoomKernelKind::Scalar) return;
    FTables = std::make_unique<TZoomTables>();
    if (!BuildZoomTables(*FTables, params, FKind == TZoomKernelKind::Avx2 ? 8 : 16)) FKind = TZoomKernelKind::Scalar;
}

TZoomRowKernel::~TZoomRowKernel() = default;

void TZoomRowKernel::Row(int32_t y, uint32_t* out) const { Row(y, 0, FParams.Width, out); }

void TZoomRowKernel::Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out) const
{
    switch (FKind) {
    case TZoomKernelKind::Scalar:
        for (int32_t x = xBegin; x < xEnd; ++x) out[x] = ZoomPixelScalar(FParams, x, y);
        return;
#if VELMORA_X86_KERNELS
    case TZoomKernelKind::Avx2: ZoomRowFast(FParams, *FTables, ZoomWalkSumsAvx2, y, xBegin, xEnd, out); return;
    case TZoomKernelKind::Avx512: ZoomRowAvx512(FParams, *FTables, y, xBegin, xEnd, out); return;
    case TZoomKernelKind::Avx512Vnni: ZoomRowAvx512Vnni(FParams, *FTables, y, xBegin, xEnd, out); return;
#else
    default: return;  // unreachable: without the x86 kernels the constructor keeps only Scalar
#endif
    }
}

void TZoomRowKernel::Band(int32_t yBegin, int32_t yEnd, uint32_t* out, std::size_t stride, int32_t tileWidth) const
{
    // Neighbouring pixels walk toward the same spot through nearly the same
    // source pixels: a tile of a few rows reads a narrow wedge of the picture
    // that stays in the core's cache from one row of the tile to the next,
    // where whole rows would stream the wedge of every row from memory.
    if (tileWidth <= 0) tileWidth = FParams.Width;
    for (int32_t x0 = 0; x0 < FParams.Width; x0 += tileWidth) {
        const int32_t x1 = std::min(FParams.Width, x0 + tileWidth);
        for (int32_t y = yBegin; y < yEnd; ++y) Row(y, x0, x1, out + std::size_t(y - yBegin) * stride);
    }
}

}  // namespace velmora
