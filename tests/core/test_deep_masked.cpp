// The protect mask at 16 bits and in linear light: the masked 16-bit rule's
// worked values, the fast path bit for bit against the reference, an all-zero
// mask as the maskless 16-bit kernel, the subject kept and not smeared, and
// the 16-bit and linear-light makes with a mask (cropped with the picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DeepFixtures.h"
#include "MaskFixtures.h"
#include "TestSupport.h"
#include "base/DeepBitmap.h"
#include "base/Error.h"
#include "geometry/FitGeometry.h"
#include "look/TransferCurve.h"
#include "zoom/DeepMake.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/DeepZoomKernelMasked.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomMake.h"

namespace velmora {
namespace {

using test::ChannelAt;
using test::DeepNoise;
using test::SetPixel;

bool SamePixel(const TDeepBitmap& a, const TDeepBitmap& b, int32_t x, int32_t y)
{
    return a.High.Pixel(x, y) == b.High.Pixel(x, y) && a.Low.Pixel(x, y) == b.Low.Pixel(x, y);
}

TDeepBitmap MaskedReference(const TDeepZoomParams& params, const TProtectMask& mask)
{
    TDeepBitmap out;
    out.SetSizeUninitialized(params.Walk.Width, params.Walk.Height);
    for (int32_t y = 0; y < params.Walk.Height; ++y)
        for (int32_t x = 0; x < params.Walk.Width; ++x)
            DeepZoomPixelMaskedScalar(params, mask.Bytes(), x, y, out.High.ScanLine(y)[x], out.Low.ScanLine(y)[x]);
    return out;
}

TDeepBitmap MaskedKernel(const TDeepZoomParams& params, const TProtectMask& mask, TDeepMaskedKernelKind kind,
                         TDeepZoomKernelKind maskless, int32_t threads = 1, int32_t tileWidth = 16)
{
    TDeepBitmap out;
    out.SetSizeUninitialized(params.Walk.Width, params.Walk.Height);
    const TDeepZoomMaskedRowKernel kernel(params, mask, kind, maskless, threads);
    kernel.Band(0, params.Walk.Height, out, tileWidth);
    return out;
}

std::vector<TDeepMaskedKernelKind> FastMaskedKinds()
{
    std::vector<TDeepMaskedKernelKind> kinds;
    for (TDeepMaskedKernelKind kind : {TDeepMaskedKernelKind::Fast, TDeepMaskedKernelKind::FastAvx512})
        if (DeepMaskedKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

std::vector<TDeepZoomKernelKind> MasklessKinds()
{
    std::vector<TDeepZoomKernelKind> kinds = {TDeepZoomKernelKind::Scalar};
    for (TDeepZoomKernelKind kind : {TDeepZoomKernelKind::Avx512, TDeepZoomKernelKind::Avx512Vnni})
        if (DeepZoomKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

// 4 x 1, spot (0, 0): pixel 3 walks 3 samples, columns 3, 2, 1 (steps 3),
// with falloffs 0, 512, 1024 giving weights 3 3 3, 3 3 2 and 3 2 1. The
// columns' values (R, G, B): 1 = (1000, 65535, 7), 2 = (30000, 0, 40000),
// 3 = (65535, 12345, 257). With column 2 protected and m0 = 0, red:
// W = 3 255 + 0 + 3 255 = 1530, S = 765 65535 + 765 1000 = 50899275,
// avg = (765 + 50899275) div 1530 = 33268 (exactly 33268, no remainder).
// Green: W = 765 + 510 = 1275, S = 765 12345 + 510 65535 = 42866775,
// (637 + S) div 1275 = 33621. Blue: W = 1020, S = 765 257 + 255 7 = 198390,
// (510 + S) div 1020 = 195. With m0 = 100 and D = 512, red: W = 3 155 + 765
// = 1230, S = 465 65535 + 765 1000 = 31238775, avg = 25397, burst =
// (512 25397 + 512 65535) div 1024 = 45466, out = (100 65535 + 155 45466 +
// 127) div 255 = 53336. No mask: the maskless means 32178, 21013, 13463.
TEST(DeepMaskedKernel, FourByOneWorkedValues)
{
    TDeepBitmap source;
    source.SetSizeUninitialized(4, 1);
    SetPixel(source, 0, 0, 5, 5, 5);
    SetPixel(source, 1, 0, 1000, 65535, 7);
    SetPixel(source, 2, 0, 30000, 0, 40000);
    SetPixel(source, 3, 0, 65535, 12345, 257);
    struct TCase {
        uint8_t Mask[4];
        int32_t Density;
        uint32_t R, G, B;
    };
    const TCase cases[] = {
        {{0, 0, 255, 0}, 1024, 33268, 33621, 195},
        {{0, 0, 255, 100}, 512, 53336, 20801, 230},
        {{0, 0, 0, 0}, 1024, 32178, 21013, 13463},
        {{0, 255, 255, 0}, 700, 65535, 12345, 257},   // only its own sample: its own value
        {{0, 0, 255, 255}, 1024, 65535, 12345, 257},  // fully protected
    };
    for (const TCase& c : cases) {
        TZoomParams walk;
        walk.Width = 4;
        walk.Height = 1;
        walk.Length = 1024;
        walk.Density = c.Density;
        walk.FalloffR = 0;
        walk.FalloffG = 512;
        walk.FalloffB = 1024;
        const TDeepZoomParams params = DeepZoomParams(walk, source);
        TProtectMask mask(4, 1);
        std::copy(c.Mask, c.Mask + 4, mask.Row(0));
        const std::string what = "mask " + std::to_string(c.Mask[1]) + " " + std::to_string(c.Mask[2]) + " " +
                                 std::to_string(c.Mask[3]);
        const TDeepBitmap reference = MaskedReference(params, mask);
        EXPECT_EQ(ChannelAt(reference, 3, 0, 0), c.R) << what;
        EXPECT_EQ(ChannelAt(reference, 3, 0, 1), c.G) << what;
        EXPECT_EQ(ChannelAt(reference, 3, 0, 2), c.B) << what;
        EXPECT_EQ(ChannelAt(reference, 0, 0, 0), 5u);  // the spot keeps its value
        for (TDeepMaskedKernelKind masked : FastMaskedKinds())
            for (TDeepZoomKernelKind maskless : MasklessKinds()) {
                const TDeepBitmap fast = MaskedKernel(params, mask, masked, maskless);
                EXPECT_EQ(fast, reference)
                    << what << " " << DeepMaskedKernelName(masked) << " over " << DeepZoomKernelName(maskless);
            }
    }
}

struct TDeepMaskedCase {
    TDeepBitmap Source;
    TProtectMask Mask;
    TDeepZoomParams Params;
};

TDeepMaskedCase RandomCase(std::mt19937& random)
{
    auto uniform = [&](int64_t lo, int64_t hi) { return lo + int64_t(random() % uint64_t(hi - lo + 1)); };
    TDeepMaskedCase c;
    const int32_t w = int32_t(uniform(1, 80)), h = int32_t(uniform(1, 60));
    c.Source = DeepNoise(w, h, uint32_t(random()));
    c.Mask = test::RandomProtectMask(random, w, h);
    const TZoomSettings settings{(long double)(uniform(0, 1000)) / 1000, (long double)(uniform(0, 1000)) / 1000,
                                 (long double)(uniform(0, 100)) / 1000,
                                 uniform(0, 2) ? (long double)(uniform(-1000, 1000)) / 1000 : 0,
                                 uniform(0, 3) ? 0 : int32_t(uniform(-9, 9))};
    TPoint spot;
    switch (uniform(0, 3)) {
    case 0:
    case 1: spot = TPoint{int32_t(uniform(0, w - 1)), int32_t(uniform(0, h - 1))}; break;
    case 2: spot = TPoint{int32_t(uniform(-3 * w, 4 * w)), int32_t(uniform(-3 * h, 4 * h))}; break;
    default:  // far outside: walks of steps beyond 2^23, summed in 128 bits
        spot = TPoint{int32_t(uniform(-2000000000LL, 2000000000LL)), int32_t(uniform(-100, 100))};
    }
    c.Params = DeepZoomParams(ZoomParamsForMake(settings, spot, w, h), c.Source);
    if (uniform(0, 3) == 0) c.Params.Walk.Length = 1024;
    return c;
}

TEST(DeepMaskedKernel, FastPathMatchesTheReferenceOnRandomMasksAndSettings)
{
    std::mt19937 random(2928);
    const int32_t tiles[] = {0, 16, 7};
    for (int n = 0; n < 200; ++n) {
        const TDeepMaskedCase c = RandomCase(random);
        const TDeepBitmap expected = MaskedReference(c.Params, c.Mask);
        EXPECT_EQ(MaskedKernel(c.Params, c.Mask, TDeepMaskedKernelKind::Scalar, TDeepZoomKernelKind::Scalar), expected);
        for (TDeepMaskedKernelKind masked : FastMaskedKinds())
            for (TDeepZoomKernelKind maskless : MasklessKinds()) {
                const int32_t threads = 1 + n % 3, tile = tiles[n % 3];
                ASSERT_EQ(MaskedKernel(c.Params, c.Mask, masked, maskless, threads, tile), expected)
                    << DeepMaskedKernelName(masked) << " over " << DeepZoomKernelName(maskless) << " case " << n
                    << " spot " << c.Params.Walk.Spot.X << "," << c.Params.Walk.Spot.Y << " twist "
                    << c.Params.Walk.Twist;
            }
    }
}

// Long walks over a wide picture: thousands of samples, crossing stretches
// of mask and clear ground.
TEST(DeepMaskedKernel, FastPathMatchesTheReferenceOnLongWalks)
{
    const TDeepBitmap source = DeepNoise(3000, 6, 17);
    TProtectMask mask(3000, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 3000; ++x) mask.Row(y)[x] = (x / 97) % 3 == 0 ? 255 : (x % 13 == 0 ? 40 : 0);
    const TZoomSettings settings{0.9L, 1, 0, 0.7L, 0};
    const TDeepZoomParams params = DeepZoomParams(ZoomParamsForMake(settings, {0, 3}, 3000, 6), source);
    const TDeepBitmap expected = MaskedReference(params, mask);
    for (TDeepMaskedKernelKind masked : FastMaskedKinds())
        for (TDeepZoomKernelKind maskless : MasklessKinds())
            EXPECT_EQ(MaskedKernel(params, mask, masked, maskless, 2, 0), expected)
                << DeepMaskedKernelName(masked) << " over " << DeepZoomKernelName(maskless);
}

// A figure on a wide ground at the strongest settings, as a make meets it:
// bundles of neighbouring walks that run clear for a long way before they
// reach the figure (their clear part summed in the bundle), beside bundles
// clear throughout and walks that start on the figure's soft edge.
TEST(DeepMaskedKernel, FastPathMatchesTheReferenceOnAFigureAtTheStrongestSettings)
{
    const TDeepBitmap source = DeepNoise(240, 90, 23);
    TProtectMask mask(240, 90);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            const double d = std::hypot((x - 150) / 1.6, y - 40.0);  // an upright oval, its edge 6 pixels soft
            mask.Row(y)[x] = uint8_t(std::clamp(255.0 * (24 - d) / 6, 0.0, 255.0));
        }
    for (const TZoomSettings& settings : {TZoomSettings{0.7L, 1, 0.01L, 1, 0}, TZoomSettings{1, 1, 0, -0.6L, 3}}) {
        const TDeepZoomParams params = DeepZoomParams(ZoomParamsForMake(settings, {60, 50}, 240, 90), source);
        const TDeepBitmap expected = MaskedReference(params, mask);
        for (TDeepMaskedKernelKind masked : FastMaskedKinds())
            for (TDeepZoomKernelKind maskless : MasklessKinds())
                EXPECT_EQ(MaskedKernel(params, mask, masked, maskless, 2, 0), expected)
                    << DeepMaskedKernelName(masked) << " over " << DeepZoomKernelName(maskless) << " twist "
                    << params.Walk.Twist;
    }
}

// The proof of the header: with no protection the masked rule gives the
// maskless 16-bit kernel's words, checked against its own reference.
TEST(DeepMaskedKernel, AnAllZeroMaskGivesTheMasklessWordsWordForWord)
{
    std::mt19937 random(28);
    for (int n = 0; n < 150; ++n) {
        const TDeepMaskedCase c = RandomCase(random);
        const TProtectMask zero(c.Params.Walk.Width, c.Params.Walk.Height);
        TDeepBitmap maskless;
        maskless.SetSizeUninitialized(c.Params.Walk.Width, c.Params.Walk.Height);
        for (int32_t y = 0; y < maskless.Height(); ++y)
            for (int32_t x = 0; x < maskless.Width(); ++x)
                DeepZoomPixelScalar(c.Params, x, y, maskless.High.ScanLine(y)[x], maskless.Low.ScanLine(y)[x]);
        ASSERT_EQ(MaskedReference(c.Params, zero), maskless) << "case " << n;
        for (TDeepMaskedKernelKind masked : FastMaskedKinds())
            ASSERT_EQ(MaskedKernel(c.Params, zero, masked, SelectedDeepZoomKernel()), maskless)
                << DeepMaskedKernelName(masked) << " case " << n;
    }
    // And a make with an all-zero mask is the make without one.
    const TDeepBitmap source = DeepNoise(50, 40, 9);
    const TZoomSettings s{0.7L, 0.9L, 0.02L, 0.6L, 3};
    TMakeRequest request{{50, 40}, {0, 0}, 0, {20, 15}, std::make_shared<TProtectMask>(50, 40)};
    EXPECT_EQ(ZoomMakeDeep(source, request, s), ZoomMakeDeep(source, {{50, 40}, {0, 0}, 0, {20, 15}}, s));
}

struct TDeepSubjectScene {
    TDeepBitmap Picture;  // a bright subject on a dark textured ground
    TDeepBitmap Ground;   // the same with the subject's pixels the ground's
    TProtectMask Mask;    // 255 exactly over the subject
};

TDeepSubjectScene DeepSubjectScene(int32_t w, int32_t h)
{
    TDeepSubjectScene s;
    s.Picture.SetSizeUninitialized(w, h);
    s.Ground.SetSizeUninitialized(w, h);
    s.Mask = TProtectMask(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t g = 2600 + uint32_t(x * 71 + y * 131) % 7919;
            SetPixel(s.Ground, x, y, g, g / 2, g + 517);
            const int64_t dx = x - w / 2 - 12, dy = y - h / 2 + 6;
            const bool subject = dx * dx + dy * dy <= 18 * 18 ||
                                 (x >= w / 2 - 30 && x < w / 2 + 5 && y >= h / 2 + 14 && y < h / 2 + 22);
            if (subject)
                SetPixel(s.Picture, x, y, 64250 + uint32_t(x % 7), 56001, 15000 + uint32_t(y % 11) * 3);
            else
                SetPixel(s.Picture, x, y, g, g / 2, g + 517);
            s.Mask.Row(y)[x] = subject ? 255 : 0;
        }
    return s;
}

TEST(DeepMaskedMake, TheSubjectIsKeptAndNothingOutsideGainsItsColour)
{
    const TDeepSubjectScene scene = DeepSubjectScene(180, 130);
    const TPoint spot{90, 65};
    for (const auto& [chromatic, twist] : {std::pair{0.0L, 0}, std::pair{1.0L, 0}, std::pair{-0.6L, 4}}) {
        SCOPED_TRACE("chromatic " + std::to_string(double(chromatic)) + " twist " + std::to_string(twist));
        const TZoomSettings settings{0.7L, 1, 0.01L, chromatic, twist};
        const TMakeRequest request{{180, 130}, {0, 0}, 0, spot, std::make_shared<TProtectMask>(scene.Mask)};
        const TDeepBitmap made = ZoomMakeDeep(scene.Picture, request, settings, nullptr, 3);
        // The reference on the picture without its subject: protected samples weigh nothing.
        const TDeepBitmap withoutSubject = MaskedReference(
            DeepZoomParams(ZoomParamsForMake(settings, spot, 180, 130), scene.Ground), scene.Mask);
        const TDeepBitmap maskless = ZoomMakeDeep(scene.Picture, {{180, 130}, {0, 0}, 0, spot}, settings);
        const TDeepBitmap groundMaskless = ZoomMakeDeep(scene.Ground, {{180, 130}, {0, 0}, 0, spot}, settings);
        int32_t subjectPixels = 0, smeared = 0;
        for (int32_t y = 0; y < 130; ++y)
            for (int32_t x = 0; x < 180; ++x) {
                if (scene.Mask.At(x, y) == 255) {
                    ++subjectPixels;
                    ASSERT_TRUE(SamePixel(made, scene.Picture, x, y)) << x << "," << y;
                } else {
                    ASSERT_TRUE(SamePixel(made, withoutSubject, x, y)) << x << "," << y;
                    smeared += ChannelAt(maskless, x, y, 0) > ChannelAt(groundMaskless, x, y, 0);
                }
            }
        EXPECT_GT(subjectPixels, 1000);
        EXPECT_GT(smeared, 1000) << "the maskless burst should leak the subject into the ground";
    }
}

// An aspect crop at its own size crops the mask with the picture: the make is
// the masked kernel over the crop window and its part of the mask.
TEST(DeepMaskedMake, ACropCropsTheMask)
{
    const TDeepBitmap source = DeepNoise(90, 60, 4);
    auto mask = std::make_shared<TProtectMask>(90, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 90; ++x) mask->Row(y)[x] = x >= 30 && x < 55 && y >= 10 && y < 40 ? 255 : 0;
    const TZoomSettings settings{0.8L, 1, 0.02L, 0.3L, 0};
    for (const int32_t shift : {0, -100, 100}) {
        const TRect crop = GetCropRect(90, 60, {1, 1}, shift);
        ASSERT_EQ(crop.Width(), 60);
        const TMakeRequest request{{60, 60}, {1, 1}, shift, {30, 30}, mask};
        const TDeepBitmap made = ZoomMakeDeep(source, request, settings);
        TDeepBitmap window;
        window.SetSizeUninitialized(60, 60);
        TProtectMask windowMask(60, 60);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                window.High.ScanLine(y)[x] = source.High.Pixel(x + crop.Left, y);
                window.Low.ScanLine(y)[x] = source.Low.Pixel(x + crop.Left, y);
                windowMask.Row(y)[x] = mask->At(x + crop.Left, y);
            }
        const TDeepBitmap expected = MaskedReference(
            DeepZoomParams(ZoomParamsForMake(settings, {30, 30}, 60, 60), window), windowMask);
        EXPECT_EQ(made, expected) << "shift " << shift;
    }
    // A mask of another size is refused.
    const TMakeRequest wrong{{90, 60}, {0, 0}, 0, {30, 30}, std::make_shared<TProtectMask>(89, 60, 255)};
    EXPECT_THROW(ZoomMakeDeep(source, wrong, settings), EFormatError);
}

// Linear light with a mask: the protected part comes back as the source, at
// 8 bits (where sRGB's encode(decode(v)) = v holds for every value, checked
// here) and at 16 bits (where it does not, so the make keeps the source's
// words there); outside, the burst sums linear light as without a mask.
TEST(DeepMaskedMake, LinearLightKeepsTheProtectedPartAsTheSource)
{
    const TTransferCurves srgb;
    {
        TBitmap all(256, 1);
        for (int32_t v = 0; v < 256; ++v) all.ScanLine(0)[v] = RgbWord(v, v, v);
        TBitmap back(256, 1);
        EncodeLinearLightTo8(ToLinearLight(all, srgb, 1), srgb, back, 1);
        EXPECT_EQ(back, all);
        TDeepBitmap deep;
        deep.SetSizeUninitialized(256, 256);
        for (int32_t i = 0; i < 65536; ++i) SetPixel(deep, i % 256, i / 256, uint32_t(i), uint32_t(i), uint32_t(i));
        TDeepBitmap deepBack;
        EncodeLinearLightTo16(ToLinearLight(deep, srgb, 1), srgb, deepBack, 1);
        EXPECT_NE(deepBack, deep) << "every 16-bit value came back: the source's words need no keeping";
    }
    const TDeepSubjectScene scene = DeepSubjectScene(120, 90);
    TZoomSettings light{0.7L, 1, 0.01L, 0.4L, 0};
    light.LinearLight = true;
    const TMakeRequest request{{120, 90}, {0, 0}, 0, {60, 45}, std::make_shared<TProtectMask>(scene.Mask)};
    const TDeepBitmap deep = ZoomMakeDeep(scene.Picture, request, light, nullptr, 2);
    const TBitmap eight = ZoomMake(scene.Picture.High, request, light, nullptr, 2);
    TZoomSettings plain = light;
    plain.LinearLight = false;
    const TBitmap eightPlain = ZoomMake(scene.Picture.High, request, plain);
    int32_t differ = 0;
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (scene.Mask.At(x, y) == 255) {
                ASSERT_TRUE(SamePixel(deep, scene.Picture, x, y)) << x << "," << y;
                ASSERT_EQ(eight.Pixel(x, y), scene.Picture.High.Pixel(x, y)) << x << "," << y;
            } else {
                differ += eight.Pixel(x, y) != eightPlain.Pixel(x, y);
            }
    EXPECT_GT(differ, 1000) << "linear light should change the burst outside the mask";
    // Outside the mask the 16-bit make is the masked kernel over the linear
    // picture, encoded back.
    const TTransferCurves curves(request.Profile);
    const TDeepBitmap linear = ToLinearLight(scene.Picture, curves, 1);
    TDeepBitmap expected;
    EncodeLinearLightTo16(
        MaskedReference(DeepZoomParams(ZoomParamsForMake(light, {60, 45}, 120, 90), linear), scene.Mask), curves,
        expected, 1);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (scene.Mask.At(x, y) != 255) {
                ASSERT_TRUE(SamePixel(deep, expected, x, y)) << x << "," << y;
            }
}

}  // namespace
}  // namespace velmora
