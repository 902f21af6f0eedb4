// The 16-bit zoom kernel and make: worked values, the fast path bit for bit
// against the scalar reference, and the 16-bit result beside the 8-bit one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DeepFixtures.h"
#include "TestSupport.h"
#include "base/DeepBitmap.h"
#include "base/Error.h"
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

std::vector<TDeepZoomKernelKind> FastKinds()
{
    std::vector<TDeepZoomKernelKind> kinds;
    for (TDeepZoomKernelKind kind : {TDeepZoomKernelKind::Avx512, TDeepZoomKernelKind::Avx512Vnni})
        if (DeepZoomKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

TDeepBitmap KernelPicture(const TDeepZoomParams& params, TDeepZoomKernelKind kind)
{
    TDeepBitmap out;
    out.SetSizeUninitialized(params.Walk.Width, params.Walk.Height);
    const TDeepZoomRowKernel kernel(params, kind);
    kernel.Band(0, params.Walk.Height, out, 16);
    return out;
}

TDeepBitmap ReferencePicture(const TDeepZoomParams& params)
{
    TDeepBitmap out;
    out.SetSizeUninitialized(params.Walk.Width, params.Walk.Height);
    for (int32_t y = 0; y < params.Walk.Height; ++y)
        for (int32_t x = 0; x < params.Walk.Width; ++x)
            DeepZoomPixelScalar(params, x, y, out.High.ScanLine(y)[x], out.Low.ScanLine(y)[x]);
    return out;
}

// The 8-bit kernel's worked example at 16 bits: 8 x 1, column c holding
// 2570 c + 3 in every channel, spot (0, 0), pixel (7, 0), twist 0. Expected
// values worked out in Python from the formulas of DeepZoomKernel.h, e.g.
// the first: weights 7..1 over columns 7..1, W = 28, S = sum k (2570 k + 3)
// = 359884, (14 + 359884) div 28 = 12853 (the 8-bit example gives 50; 12853 / 257 = 50.01).
TEST(DeepZoomKernel, EightByOneWorkedValues)
{
    TDeepBitmap source;
    source.SetSizeUninitialized(8, 1);
    for (int32_t c = 0; c < 8; ++c) SetPixel(source, c, 0, 2570 * c + 3, 2570 * c + 3, 2570 * c + 3);
    struct TCase {
        int32_t Length, Density, FalloffG, FalloffB, Radius;
        uint32_t R, G, B;
    };
    const TCase cases[] = {
        {1024, 1024, 1024, 1024, 0, 12853, 12853, 12853},  // plain: steps 7
        {1024, 614, 1024, 1024, 0, 14911, 14911, 14911},   // density 614
        {1024, 1024, 256, 64, 0, 12853, 10618, 10283},     // chromatic 1
        {1024, 1024, 1024, 1024, 2, 14566, 14566, 14566},  // radius 2: steps 5
        {717, 1024, 1024, 1024, 0, 15423, 15423, 15423},   // length 717: steps 4
    };
    for (const TCase& c : cases) {
        TZoomParams walk;
        walk.Width = 8;
        walk.Height = 1;
        walk.Length = c.Length;
        walk.Density = c.Density;
        walk.FalloffR = 1024;
        walk.FalloffG = c.FalloffG;
        walk.FalloffB = c.FalloffB;
        walk.SpotRadiusPixels = c.Radius;
        const TDeepZoomParams params = DeepZoomParams(walk, source);
        std::vector<TDeepZoomKernelKind> kinds = FastKinds();
        kinds.push_back(TDeepZoomKernelKind::Scalar);
        for (TDeepZoomKernelKind kind : kinds) {
            const TDeepBitmap out = KernelPicture(params, kind);
            EXPECT_EQ(ChannelAt(out, 7, 0, 0), c.R) << DeepZoomKernelName(kind) << " L " << c.Length;
            EXPECT_EQ(ChannelAt(out, 7, 0, 1), c.G) << DeepZoomKernelName(kind) << " L " << c.Length;
            EXPECT_EQ(ChannelAt(out, 7, 0, 2), c.B) << DeepZoomKernelName(kind) << " L " << c.Length;
            // The spot pixel keeps its value.
            EXPECT_EQ(ChannelAt(out, 0, 0, 1), 3u);
        }
    }
}

TEST(DeepZoomFastPath, MatchesTheReferenceOnRandomPicturesAndSettings)
{
    const auto kinds = FastKinds();
    if (kinds.empty()) GTEST_SKIP() << "no fast path on this CPU";
    std::mt19937 random(2027);
    auto uniform = [&](int64_t lo, int64_t hi) { return lo + int64_t(random() % uint64_t(hi - lo + 1)); };
    const int32_t falloffs[] = {1024, 776, 588, 338, 256, 111, 64, 0};
    for (int n = 0; n < 300; ++n) {
        const int32_t w = int32_t(uniform(1, 70)), h = int32_t(uniform(1, 50));
        const TDeepBitmap source = DeepNoise(w, h, uint32_t(random()));
        TZoomParams walk;
        switch (uniform(0, 3)) {
        case 0:
        case 1: walk.Spot = TPoint{int32_t(uniform(0, w - 1)), int32_t(uniform(0, h - 1))}; break;
        case 2: walk.Spot = TPoint{int32_t(uniform(-3 * w, 4 * w)), int32_t(uniform(-3 * h, 4 * h))}; break;
        default: walk.Spot = TPoint{int32_t(uniform(-400000, 400000)), int32_t(uniform(-100, 100))}; break;
        }
        walk.SpotRadiusPixels = int32_t(uniform(0, 10));
        walk.Length = uniform(0, 3) ? int32_t(uniform(0, 1024)) : 1024;
        walk.Density = uniform(0, 3) ? int32_t(uniform(0, 1024)) : 1024;
        walk.FalloffR = falloffs[uniform(0, 7)];
        walk.FalloffG = falloffs[uniform(0, 7)];
        walk.FalloffB = falloffs[uniform(0, 7)];
        walk.Twist = int32_t(uniform(-9, 9));
        const TDeepZoomParams params = DeepZoomParams(walk, source);
        const TDeepBitmap expected = ReferencePicture(params);
        for (TDeepZoomKernelKind kind : kinds)
            ASSERT_TRUE(KernelPicture(params, kind) == expected)
                << DeepZoomKernelName(kind) << " case " << n << ": " << w << "x" << h << " spot " << walk.Spot.X << ","
                << walk.Spot.Y;
    }
}

// Long walks over white and over noise: several 1024-sample blocks and
// 64-pass flushes of the word sums up to their largest weights (steps 32767
// at the right edge of 3000 columns), the wide sums from 32768 to 65535
// steps, and the reference walk beyond. White holds 255 in both byte planes,
// so both planes' word sums reach their bound at once. The same down columns
// (Y-major bundles: loads from 32 columns up, gathers below), both ways, and
// with every falloff 1024 (weights counted down, no tables).
TEST(DeepZoomFastPath, MatchesTheReferenceOnLongHeavyWalks)
{
    const auto kinds = FastKinds();
    if (kinds.empty()) GTEST_SKIP() << "no fast path on this CPU";
    struct TCase {
        int32_t Width, Height, SpotX, SpotY;
    };
    const TCase cases[] = {{3000, 3, -29768, 1},   {3000, 3, -29769, 1},  {3000, 3, -1, 1},     {300, 3, -65230, 1},
                           {300, 3, -65236, 1},    {300, 3, -65300, 1},   {300, 3, -200000, 1}, {32, 1100, 16, -29768},
                           {32, 1100, 16, -29769}, {32, 1100, 16, 30866}, {3, 1100, 1, -29768}};
    struct TFalloffs {
        int32_t G, B;
    };
    const TFalloffs falloffs[] = {{1024, 588}, {64, 588}, {0, 588}, {1024, 1024}};
    for (bool white : {true, false})
        for (const TCase& c : cases) {
            TDeepBitmap source = DeepNoise(c.Width, c.Height, 7);
            if (white)
                for (std::size_t i = 0; i < source.High.PixelCount(); ++i)
                    source.High.Bits()[i] = source.Low.Bits()[i] = 0xFFFFFF;
            for (const TFalloffs& f : falloffs) {
                TZoomParams walk;
                walk.Spot = TPoint{c.SpotX, c.SpotY};
                walk.Length = 1024;
                walk.Density = 1024;
                walk.FalloffR = 1024;
                walk.FalloffG = f.G;
                walk.FalloffB = f.B;
                const TDeepZoomParams params = DeepZoomParams(walk, source);
                const TDeepBitmap expected = ReferencePicture(params);
                for (TDeepZoomKernelKind kind : kinds)
                    EXPECT_TRUE(KernelPicture(params, kind) == expected)
                        << DeepZoomKernelName(kind) << " white " << white << " " << c.Width << "x" << c.Height
                        << " spot " << c.SpotX << "," << c.SpotY << " falloffs " << f.G << "," << f.B;
            }
        }
}

TEST(DeepZoomFastPath, SelectionHonoursTheScalarSwitch)
{
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    const bool scalar = force && std::string(force) == "1";
    const TDeepZoomKernelKind best = DeepZoomKernelSupported(TDeepZoomKernelKind::Avx512Vnni)
                                         ? TDeepZoomKernelKind::Avx512Vnni
                                     : DeepZoomKernelSupported(TDeepZoomKernelKind::Avx512)
                                         ? TDeepZoomKernelKind::Avx512
                                         : TDeepZoomKernelKind::Scalar;
    EXPECT_EQ(SelectedDeepZoomKernel(), scalar ? TDeepZoomKernelKind::Scalar : best);
}

// The largest difference of two 8-bit pictures in any channel.
int MaxDifference(const TBitmap& a, const TBitmap& b, int* overOne = nullptr)
{
    int worst = 0;
    for (std::size_t i = 0; i < a.PixelCount(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((a.Bits()[i] >> shift) & 0xFF) - int((b.Bits()[i] >> shift) & 0xFF));
            worst = std::max(worst, d);
            if (overOne && d > 1) ++*overOne;
        }
    return worst;
}

// The burst of a picture at 16 bits, rounded to 8, against the 8-bit burst
// of the same picture, over the slider settings. An 8-bit picture widened
// exactly: at most 1 level anywhere. A picture with 16 bits of its own
// against the 8-bit burst of its rounding: at most 1 level at density 1; at
// a lower density the 8-bit blend's truncation (up to one level down) adds
// to the input's rounding (half a level), and a few values differ by 2 (33
// and 6 of 57600 here), never more.
TEST(DeepMake, DiffersFromTheEightBitBurstByAtMostOneLevel)
{
    const TBitmap photo = test::GradientPicture(160, 120);
    TDeepBitmap fine;
    fine.SetSizeUninitialized(160, 120);
    // A smooth 16-bit picture with fine texture in the low bytes.
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            SetPixel(fine, x, y, uint32_t(x * 409 + y * 3), uint32_t(y * 546 + (x * 7 % 256)),
                     uint32_t((x + y) * 233 % 65536));
    const TBitmap rounded = RoundDeepTo8(fine);
    const TZoomSettings settings[] = {{0.4L, 0.8L, 0.065L, 0, 0},
                                      {0.7L, 1, 0.01L, 1, 0},
                                      {0.1L, 1, 0.12L, -1, 6},
                                      {0.7L, 0.84L, 0.01L, 0.4L, -7}};
    for (const TZoomSettings& s : settings) {
        const TMakeRequest request{{160, 120}, {0, 0}, 0, {70, 50}};
        EXPECT_LE(MaxDifference(RoundDeepTo8(ZoomMakeDeep(WidenTo16(photo), request, s)), ZoomMake(photo, request, s)),
                  1)
            << "widened, length " << double(s.Length);
        int over = 0;
        const int worst = MaxDifference(RoundDeepTo8(ZoomMakeDeep(fine, request, s)), ZoomMake(rounded, request, s),
                                        &over);
        EXPECT_LE(worst, s.Density == 1 ? 1 : 2) << "16-bit, length " << double(s.Length);
        EXPECT_LE(over, 3 * 160 * 120 / 1000) << "16-bit, length " << double(s.Length);
    }
}

TEST(DeepMake, KeepsTheSizeOrRefuses)
{
    const TDeepBitmap source = DeepNoise(40, 30, 3);
    TZoomSettings none{0, 1, 0.1L, 0, 0};
    // Length 0 gives the picture back; a crop at its own size gives the window back.
    EXPECT_TRUE(ZoomMakeDeep(source, {{40, 30}, {0, 0}, 0, {20, 15}}, none) == source);
    const TMakeRequest square{{30, 30}, {1, 1}, 0, {15, 15}};
    ASSERT_TRUE(DeepMakeKeepsDepth(40, 30, square));
    const TDeepBitmap window = ZoomMakeDeep(source, square, none);
    ASSERT_EQ(window.Width(), 30);
    EXPECT_EQ(window.High.Pixel(0, 0), source.High.Pixel(5, 0));
    EXPECT_EQ(window.Low.Pixel(29, 29), source.Low.Pixel(34, 29));
    // One pixel off the picture's size is a stretch.
    EXPECT_FALSE(DeepMakeKeepsDepth(40, 30, {{39, 30}, {0, 0}, 0, {0, 0}}));
    EXPECT_FALSE(DeepMakeKeepsDepth(40, 30, {{29, 29}, {1, 1}, 0, {0, 0}}));
    EXPECT_THROW(ZoomMakeDeep(source, {{39, 29}, {0, 0}, 0, {0, 0}}, none), EFormatError);
    EXPECT_THROW(ZoomMakeDeep(TDeepBitmap{}, {{1, 1}, {0, 0}, 0, {0, 0}}, none), EFormatError);
}

// A mask that protects anything goes through the masked 16-bit kernel
// (DeepZoomKernelMasked.h), for any workers; an all-zero mask is no mask.
TEST(DeepMake, AProtectMaskGoesThroughTheMaskedKernel)
{
    const TDeepBitmap source = DeepNoise(40, 30, 5);
    const TZoomSettings s{0.7L, 0.9L, 0.02L, 0.6L, 3};
    auto mask = std::make_shared<TProtectMask>(40, 30);
    const TMakeRequest masked{{40, 30}, {0, 0}, 0, {20, 15}, mask};
    EXPECT_TRUE(ZoomMakeDeep(source, masked, s) == ZoomMakeDeep(source, {{40, 30}, {0, 0}, 0, {20, 15}}, s));
    for (int32_t x = 0; x < 40; ++x) mask->Row(12)[x] = uint8_t(x * 6);
    const TDeepZoomParams params = DeepZoomParams(ZoomParamsForMake(s, masked.Spot, 40, 30), source);
    TDeepBitmap expected;
    expected.SetSizeUninitialized(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            DeepZoomPixelMaskedScalar(params, mask->Bytes(), x, y, expected.High.ScanLine(y)[x],
                                      expected.Low.ScanLine(y)[x]);
    EXPECT_FALSE(expected == ZoomMakeDeep(source, {{40, 30}, {0, 0}, 0, {20, 15}}, s));
    for (int32_t workers : {1, 2, 7}) EXPECT_TRUE(ZoomMakeDeep(source, masked, s, nullptr, workers) == expected);
}

// A save keeps 16 bits only for what ZoomMakeDeep takes and a 16-bit file
// holds: each condition alone turns it off.
TEST(DeepMake, SaveKeepsDepthOnlyForAPlainPngOrTiffOfAMakeAtItsOwnSize)
{
    auto clear = std::make_shared<TProtectMask>(40, 30);
    auto touched = std::make_shared<TProtectMask>(40, 30);
    touched->Row(29)[39] = 1;
    const TMakeRequest whole{{40, 30}, {0, 0}, 0, {20, 15}};
    const struct {
        const char* What;
        TPictureFormat Format;
        int32_t ViewMode;
        TMakeRequest Request;
        bool Keeps;
    } cases[] = {
        {"PNG, whole picture", TPictureFormat::Png, 0, whole, true},
        {"TIFF, whole picture", TPictureFormat::Tiff, 0, whole, true},
        {"TIFF, square window at its own size", TPictureFormat::Tiff, 0, {{30, 30}, {1, 1}, 3, {9, 9}}, true},
        {"TIFF, square window a pixel short", TPictureFormat::Tiff, 0, {{29, 29}, {1, 1}, 3, {9, 9}}, false},
        {"PNG, an all-zero mask is no mask", TPictureFormat::Png, 0, {{40, 30}, {0, 0}, 0, {20, 15}, clear}, true},
        {"JPEG", TPictureFormat::Jpeg, 0, whole, false},
        {"WebP", TPictureFormat::Webp, 0, whole, false},
        {"AVIF", TPictureFormat::Avif, 0, whole, false},
        {"BMP", TPictureFormat::Bmp, 0, whole, false},
        {"PNG through a look", TPictureFormat::Png, 50000, whole, false},
        {"PNG through the tint", TPictureFormat::Png, 1, whole, false},
        {"PNG, one pixel narrower: a stretch", TPictureFormat::Png, 0, {{39, 30}, {0, 0}, 0, {20, 15}}, false},
        {"PNG, one protected pixel", TPictureFormat::Png, 0, {{40, 30}, {0, 0}, 0, {20, 15}, touched}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepSaveKeepsDepth(c.Format, c.ViewMode, 40, 30, c.Request), c.Keeps) << c.What;
}

// The make's rows are the kernel's, whatever the workers.
TEST(DeepMake, RunEqualsTheReferenceForAnyWorkerCount)
{
    const TDeepBitmap source = DeepNoise(97, 71, 11);
    const TZoomSettings s{0.7L, 0.9L, 0.02L, 0.6L, 3};
    const TMakeRequest request{{97, 71}, {0, 0}, 0, {30, 60}};
    const TDeepBitmap expected = ReferencePicture(DeepZoomParams(ZoomParamsForMake(s, request.Spot, 97, 71), source));
    for (int32_t workers : {1, 2, 7}) EXPECT_TRUE(ZoomMakeDeep(source, request, s, nullptr, workers) == expected);
}

// A linear-light make encodes each band straight to 8 or 16 bits from a
// worker's scratch rows: the result is the reference walk over the decoded
// picture, encoded, for any workers, bands (64 rows: 2 and a part here) and
// tiles (64 columns: 2 and a part).
TEST(DeepMake, LinearLightRunEqualsTheEncodedReference)
{
    const TBitmap photo = test::NoisePicture(150, 140, 4);
    const TDeepBitmap deep = DeepNoise(150, 140, 8);
    const TZoomSettings s{0.7L, 0.9L, 0.02L, 0.6L, 3, true};
    const TMakeRequest request{{150, 140}, {0, 0}, 0, {30, 100}};
    const TTransferCurves srgb;
    auto reference = [&](const TDeepBitmap& linear) {
        return ReferencePicture(DeepZoomParams(ZoomParamsForMake(s, request.Spot, 150, 140), linear));
    };
    TBitmap expected;
    EncodeLinearLightTo8(reference(ToLinearLight(photo, srgb)), srgb, expected);
    TDeepBitmap expectedDeep;
    EncodeLinearLightTo16(reference(ToLinearLight(deep, srgb)), srgb, expectedDeep);
    for (int32_t workers : {1, 2, 7}) {
        EXPECT_TRUE(ZoomMakeLinear(photo, request, s, nullptr, workers) == expected) << workers << " workers";
        EXPECT_TRUE(ZoomMakeDeep(deep, request, s, nullptr, workers) == expectedDeep) << workers << " workers, 16-bit";
    }
}

// Cancels at the first progress and notes how far the run had claimed rows.
class TCancellingHost : public IZoomRunHost {
public:
    void ShowProgress(int32_t, int32_t) override { Shown = true; }
    void Poll() override {}
    bool CancelRequested() override { return Shown; }
    void RunEnded() override { Claimed = Engine ? Engine->NextRow() : -1; }
    void EngineChanged(TMakeZooming* engine) override { Engine = engine; }

    bool Shown = false;
    TMakeZooming* Engine = nullptr;
    int32_t Claimed = -1;
};

// A cancelled linear-light make: the claimed rows are made, every other row
// is the picture's colours (its fourth byte 0, as every encoded word). On a
// machine so busy that the run ends before the cancel, it is repeated.
TEST(DeepMake, CancelledLinearLightRunKeepsThePictureBelowTheClaimedRows)
{
    const TBitmap photo = test::GradientPicture(2400, 1000);
    TZoomSettings s{1, 1, 0.01L, 1, 7, true};
    const TMakeRequest request{{2400, 1000}, {0, 0}, 0, {1200, -2000}};
    const TBitmap whole = ZoomMakeLinear(photo, request, s);
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        TCancellingHost host;
        const TBitmap made = ZoomMakeLinear(photo, request, s, &host);
        ASSERT_GT(host.Claimed, 0);
        cancelled = host.Claimed < 1000;
        for (int32_t y = 0; y < 1000; ++y)
            for (int32_t x = 0; x < 2400; ++x)
                ASSERT_EQ(made.Pixel(x, y), y < host.Claimed ? whole.Pixel(x, y) : photo.Pixel(x, y) & 0xFFFFFFu)
                    << "(" << x << "," << y << ") claimed " << host.Claimed;
    }
    EXPECT_TRUE(cancelled) << "no run was cancelled before its end";
}

}  // namespace
}  // namespace velmora
