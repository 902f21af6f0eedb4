// The protect mask: the masked burst's worked values, the subject kept and
// not smeared, the all-zero mask as the maskless burst, the fast path and the
// engine against the scalar reference, and the mask scaled, cropped and
// turned with its picture through a make and the live preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MaskFixtures.h"
#include "TestSupport.h"
#include "base/CpuFeatures.h"
#include "base/Error.h"
#include "zoom/LivePreview.h"
#include "zoom/MakeZooming.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomKernelMasked.h"
#include "zoom/ZoomKernelMaskedSpan.h"
#include "zoom/ZoomMake.h"

namespace velmora {
namespace {

TZoomParams ParamsFor(const TBitmap& source, TPoint spot, int32_t length, int32_t density, long double chromatic,
                      int32_t radius, int32_t twist)
{
    TZoomSettings settings;
    settings.Chromatic = chromatic;
    TBitmap scratch;
    const TMakeZooming engine(scratch, source, spot, settings);
    TZoomParams p;
    p.Bits = source.Bits();
    p.Width = source.Width();
    p.Height = source.Height();
    p.Spot = spot;
    p.SpotRadiusPixels = radius;
    p.Length = length;
    p.Density = density;
    p.FalloffR = engine.FalloffR();
    p.FalloffG = engine.FalloffG();
    p.FalloffB = engine.FalloffB();
    p.Twist = twist;
    return p;
}

TBitmap MaskedReference(const TZoomParams& p, const TProtectMask& mask)
{
    TBitmap out(p.Width, p.Height);
    for (int32_t y = 0; y < p.Height; ++y)
        for (int32_t x = 0; x < p.Width; ++x) out.ScanLine(y)[x] = ZoomPixelMaskedScalar(p, mask.Bytes(), x, y);
    return out;
}

TBitmap MaskedKernel(const TZoomParams& p, const TProtectMask& mask, TZoomKernelKind maskless,
                     TMaskedKernelKind kind = SelectedMaskedKernel())
{
    const TZoomMaskedRowKernel kernel(p, mask, kind, maskless);
    TBitmap out(p.Width, p.Height);
    for (int32_t y = 0; y < p.Height; ++y) kernel.Row(y, 0, p.Width, out.ScanLine(y));
    return out;
}

std::vector<TMaskedKernelKind> FastMaskedKinds()
{
    std::vector<TMaskedKernelKind> kinds;
    for (TMaskedKernelKind kind : {TMaskedKernelKind::Fast, TMaskedKernelKind::FastAvx512})
        if (MaskedKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

std::vector<TZoomKernelKind> SupportedKinds()
{
    std::vector<TZoomKernelKind> kinds;
    for (TZoomKernelKind kind :
         {TZoomKernelKind::Scalar, TZoomKernelKind::Avx2, TZoomKernelKind::Avx512, TZoomKernelKind::Avx512Vnni})
        if (ZoomKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

// ---- worked values -----------------------------------------------------------

// 8 x 1, column c holds 10 c in every channel; spot (0, 0), pixel (7, 0):
// steps 7, weights 7 down to 1 over columns 7 down to 1 (the maskless burst is 50).
TEST(MaskedKernel, EightByOneWorkedValues)
{
    TBitmap source(8, 1);
    for (int32_t c = 0; c < 8; ++c) source.ScanLine(0)[c] = RgbWord(10 * c, 10 * c, 10 * c, 0xA5);
    struct TCase {
        const char* Name;
        std::vector<std::pair<int32_t, uint8_t>> Protected;  // column, mask value
        int32_t Density;
        int Expected;
    };
    const TCase cases[] = {
        // Weights 7 6 5 4 on 70 60 50 40: (11 + 1260) div 22 = 57.
        {"columns 1..3 fully protected", {{1, 255}, {2, 255}, {3, 255}}, 1024, 57},
        // The same burst at density 614: (614 x 57 + 410 x 70) div 1024 = 62.
        {"the same at density 614", {{1, 255}, {2, 255}, {3, 255}}, 614, 62},
        // Column 6 at 128 weighs 127/255 of its 6: W = 255 x 22 + 127 x 6 = 6372,
        // S = 255 x 1040 + 127 x 360 = 310920, (3186 + 310920) div 6372 = 49.
        {"column 6 half protected", {{6, 128}}, 1024, 49},
        // The pixel itself at 100: W = 155 x 7 + 255 x 21 = 6440, S = 155 x 490 +
        // 255 x 910 = 308000, burst (3220 + 308000) div 6440 = 48; then
        // (100 x 70 + 155 x 48 + 127) div 255 = 57.
        {"the pixel itself at 100", {{7, 100}}, 1024, 57},
        // W = 254 x 7 + 5355 = 7133, S = 254 x 490 + 232050 = 356510: the
        // average rounds up to 50 (floor 49), and 70 + 254 x 50 + 127 = 12897 gives 50.
        {"the pixel itself at 1", {{7, 1}}, 1024, 50},
        // Density 40 and the pixel at 127: W = 6251, S = 294770, average 47,
        // burst (40 x 47 + 984 x 70) div 1024 = 69; 127 x 70 + 128 x 69 = 17722
        // is 127 past a multiple of 255, so + 127 stays at 69 (+ 128 would be 70).
        {"the final rounding just below a step", {{7, 127}}, 40, 69},
        // At 128: W = 6244, S = 294280, burst 69; 128 x 70 + 127 x 69 = 17723 is
        // 128 past, so + 127 reaches 70 (+ 126 would stay at 69).
        {"the final rounding just at a step", {{7, 128}}, 40, 70},
        {"the pixel itself fully protected", {{7, 255}}, 1024, 70},
        {"no protection: the maskless 50", {}, 1024, 50},
        // Everything protected but the pixel: only its own sample counts.
        {"all but the pixel", {{0, 255}, {1, 255}, {2, 255}, {3, 255}, {4, 255}, {5, 255}, {6, 255}}, 1024, 70},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProtectMask mask(8, 1);
        for (auto [column, value] : c.Protected) mask.Row(0)[column] = value;
        const TZoomParams p = ParamsFor(source, TPoint{0, 0}, 1024, c.Density, 0, 0, 0);
        const uint32_t expected = RgbWord(c.Expected, c.Expected, c.Expected, 0xA5);
        EXPECT_EQ(ZoomPixelMaskedScalar(p, mask.Bytes(), 7, 0), expected);
        for (TMaskedKernelKind masked : FastMaskedKinds())
            for (TZoomKernelKind kind : SupportedKinds())
                EXPECT_EQ(MaskedKernel(p, mask, kind, masked).Pixel(7, 0), expected);
    }
}

// ---- the subject: kept, and not smeared out --------------------------------

int GroundValue(int32_t x, int32_t y) { return 10 + (x * 7 + y * 13) % 31; }

struct TSubjectScene {
    TBitmap Picture;  // bright subject on a dark textured ground
    TBitmap Ground;   // the same with the subject's pixels the ground's
    TProtectMask Mask;
};

// A bright runner-like shape (a disc and a bar) near the spot.
TSubjectScene SubjectScene(int32_t w, int32_t h)
{
    TSubjectScene s{TBitmap(w, h), TBitmap(w, h), TProtectMask(w, h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int g = GroundValue(x, y);
            const uint32_t ground = RgbWord(g, g / 2, g + 5);
            s.Ground.ScanLine(y)[x] = ground;
            const int64_t dx = x - w / 2 - 12, dy = y - h / 2 + 6;
            const bool subject = dx * dx + dy * dy <= 18 * 18 ||
                                 (x >= w / 2 - 30 && x < w / 2 + 5 && y >= h / 2 + 14 && y < h / 2 + 22);
            s.Picture.ScanLine(y)[x] = subject ? RgbWord(250, 220, 60 + (x % 5)) : ground;
            s.Mask.Row(y)[x] = subject ? 255 : 0;
        }
    return s;
}

TEST(MaskedKernel, TheSubjectIsKeptAndNothingOutsideGainsItsColour)
{
    const TSubjectScene scene = SubjectScene(180, 130);
    const TPoint spot{90, 65};
    for (const auto& [chromatic, twist] : {std::pair{0.0L, 0}, std::pair{1.0L, 0}, std::pair{-0.6L, 4}}) {
        SCOPED_TRACE("chromatic " + std::to_string(double(chromatic)) + " twist " + std::to_string(twist));
        TZoomSettings settings{0.7L, 1, 0.01L, chromatic, twist};
        TMakeRequest request{TPoint{180, 130}, {0, 0}, 0, spot, std::make_shared<TProtectMask>(scene.Mask)};
        const TBitmap made = ZoomMake(scene.Picture, request, settings, nullptr, 3);

        // The reference on the picture without its subject: the protected
        // samples weigh nothing, so whatever lies under them cannot matter.
        TBitmap scratch;
        const TMakeZooming engine(scratch, scene.Ground, spot, settings);
        const TZoomParams groundParams = ParamsFor(scene.Ground, spot, engine.Length(), engine.Density(), chromatic, 2,
                                                   twist);
        const TBitmap withoutSubject = MaskedReference(groundParams, scene.Mask);
        // The maskless burst does smear the subject out: the bar is meaningful.
        const TBitmap maskless = ZoomMake(scene.Picture, TMakeRequest{request.OutputSize, {0, 0}, 0, spot}, settings);
        TZoomParams masklessGround = groundParams;
        masklessGround.Bits = scene.Ground.Bits();
        int32_t smeared = 0, subjectPixels = 0;
        for (int32_t y = 0; y < 130; ++y)
            for (int32_t x = 0; x < 180; ++x) {
                if (scene.Mask.At(x, y) == 255) {
                    ++subjectPixels;
                    ASSERT_EQ(made.Pixel(x, y), scene.Picture.Pixel(x, y)) << x << "," << y;
                } else {
                    ASSERT_EQ(made.Pixel(x, y), withoutSubject.Pixel(x, y)) << x << "," << y;
                    smeared += RedOf(maskless.Pixel(x, y)) > RedOf(ZoomPixelScalar(masklessGround, x, y));
                }
            }
        EXPECT_GT(subjectPixels, 1000);
        EXPECT_GT(smeared, 1000) << "the maskless burst should leak the subject into the ground";
    }
}

// ---- all-zero mask, fast path and engine against the reference -------------

struct TMaskedCase {
    TBitmap Source;
    TProtectMask Mask;
    TZoomParams Params;
};

TMaskedCase RandomCase(std::mt19937& random)
{
    auto uniform = [&](int64_t lo, int64_t hi) { return lo + int64_t(random() % uint64_t(hi - lo + 1)); };
    TMaskedCase c;
    const int32_t w = int32_t(uniform(1, 90)), h = int32_t(uniform(1, 70));
    c.Source = uniform(0, 1) ? test::NoisePicture(w, h, random()) : test::GradientPicture(w, h);
    c.Mask = test::RandomProtectMask(random, w, h);
    TPoint spot;
    switch (uniform(0, 3)) {
    case 0:
    case 1: spot = TPoint{int32_t(uniform(0, w - 1)), int32_t(uniform(0, h - 1))}; break;
    case 2: spot = TPoint{int32_t(uniform(-3 * w, 4 * w)), int32_t(uniform(-3 * h, 4 * h))}; break;
    default: spot = TPoint{int32_t(uniform(-3000000000LL / 2, 3000000000LL / 2)), int32_t(uniform(-100, 100))};
    }
    c.Params = ParamsFor(c.Source, spot, uniform(0, 3) ? int32_t(uniform(0, 1024)) : 1024,
                         uniform(0, 3) ? int32_t(uniform(0, 1024)) : 1024,
                         uniform(0, 3) ? (long double)(uniform(-1000, 1000)) / 1000 : 0,
                         uniform(0, 2) ? int32_t(uniform(0, 8)) : int32_t(uniform(0, 60)),
                         uniform(0, 3) ? 0 : int32_t(uniform(-9, 9)));
    return c;
}

TEST(MaskedKernel, AnAllZeroMaskGivesTheMasklessBurstByteForByte)
{
    std::mt19937 random(29);
    for (int n = 0; n < 150; ++n) {
        TMaskedCase c = RandomCase(random);
        const TProtectMask zero(c.Params.Width, c.Params.Height);
        TBitmap maskless(c.Params.Width, c.Params.Height);
        for (int32_t y = 0; y < c.Params.Height; ++y)
            for (int32_t x = 0; x < c.Params.Width; ++x) maskless.ScanLine(y)[x] = ZoomPixelScalar(c.Params, x, y);
        // The reference itself, which takes no shortcut for a clear mask.
        ASSERT_EQ(MaskedReference(c.Params, zero), maskless) << "case " << n;
        ASSERT_EQ(MaskedKernel(c.Params, zero, SelectedZoomKernel()), maskless) << "case " << n;
    }
    // Through a make: no mask and an all-zero one.
    const TBitmap source = test::GradientPicture(300, 200);
    const TZoomSettings settings{0.7L, 1, 0.01L, 1, 3};
    TMakeRequest request{TPoint{240, 160}, {0, 0}, 0, TPoint{100, 70}};
    const TBitmap expected = ZoomMake(source, request, settings);
    request.Protect = std::make_shared<TProtectMask>(300, 200);
    EXPECT_EQ(ZoomMake(source, request, settings), expected);
}

TEST(MaskedKernel, FastPathMatchesTheReferenceOnRandomMasksAndSettings)
{
    std::mt19937 random(2029);
    for (int n = 0; n < 300; ++n) {
        const TMaskedCase c = RandomCase(random);
        const TBitmap expected = MaskedReference(c.Params, c.Mask);
        for (TMaskedKernelKind masked : FastMaskedKinds())
            for (TZoomKernelKind kind : SupportedKinds()) {
                const TBitmap actual = MaskedKernel(c.Params, c.Mask, kind, masked);
                ASSERT_EQ(actual, expected) << MaskedKernelName(masked) << " over " << ZoomKernelName(kind) << " case "
                                            << n << " " << test::DescribeFirstDifference(actual, expected);
            }
    }
}

// Every fast kind over the processor's maskless kernel gives the reference.
void ExpectFastKindsMatchTheReference(const TZoomParams& p, const TProtectMask& mask)
{
    const TBitmap expected = MaskedReference(p, mask);
    for (TMaskedKernelKind masked : FastMaskedKinds()) {
        const TBitmap actual = MaskedKernel(p, mask, SelectedZoomKernel(), masked);
        ASSERT_EQ(actual, expected) << MaskedKernelName(masked) << " "
                                    << test::DescribeFirstDifference(actual, expected);
    }
}

// Long walks over a big picture: walks that step over blocks by their
// distance to the mask, stretches under it skipped whole, runs handed to the
// maskless kernel.
TEST(MaskedKernel, FastPathMatchesTheReferenceOnALargePicture)
{
    const TSubjectScene scene = SubjectScene(700, 420);
    TProtectMask mask = scene.Mask;
    for (int32_t x = 0; x < 700; ++x) mask.Row(200)[x] = uint8_t(x);  // a ramp across the middle
    for (const auto& [chromatic, twist] : {std::pair{0.0L, 0}, std::pair{0.8L, -2}}) {
        const TZoomParams p = ParamsFor(scene.Picture, TPoint{330, 190}, 717, 1000, chromatic, 4, twist);
        ExpectFastKindsMatchTheReference(p, mask);
    }
}

// Walks of some 4400 samples over a mask of noise: the vector sums pass their
// 128-pass flush of the 32-bit weight lanes (4096 samples) and keep going.
TEST(MaskedKernel, FastPathMatchesTheReferenceOnWalksOfThousandsOfSamples)
{
    const TBitmap source = test::NoisePicture(4400, 4, 11);
    TProtectMask mask(4400, 4);
    std::mt19937 random(5);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4400; ++x) mask.Row(y)[x] = random() % 50 ? 0 : uint8_t(random() % 256);
    for (const long double chromatic : {0.0L, -1.0L}) {
        const TZoomParams p = ParamsFor(source, TPoint{0, 1}, 1024, 1024, chromatic, 0, 0);
        ExpectFastKindsMatchTheReference(p, mask);
    }
}

// 12000 samples with the spot 20000 pixels off to the left: weights from
// 32000 down to 20000 over 375 passes, past the 2^32 a 32-bit lane of
// weight sums holds without the flush.
TEST(MaskedKernel, FastPathMatchesTheReferenceOnTheHeaviestLongWalks)
{
    TBitmap source(12000, 2);
    source.Fill(0xFFFFFF);
    TProtectMask mask(12000, 2);
    for (int32_t x = 0; x < 12000; x += 97) mask.Row(0)[x] = mask.Row(1)[x] = 40;
    const TZoomParams p = ParamsFor(source, TPoint{-20000, 0}, 1024, 1024, 0, 0, 0);
    TBitmap expected(12000, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 11800; x < 12000; ++x) expected.ScanLine(y)[x] = ZoomPixelMaskedScalar(p, mask.Bytes(), x, y);
    for (TMaskedKernelKind masked : FastMaskedKinds()) {
        const TZoomMaskedRowKernel kernel(p, mask, masked);
        TBitmap actual(12000, 2);
        for (int32_t y = 0; y < 2; ++y) kernel.Row(y, 11800, 12000, actual.ScanLine(y));
        ASSERT_EQ(actual, expected) << MaskedKernelName(masked) << " "
                                    << test::DescribeFirstDifference(actual, expected);
    }
}

// Walks clear for thousands of samples before they reach the mask: the
// bundled prefix passes 1024 samples, so its weights take the falloff's
// whole blocks (F b per sample) besides their drops within a block.
TEST(MaskedKernel, BundledWalksMatchTheReferenceAfterThousandsOfClearSamples)
{
    const TBitmap source = test::NoisePicture(3000, 5, 17);
    TProtectMask mask(3000, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 48; ++x) mask.Row(y)[x] = uint8_t(x < 40 ? 255 : 255 - 30 * (x - 39));
    for (const long double chromatic : {0.0L, -1.0L, 0.7L}) {
        SCOPED_TRACE("chromatic " + std::to_string(double(chromatic)));
        const TZoomParams p = ParamsFor(source, TPoint{-10, 2}, 1024, 1024, chromatic, 0, 0);
        ExpectFastKindsMatchTheReference(p, mask);
    }
}

// The bundled row walks its lanes in lockstep, one round a sample where the
// blocks hold protection or lie next to it, and stops a lane after 24 such
// reads or 256 rounds, handing the rest of its walk on. The pictures are
// 700 x 9 with the spot on row 5, off to the left, so the walks of row 5
// keep to it for all of their samples, and the mask's pixel at column 5 of
// row 5 is protected.
//  - Dots in every block, none on row 5 but that one: the walks read sample
//    after sample without meeting one, far past 24 reads.
//  - Row 8 protected (the next row of blocks): every sample of row 5 one
//    block from the mask, far past 256 rounds.
//  - m = 1 everywhere under walks of some 32,000 steps: their 700 samples'
//    w u = (steps - i) 254 add up past 2^32, more than 32-bit lanes hold.
TEST(MaskedKernel, BundledWalksMatchTheReferencePastTheirLockstepBounds)
{
    const TBitmap source = test::NoisePicture(700, 9, 23);
    TProtectMask dots(700, 9), line(700, 9), light(700, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 700; ++x) {
            dots.Row(y)[x] = uint8_t(y % 4 == 3 && x % 4 == 3 ? 255 : 0);
            line.Row(y)[x] = uint8_t(y == 8 ? 255 : 0);
            light.Row(y)[x] = 1;
        }
    dots.Row(5)[5] = line.Row(5)[5] = 255;
    for (const auto& [mask, spot] :
         {std::pair{&dots, TPoint{-300, 5}}, std::pair{&line, TPoint{-300, 5}}, std::pair{&light, TPoint{-32000, 5}}}) {
        for (const long double chromatic : {0.0L, 0.4L}) {
            const TZoomParams p = ParamsFor(source, spot, 1024, 1024, chromatic, 0, 0);
            SCOPED_TRACE("spot x " + std::to_string(spot.X) + ", chromatic " + std::to_string(double(chromatic)));
            ExpectFastKindsMatchTheReference(p, *mask);
        }
    }
}

// Lengths past 1024 (which the settings never give) walk on past the spot:
// in the tile of columns 37..73 the walk of column 37 reaches column 199
// (37 + 3 x 63, cut at the side), past the reach of column 73 (73 + 3 x 27
// = 154), and meets the mask at 170.. there: a tile must not be cleared by
// its ends' reach alone.
TEST(MaskedKernel, WalksLongerThanTheirSpanAreNotClearedByTheirTilesEnds)
{
    const TBitmap source = test::NoisePicture(200, 20, 29);
    TProtectMask mask(200, 20);
    for (int32_t y = 8; y < 13; ++y)
        for (int32_t x = 170; x < 200; ++x) mask.Row(y)[x] = 255;
    const TZoomParams p = ParamsFor(source, TPoint{100, 10}, 3072, 1024, 0, 0, 0);
    const TBitmap expected = MaskedReference(p, mask);
    for (TMaskedKernelKind masked : FastMaskedKinds()) {
        const TZoomMaskedRowKernel kernel(p, mask, masked);
        TBitmap actual(200, 20);
        kernel.Band(0, 20, actual.ScanLine(0), 200, 37);
        ASSERT_EQ(actual, expected) << MaskedKernelName(masked) << " "
                                    << test::DescribeFirstDifference(actual, expected);
    }
}

// The vector path's picture by columns, u = 255 - mask in the fourth byte,
// against the words worked out one by one: whole 16 x 16 tiles turned round
// in registers, the columns and rows left over, and bands that start
// inside the picture.
TEST(MaskedKernel, WordsByColumnHoldEveryPixelAndItsU)
{
#if VELMORA_X86_KERNELS
    if (!MaskedKernelSupported(TMaskedKernelKind::FastAvx512)) GTEST_SKIP() << "no AVX-512";
    constexpr int32_t w = 53, h = 41;
    const TBitmap source = test::NoisePicture(w, h, 31);
    std::mt19937 random(3);
    TProtectMask mask(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) mask.Row(y)[x] = uint8_t(random());
    for (const auto& [y0, y1] : {std::pair{0, h}, std::pair{16, 35}, std::pair{3, 20}}) {
        std::vector<uint32_t> columns(std::size_t(w) * h, 0x12345678u);
        MaskedWordsByColumnAvx512(source.Bits(), mask.Bytes(), w, h, y0, y1, columns.data());
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                const uint32_t expected = y < y0 || y >= y1
                                              ? 0x12345678u
                                              : (source.Pixel(x, y) & 0xFFFFFFu) | uint32_t(255 - mask.At(x, y)) << 24;
                ASSERT_EQ(columns[std::size_t(x) * h + std::size_t(y)], expected)
                    << "rows " << y0 << ".." << y1 << " at " << x << "," << y;
            }
    }
#else
    GTEST_SKIP() << "no x86 kernels";
#endif
}

// Masks that send the bundled row down each of its ways, on a picture whose
// rows end in part of a bundle (333 = 20 x 16 + 13), made by whole rows and
// by tiles of 37 columns (bundles cut at each tile's end too):
//  - a soft ellipse round the spot: walks clear up to its edge (m 1..254),
//    then fully protected to their end; bundles with crossing and clear lanes;
//  - bands that walks cross and leave again for clear ground (the rest of
//    such a walk goes to the stretch sums);
//  - a ramp of m 1..254 everywhere with the spot off to the left: walks of up
//    to 333 samples read one by one, past the lockstep's 256 rounds;
//  - lone protected dots, which most blocks hold but most samples miss;
//  - a protected disc with clear holes: blocks of both kinds after the first
//    protected sample, and walks that leave the disc.
TEST(MaskedKernel, BundledWalksMatchTheReferenceOnEveryKindOfMask)
{
    constexpr int32_t w = 333, h = 217;
    const TBitmap source = test::NoisePicture(w, h, 3);
    struct TMaskCase {
        const char* Name;
        uint8_t (*At)(int32_t x, int32_t y);
        TPoint Spot;
    };
    const TMaskCase cases[] = {
        {"soft ellipse round the spot",
         [](int32_t x, int32_t y) {
             const double d = std::hypot((x - 180) / 60.0, (y - 100) / 90.0);
             return uint8_t(std::clamp((1 - d) * 90 * 255 / 8, 0.0, 255.0));
         },
         {166, 108}},
        {"bands crossed and left",
         [](int32_t x, int32_t y) {
             const int32_t across = std::min({std::abs(x - 70), std::abs(x - 262) + 2, std::abs(y - 40) + 3});
             return uint8_t(across < 5 ? 255 : across < 8 ? 255 - 60 * (across - 4) : 0);
         },
         {166, 108}},
        {"soft ramp everywhere", [](int32_t x, int32_t y) { return uint8_t(1 + (x + 2 * y) % 254); }, {-300, 100}},
        {"lone dots", [](int32_t x, int32_t y) { return uint8_t(x % 9 == 4 && y % 7 == 3 ? 200 : 0); }, {166, 108}},
        {"disc with clear holes",
         [](int32_t x, int32_t y) {
             const bool disc = (x - 166) * (x - 166) + (y - 108) * (y - 108) <= 70 * 70;
             return uint8_t(disc && (x / 6 + y / 6) % 5 != 0 ? 255 : 0);
         },
         {120, 90}},
    };
    for (const TMaskCase& c : cases) {
        TProtectMask mask(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask.Row(y)[x] = c.At(x, y);
        for (const auto& [chromatic, twist] : {std::pair{0.0L, 0}, std::pair{0.9L, 0}, std::pair{-0.5L, 3}}) {
            SCOPED_TRACE(std::string(c.Name) + ", chromatic " + std::to_string(double(chromatic)) + ", twist " +
                         std::to_string(twist));
            const TZoomParams p = ParamsFor(source, c.Spot, 717, 1000, chromatic, 2, twist);
            const TBitmap expected = MaskedReference(p, mask);
            for (TMaskedKernelKind masked : FastMaskedKinds())
                for (TZoomKernelKind kind : SupportedKinds()) {
                    SCOPED_TRACE(std::string(MaskedKernelName(masked)) + " over " + ZoomKernelName(kind));
                    const TBitmap rows = MaskedKernel(p, mask, kind, masked);
                    ASSERT_EQ(rows, expected) << test::DescribeFirstDifference(rows, expected);
                    const TZoomMaskedRowKernel kernel(p, mask, masked, kind);
                    TBitmap tiles(w, h);
                    kernel.Band(0, h, tiles.ScanLine(0), w, 37);
                    ASSERT_EQ(tiles, expected) << test::DescribeFirstDifference(tiles, expected);
                }
        }
    }
}

TEST(MaskedEngine, EveryWorkerCountTraversalAndInPlaceRunGivesTheReference)
{
    std::mt19937 random(7);
    for (int n = 0; n < 12; ++n) {
        const int32_t w = 60 + int32_t(random() % 140), h = 40 + int32_t(random() % 120);
        const TBitmap source = test::NoisePicture(w, h, random());
        const TProtectMask mask = test::RandomProtectMask(random, w, h);
        const TPoint spot{int32_t(random() % uint32_t(w)), int32_t(random() % uint32_t(h))};
        const int32_t twist = n % 3 == 0 ? 5 : 0;
        TBitmap scratch;
        TZoomSettings settings;
        settings.Length = 0.7L;
        settings.Density = 0.9L;
        settings.SpotRadius = 0.02L;
        settings.Chromatic = n % 2 ? 0.4L : 0;
        settings.Twist = twist;
        const TMakeZooming probe(scratch, source, spot, settings);
        const int32_t radius = int32_t(std::nearbyint(0.02 * std::max(w, h)));
        const TZoomParams p = ParamsFor(source, spot, probe.Length(), probe.Density(), n % 2 ? 0.4L : 0, radius, twist);
        const TBitmap expected = MaskedReference(p, mask);
        for (int32_t workers : {1, 2, 3, 7}) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE("case " + std::to_string(n) + " workers " + std::to_string(workers) +
                             (inPlace ? " in place" : ""));
                TBitmap picture = source;
                TBitmap other;
                TMakeZooming engine(inPlace ? picture : other, picture, spot, settings, workers);
                engine.SetTraversal(1 + int32_t(random() % 9), int32_t(random() % 3) * 16);
                engine.SetProtectMask(&mask);
                engine.Execute();
                const TBitmap& actual = inPlace ? picture : other;
                ASSERT_EQ(actual, expected) << test::DescribeFirstDifference(actual, expected);
            }
        }
    }
}

TEST(MaskedEngine, AMaskOfAnotherSizeIsRefusedAndChangesNothing)
{
    const TBitmap source = test::GradientPicture(40, 30);
    TBitmap destination = test::NoisePicture(5, 5);
    const TBitmap before = destination;
    const TProtectMask mask(30, 40, 255);
    TZoomSettings settings;
    settings.Length = 0.7L;
    TMakeZooming engine(destination, source, TPoint{20, 15}, settings);
    engine.SetProtectMask(&mask);
    EXPECT_THROW(engine.Execute(), EFormatError);
    EXPECT_EQ(destination, before);
    TMakeRequest request{TPoint{80, 60}, {0, 0}, 0, TPoint{40, 30}, std::make_shared<TProtectMask>(mask)};
    EXPECT_THROW(ZoomMake(source, request, TZoomSettings{0.7L, 1, 0.01L, 0, 0}), EFormatError);
}

// Linear light has no masked kernel: a mask that protects anything is refused
// rather than ignored; an all-zero one is no mask and makes as before.
TEST(MaskedEngine, LinearLightWithAMaskKeepsTheProtectedPart)
{
    const TBitmap source = test::GradientPicture(40, 30);
    TZoomSettings light{0.7L, 1, 0.01L, 0, 0};
    light.LinearLight = true;
    TProtectMask some(40, 30, 0);
    for (int32_t y = 5; y < 20; ++y)
        for (int32_t x = 8; x < 30; ++x) some.Row(y)[x] = 255;
    TMakeRequest request{TPoint{40, 30}, {0, 0}, 0, TPoint{20, 15}, std::make_shared<TProtectMask>(some)};
    const TBitmap made = ZoomMake(source, request, light);
    for (int32_t y = 5; y < 20; ++y)
        for (int32_t x = 8; x < 30; ++x) ASSERT_EQ(made.Pixel(x, y), source.Pixel(x, y)) << x << "," << y;
    request.Protect = std::make_shared<TProtectMask>(40, 30, 0);
    EXPECT_EQ(ZoomMake(source, request, light),
              ZoomMake(source, TMakeRequest{TPoint{40, 30}, {0, 0}, 0, TPoint{20, 15}}, light));
}

// ---- the mask with its picture -----------------------------------------------

// 200 x 100 with its left half protected. The 1:1 crop shows columns
// 50..149 (shift 0) or 0..99 (shift 50, pinned), so the output's left
// columns up to the source's column 99 come out as the working bitmap.
TEST(MaskedMake, EveryMakeSizeAndCropCarriesTheMask)
{
    const TBitmap source = test::NoisePicture(200, 100, 3);
    auto mask = std::make_shared<TProtectMask>(200, 100);
    for (int32_t y = 0; y < 100; ++y) std::fill(mask->Row(y), mask->Row(y) + 100, uint8_t(255));
    struct TCase {
        TPoint Output, Aspect;
        int32_t Shift;
        int32_t KeptColumns;  // output columns fully under the mask
    };
    const TCase cases[] = {
        {{200, 100}, {0, 0}, 0, 100},   // full size: the source itself
        {{400, 200}, {0, 0}, 0, 200},   // twice the size
        {{100, 50}, {0, 0}, 0, 50},     // half
        {{100, 100}, {1, 1}, 0, 50},    // the crop at its own size: source columns 50..99
        {{50, 50}, {1, 1}, 0, 25},      // the crop halved
        {{100, 100}, {1, 1}, 60, 100},  // shifted to the left edge: columns 0..99
    };
    const TZoomSettings settings{0.7L, 1, 0.01L, 1, 0};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Output.X) + "x" + std::to_string(c.Output.Y) + " aspect " +
                     std::to_string(c.Aspect.X) + ":" + std::to_string(c.Aspect.Y) + " shift " +
                     std::to_string(c.Shift));
        TBitmap working;
        MakeWorkingBitmap(working, source, c.Output, c.Aspect, c.Shift);
        const TMakeRequest request{c.Output, c.Aspect, c.Shift, TPoint{c.Output.X * 3 / 4, c.Output.Y / 2}, mask};
        const TBitmap made = ZoomMake(source, request, settings);
        const TBitmap maskless = ZoomMake(source, TMakeRequest{c.Output, c.Aspect, c.Shift, request.Spot}, settings);
        int32_t differing = 0;
        for (int32_t y = 0; y < c.Output.Y; ++y)
            for (int32_t x = 0; x < c.Output.X; ++x) {
                if (x < c.KeptColumns) {
                    ASSERT_EQ(made.Pixel(x, y), working.Pixel(x, y)) << x << "," << y;
                    differing += maskless.Pixel(x, y) != working.Pixel(x, y);
                }
            }
        if (c.KeptColumns < c.Output.X) {
            EXPECT_GT(differing, 0) << "the maskless make should blur the kept part";
        }
        // The working mask is the mask stretched as the picture is.
        const TProtectMask workingMask = MakeWorkingMask(*mask, c.Output, c.Aspect, c.Shift);
        EXPECT_EQ(workingMask.At(std::max(0, c.KeptColumns - 1), c.Output.Y / 2), 255);
        if (c.KeptColumns < c.Output.X) {
            EXPECT_EQ(workingMask.At(c.KeptColumns + 1, c.Output.Y / 2), 0);
        }
    }
}

TEST(MaskedMake, TheLivePreviewFrameEqualsTheMaskedPreviewMake)
{
    const auto source = std::make_shared<const TBitmap>(test::GradientPicture(640, 427));
    auto mask = std::make_shared<TProtectMask>(640, 427);
    for (int32_t y = 150; y < 300; ++y) std::fill(mask->Row(y) + 250, mask->Row(y) + 420, uint8_t(255));
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    for (const TPoint aspect : {TPoint{0, 0}, TPoint{16, 9}}) {
        TPreviewRequest request;
        request.Source = source;
        request.Settings = TZoomSettings{0.7L, 1, 0.01L, 0.6L, 0};
        ASSERT_TRUE(PlanPreviewMake(640, 427, {0, 0, 320, 240}, aspect, 20, {170, 110}, request.Make));
        request.Make.Protect = mask;
        preview.Request(request);
        preview.WaitIdle();
        const TPreviewFrame frame = preview.Frame();
        ASSERT_TRUE(frame.Bitmap);
        const TBitmap expected = ZoomMake(*source, request.Make, request.Settings);
        EXPECT_TRUE(*frame.Bitmap == expected);
        TMakeRequest maskless = request.Make;
        maskless.Protect.reset();
        EXPECT_FALSE(*frame.Bitmap == ZoomMake(*source, maskless, request.Settings));
    }
}

TEST(ProtectMask, ShapeWithinOnePixelTurnsAndChannels)
{
    struct TShape {
        TPoint Mask, Picture;
        bool Matches;
    };
    const TShape shapes[] = {
        {{600, 400}, {2400, 1600}, true},    {{600, 401}, {2400, 1600}, true},  // 1600 / 4 = 400, one off
        {{600, 402}, {2400, 1600}, false},   {{599, 400}, {2400, 1600}, true},
        {{598, 400}, {2400, 1600}, false},   {{4800, 3201}, {2400, 1600}, true},  // half a picture pixel
        {{4800, 3203}, {2400, 1600}, false}, {{400, 600}, {2400, 1600}, false},   // turned
        {{2400, 1600}, {2400, 1600}, true},  {{0, 0}, {2400, 1600}, false},
    };
    for (const TShape& s : shapes)
        EXPECT_EQ(MaskShapeMatches(s.Mask, s.Picture), s.Matches)
            << s.Mask.X << "x" << s.Mask.Y << " for " << s.Picture.X << "x" << s.Picture.Y;

    // 3 x 2 turned clockwise: top-left ends top-right, bottom-left top-left.
    TProtectMask mask(3, 2);
    const uint8_t values[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) mask.Row(y)[x] = values[y][x];
    TProtectMask turned = mask;
    RotateMask(turned, true);
    ASSERT_EQ(turned.Size(), (TPoint{2, 3}));
    EXPECT_EQ(turned.At(1, 0), 1);
    EXPECT_EQ(turned.At(0, 0), 4);
    EXPECT_EQ(turned.At(0, 2), 6);
    RotateMask(turned, false);
    EXPECT_EQ(turned, mask);

    TBitmap rgba(2, 1);
    rgba.ScanLine(0)[0] = RgbWord(9, 8, 7, 200);
    rgba.ScanLine(0)[1] = RgbWord(1, 2, 3, 0);
    const TProtectMask alpha = MaskFromBitmap(rgba, TMaskChannel::Alpha);
    EXPECT_EQ(alpha.At(0, 0), 200);
    EXPECT_EQ(alpha.At(1, 0), 0);
    EXPECT_EQ(MaskFromBitmap(rgba).At(0, 0), 7);
    EXPECT_TRUE(TProtectMask(4, 4).AllZero());
    EXPECT_TRUE(TProtectMask(4, 4, 255).AllFull());
    EXPECT_FALSE(alpha.AllZero());
    EXPECT_FALSE(alpha.AllFull());
}

}  // namespace
}  // namespace velmora
