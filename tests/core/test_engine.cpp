// The zoom burst engine: setters, the kernel's worked values, the walk's
// sample positions, the fast paths against the scalar reference, wide
// coordinates, and the run on any number of workers with progress and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomKernel.h"

namespace velmora {
namespace {

// The ends of the int32_t range, used as twists and spot coordinates. A difference between such a
// coordinate and a pixel does not fit 32 bits, so these cases exercise the wide arithmetic.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// One falloff per channel on a scale where 1024 is full. A walk of n steps gives sample i the
// weight n - falloff * i / 1024, so 1024 falls in a straight line towards zero and 64 loses only a
// sixteenth of that.
struct TFalloffs {
    int32_t R, G, B;
    friend bool operator==(const TFalloffs&, const TFalloffs&) = default;
};

// Asks the engine itself for the mapping from the chromatic setting to the falloffs. Two empty
// bitmaps are enough because the constructor already applies the settings and nothing is executed
// here.
TFalloffs FalloffsFor(long double chromatic)
{
    TBitmap a, b;
    TZoomSettings settings;
    settings.Chromatic = chromatic;
    const TMakeZooming engine(a, b, TPoint{}, settings);
    return TFalloffs{engine.FalloffR(), engine.FalloffG(), engine.FalloffB()};
}

// Kernel parameters as the engine holds them.
TZoomParams ParamsOf(const TMakeZooming& engine, const TBitmap& source, TPoint spot)
{
    // Bits is taken from the source bitmap and the pixels are not copied here, so the source has
    // to outlive the parameters and must not be resized while they are in use.
    TZoomParams p;
    p.Bits = source.Bits();
    p.Width = source.Width();
    p.Height = source.Height();
    p.Spot = spot;
    // This is the radius as the engine holds it at the time of the call. Execute derives it from
    // the picture size; a test that does not call Execute first must set it with
    // SetSpotRadiusPixels if it wants a radius other than 0, or the walks come out longer.
    p.SpotRadiusPixels = engine.SpotRadiusPixels();
    p.Length = engine.Length();
    p.Density = engine.Density();
    p.FalloffR = engine.FalloffR();
    p.FalloffG = engine.FalloffG();
    p.FalloffB = engine.FalloffB();
    p.Twist = engine.Twist();
    return p;
}

// Builds the expected picture from ZoomPixelScalar alone, one pixel at a time, so that no row
// kernel, band or tile takes part in the answer the fast paths are compared with.
TBitmap ReferencePicture(const TZoomParams& p)
{
    TBitmap out(p.Width, p.Height);
    for (int32_t y = 0; y < p.Height; ++y)
        for (int32_t x = 0; x < p.Width; ++x) out.ScanLine(y)[x] = ZoomPixelScalar(p, x, y);
    return out;
}

// Forces one kernel kind whatever the selection would pick. The kind must be one the CPU can run,
// so callers take it from FastKinds or use the selected one.
TBitmap KernelPicture(const TZoomParams& p, TZoomKernelKind kind)
{
    const TZoomRowKernel kernel(p, kind);
    TBitmap out(p.Width, p.Height);
    for (int32_t y = 0; y < p.Height; ++y) kernel.Row(y, out.ScanLine(y));
    return out;
}

// The vector kinds this CPU supports; Scalar is left out because it is the reference side. The
// list can be empty: the tests made only of fast paths then skip, while loops over it in other
// tests just do nothing.
std::vector<TZoomKernelKind> FastKinds()
{
    std::vector<TZoomKernelKind> kinds;
    for (TZoomKernelKind kind : {TZoomKernelKind::Avx2, TZoomKernelKind::Avx512, TZoomKernelKind::Avx512Vnni})
        if (ZoomKernelSupported(kind)) kinds.push_back(kind);
    return kinds;
}

// First differing pixel, for readable failures.
bool RowsEqual(const TBitmap& a, const TBitmap& b, int32_t y)
{
    // The width of a is used for both rows, so the bitmaps must be equally wide and y must be a
    // row of both.
    return std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width(), b.ScanLine(y));
}

// Scans row by row from the top left and names the first pixel that differs, with the value from a
// before the value from b. Whole 32-bit words are compared, so a difference in the fourth byte
// alone is reported too.
std::string FirstDifference(const TBitmap& a, const TBitmap& b)
{
    // Checked first because the loops below use the size of a to index b.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(a.Pixel(x, y)) +
                       " vs " + std::to_string(b.Pixel(x, y));
    return "none";
}

// ---- setters ---------------------------------------------------------------

TEST(ZoomSetters, LengthAndDensityClampAndRoundToThe1024th)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    // Stored is the value times 1024 rounded to nearest, after clamping to 0..1: 0.7 gives 716.8,
    // so 717, and 0.4 gives 409.6, so 410. Ties go to the even number, which is why 1.5 and 2.5
    // both give 2 and 0.5 gives 0. NaN ends as 0.
    const struct {
        long double Value;
        int32_t Stored;
    } cases[] = {{0.7L, 717},      {0.1L, 102},      {0.6L, 614},     {0.4L, 410}, {0, 0},
                 {-3, 0},          {nan, 0},         {1, 1024},       {7, 1024},   {0.999L, 1023},
                 {1.5L / 1024, 2}, {2.5L / 1024, 2}, {0.5L / 1024, 0}};
    for (const auto& c : cases) {
        TBitmap a, b;
        const TMakeZooming engine(a, b, TPoint{}, TZoomSettings{.Length = c.Value, .Density = c.Value});
        EXPECT_EQ(engine.Length(), c.Stored) << double(c.Value);
        EXPECT_EQ(engine.Density(), c.Stored) << double(c.Value);
    }
}

// The radius stays a long double fraction, so 0.065L must come back exactly equal. NaN and
// negative values end at 0 and values above 1 at 1. Turning it into whole pixels waits until
// Execute, when the picture size is used.
TEST(ZoomSetters, SpotRadiusClampsWithoutRounding)
{
    TBitmap a, b;
    TMakeZooming engine(a, b, TPoint{}, TZoomSettings{.SpotRadius = 0.065L});
    EXPECT_EQ(engine.SpotRadius(), 0.065L);
    engine.SetSettings(TZoomSettings{.SpotRadius = std::numeric_limits<long double>::quiet_NaN()});
    EXPECT_EQ(engine.SpotRadius(), 0.0L);
    engine.SetSettings(TZoomSettings{.SpotRadius = -1});
    EXPECT_EQ(engine.SpotRadius(), 0.0L);
    engine.SetSettings(TZoomSettings{.SpotRadius = 3});
    EXPECT_EQ(engine.SpotRadius(), 1.0L);
}

TEST(ZoomSetters, ChromaticTableOfTheSliderSettings)
{
    // For a setting s from 0 to 1 the rows follow 1024, 1024 / 4^s and 1024 / 16^s for red, green
    // and blue: 0.5 gives 1024, 512, 256. A negative setting swaps red and blue. Values beyond -1
    // and 1 act as the ends, minus zero acts as zero, and NaN acts as -1.
    const struct {
        long double Setting;
        TFalloffs Falloffs;
    } table[] = {
        {1, {1024, 256, 64}},        {0.8L, {1024, 338, 111}},
        {0.6L, {1024, 446, 194}},    {0.4L, {1024, 588, 338}},
        {0.2L, {1024, 776, 588}},    {0, {1024, 1024, 1024}},
        {-0.2L, {588, 776, 1024}},   {-0.4L, {338, 588, 1024}},
        {-0.6L, {194, 446, 1024}},   {-0.8L, {111, 338, 1024}},
        {-1, {64, 256, 1024}},       {0.5L, {1024, 512, 256}},
        {5, {1024, 256, 64}},        {-3, {64, 256, 1024}},
        {-0.0L, {1024, 1024, 1024}}, {std::numeric_limits<long double>::quiet_NaN(), {64, 256, 1024}},
    };
    for (const auto& row : table) EXPECT_EQ(FalloffsFor(row.Setting), row.Falloffs) << double(row.Setting);
}

// Settings of all zeros smear nothing and split no colour (chromatic 0 is
// falloff 1024 in every channel); the twist is taken as it is.
TEST(ZoomSetters, ZeroSettingsGiveZeroValuesAndTwistIsNotClamped)
{
    TBitmap a, b;
    TMakeZooming engine(a, b, TPoint{3, 4}, TZoomSettings{});
    EXPECT_EQ(engine.Length(), 0);
    EXPECT_EQ(engine.Density(), 0);
    EXPECT_EQ(engine.SpotRadiusPixels(), 0);
    EXPECT_EQ(TFalloffs({engine.FalloffR(), engine.FalloffG(), engine.FalloffB()}), TFalloffs({1024, 1024, 1024}));
    // The stored twist keeps any value. It is TwistTarget that treats everything outside -7..7 as
    // no turn.
    engine.SetSettings(TZoomSettings{.Twist = -123});
    EXPECT_EQ(engine.Twist(), -123);
}

// ---- distance and aim point ----------------------------------------------

TEST(ZoomKernel, ApproxDistance16WorkedValues)
{
    // D16 is sixteen times an approximate distance: 16 * big + (7 * small * small + big / 2) / big
    // in integer division. For (3, 4) that is 64 + 65 / 4 = 80, exactly 16 * 5; for (10, 3) it is
    // 160 + 68 / 10 = 166.
    const struct {
        int32_t A, B, D16;
    } cases[] = {{3, 4, 80}, {5, 0, 80}, {0, 5, 80}, {1, 1, 23}, {2, 1, 36}, {1, 2, 36}, {10, 3, 166}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ApproxDistance16(TPoint{0, 0}, TPoint{c.A, c.B}), c.D16) << c.A << "," << c.B;
        // The same sides with both ends shifted and the signs of the differences flipped: only the
        // absolute differences may count.
        EXPECT_EQ(ApproxDistance16(TPoint{c.A + 7, -c.B - 2}, TPoint{7, -2}), c.D16) << c.A << "," << c.B;
    }
}

TEST(ZoomKernel, ApproxDistance16WideMatchesTheFormulaForFarSpots)
{
    std::mt19937_64 random(5);
    for (int n = 0; n < 20000; ++n) {
        // The bit width runs from 1 to 33, enough for the difference between any int32_t spot and
        // a pixel. The width of b changes only at every seventh n, so short and long sides meet in
        // many combinations.
        const int64_t a = int64_t(random() % (int64_t(1) << (1 + n % 33)));
        const int64_t b = int64_t(random() % (int64_t(1) << (1 + (n / 7) % 33)));
        __int128 expected;
        // Two zero sides would divide by zero in the formula below. With just one zero side both
        // branches agree, since big / 2 / big is 0.
        if (a == 0 || b == 0) {
            expected = 16 * (__int128(a) + b);
        } else {
            // With sides near 2^33, 7 * small * small reaches about 2^69 and no longer fits 64
            // bits, so the expected value is worked out in 128. The result itself, at most 23 *
            // big, fits int64_t again.
            const __int128 big = std::max(a, b), small = std::min(a, b);
            expected = 16 * big + (7 * small * small + big / 2) / big;
        }
        ASSERT_EQ(ApproxDistance16Wide(a, b), int64_t(expected)) << a << "," << b;
    }
}

TEST(ZoomKernel, TwistTargetWorkedValues)
{
    // The offset from pixel to spot is turned, rounded and added back to the pixel. Twist 1 turns
    // (10, 0) by the direction (5, 1) / 5.099: 50 / 5.099 = 9.8 and -10 / 5.099 = -1.96, so the
    // aim is (10, -2). Twists 8, -8 and kMin32 leave the spot as the aim.
    const struct {
        TPoint Pixel, Spot;
        int32_t Twist;
        TPoint Aim;
    } cases[] = {
        {{0, 0}, {10, 0}, 1, {10, -2}}, {{0, 0}, {10, 0}, 4, {7, -7}},   {{0, 0}, {10, 0}, -4, {7, 7}},
        {{0, 0}, {10, 0}, 7, {2, -10}}, {{0, 0}, {10, 0}, -7, {2, 10}},  {{0, 0}, {10, 0}, 8, {10, 0}},
        {{0, 0}, {10, 0}, 0, {10, 0}},  {{0, 0}, {10, 0}, -8, {10, 0}},  {{0, 0}, {10, 0}, kMin32, {10, 0}},
        {{0, 0}, {0, 10}, 1, {2, 10}},  {{0, 0}, {0, 10}, -1, {-2, 10}}, {{2, 7}, {0, 0}, 2, {-3, 1}},
        {{2, 7}, {0, 0}, -3, {4, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TwistTarget(c.Pixel.X, c.Pixel.Y, c.Spot, c.Twist), c.Aim) << "twist " << c.Twist;
}

TEST(ZoomKernel, TwistKeepsTheLengthAndTurnsEveryPixelAwayFromItself)
{
    for (int32_t twist = -7; twist <= 7; ++twist)
        for (int32_t dy = -12; dy <= 12; ++dy)
            for (int32_t dx = -12; dx <= 12; ++dx) {
                const TPoint aim = TwistTarget(0, 0, TPoint{dx, dy}, twist);
                if (dx == 0 && dy == 0) {
                    EXPECT_EQ(aim, TPoint({0, 0}));
                    continue;
                }
                // An aim equal to the pixel would give a walk of span 0. It cannot happen for a
                // whole-number offset other than zero: its length is at least 1, so the larger
                // turned part is at least 0.707 and rounds to 1 or more.
                EXPECT_NE(aim, TPoint({0, 0})) << twist << " " << dx << "," << dy;
                const double length = std::hypot(dx, dy), turned = std::hypot(aim.X, aim.Y);
                // Rounding moves each coordinate by at most 0.5, so the aim by at most the root of
                // 0.5, 0.7071. The bound of 0.71 allows just that and a little floating-point
                // error.
                EXPECT_LE(std::abs(turned - length), 0.71) << twist << " " << dx << "," << dy;
            }
}

// The turn in extended precision with ties to even, for spots anywhere.
TEST(ZoomKernel, TwistTargetWideMatchesExtendedArithmeticForFarSpots)
{
    // The roots of 26, 169, 13 and 2, the lengths of the whole-number directions below, to eight
    // decimals. The digits matter: at an offset of 2^31 the relative error of the first, about
    // 7e-10, moves the aim by more than a pixel, so writing them out further would change the
    // expected points.
    const long double divisors[] = {5.09901951L, 13.0L, 3.60555128L, 1.41421356L};
    // Indexed by twist + 7. Ux, Uy and Vx, Vy are the two rows of the turn before division, and D
    // picks the divisor that brings them back to unit length. The rows for twist t and -t turn by
    // the same amount in opposite directions. The zero row in the middle stands for twist 0, which
    // the loop skips.
    const struct {
        int Ux, Uy, Vx, Vy, D;
    } rows[15] = {{1, -5, 5, 1, 0},   {5, -12, 12, 5, 1}, {2, -3, 3, 2, 2}, {1, -1, 1, 1, 3},   {3, -2, 2, 3, 2},
                  {12, -5, 5, 12, 1}, {5, -1, 1, 5, 0},   {0, 0, 0, 0, 0},  {5, 1, -1, 5, 0},   {12, 5, -5, 12, 1},
                  {3, 2, -2, 3, 2},   {1, 1, -1, 1, 3},   {2, 3, -3, 2, 2}, {5, 12, -12, 5, 1}, {1, 5, -5, 1, 0}};
    std::mt19937 random(11);
    const int32_t spots[] = {kMin32, kMax32, -1000000000, 1000000000, -20000, 0, 17};
    for (int n = 0; n < 20000; ++n) {
        const int32_t twist = int32_t(random() % 15) - 7;
        if (twist == 0) continue;
        // Adds in 64 bits and clamps, because an offset below kMin32 or above kMax32 would
        // overflow an int32_t. Many spots therefore land exactly on the ends of the range.
        auto near = [&](int64_t base, int64_t offset) {
            return int32_t(std::clamp<int64_t>(base + offset, kMin32, kMax32));
        };
        const TPoint spot{near(spots[random() % 7], random() % 100),
                          near(spots[random() % 7], -int64_t(random() % 100))};
        const int32_t x = int32_t(random() % 65535), y = int32_t(random() % 65535);
        const auto& r = rows[twist + 7];
        // The difference can exceed 2^31, so it is taken in 64 bits. The products with factors up
        // to 12 still fit easily.
        const int64_t dx = int64_t(spot.X) - x, dy = int64_t(spot.Y) - y;
        const long double u = (long double)(r.Ux * dx + r.Uy * dy) / divisors[r.D];
        const long double v = (long double)(r.Vx * dx + r.Vy * dy) / divisors[r.D];
        // nearbyintl rounds ties to even in the default rounding mode. The aim is a wide point
        // since a turned far offset can leave the int32_t range.
        const TWidePoint expected{x + (int64_t)nearbyintl(u), y + (int64_t)nearbyintl(v)};
        ASSERT_EQ(TwistTargetWide(x, y, spot, twist), expected) << twist << " " << spot.X << "," << spot.Y;
    }
}

// ---- worked pictures -------------------------------------------------------

// A picture 8 pixels wide and 1 high whose column c holds 10 c in every
// channel; spot (0, 0); pixel (7, 0): span 7, d16 112, stepX -256. Full length,
// full density and chromatic 0 give the triangle of weights 7..1 over columns
// 7..1 (W = 28, S = 1400): 50. Each case changes one thing.
TEST(ZoomKernel, EightByOneWorkedValues)
{
    // Change may alter the settings, the engine or the source after the engine has been built.
    // Changing the source works because the engine reads the caller's bitmap when the pixel is
    // computed.
    struct Case {
        const char* What;
        void (*Change)(TZoomSettings& settings, TMakeZooming& engine, TBitmap& source);
        uint32_t Expected;
    };
    // The chromatic case by hand: green at falloff 256 has weights 7, 7, 7, 7, 6, 6, 6, so W = 46,
    // S = 1900 and (23 + 1900) / 46 = 41. Blue at falloff 64 keeps weight 7 in all seven steps, so
    // W = 49, S = 1960 and (24 + 1960) / 49 = 40.
    const Case cases[] = {
        {"full length triangle", [](TZoomSettings&, TMakeZooming&, TBitmap&) {}, RgbWord(50, 50, 50)},
        {"density 614 blends with the pixel: (614 x 50 + 410 x 70) div 1024",
         [](TZoomSettings& s, TMakeZooming&, TBitmap&) { s.Density = 0.6L; }, RgbWord(58, 58, 58)},
        {"chromatic 1 splits the channels (falloffs 1024, 256, 64)",
         [](TZoomSettings& s, TMakeZooming&, TBitmap&) { s.Chromatic = 1; }, RgbWord(50, 41, 40)},
        {"sharp radius 2 shortens the walk to (80 x 7) div 112 = 5 steps",
         [](TZoomSettings&, TMakeZooming& e, TBitmap&) { e.SetSpotRadiusPixels(2); }, RgbWord(57, 57, 57)},
        {"length 717 gives four steps", [](TZoomSettings& s, TMakeZooming&, TBitmap&) { s.Length = 0.7L; },
         RgbWord(60, 60, 60)},
        {"the fourth byte is carried from the pixel",
         [](TZoomSettings&, TMakeZooming&, TBitmap& source) {
             // Two different fourth bytes: the one of pixel 7 itself must come through, and the
             // one of column 3, which the walk samples, must not mix into any channel.
             source.ScanLine(0)[7] |= 0xAB000000u;
             source.ScanLine(0)[3] |= 0x5C000000u;
         },
         RgbWord(50, 50, 50, 0xAB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap source(8, 1), destination;
        for (int col = 0; col < 8; ++col) source.ScanLine(0)[col] = RgbWord(10 * col, 10 * col, 10 * col);
        TZoomSettings settings{.Length = 1, .Density = 1, .Chromatic = 0};
        TMakeZooming engine(destination, source, TPoint{0, 0}, settings);
        c.Change(settings, engine, source);
        // The settings go in after Change has edited them. A radius that Change set with
        // SetSpotRadiusPixels has to survive this call: the radius case expects five steps with
        // weights 5 to 1, W = 15, S = 850, so 57. With radius 0 it would give 50.
        engine.SetSettings(settings);
        EXPECT_EQ(engine.ZoomPixel(7, 0), c.Expected);
        for (TZoomKernelKind kind : FastKinds()) {
            const TBitmap out = KernelPicture(ParamsOf(engine, source, TPoint{0, 0}), kind);
            EXPECT_EQ(out.Pixel(7, 0), c.Expected) << ZoomKernelName(kind);
        }
    }
}

// The minor-step walk of pixel (2, 7) toward spot (0, 0): an impulse at
// each position shows whether it is sampled and, through its weight 7 - i,
// at which step.
TEST(ZoomKernel, MinorStepWalkSamplesTheTruncatedPositions)
{
    // Positions are kept in 1/256 pixel. The offset is (-2, -7), so y moves by -256 a step and x
    // by 256 * -2 / 7 = -73. From 512 x runs 439, 366, 293, 220, 147, 74, which is column 2, then
    // 1 three times, then 0 three times. The spot itself is not sampled.
    const TPoint samples[7] = {{2, 7}, {1, 6}, {1, 5}, {1, 4}, {0, 3}, {0, 2}, {0, 1}};
    // The impulse visits the whole 3 x 8 picture, so positions off the walk are checked as well:
    // they must leave the result at 0.
    for (int32_t py = 0; py < 8; ++py)
        for (int32_t px = 0; px < 3; ++px) {
            TBitmap source(3, 8), destination;
            source.ScanLine(py)[px] = RgbWord(0, 0, 255);
            const TMakeZooming engine(destination, source, TPoint{0, 0},
                                      TZoomSettings{.Length = 1, .Density = 1, .Chromatic = 0});
            // The weights 7 to 1 add up to W = 28, and W / 2 is added for rounding. An impulse on
            // the pixel itself gives (14 + 255 * 7) / 28 = 64, one at the last step (14 + 255) /
            // 28 = 9.
            int expected = 0;
            for (int i = 0; i < 7; ++i)
                if (samples[i] == TPoint{px, py}) expected = (28 / 2 + 255 * (7 - i)) / 28;
            EXPECT_EQ(engine.ZoomPixel(2, 7), RgbWord(0, 0, expected)) << px << "," << py;
            for (TZoomKernelKind kind : FastKinds())
                EXPECT_EQ(KernelPicture(ParamsOf(engine, source, TPoint{0, 0}), kind).Pixel(2, 7),
                          RgbWord(0, 0, expected))
                    << ZoomKernelName(kind) << " " << px << "," << py;
        }
}

// ---- pictures that must not change -----------------------------------------

TEST(ZoomKernel, SpotPixelIsKeptForEveryTwist)
{
    TBitmap source = test::NoisePicture(31, 17, 3);
    TBitmap destination;
    // At the spot the offset is zero, so there is nothing to turn and no walk to take. The range
    // runs two past the twist table on each side to cover the no-turn case too.
    for (int32_t twist = -9; twist <= 9; ++twist) {
        TMakeZooming engine(destination, source, TPoint{12, 5},
                            TZoomSettings{.Length = 1, .Density = 1, .Chromatic = 0.6L, .Twist = twist});
        EXPECT_EQ(engine.ZoomPixel(12, 5), source.Pixel(12, 5)) << twist;
        engine.Execute();
        EXPECT_EQ(destination.Pixel(12, 5), source.Pixel(12, 5)) << twist;
    }
}

TEST(ZoomEngine, SettingsThatCannotSmearLeaveThePictureUnchanged)
{
    // Three different reasons for the same outcome: length 0 gives zero steps, density 0 blends in
    // nothing of the average, and in a picture of one colour the weighted average is that colour
    // whatever the weights, even with split channels and a twist.
    const struct {
        const char* Name;
        long double Length, Density;
        bool SingleColour;
    } cases[] = {{"length 0", 0, 1, false}, {"density 0", 0.7L, 0, false}, {"one colour", 0.7L, 1, true}};
    for (const auto& c : cases) {
        TBitmap source = test::NoisePicture(40, 30, 9);
        if (c.SingleColour) source.Fill(0x7F123456u);
        // Deliberately of another size than the source: Execute has to resize the destination
        // before it writes.
        TBitmap destination(3, 3);
        TMakeZooming engine(destination, source, TPoint{20, 15},
                            TZoomSettings{.Length = c.Length, .Density = c.Density, .Chromatic = -1, .Twist = 5});
        engine.Execute();
        EXPECT_EQ(destination, source) << c.Name;
    }
}

TEST(ZoomEngine, TwistOutsideTheTableBehavesAsNoTwist)
{
    const TBitmap source = test::GradientPicture(45, 33);
    auto run = [&](int32_t twist) {
        TBitmap input(source), output;
        TMakeZooming engine(output, input, TPoint{30, 10},
                            TZoomSettings{.Length = 0.7L, .Density = 0.9L, .Chromatic = 0.4L, .Twist = twist});
        engine.Execute();
        return output;
    };
    const TBitmap plain = run(0);
    // Guards the comparisons below against passing trivially: the plain run must smear something,
    // and twist 7, the last one in the table, must differ from it.
    EXPECT_NE(plain, source);
    for (int32_t twist : {8, -8, 100, kMin32, kMax32}) EXPECT_EQ(run(twist), plain) << twist;
    EXPECT_NE(run(7), plain);
}

TEST(ZoomKernel, WalksLeavingThePictureAtOnceKeepThePixel)
{
    // Spot far to the left of a one-column picture: every walk leaves at once.
    TBitmap source = test::NoisePicture(1, 20, 4), destination;
    // Sample 0 is the pixel itself and sample 1 already lies in column -1. Samples outside add
    // neither colour nor weight, so the average is the pixel alone and comes out unchanged.
    TMakeZooming engine(destination, source, TPoint{-50, 7}, TZoomSettings{.Length = 1, .Density = 1});
    engine.Execute();
    EXPECT_EQ(destination, source);
}

// ---- fast paths against the reference ---------------------------------------

struct TRandomCase {
    // Params.Bits is taken from Source, so the two belong together: Source must stay alive and
    // unchanged for as long as Params is used.
    TBitmap Source;
    TZoomParams Params;
    std::string Describe() const
    {
        const TZoomParams& p = Params;
        return std::to_string(p.Width) + "x" + std::to_string(p.Height) + " spot " + std::to_string(p.Spot.X) + "," +
               std::to_string(p.Spot.Y) + " r " + std::to_string(p.SpotRadiusPixels) + " L " +
               std::to_string(p.Length) + " D " + std::to_string(p.Density) + " F " + std::to_string(p.FalloffR) + "/" +
               std::to_string(p.FalloffG) + "/" + std::to_string(p.FalloffB) + " twist " + std::to_string(p.Twist);
    }
};

TRandomCase MakeRandomCase(std::mt19937& random)
{
    // Both ends are included. The arithmetic is in 64 bits because kMin32 to kMax32 has 2^32
    // values, which one 32-bit draw of the generator covers exactly. The sequence of mt19937 is
    // fixed by the standard, so a failing case number can be run again.
    auto uniform = [&](int64_t lo, int64_t hi) { return lo + int64_t(random() % uint64_t(hi - lo + 1)); };
    TRandomCase c;
    const int32_t w = int32_t(uniform(1, 70)), h = int32_t(uniform(1, 50));
    c.Source = uniform(0, 2) ? test::NoisePicture(w, h, random()) : test::GradientPicture(w, h);
    TZoomParams& p = c.Params;
    p.Bits = c.Source.Bits();
    p.Width = w;
    p.Height = h;
    // Two of six draws put the spot inside the picture. The others go up to three picture sizes
    // away, to tens of thousands of pixels, to any 32-bit column, and to the four corners of the
    // coordinate range, where differences need more than 32 bits.
    switch (uniform(0, 5)) {
    case 0:
    case 1: p.Spot = TPoint{int32_t(uniform(0, w - 1)), int32_t(uniform(0, h - 1))}; break;
    case 2: p.Spot = TPoint{int32_t(uniform(-3 * w, 4 * w)), int32_t(uniform(-3 * h, 4 * h))}; break;
    case 3: p.Spot = TPoint{int32_t(uniform(-40000, 40000)), int32_t(uniform(-40000, 40000))}; break;
    case 4: p.Spot = TPoint{int32_t(uniform(kMin32, kMax32)), int32_t(uniform(-100, 100))}; break;
    default: p.Spot = TPoint{uniform(0, 1) ? kMin32 : kMax32, uniform(0, 1) ? kMin32 : kMax32}; break;
    }
    // Mostly a small radius, at times up to 80. That exceeds the distance of many pixels in
    // pictures this small; the step count then is not positive and the pixel has to stay as it is.
    p.SpotRadiusPixels = uniform(0, 2) ? int32_t(uniform(0, 8)) : int32_t(uniform(0, 80));
    p.Length = uniform(0, 3) ? int32_t(uniform(0, 1024)) : (uniform(0, 1) ? 1024 : 717);
    p.Density = uniform(0, 3) ? int32_t(uniform(0, 1024)) : 1024;
    // Chromatic 0 (every falloff 1024, the default) has weights of its own in the vector paths.
    const TFalloffs f = FalloffsFor(uniform(0, 3) ? (long double)(uniform(-1200, 1200)) / 1000 : 0);
    p.FalloffR = f.R;
    p.FalloffG = f.G;
    p.FalloffB = f.B;
    // One in five twists is any 32-bit number, nearly always outside the table and so a straight
    // walk.
    p.Twist = uniform(0, 4) ? int32_t(uniform(-9, 9)) : int32_t(random());
    return c;
}

TEST(ZoomFastPath, MatchesTheReferenceOnRandomPicturesAndSettings)
{
    const auto kinds = FastKinds();
    if (kinds.empty()) GTEST_SKIP() << "no fast path on this CPU";
    std::mt19937 random(2024);
    for (int n = 0; n < 400; ++n) {
        const TRandomCase c = MakeRandomCase(random);
        // Computed once per case and shared by all kinds, since the scalar picture is the same for
        // each of them.
        const TBitmap expected = ReferencePicture(c.Params);
        for (TZoomKernelKind kind : kinds) {
            const TBitmap actual = KernelPicture(c.Params, kind);
            ASSERT_EQ(actual, expected) << ZoomKernelName(kind) << " case " << n << ": " << c.Describe()
                                        << " first difference " << FirstDifference(actual, expected);
        }
    }
}

// Long walks with weights near the 16-bit limit over a white picture: the
// largest lane sums of the vector paths, several 1024-sample blocks, and steps
// just above the limit (the 64-bit fallback).
TEST(ZoomFastPath, MatchesTheReferenceOnLongHeavyWalks)
{
    const auto kinds = FastKinds();
    if (kinds.empty()) GTEST_SKIP() << "no fast path on this CPU";
    const struct {
        int32_t Width, Height;
        TPoint Spot;
        int32_t Twist;
    } cases[] = {{3000, 3, {-30000, 1}, 0}, {3000, 2, {-29000, -5}, 0}, {3, 2600, {1, 32000}, 0},
                 {2600, 3, {32000, 40}, 1}, {2900, 2, {-31000, 0}, -7}, {2, 2200, {-3, -30500}, 3}};
    for (const auto& c : cases) {
        // In the white picture the right answer is white for any weights, so a lane that overflows
        // shows at once. It cannot reveal a wrong position or weight; the noise picture does that.
        for (bool white : {true, false}) {
            TBitmap source = white ? TBitmap(c.Width, c.Height) : test::NoisePicture(c.Width, c.Height, 8);
            if (white) source.Fill(0xFFFFFFFFu);
            TZoomParams p;
            p.Bits = source.Bits();
            p.Width = c.Width;
            p.Height = c.Height;
            p.Spot = c.Spot;
            p.Length = 1024;
            p.Density = 1000;
            // Falloff 0 cannot come from a chromatic setting, whose lowest value is 64. It keeps
            // the full weight at every sample and so gives the largest sums a walk of that length
            // can have.
            for (const TFalloffs f : {TFalloffs{1024, 256, 64}, TFalloffs{0, 1024, 111}, TFalloffs{1024, 1024, 1024}}) {
                p.FalloffR = f.R;
                p.FalloffG = f.G;
                p.FalloffB = f.B;
                p.Twist = c.Twist;
                const TBitmap expected = ReferencePicture(p);
                for (TZoomKernelKind kind : kinds) {
                    const TBitmap actual = KernelPicture(p, kind);
                    ASSERT_EQ(actual, expected) << ZoomKernelName(kind) << " " << c.Width << "x" << c.Height
                                                << " first difference " << FirstDifference(actual, expected);
                }
            }
        }
    }
}

// Larger pictures, where the vector path walks 16 neighbouring pixels side by
// side: walks toward a corner, turned walks, walks from far outside, several
// 1024-sample blocks and the fallbacks for walks that spread too wide.
TEST(ZoomFastPath, MatchesTheReferenceOnLargePictures)
{
    const auto kinds = FastKinds();
    if (kinds.empty()) GTEST_SKIP() << "no fast path on this CPU";
    // RowStep limits the work: only every RowStep-th row is computed and compared, 20 rows for a
    // height of 500 with step 25. All the pixels of such a row are checked.
    const struct {
        int32_t Width, Height;
        bool Noise;
        TPoint Spot;
        int32_t Twist, RowStep;
        TFalloffs Falloffs;
    } cases[] = {
        {700, 500, false, {0, 0}, 0, 25, {1024, 256, 64}},
        {700, 500, true, {350, 250}, 4, 25, {1024, 256, 64}},
        {700, 500, true, {-300, 900}, 7, 25, {1024, 1024, 1024}},
        {700, 500, true, {100, 450}, -5, 25, {1024, 338, 111}},
        {600, 1200, true, {300, 31000}, 0, 100, {1024, 256, 64}},
        {517, 300, true, {260, -150}, -2, 13, {64, 256, 1024}},
    };
    for (const auto& c : cases) {
        const TBitmap source = c.Noise ? test::NoisePicture(c.Width, c.Height, 3)
                                       : test::GradientPicture(c.Width, c.Height);
        TZoomParams p;
        p.Bits = source.Bits();
        p.Width = c.Width;
        p.Height = c.Height;
        p.Spot = c.Spot;
        p.SpotRadiusPixels = 3;
        p.Length = 1024;
        p.Density = 1000;
        p.FalloffR = c.Falloffs.R;
        p.FalloffG = c.Falloffs.G;
        p.FalloffB = c.Falloffs.B;
        p.Twist = c.Twist;
        for (TZoomKernelKind kind : kinds) {
            const TZoomRowKernel kernel(p, kind);
            std::vector<uint32_t> row(std::size_t(c.Width));
            for (int32_t y = 0; y < c.Height; y += c.RowStep) {
                kernel.Row(y, row.data());
                for (int32_t x = 0; x < c.Width; ++x)
                    ASSERT_EQ(row[std::size_t(x)], ZoomPixelScalar(p, x, y))
                        << ZoomKernelName(kind) << " " << c.Width << "x" << c.Height << " twist " << c.Twist << " at "
                        << x << "," << y;
            }
        }
    }
}

// A spot far outside: offsets of 20,000 px and walks of thousands of samples,
// against the formulas written out in 128-bit integers without any shortcut.
TEST(ZoomFastPath, WideRangeMatchesThe128BitFormulas)
{
    TBitmap source = test::NoisePicture(6000, 10, 21);
    // All pixels are at least 20,000 columns from the spot and at most 5 rows, so x is the major
    // direction throughout. stepY below is then 0 for every pixel, since 256 * 5 is less than the
    // span.
    const TPoint spot{-20000, 4};
    TBitmap destination;
    TMakeZooming engine(destination, source, spot,
                        TZoomSettings{.Length = 0.7L, .Density = 0.9L, .SpotRadius = 0.01L, .Chromatic = -0.8L});
    engine.Execute();
    ASSERT_EQ(engine.SpotRadiusPixels(), 60);

    const int32_t falloff[3] = {engine.FalloffR(), engine.FalloffG(), engine.FalloffB()};
    // Starting at x = y shifts the sampled columns from row to row, so the stride of 37 does not
    // test the same columns ten times.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = y; x < 6000; x += 37) {
            const __int128 dx = __int128(spot.X) - x, dy = __int128(spot.Y) - y;
            const __int128 span = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
            const __int128 stepX = dx > 0 ? 256 : -256;  // |dx| > |dy| here
            const __int128 stepY = 256 * dy / span;
            const __int128 full = engine.Length() * span / 1024;
            const __int128 a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
            const __int128 big = std::max(a, b), small = std::min(a, b);
            const __int128 d16 = small == 0 ? 16 * (a + b) : 16 * big + (7 * small * small + big / 2) / big;
            // Multiplied before dividing so that nothing is cut off early. For pixel (0, 0) the
            // span is 20000, full is 717 * 20000 / 1024 = 14003 and d16 is 320000, so the radius
            // of 60 leaves 319040 * 14003 / 320000 = 13960 steps.
            const __int128 steps = (d16 - 16 * engine.SpotRadiusPixels()) * full / d16;
            const uint32_t p = source.Pixel(x, y);
            uint32_t expected = p;
            if (steps > 0) {
                __int128 w[3] = {}, s[3] = {};
                for (__int128 i = 0; i < steps; ++i) {
                    const __int128 px = 256 * __int128(x) + i * stepX, py = 256 * __int128(y) + i * stepY;
                    // Division in C++ truncates towards zero, so a position of -1 would land in
                    // column 0 and count as inside. This form rounds down instead: -((1 + 255) /
                    // 256) is -1, which the next check rejects.
                    const __int128 col = px >= 0 ? px / 256 : -((-px + 255) / 256);
                    const __int128 row = py >= 0 ? py / 256 : -((-py + 255) / 256);
                    if (col < 0 || col >= 6000 || row < 0 || row >= 10) continue;
                    const uint32_t sample = source.Pixel(int32_t(col), int32_t(row));
                    for (int c = 0; c < 3; ++c) {
                        // At least 1, because i is below steps and the falloff is at most 1024. As
                        // sample 0 is the pixel itself and always inside, w[c] cannot be zero when
                        // it divides below.
                        const __int128 weight = steps - falloff[c] * i / 1024;
                        w[c] += weight;
                        s[c] += weight * ((sample >> (16 - 8 * c)) & 0xFF);
                    }
                }
                expected = p & 0xFF000000u;
                for (int c = 0; c < 3; ++c) {
                    // Adding half the weight rounds the average to nearest, while the blend by
                    // density after it is cut down by plain integer division. The order and the
                    // two roundings are part of the expected bytes.
                    const __int128 avg = (w[c] / 2 + s[c]) / w[c];
                    const __int128 out = (engine.Density() * avg +
                                          (1024 - engine.Density()) * ((p >> (16 - 8 * c)) & 0xFF)) /
                                         1024;
                    expected |= uint32_t(out) << (16 - 8 * c);
                }
            }
            // The first check covers the picture written by Execute, the second the single-pixel
            // call, which has to agree with it.
            ASSERT_EQ(destination.Pixel(x, y), expected) << x << "," << y;
            ASSERT_EQ(engine.ZoomPixel(x, y), expected) << x << "," << y;
        }
}

TEST(ZoomFastPath, SelectionHonoursTheScalarSwitch)
{
    // The test adapts to the environment it runs in: only the exact value 1 demands the scalar
    // kernel. With any other value, or none, the selection must be the first supported kind in the
    // order Avx512Vnni, Avx512, Avx2, Scalar.
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    if (force && std::string(force) == "1") {
        EXPECT_EQ(SelectedZoomKernel(), TZoomKernelKind::Scalar);
        EXPECT_STREQ(ZoomKernelName(), "scalar");
    } else {
        const TZoomKernelKind best = ZoomKernelSupported(TZoomKernelKind::Avx512Vnni) ? TZoomKernelKind::Avx512Vnni
                                     : ZoomKernelSupported(TZoomKernelKind::Avx512)   ? TZoomKernelKind::Avx512
                                     : ZoomKernelSupported(TZoomKernelKind::Avx2)     ? TZoomKernelKind::Avx2
                                                                                      : TZoomKernelKind::Scalar;
        EXPECT_EQ(SelectedZoomKernel(), best);
        EXPECT_STREQ(ZoomKernelName(), ZoomKernelName(best));
    }
}

// ---- the run ---------------------------------------------------------------

class TRecordingHost : public IZoomRunHost {
public:
    void ShowProgress(int32_t rows, int32_t total) override
    {
        Rows.push_back(rows);
        Total = total;
    }
    void Poll() override { ++Pumps; }
    // Asks for a cancel only once progress has been reported, so a run cancelled through this host
    // has already made at least one row.
    bool CancelRequested() override { return CancelAfterFirstProgress && !Rows.empty(); }
    void RunEnded() override { ++Ended; }

    bool CancelAfterFirstProgress = false;
    std::vector<int32_t> Rows;
    // Stays -1 until progress is reported, which tells a run without any report from one that
    // reported a wrong total.
    int32_t Total = -1;
    int Pumps = 0;
    int Ended = 0;
};

// Row counts must rise strictly and stay within 1 to height, and the end of the run must be
// announced exactly once. No report at all is accepted, since a short run can finish before the
// first one, and the last report need not equal the height.
void ExpectSaneProgress(const TRecordingHost& host, int32_t height)
{
    EXPECT_EQ(host.Ended, 1);
    for (std::size_t i = 0; i < host.Rows.size(); ++i) {
        EXPECT_GT(host.Rows[i], 0);
        EXPECT_LE(host.Rows[i], height);
        if (i) {
            EXPECT_GT(host.Rows[i], host.Rows[i - 1]);
        }
    }
    if (!host.Rows.empty()) {
        EXPECT_EQ(host.Total, height);
    }
}

// Settings that exercise everything at once: shortened walks, a sharp radius, fully split channels
// and a turn. Pass 0 for straight walks. The radius is a fraction of the longer side, so code that
// does not call Execute must set the pixel radius by hand.
TZoomSettings Configured(int32_t twist = 3)
{
    return TZoomSettings{.Length = 0.7L, .Density = 1, .SpotRadius = 0.01L, .Chromatic = 1, .Twist = twist};
}

TEST(ZoomFastPath, TilesOfAnyWidthMatchTheReference)
{
    // A tile edge cuts the 16-pixel runs of the vector paths anywhere.
    const TBitmap source = test::NoisePicture(101, 45, 12);
    TBitmap scratch;
    TMakeZooming engine(scratch, source, TPoint{30, 60}, Configured(-2));
    // Nothing is executed here, so the radius is given directly: 0.01 x 101 rounds to 1.
    engine.SetSpotRadiusPixels(1);
    const TZoomParams params = ParamsOf(engine, source, TPoint{30, 60});
    const TBitmap expected = ReferencePicture(params);
    std::vector<TZoomKernelKind> kinds = FastKinds();
    kinds.push_back(TZoomKernelKind::Scalar);
    for (TZoomKernelKind kind : kinds)
        for (int32_t tile : {0, 1, 13, 16, 17, 64, 500}) {
            const TZoomRowKernel kernel(params, kind);
            TBitmap out(101, 45);
            // Bands of ten rows, the last one only five. The end row is exclusive and 101 is the
            // distance between output rows in pixels. A tile of 0 stands for whole rows and 500 is
            // wider than the picture; neither may change the result.
            for (int32_t y = 0; y < 45; y += 10) kernel.Band(y, std::min(y + 10, 45), out.ScanLine(y), 101, tile);
            ASSERT_TRUE(out == expected) << ZoomKernelName(kind) << " tiles of " << tile << ": "
                                         << FirstDifference(out, expected);
        }
}

TEST(ZoomEngine, TwoWorkersGiveTheRowsOfOneThreadAndOfTheReference)
{
    TBitmap source = test::GradientPicture(160, 90), destination;
    TMakeZooming engine(destination, source, TPoint{100, 30}, Configured());
    TRecordingHost host;
    engine.Execute(&host);
    ExpectSaneProgress(host, 90);
    EXPECT_EQ(engine.NextRow(), 90);
    EXPECT_EQ(engine.SpotRadiusPixels(), 2);  // Round(0.01 x 160)
    EXPECT_NE(destination, source);

    // Starts as a copy of the source because ZoomRow does not resize its destination and refuses
    // one of another size.
    TBitmap single(source);
    TMakeZooming oneThread(single, source, TPoint{100, 30}, Configured());
    // ZoomRow and ZoomPixel use the radius the engine holds, and this engine never runs Execute.
    // Without this line its radius would be 0 and its walks longer than those of the first engine.
    oneThread.SetSpotRadiusPixels(engine.SpotRadiusPixels());
    for (int32_t y = 0; y < 90; ++y) oneThread.ZoomRow(y);
    EXPECT_EQ(single, destination);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 160; ++x)
            ASSERT_EQ(oneThread.ZoomPixel(x, y), destination.Pixel(x, y)) << x << "," << y;
}

// Rows are shared out in bands and computed in tiles; neither the number of
// workers nor the traversal may change a byte. The reference is ZoomPixel.
// Band heights and tile widths (0: whole rows) that cut the picture every way.
struct TTraversal {
    int32_t BandRows, TileWidth;
};
// Chosen to cut the 173 x 97 pictures below awkwardly: single rows, tiles narrower than a 16-pixel
// run, tiles wider than the picture, and one band taller than the picture.
constexpr TTraversal kTraversals[] = {{kDefaultBandRows, kDefaultTileWidth}, {1, 0}, {7, 5}, {3, 200}, {200, 16}};

// Runs the engine, which writes into result, with the traversal: its progress
// must be sane and result must hold the expected bytes.
void ExpectRunGives(TMakeZooming& engine, const TTraversal& traversal, const TBitmap& result, const TBitmap& expected)
{
    engine.SetTraversal(traversal.BandRows, traversal.TileWidth);
    TRecordingHost host;
    engine.Execute(&host);
    ExpectSaneProgress(host, expected.Height());
    EXPECT_EQ(engine.NextRow(), expected.Height());
    ASSERT_TRUE(result == expected) << FirstDifference(result, expected);
}

TEST(ZoomEngine, EveryWorkerCountAndTraversalGivesTheReferenceBytes)
{
    struct SpotCase {
        const char* What;
        TPoint Spot;
    };
    const SpotCase spots[] = {{"inside", {61, 37}},
                              {"outside", {-90, 140}},
                              {"at a corner", {0, 0}},
                              {"at the far corner", {172, 96}}};
    const TBitmap source = test::NoisePicture(173, 97, 11);
    for (const SpotCase& spot : spots) {
        TBitmap scratch;
        TMakeZooming configured(scratch, source, spot.Spot, Configured());
        configured.SetSpotRadiusPixels(2);  // Round(0.01 x 173)
        const TBitmap expected = ReferencePicture(ParamsOf(configured, source, spot.Spot));
        for (int32_t workers : {1, 2, 3, 8})
            for (const TTraversal& t : kTraversals) {
                SCOPED_TRACE(std::string(spot.What) + ", " + std::to_string(workers) + " workers, bands of " +
                             std::to_string(t.BandRows) + ", tiles of " + std::to_string(t.TileWidth));
                // A fresh destination for each run, so that correct bytes left by an earlier run
                // cannot hide rows this one failed to write.
                TBitmap destination;
                TMakeZooming engine(destination, source, spot.Spot, Configured(), workers);
                EXPECT_EQ(engine.ThreadCount(), workers);
                ASSERT_NO_FATAL_FAILURE(ExpectRunGives(engine, t, destination, expected));
            }
    }
}

TEST(ZoomEngine, WorkerCountIsClampedToOneToTheMaximum)
{
    TBitmap source = test::NoisePicture(20, 10), destination;
    // Requests of zero or less become one worker and those above kMaxWorkers become kMaxWorkers.
    // The count is settled in the constructor, so nothing has to run here.
    for (const auto& [asked, kept] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{kMaxWorkers, kMaxWorkers},
                                      std::pair{kMaxWorkers + 1, kMaxWorkers}}) {
        TMakeZooming engine(destination, source, TPoint{3, 3}, TZoomSettings{}, asked);
        EXPECT_EQ(engine.ThreadCount(), kept) << asked;
    }
    // More workers than bands: the extra ones find nothing to claim.
    TBitmap many;
    TMakeZooming engine(many, source, TPoint{3, 3}, Configured(), 64);
    engine.Execute();
    TBitmap one;
    TMakeZooming single(one, source, TPoint{3, 3}, Configured(), 1);
    single.Execute();
    EXPECT_EQ(many, one);
}

TEST(ZoomEngine, SpotRadiusPixelsRoundsHalfToEven)
{
    // The radius is multiplied by the longer side: 5 x 0.5 = 2.5 goes down to 2 and 7 x 0.5 = 3.5
    // goes up to 4, as ties go to the even number. 160 x 0.01 = 1.6 is an ordinary rounding to 2.
    const struct {
        int32_t Width, Height;
        long double Radius;
        int32_t Pixels;
    } cases[] = {{5, 3, 0.5L, 2},     {2, 7, 0.5L, 4}, {3, 10, 0.25L, 2},
                 {160, 90, 0.01L, 2}, {10, 10, 1, 10}, {64, 64, 0, 0}};
    for (const auto& c : cases) {
        TBitmap source(c.Width, c.Height), destination;
        TMakeZooming engine(destination, source, TPoint{}, TZoomSettings{.SpotRadius = c.Radius});
        engine.Execute();
        EXPECT_EQ(engine.SpotRadiusPixels(), c.Pixels) << c.Width << "x" << c.Height;
    }
}

TEST(ZoomEngine, OneRowPictureAndEmptyPicture)
{
    TBitmap source = test::NoisePicture(300, 1, 6), destination(5, 5);
    TMakeZooming engine(destination, source, TPoint{150, 0}, Configured(0));
    TRecordingHost host;
    engine.Execute(&host);
    EXPECT_EQ(engine.NextRow(), 1);
    ExpectSaneProgress(host, 1);
    // Taken after Execute on purpose: only then does the engine hold the pixel radius of this run,
    // 0.01 x 300 = 3.
    const TZoomParams p = ParamsOf(engine, source, TPoint{150, 0});
    EXPECT_EQ(destination, ReferencePicture(p));
    EXPECT_NE(destination, source);

    TBitmap empty(0, 0), emptyDestination(4, 4);
    TMakeZooming none(emptyDestination, empty, TPoint{}, TZoomSettings{});
    TRecordingHost quiet;
    none.Execute(&quiet);
    // An empty source still counts as a run: the old 4 x 4 destination must become empty, no
    // progress is reported, and the host still gets its one end of run.
    EXPECT_TRUE(emptyDestination.Empty());
    EXPECT_TRUE(quiet.Rows.empty());
    EXPECT_EQ(quiet.Ended, 1);
}

TEST(ZoomEngine, CancelLeavesTheUnclaimedRowsAsTheSource)
{
    // A run long enough for the cancel to land first. On a machine so busy
    // that the polling thread sleeps through a whole run, the run is repeated.
    TBitmap source = test::GradientPicture(2400, 1000);
    const TPoint spot{1200, -2000};
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        TBitmap destination;
        TZoomSettings settings = Configured(7);
        settings.Length = 1;
        TMakeZooming engine(destination, source, spot, settings);
        TRecordingHost host;
        host.CancelAfterFirstProgress = true;
        engine.Execute(&host);
        ExpectSaneProgress(host, 1000);
        const int32_t claimed = engine.NextRow();
        ASSERT_GT(claimed, 0);
        // A run that reaches row 1000 was not cancelled in time. Its rows are still checked below,
        // and then the loop tries again.
        cancelled = claimed < 1000;
        // Every claimed row is finished; every other row is still the source.
        const TZoomRowKernel kernel(ParamsOf(engine, source, spot));
        std::vector<uint32_t> row(2400);
        for (int32_t y = 0; y < 1000; ++y) {
            // Unclaimed rows hold the source because the run starts from a destination filled with
            // it. Workers finish a band they have claimed even after a cancel, so NextRow splits
            // the picture cleanly into made and unmade rows.
            const uint32_t* expected = source.ScanLine(y);
            if (y < claimed) {
                kernel.Row(y, row.data());
                expected = row.data();
            }
            ASSERT_TRUE(std::equal(expected, expected + 2400, destination.ScanLine(y))) << "row " << y;
        }
    }
    EXPECT_TRUE(cancelled) << "no run was cancelled before its end";
}

TEST(ZoomEngine, CancelBeforeExecuteHasNoEffect)
{
    TBitmap source = test::GradientPicture(120, 80), expected, destination;
    TMakeZooming reference(expected, source, TPoint{60, 40}, Configured());
    reference.Execute();

    TMakeZooming engine(destination, source, TPoint{60, 40}, Configured());
    // A cancel applies to a run in progress. Execute starts with the request cleared, so all 80
    // rows are made.
    engine.Cancel();
    engine.Execute();
    EXPECT_EQ(engine.NextRow(), 80);
    EXPECT_EQ(destination, expected);
}

TEST(ZoomEngine, DestinationThatIsTheSourceStillReadsTheOriginal)
{
    TBitmap source = test::GradientPicture(90, 70), expected;
    TMakeZooming reference(expected, source, TPoint{20, 50}, Configured());
    reference.Execute();

    TBitmap inPlace(source);
    // Configured has twist 3 here, so the walks are turned. The reference is made from a separate
    // bitmap, and equality shows that no walk read a pixel already overwritten.
    TMakeZooming engine(inPlace, inPlace, TPoint{20, 50}, Configured());
    engine.Execute();
    EXPECT_EQ(inPlace, expected);
}

// A make into the source itself with straight walks runs in place: bands go
// back over their source rows once no walk can read those any more. The
// bytes must be those of the reference for spots on either side, on the
// picture's edge rows and outside it, for any worker count and band height.
TEST(ZoomEngine, InPlaceMakeGivesTheReferenceBytes)
{
    const TBitmap source = test::NoisePicture(173, 97, 21);
    // Spots inside, on the first and last rows, below, above, far to the left, in the far corner
    // and far to the right. The row of the spot decides which rows a walk can still read, and so
    // when a band may go back.
    const TPoint spots[] = {{61, 37}, {61, 0}, {61, 96}, {-90, 140}, {80, -60}, {-400, 50}, {172, 96}, {9000, 20}};
    for (const TPoint spot : spots)
        for (long double chromatic : {0.0L, 1.0L}) {
            TBitmap scratch;
            TZoomSettings settings = Configured(0);
            settings.Chromatic = chromatic;
            TMakeZooming configured(scratch, source, spot, settings);
            configured.SetSpotRadiusPixels(2);  // Round(0.01 x 173)
            const TBitmap expected = ReferencePicture(ParamsOf(configured, source, spot));
            for (int32_t workers : {1, 2, 3, 8})
                for (const TTraversal& t : kTraversals) {
                    SCOPED_TRACE("spot " + std::to_string(spot.X) + "," + std::to_string(spot.Y) + ", chromatic " +
                                 std::to_string(double(chromatic)) + ", " + std::to_string(workers) +
                                 " workers, bands of " + std::to_string(t.BandRows));
                    // The run overwrites its own source, so each one needs a new copy of the
                    // untouched picture.
                    TBitmap picture(source);
                    TMakeZooming engine(picture, picture, spot, settings, workers);
                    ASSERT_NO_FATAL_FAILURE(ExpectRunGives(engine, t, picture, expected));
                }
        }
}

// A cancelled in-place run has made whole bands from the outside in: every
// row is its finished row or still its source row, and the row farthest from
// the spot is among the finished ones.
TEST(ZoomEngine, CancelledInPlaceRunHoldsWholeRowsFromTheOutsideIn)
{
    const TBitmap source = test::NoisePicture(2400, 1000, 5);
    // Row 0 is 700 rows from the spot and row 999 only 299, so row 0 is the farthest one and must
    // be finished even when the run is cancelled early.
    const TPoint spot{1200, 700};
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        TBitmap picture(source);
        TZoomSettings settings = Configured(0);
        settings.Length = 1;
        TMakeZooming engine(picture, picture, spot, settings);
        TRecordingHost host;
        host.CancelAfterFirstProgress = true;
        engine.Execute(&host);
        ExpectSaneProgress(host, 1000);
        // Made from the untouched source, not from the picture, which by now holds a mix of
        // finished and source rows.
        const TBitmap expected = KernelPicture(ParamsOf(engine, source, spot), SelectedZoomKernel());
        // Here it is a count of rows taken from the outside in, not a row number, so the loop
        // cannot split the picture at this value as the test with a separate destination does.
        const int32_t claimed = engine.NextRow();
        ASSERT_GT(claimed, 0);
        cancelled = claimed < 1000;
        int32_t made = 0;
        for (int32_t y = 0; y < 1000; ++y) {
            const bool isSource = RowsEqual(picture, source, y);
            made += isSource ? 0 : 1;
            ASSERT_TRUE(isSource || RowsEqual(picture, expected, y)) << "row " << y;
        }
        // Not an equality, because a finished row that happens to equal its source row is not
        // counted as made.
        EXPECT_LE(made, claimed);
        EXPECT_TRUE(RowsEqual(picture, expected, 0));
    }
    EXPECT_TRUE(cancelled) << "no run was cancelled before its end";
}

TEST(ZoomEngine, HostFailureStopsTheWorkersAndPropagates)
{
    // The host is only polled while a worker runs; on a loaded machine the
    // workers may finish before the first poll, which is a clean run. The
    // picture is large enough that this is rare, and a few attempts make it
    // vanishingly so.
    class TThrowingHost : public TRecordingHost {
        void Poll() override
        {
            // Counted before the throw, so that a run returning normally can be told apart: zero
            // polls mean the workers finished first, while one poll or more would mean the
            // exception was swallowed.
            ++Pumps;
            throw std::runtime_error("window gone");
        }
    };
    TBitmap source = test::GradientPicture(2000, 1500);
    bool propagated = false;
    for (int attempt = 0; attempt < 5 && !propagated; ++attempt) {
        TThrowingHost host;
        TBitmap destination;
        TMakeZooming engine(destination, source, TPoint{1000, 750}, Configured());
        try {
            engine.Execute(&host);
            EXPECT_EQ(host.Pumps, 0) << "the host threw but the run went on";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "window gone");
            EXPECT_EQ(host.Ended, 1) << "the host gets its end of run (the caption back) all the same";
            propagated = true;
        }
        // Both workers have been joined: the engine can go at once.
    }
    EXPECT_TRUE(propagated);
}

TEST(ZoomEngine, ZoomRowRefusesARowOutsideThePicture)
{
    TBitmap source = test::GradientPicture(10, 10), destination(10, 10);
    TMakeZooming engine(destination, source, TPoint{5, 5}, TZoomSettings{});
    EXPECT_THROW(engine.ZoomRow(10), std::out_of_range);
    EXPECT_THROW(engine.ZoomRow(-1), std::out_of_range);
    // The constructor accepts a destination of another size and Execute would resize it, but
    // ZoomRow writes into it as it is. It therefore has to refuse even row 0, which exists in both
    // bitmaps.
    TBitmap small(3, 3);
    TMakeZooming mismatched(small, source, TPoint{5, 5}, TZoomSettings{});
    EXPECT_THROW(mismatched.ZoomRow(0), std::out_of_range);
}

}  // namespace
}  // namespace velmora
