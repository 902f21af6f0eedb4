// The colour looks on one pixel: pure functions of a pixel word 0x00RRGGBB and
// one to three small integer parameters. These are the reference versions;
// the view filter's fast kernels must reproduce them bit for bit.
//
// Arithmetic is on 32-bit signed integers; every dividend is non-negative and
// every divisor positive for the stated parameter ranges, so '/' rounds down.
// The largest intermediate is the mattari product S * |d| * w <= 64 * 255 * 255
// (about 4.2e6), far inside 32 bits. Every formula lands in 0..255 without
// clamping. The fourth byte (bits 24-31) is passed through untouched.
//
// They are inline (and constexpr) so that the plain per-pixel loop of the
// filter can hoist the parameters and so that fixed curves can be tabulated
// at compile time.
#pragma once

#include <cstdint>

namespace velmora {

namespace pixel_detail {

constexpr int Red(uint32_t w) { return int((w >> 16) & 0xFF); }
constexpr int Green(uint32_t w) { return int((w >> 8) & 0xFF); }
constexpr int Blue(uint32_t w) { return int(w & 0xFF); }
constexpr int Max(int a, int b) { return a > b ? a : b; }
constexpr int Min(int a, int b) { return a < b ? a : b; }

// Keeps the fourth byte of 'from' and puts three channels in.
constexpr uint32_t Compose(uint32_t from, int r, int g, int b)
{
    return (from & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

}  // namespace pixel_detail

// ---- colorish: tint toward a colour ----------------------------------------

// One channel of the colorish look. s in -128..127 pushes x toward 255 (s > 0)
// or toward 0 (s < 0); divisor is 100 for red and green, 128 for blue.
constexpr int ColorishChannel(int x, int s, int divisor)
{
    int xs = x;
    int cs = 255 - x;
    if (s > 0)
        xs = x + (x * s) / divisor;
    else
        cs = cs + ((-s) * cs) / divisor;
    return (xs * 255) / (xs + cs);  // xs + cs >= 255
}

constexpr uint32_t ColorishPixel(uint32_t pixel, int sR, int sG, int sB)
{
    using namespace pixel_detail;
    return Compose(pixel, ColorishChannel(Red(pixel), sR, 100), ColorishChannel(Green(pixel), sG, 100),
                   ColorishChannel(Blue(pixel), sB, 128));
}

// ---- black and white --------------------------------------------------------

// Luma with weights 13:25:5 (sum 43), rounded up.
constexpr int GrayLuma(int r, int g, int b) { return (13 * r + 25 * g + 5 * b + 42) / 43; }

// L in 0..9: tenths of the input colour that remain (0 = pure grey).
constexpr uint32_t GrayPixel(uint32_t pixel, int L)
{
    using namespace pixel_detail;
    const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    const int y = GrayLuma(r, g, b);
    const int keep = 10 - L;
    return Compose(pixel, (keep * y + L * r + 9) / 10, (keep * y + L * g + 9) / 10, (keep * y + L * b + 9) / 10);
}

// ---- vivid, mattari, miyabi: push channels away from the pixel mean ---------

constexpr int PixelMean(uint32_t pixel)
{
    using namespace pixel_detail;
    return (Red(pixel) + Green(pixel) + Blue(pixel)) / 3;
}

// S in 1..16.
constexpr int VividChannel(int x, int S, int M)
{
    const int d = x - M;
    if (d > 0) {
        const int k = (S * d) / 2;
        return ((x + k) * 256) / (k + 256);
    }
    if (d < 0) {
        const int k = (S * -d) / 2;
        return (x * 256) / (256 + k);
    }
    return x;
}

// S in 5..64. The push above the mean grows with M, the pull below with 255 - M.
constexpr int MattariChannel(int x, int S, int M)
{
    const int d = x - M;
    if (d > 0) {
        const int k = ((S * d * M) / 255) / 2;
        return ((x + k) * 256) / (k + 256);
    }
    if (d < 0) {
        const int k = ((S * -d * (255 - M)) / 255) / 2;
        return (x * 256) / (256 + k);
    }
    return x;
}

// S in 6..64. Only channels below the mean move (down, as mattari does).
constexpr int MiyabiChannel(int x, int S, int M)
{
    const int d = x - M;
    if (d < 0) {
        const int k = ((S * -d * (255 - M)) / 255) / 2;
        return (x * 256) / (256 + k);
    }
    return x;
}

constexpr uint32_t VividPixel(uint32_t pixel, int S)
{
    using namespace pixel_detail;
    const int m = PixelMean(pixel);
    return Compose(pixel, VividChannel(Red(pixel), S, m), VividChannel(Green(pixel), S, m),
                   VividChannel(Blue(pixel), S, m));
}

constexpr uint32_t MattariPixel(uint32_t pixel, int S)
{
    using namespace pixel_detail;
    const int m = PixelMean(pixel);
    return Compose(pixel, MattariChannel(Red(pixel), S, m), MattariChannel(Green(pixel), S, m),
                   MattariChannel(Blue(pixel), S, m));
}

constexpr uint32_t MiyabiPixel(uint32_t pixel, int S)
{
    using namespace pixel_detail;
    const int m = PixelMean(pixel);
    return Compose(pixel, MiyabiChannel(Red(pixel), S, m), MiyabiChannel(Green(pixel), S, m),
                   MiyabiChannel(Blue(pixel), S, m));
}

// ---- sepia and uguisu -------------------------------------------------------

// 0 -> o, 255 -> 255, lifting the values between; k >= 1.
constexpr int LiftCurve(int x, int k, int o) { return ((255 - o) * k * x) / ((k - 1) * 255 + x) + o; }

// 0 -> 0, 255 -> 247, lowering the values between.
constexpr int DropCurve(int x) { return (247 * x) / (510 - x); }

// Partial desaturation shared by sepia and uguisu: each channel keeps weight
// S (3..84), the two others weight 3. Writes R1, G1, B1.
constexpr void TonePrepare(uint32_t pixel, int S, int& r1, int& g1, int& b1)
{
    using namespace pixel_detail;
    const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    const int div = S + 6;
    r1 = (S * r + 3 * g + 3 * b) / div;
    g1 = (3 * r + S * g + 3 * b) / div;
    b1 = (3 * r + 3 * g + S * b) / div;
}

constexpr uint32_t SepiaPixel(uint32_t pixel, int S)
{
    int r1 = 0, g1 = 0, b1 = 0;
    TonePrepare(pixel, S, r1, g1, b1);
    return pixel_detail::Compose(pixel, LiftCurve(r1, 4, 8), g1, DropCurve(b1));
}

constexpr uint32_t UguisuPixel(uint32_t pixel, int S)
{
    int r1 = 0, g1 = 0, b1 = 0;
    TonePrepare(pixel, S, r1, g1, b1);
    return pixel_detail::Compose(pixel, LiftCurve(r1, 28, 2), LiftCurve(g1, 4, 8), DropCurve(b1));
}

// ---- deep looks ---------------------------------------------------------------

// The pull of a non-dominant channel y toward 0 when the dominant channel has
// value d and exceeds the runner-up by e >= 1. Never more than y.
constexpr int DeepPull(int y, int d, int e) { return (y * d) / (d + 2 * e); }

namespace pixel_detail {

// Channel index 0 = red, 1 = green, 2 = blue. Returns the index of the
// strictly largest channel, or -1 when there is none.
constexpr int DominantChannel(const int (&c)[3])
{
    if (c[0] > c[1] && c[0] > c[2]) return 0;
    if (c[1] > c[0] && c[1] > c[2]) return 1;
    if (c[2] > c[0] && c[2] > c[1]) return 2;
    return -1;
}

// Single-colour deep look on channel 'which': L tenths of the input remain.
constexpr uint32_t DeepSinglePixel(uint32_t pixel, int which, int L)
{
    int c[3] = {Red(pixel), Green(pixel), Blue(pixel)};
    if (DominantChannel(c) != which) return pixel;
    const int d = c[which];
    const int e = d - Max(c[(which + 1) % 3], c[(which + 2) % 3]);
    for (int i = 0; i < 3; ++i) {
        if (i == which) continue;
        const int t = DeepPull(c[i], d, e);
        c[i] = (c[i] * L + t * (10 - L)) / 10;
    }
    return Compose(pixel, c[0], c[1], c[2]);
}

}  // namespace pixel_detail

// L in 0..9: tenths of the input value that remain in the other channels.
constexpr uint32_t DeepRedPixel(uint32_t pixel, int L) { return pixel_detail::DeepSinglePixel(pixel, 0, L); }
constexpr uint32_t DeepGreenPixel(uint32_t pixel, int L) { return pixel_detail::DeepSinglePixel(pixel, 1, L); }
constexpr uint32_t DeepBluePixel(uint32_t pixel, int L) { return pixel_detail::DeepSinglePixel(pixel, 2, L); }

// kR, kG, kB in 0..9: ninths of the effect when that channel dominates.
constexpr uint32_t Deep3ColorsPixel(uint32_t pixel, int kR, int kG, int kB)
{
    using namespace pixel_detail;
    int c[3] = {Red(pixel), Green(pixel), Blue(pixel)};
    const int which = DominantChannel(c);
    if (which < 0) return pixel;
    const int k = which == 0 ? kR : which == 1 ? kG : kB;
    const int d = c[which];
    const int e = d - Max(c[(which + 1) % 3], c[(which + 2) % 3]);
    for (int i = 0; i < 3; ++i) {
        if (i == which) continue;
        const int t = DeepPull(c[i], d, e);
        c[i] = (c[i] * (9 - k) + t * k) / 9;
    }
    return Compose(pixel, c[0], c[1], c[2]);
}

// w in 1..10: tenths of the effect. Draws red and green toward their mean and
// lowers blue where blue is the smallest channel and the pixel is yellowish.
constexpr uint32_t DeepYellowPixel(uint32_t pixel, int w)
{
    using namespace pixel_detail;
    const int r = Red(pixel), g = Green(pixel), b = Blue(pixel);
    if (!(b < r && b < g)) return pixel;
    const int f = 2 * Min(r, g) - Max(r, g) - b;
    if (f <= 0) return pixel;
    const int q = 6 * f;
    const int m = (r + g) / 2;
    const int r1 = (m * q + r * m) / (q + m);
    const int g1 = (m * q + g * m) / (q + m);
    const int b1 = (b * (r + g)) / (r + g + 2 * q);
    return Compose(pixel, (r * (10 - w) + r1 * w) / 10, (g * (10 - w) + g1 * w) / 10, (b * (10 - w) + b1 * w) / 10);
}

// ---- a look with its parameters ------------------------------------------------

enum class TLookKind : uint8_t {
    None,  // no pixel changes
    Colorish,
    Gray,
    Vivid,
    Mattari,
    Miyabi,
    Sepia,
    Uguisu,
    DeepRed,
    DeepGreen,
    DeepBlue,
    Deep3Colors,
    DeepYellow,
};

// Parameters in the order of the transform's arguments:
// Colorish sR, sG, sB; Gray L; Vivid/Mattari/Miyabi/Sepia/Uguisu S;
// DeepRed/Green/Blue L; Deep3Colors kR, kG, kB; DeepYellow w.
struct TLook {
    TLookKind Kind = TLookKind::None;
    int32_t P1 = 0;
    int32_t P2 = 0;
    int32_t P3 = 0;
    friend bool operator==(const TLook&, const TLook&) = default;
};

// The look's transform on one pixel (the reference for every fast kernel).
constexpr uint32_t ApplyLook(const TLook& look, uint32_t pixel)
{
    switch (look.Kind) {
    case TLookKind::None: return pixel;
    case TLookKind::Colorish: return ColorishPixel(pixel, look.P1, look.P2, look.P3);
    case TLookKind::Gray: return GrayPixel(pixel, look.P1);
    case TLookKind::Vivid: return VividPixel(pixel, look.P1);
    case TLookKind::Mattari: return MattariPixel(pixel, look.P1);
    case TLookKind::Miyabi: return MiyabiPixel(pixel, look.P1);
    case TLookKind::Sepia: return SepiaPixel(pixel, look.P1);
    case TLookKind::Uguisu: return UguisuPixel(pixel, look.P1);
    case TLookKind::DeepRed: return DeepRedPixel(pixel, look.P1);
    case TLookKind::DeepGreen: return DeepGreenPixel(pixel, look.P1);
    case TLookKind::DeepBlue: return DeepBluePixel(pixel, look.P1);
    case TLookKind::Deep3Colors: return Deep3ColorsPixel(pixel, look.P1, look.P2, look.P3);
    case TLookKind::DeepYellow: return DeepYellowPixel(pixel, look.P1);
    }
    return pixel;
}

// The plain per-pixel loop: applies the look to count words. The choice of
// transform is made once, outside the loop.
void ApplyLookScalar(const TLook& look, uint32_t* words, int32_t count);

}  // namespace velmora
