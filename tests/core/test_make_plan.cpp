// Output sizes, crop windows, spot mapping and slider values of a make, the
// working bitmap, and the one make that the window and the tool share.
#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/Saturate.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

using namespace velmora;

namespace {

struct OutputSizeCase {
    int32_t Width, Height, Size;
    TPoint Aspect;
    int32_t ExpectedWidth, ExpectedHeight;
};

TEST(MakePlan, OutputSizeForFixedSizes)
{
    const OutputSizeCase cases[] = {
        {4000, 3000, 800, {0, 0}, 800, 600},
        {3000, 4000, 800, {0, 0}, 600, 800},
        {1000, 1000, 800, {0, 0}, 800, 800},
        {400, 300, 600, {0, 0}, 600, 450},
        {4000, 3000, 1600, {16, 9}, 1600, 900},
        {4000, 3000, 1600, {9, 16}, 900, 1600},
        {4000, 3000, 1600, {1, 1}, 1600, 1600},
        {4000, 3000, 800, {3, 2}, 800, 533},
        // the rounding of the short side: (1067 * 1600 + 800) / 1600
        {1600, 1067, 800, {0, 0}, 800, 534},
        {333, 1000, 1200, {0, 0}, 400, 1200},
    };
    for (const auto& c : cases) {
        const TPoint size = OutputSizeForMake(c.Width, c.Height, c.Size, c.Aspect);
        EXPECT_EQ(size, (TPoint{c.ExpectedWidth, c.ExpectedHeight}))
            << c.Width << "x" << c.Height << " at " << c.Size << " aspect " << c.Aspect.X << ":" << c.Aspect.Y;
    }
}

TEST(MakePlan, AThinPictureNeverGivesAnEmptyOutput)
{
    EXPECT_EQ(OutputSizeForMake(10000, 1, 600, {0, 0}), (TPoint{600, 1}));
    EXPECT_EQ(OutputSizeForMake(1, 10000, 600, {0, 0}), (TPoint{1, 600}));
}

TEST(MakePlan, AspectInForceOnlyForPartsFrom1To999)
{
    EXPECT_FALSE(AspectInForce({0, 0}));
    EXPECT_TRUE(AspectInForce({16, 9}));
    EXPECT_TRUE(AspectInForce({999, 1}));
    EXPECT_FALSE(AspectInForce({1000, 1}));
    EXPECT_FALSE(AspectInForce({-4, 3}));
}

TEST(MakePlan, CropRectangles)
{
    // 16:9 over 4000 x 3000: 4000 x 2250 at top 375; shifts pin it to the edges.
    EXPECT_EQ(GetCropRect(4000, 3000, {16, 9}, 0), Rect(0, 375, 4000, 2625));
    EXPECT_EQ(GetCropRect(4000, 3000, {16, 9}, 1000), Rect(0, 0, 4000, 2250));
    EXPECT_EQ(GetCropRect(4000, 3000, {16, 9}, -1000), Rect(0, 750, 4000, 3000));
    EXPECT_EQ(GetCropRect(4000, 3000, {16, 9}, 375), Rect(0, 0, 4000, 2250));
    // Square over a landscape picture cuts left and right.
    EXPECT_EQ(GetCropRect(4000, 3000, {1, 1}, 0), Rect(500, 0, 3500, 3000));
    EXPECT_EQ(GetCropRect(4000, 3000, {1, 1}, 600), Rect(0, 0, 3000, 3000));
    EXPECT_EQ(GetCropRect(4000, 3000, {1, 1}, -600), Rect(1000, 0, 4000, 3000));
    // No aspect: the whole picture, whatever the shift.
    EXPECT_EQ(GetCropRect(4000, 3000, {0, 0}, 77), Rect(0, 0, 4000, 3000));
}

struct TCropWindowCase {
    int32_t Width, Height;
    TPoint Aspect;
    int32_t Shift;
    TRect Expected;
};

// Crop windows worked by hand from the rule: CH = W x ay div ax; if CH < H
// the window is CH rows from (H - CH) div 2 - shift (raised to 0, pinned to
// the bottom), else CW = H x ax div ay columns the same way. Odd margins
// round the leading side down, so a rule off by one row shows here.
TEST(MakePlan, CropWindowsWorkedByHand)
{
    const TCropWindowCase cases[] = {
        // Top and bottom cut: 100 x 100 under 16:9 is 56 rows high, margin 44.
        {100, 100, {16, 9}, 0, Rect(0, 22, 100, 78)},
        // Margin 45 (odd): 22 rows above, 23 below.
        {100, 101, {16, 9}, 0, Rect(0, 22, 100, 78)},
        {100, 101, {16, 9}, 5, Rect(0, 17, 100, 73)},
        {100, 101, {16, 9}, 22, Rect(0, 0, 100, 56)},
        {100, 101, {16, 9}, 23, Rect(0, 0, 100, 56)},
        {100, 101, {16, 9}, -23, Rect(0, 45, 100, 101)},
        {100, 101, {16, 9}, -24, Rect(0, 45, 100, 101)},
        // Margin 1: the one spare row goes below.
        {30, 41, {3, 4}, 0, Rect(0, 0, 30, 40)},
        {30, 41, {3, 4}, -1, Rect(0, 1, 30, 41)},
        {30, 41, {3, 4}, 1, Rect(0, 0, 30, 40)},
        // Left and right cut: 101 x 50 under 1:1, margin 51 (odd).
        {101, 50, {1, 1}, 0, Rect(25, 0, 75, 50)},
        {100, 50, {1, 1}, 0, Rect(25, 0, 75, 50)},
        {101, 50, {1, 1}, 10, Rect(15, 0, 65, 50)},
        {101, 50, {1, 1}, -26, Rect(51, 0, 101, 50)},
        {101, 50, {1, 1}, -27, Rect(51, 0, 101, 50)},
        // 4:3 over 1999 / 2000 x 1333: 1777 columns, margins 222 and 223.
        {1999, 1333, {4, 3}, 0, Rect(111, 0, 1888, 1333)},
        {2000, 1333, {4, 3}, 0, Rect(111, 0, 1888, 1333)},
        {2000, 1333, {4, 3}, -112, Rect(223, 0, 2000, 1333)},
        // Upright aspects: 9:16 over 1000 / 1001 x 1000 keeps 562 columns.
        {1000, 1000, {9, 16}, 0, Rect(219, 0, 781, 1000)},
        {1001, 1000, {9, 16}, 0, Rect(219, 0, 781, 1000)},
        {1001, 1000, {9, 16}, 300, Rect(0, 0, 562, 1000)},
        // 2:3 over an upright picture cuts top and bottom: 400 x 601 keeps 600 rows.
        {400, 601, {2, 3}, 0, Rect(0, 0, 400, 600)},
        {400, 603, {2, 3}, 0, Rect(0, 1, 400, 601)},
        // The picture already has the aspect: the whole of it, whatever the shift.
        {64, 36, {16, 9}, 0, Rect(0, 0, 64, 36)},
        {64, 36, {16, 9}, 5, Rect(0, 0, 64, 36)},
        {64, 36, {16, 9}, -5, Rect(0, 0, 64, 36)},
    };
    for (const TCropWindowCase& c : cases)
        EXPECT_EQ(GetCropRect(c.Width, c.Height, c.Aspect, c.Shift), c.Expected)
            << c.Width << "x" << c.Height << " " << c.Aspect.X << ":" << c.Aspect.Y << " shift " << c.Shift;
}

// A picture one pixel thin: the aspect's side would truncate to 0, and the
// window keeps one pixel, placed as any other by (margin) div 2 - shift.
TEST(MakePlan, CropOfAOnePixelThinPictureKeepsOnePixel)
{
    const TCropWindowCase cases[] = {
        {1, 1, {16, 9}, 0, Rect(0, 0, 1, 1)},
        {1, 1, {9, 16}, 0, Rect(0, 0, 1, 1)},
        {1, 1, {4, 3}, 3, Rect(0, 0, 1, 1)},
        {1, 1, {2, 3}, -3, Rect(0, 0, 1, 1)},
        // 1 x N: one row out of N, at (N - 1) div 2.
        {1, 5, {16, 9}, 0, Rect(0, 2, 1, 3)},
        {1, 5, {3, 2}, 0, Rect(0, 2, 1, 3)},
        {1, 5, {4, 3}, 0, Rect(0, 2, 1, 3)},
        {1, 6, {16, 9}, 0, Rect(0, 2, 1, 3)},
        {1, 6, {16, 9}, 10, Rect(0, 0, 1, 1)},
        {1, 6, {16, 9}, -10, Rect(0, 5, 1, 6)},
        // 9:16 on a 1-wide picture: 16 / 9 = 1 row, no thinning needed.
        {1, 5, {9, 16}, 0, Rect(0, 2, 1, 3)},
        // N x 1: one column out of N.
        {5, 1, {9, 16}, 0, Rect(2, 0, 3, 1)},
        {5, 1, {3, 4}, 0, Rect(2, 0, 3, 1)},
        {5, 1, {2, 3}, 0, Rect(2, 0, 3, 1)},
        {5, 1, {16, 9}, 0, Rect(2, 0, 3, 1)},
        {6, 1, {2, 3}, 0, Rect(2, 0, 3, 1)},
        {6, 1, {2, 3}, -7, Rect(5, 0, 6, 1)},
        {6, 1, {2, 3}, 7, Rect(0, 0, 1, 1)},
    };
    for (const TCropWindowCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.Width << "x" << c.Height << " " << c.Aspect.X << ":" << c.Aspect.Y << " shift " << c.Shift);
        EXPECT_EQ(GetCropRect(c.Width, c.Height, c.Aspect, c.Shift), c.Expected);
        // Full size is the one-pixel window.
        EXPECT_EQ(OutputSizeForRequest(c.Width, c.Height, 0, c.Aspect, c.Shift), (TPoint{1, 1}));
    }
}

TEST(ZoomMake, AOnePixelThinPictureWithAnAspectMakesItsWindow)
{
    // Length 0 gives the working bitmap back: the window's one pixel, or
    // that pixel stretched over a 16 x 9 output.
    TBitmap column(1, 5), row(5, 1);
    for (int32_t i = 0; i < 5; ++i) {
        column.ScanLine(i)[0] = RgbWord(10 * i, 20, 30);
        row.ScanLine(0)[i] = RgbWord(40, 10 * i, 50);
    }
    const TZoomSettings still{0, 0.8L, 0.065L, 0, 0};
    const TBitmap columnMade = ZoomMake(column, TMakeRequest{{1, 1}, {16, 9}, 0, {0, 0}}, still);
    ASSERT_EQ(columnMade.Width(), 1);
    ASSERT_EQ(columnMade.Height(), 1);
    EXPECT_EQ(columnMade.Pixel(0, 0), RgbWord(20, 20, 30));
    const TBitmap rowMade = ZoomMake(row, TMakeRequest{{16, 9}, {9, 16}, 1, {8, 4}}, still);
    ASSERT_EQ(rowMade.Width(), 16);
    ASSERT_EQ(rowMade.Height(), 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(rowMade.Pixel(x, y), RgbWord(40, 10, 50)) << x << "," << y;
}

TEST(MakePlan, PreviewSizeIsTheShownSizeButNeverLargerThanTheSource)
{
    const TRect panel{0, 0, 420, 330};
    EXPECT_EQ(OutputSizeForPanel(3000, 2000, panel, {0, 0}), (TPoint{420, 280}));
    EXPECT_EQ(OutputSizeForPanel(300, 200, panel, {0, 0}), (TPoint{300, 200}));
    EXPECT_EQ(OutputSizeForPanel(3000, 2000, panel, {16, 9}), (TPoint{420, 236}));
}

TEST(MakePlan, SpotMappingInvertsTheDisplayPlacement)
{
    // 3000 x 2000 shown in a 420 x 330 panel at (0, 25, 420, 305); output 800 x 533.
    const TRect display = DisplayRectForMake(3000, 2000, TRect{0, 0, 420, 330}, {0, 0});
    EXPECT_EQ(display, Rect(0, 25, 420, 305));
    EXPECT_EQ(MapSpotToOutput({210, 165}, display, {800, 533}), (TPoint{400, 266}));
    EXPECT_EQ(MapSpotToOutput({0, 25}, display, {800, 533}), (TPoint{0, 0}));
    // Outside the picture the spot stays outside; the division truncates toward zero.
    EXPECT_EQ(MapSpotToOutput({-10, 0}, display, {800, 533}), (TPoint{-19, -47}));
}

TEST(MakePlan, SliderValuesInNormalAndExtendedRanges)
{
    struct Row {
        long double Top, Bottom, Middle;
    };
    const Row rows[] = {{0.7L, 0.1L, 0.4L}, {1.0L, 0.6L, 0.8L}, {0.12L, 0.01L, 0.065L}, {1.0L, -1.0L, 0.0L}};
    for (const auto& row : rows) {
        EXPECT_EQ(ScaleValue(0, 0, 2, row.Top, row.Bottom), row.Top);
        EXPECT_EQ(ScaleValue(2, 0, 2, row.Top, row.Bottom), row.Bottom);
        EXPECT_NEAR(double(ScaleValue(1, 0, 2, row.Top, row.Bottom)), double(row.Middle), 1e-15);
    }
    // Extended length slider: 0.7 - 0.06 * position.
    for (int p = 0; p <= 10; ++p) EXPECT_NEAR(double(ScaleValue(p, 0, 10, 0.7L, 0.1L)), 0.7 - 0.06 * p, 1e-15) << p;
    // The ends swapped: the minimum position gives the value at the minimum end.
    EXPECT_EQ(ScaleValue(0, 0, 2, 0.1L, 0.7L), 0.1L);
}

TEST(MakePlan, TwistEndValueAndPositions)
{
    EXPECT_EQ(TwistEndValue(2), 4);
    EXPECT_EQ(TwistEndValue(4), 6);
    EXPECT_EQ(TwistEndValue(14), 7);
    const int expected[] = {6, 3, 0, -3, -6};
    for (int p = -2; p <= 2; ++p) {
        const TZoomSettings s = SettingsFromSliders({{1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {p, -2, 2}});
        EXPECT_EQ(s.Twist, expected[p + 2]) << p;
    }
    for (int p = -7; p <= 7; ++p) {
        const TZoomSettings s = SettingsFromSliders({{5, 0, 10}, {5, 0, 10}, {5, 0, 10}, {0, -5, 5}, {p, -7, 7}});
        EXPECT_EQ(s.Twist, -p) << p;
    }
}

// The parameter table as the manual describes the window and the CLI: each
// row's flag and accepted range, its value at the normal sliders' middle
// (the CLI's default), at both ends of the normal slider and at both ends
// and the middle of the extended one (0..10, or -5..5 and -7..7).
TEST(ZoomParameterTable, RowsGiveTheManualsRangesAndSliderValues)
{
    struct Row {
        const char* Flag;
        long double Lowest, Highest;
        long double Middle, NormalTop, NormalBottom;
        TSliderRange Extended;
        long double ExtendedTop, ExtendedBottom;
    };
    const Row rows[] = {
        {"--length", 0, 1, 0.4L, 0.7L, 0.1L, {0, 10, 5, 1}, 0.7L, 0.1L},
        {"--density", 0, 1, 0.8L, 1.0L, 0.6L, {0, 10, 5, 1}, 1.0L, 0.6L},
        {"--radius", 0, 1, 0.065L, 0.12L, 0.01L, {0, 10, 5, 1}, 0.12L, 0.01L},
        {"--chromatic", -1, 1, 0, 1, -1, {-5, 5, 0, 1}, 1, -1},
        {"--twist", -7, 7, 0, 6, -6, {-7, 7, 0, 2}, 7, -7},
    };
    const auto table = ZoomParameters();
    ASSERT_EQ(table.size(), std::size(rows));
    const TZoomSettings defaults = DefaultZoomSettings();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TZoomParameter& p = table[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.Flag);
        EXPECT_STREQ(p.Flag, r.Flag);
        EXPECT_EQ(p.Lowest, r.Lowest);
        EXPECT_EQ(p.Highest, r.Highest);
        EXPECT_NEAR(double(ParameterOf(p, defaults)), double(r.Middle), 1e-15);
        const TSliderRange& n = p.Normal;
        EXPECT_NEAR(double(ParameterValue(p, {n.Minimum, n.Minimum, n.Maximum})), double(r.NormalTop), 1e-15);
        EXPECT_NEAR(double(ParameterValue(p, {n.Maximum, n.Minimum, n.Maximum})), double(r.NormalBottom), 1e-15);
        const TSliderRange& e = p.Extended;
        EXPECT_EQ(e.Minimum, r.Extended.Minimum);
        EXPECT_EQ(e.Maximum, r.Extended.Maximum);
        EXPECT_EQ(e.Position, r.Extended.Position);
        EXPECT_EQ(e.Step, r.Extended.Step);
        EXPECT_NEAR(double(ParameterValue(p, {e.Minimum, e.Minimum, e.Maximum})), double(r.ExtendedTop), 1e-15);
        EXPECT_NEAR(double(ParameterValue(p, {e.Maximum, e.Minimum, e.Maximum})), double(r.ExtendedBottom), 1e-15);
        EXPECT_NEAR(double(ParameterValue(p, {e.Position, e.Minimum, e.Maximum})), double(r.Middle), 1e-15);
        // A value stored is the value read back (a whole number for the twist).
        TZoomSettings settings;
        StoreParameter(p, settings, r.Highest);
        EXPECT_EQ(ParameterOf(p, settings), r.Highest);
    }
    EXPECT_EQ(defaults, SettingsFromSliders({{1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {0, -2, 2}}));
}

// A caller with fewer sliders than the table has rows (a window not yet
// showing a new parameter) gets the defaults for the rest, as the CLI does.
TEST(ZoomParameterTable, ParametersWithoutASliderTakeTheirDefaults)
{
    const TZoomSettings none = SettingsFromSliders(std::span<const TScalePosition>{});
    EXPECT_EQ(none, (TZoomSettings{0.4L, 0.8L, 0.065L, 0, 0}));
    const TZoomSettings lengthOnly = SettingsFromSliders({{0, 0, 2}});
    EXPECT_EQ(lengthOnly, (TZoomSettings{0.7L, 0.8L, 0.065L, 0, 0}));
    const TZoomSettings twoGiven = SettingsFromSliders({{2, 0, 2}, {0, 0, 10}});
    EXPECT_EQ(twoGiven, (TZoomSettings{0.1L, 1.0L, 0.065L, 0, 0}));
}

TEST(MakePlan, JpegQualityFromSlider)
{
    EXPECT_EQ(JpegQualityFromSlider({0, 0, 2}), 90);
    EXPECT_EQ(JpegQualityFromSlider({1, 0, 2}), 70);
    EXPECT_EQ(JpegQualityFromSlider({2, 0, 2}), 50);
    for (int p = 0; p <= 10; ++p) EXPECT_EQ(JpegQualityFromSlider({p, 0, 10}), 90 - 4 * p) << p;
}

TEST(MakePlan, RoundHalfEvenTiesGoToTheEvenNeighbour)
{
    EXPECT_EQ(RoundHalfEven(2.5L), 2);
    EXPECT_EQ(RoundHalfEven(3.5L), 4);
    EXPECT_EQ(RoundHalfEven(-2.5L), -2);
    EXPECT_EQ(RoundHalfEven(409.6L), 410);
}

TEST(MakePlan, WorkingBitmapAtFullSizeIsAnExactCopy)
{
    const TBitmap source = test::NoisePicture(37, 23);
    TBitmap working;
    MakeWorkingBitmap(working, source, {37, 23}, {0, 0}, 0);
    EXPECT_EQ(working, source);
}

TEST(MakePlan, WorkingBitmapWithACropCopiesTheCropWindow)
{
    // A 1:1 crop of a 40 x 20 picture at full size is 20 x 20 from column
    // 10 - shift (held to 0..20), pixel for pixel.
    const TBitmap source = test::NoisePicture(40, 20);
    const struct {
        int32_t Shift, Left;
    } cases[] = {{0, 10}, {7, 3}, {-7, 17}, {100, 0}, {-100, 20}};
    for (const auto& c : cases) {
        TBitmap working;
        MakeWorkingBitmap(working, source, {20, 20}, {1, 1}, c.Shift);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(working.Pixel(x, y), source.Pixel(c.Left + x, y)) << c.Shift << " " << x << "," << y;
    }
}

TEST(MakePlan, FullSizeIsTheCropWindowsOwnSize)
{
    struct Case {
        int32_t Width, Height, Size;
        TPoint Aspect;
        int32_t CropShift;
        TPoint Expected;
    };
    const Case cases[] = {
        {4000, 3000, 0, {3, 2}, 0, {4000, 2666}},     // the formula's 4000 x 2666 too
        {1999, 1333, 0, {4, 3}, 0, {1777, 1333}},     // the formula alone gives 1777 x 1332
        {1999, 1333, 1777, {4, 3}, 0, {1777, 1333}},  // the crop's longer side asked for by number
        {1999, 1333, 1776, {4, 3}, 0, {1776, 1332}},  // any other size: the formula
        {4000, 3000, 0, {16, 9}, 1000, {4000, 2250}}, {333, 222, 0, {0, 0}, 0, {333, 222}},
        {333, 222, 333, {0, 0}, 0, {333, 222}},       {4000, 3000, 800, {3, 2}, 0, {800, 533}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputSizeForRequest(c.Width, c.Height, c.Size, c.Aspect, c.CropShift), c.Expected)
            << c.Width << "x" << c.Height << " size " << c.Size << " aspect " << c.Aspect.X << ":" << c.Aspect.Y;
}

// A picture whose crop window is one colour and whose margins are another:
// a working bitmap that takes anything from outside the window shows it.
TBitmap TwoColourPicture(int32_t width, int32_t height, const TRect& window, uint32_t inside, uint32_t outside)
{
    TBitmap picture(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            picture.ScanLine(y)[x] = x >= window.Left && x < window.Right && y >= window.Top && y < window.Bottom
                                         ? inside
                                         : outside;
    return picture;
}

std::set<uint32_t> ColoursOf(const TBitmap& bitmap)
{
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        colours.insert(bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.Width());
    return colours;
}

struct CropCase {
    int32_t Width, Height;
    TPoint Aspect;
    int32_t CropShift;
    TRect Window;  // worked by hand as in CropWindowsWorkedByHand
};

// The rounding of fitted rectangles used to leave a column or row uncovered
// (3:2 on 400 x 300: column 399) or to resample the crop by a pixel (4:3 on
// 1999 x 1333).
const CropCase kCropCases[] = {
    {400, 300, {3, 2}, 0, Rect(0, 17, 400, 283)},       // 266 rows, margin 34
    {1999, 1333, {4, 3}, 0, Rect(111, 0, 1888, 1333)},  // 1777 columns, margin 222
    {401, 300, {16, 9}, 7, Rect(0, 30, 401, 255)},      // 225 rows, 37 - 7 above
    {300, 401, {9, 16}, -5, Rect(42, 0, 267, 401)},     // 225 columns, 37 + 5 left
    {640, 480, {1, 1}, 500, Rect(0, 0, 480, 480)},      // pinned left
    {333, 500, {2, 3}, -9, Rect(0, 1, 333, 500)},       // 499 rows, pinned to the bottom
    {500, 333, {3, 4}, 3, Rect(122, 0, 371, 333)},      // 249 columns, 125 - 3 left
    {37, 23, {16, 9}, 0, Rect(0, 1, 37, 21)},           // 20 rows, margin 3
};

TEST(MakePlan, WorkingBitmapAtFullSizeIsTheCropWindowPixelForPixel)
{
    for (const CropCase& c : kCropCases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " " + std::to_string(c.Aspect.X) + ":" +
                     std::to_string(c.Aspect.Y));
        const TBitmap source = test::NoisePicture(c.Width, c.Height, 3);
        const TRect crop = c.Window;
        ASSERT_EQ(GetCropRect(c.Width, c.Height, c.Aspect, c.CropShift), crop);
        const TPoint output = OutputSizeForRequest(c.Width, c.Height, 0, c.Aspect, c.CropShift);
        ASSERT_EQ(output, (TPoint{crop.Width(), crop.Height()}));
        TBitmap working;
        MakeWorkingBitmap(working, source, output, c.Aspect, c.CropShift);
        ASSERT_EQ(working.Width(), crop.Width());
        ASSERT_EQ(working.Height(), crop.Height());
        for (int32_t y = 0; y < crop.Height(); ++y)
            for (int32_t x = 0; x < crop.Width(); ++x)
                ASSERT_EQ(working.Pixel(x, y), source.Pixel(crop.Left + x, crop.Top + y)) << x << "," << y;
    }
}

TEST(MakePlan, ScaledCropShowsTheCropWindowOnlyAndCoversTheWholeOutput)
{
    const uint32_t inside = RgbWord(200, 120, 40), outside = RgbWord(0, 255, 0);
    for (const CropCase& c : kCropCases) {
        const TBitmap source = TwoColourPicture(c.Width, c.Height, c.Window, inside, outside);
        for (int32_t size : {17, 600, 799, 800, 2401}) {
            SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " " + std::to_string(c.Aspect.X) +
                         ":" + std::to_string(c.Aspect.Y) + " size " + std::to_string(size));
            const TPoint output = OutputSizeForRequest(c.Width, c.Height, size, c.Aspect, c.CropShift);
            TBitmap working;
            MakeWorkingBitmap(working, source, output, c.Aspect, c.CropShift);
            ASSERT_EQ((TPoint{working.Width(), working.Height()}), output);
            EXPECT_EQ(ColoursOf(working), std::set<uint32_t>{inside});
        }
    }
}

// Rows shared out between workers give the one-worker bytes: without a crop
// and with every crop case, shrinking, enlarging and at the crop's own size,
// with more workers than bands of rows too.
TEST(MakePlan, WorkingBitmapSharedOutIsTheOneWorkerBitmap)
{
    std::vector<CropCase> cases(std::begin(kCropCases), std::end(kCropCases));
    cases.push_back({643, 419, {0, 0}, 0, Rect(0, 0, 643, 419)});
    for (const CropCase& c : cases) {
        const TBitmap source = test::NoisePicture(c.Width, c.Height, 9);
        for (int32_t size : {0, 17, 331, 1200}) {
            const TPoint output = OutputSizeForRequest(c.Width, c.Height, size, c.Aspect, c.CropShift);
            TBitmap single;
            MakeWorkingBitmap(single, source, output, c.Aspect, c.CropShift, 1);
            for (int32_t workers : {2, 3, 8, 1000}) {
                SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + " " +
                             std::to_string(c.Aspect.X) + ":" + std::to_string(c.Aspect.Y) + " size " +
                             std::to_string(size) + ", " + std::to_string(workers) + " workers");
                TBitmap shared;
                MakeWorkingBitmap(shared, source, output, c.Aspect, c.CropShift, workers);
                EXPECT_TRUE(shared == single);
            }
        }
    }
}

TEST(ZoomMake, OneColourPictureGivesThatColourOnlyAtEverySize)
{
    const uint32_t colour = RgbWord(91, 17, 230);
    TBitmap source(400, 300);
    source.Fill(colour);
    const TZoomSettings strongest{0.7L, 1, 0.01L, 1, 7};
    for (TPoint aspect : {TPoint{0, 0}, TPoint{3, 2}, TPoint{9, 16}, TPoint{1, 1}})
        for (int32_t size : {0, 333, 800}) {
            TMakeRequest request;
            request.OutputSize = OutputSizeForRequest(400, 300, size, aspect, 11);
            request.Aspect = aspect;
            request.CropShift = 11;
            request.Spot = TPoint{request.OutputSize.X / 3, request.OutputSize.Y / 2};
            const TBitmap result = ZoomMake(source, request, strongest);
            ASSERT_EQ((TPoint{result.Width(), result.Height()}), request.OutputSize);
            EXPECT_EQ(ColoursOf(result), std::set<uint32_t>{colour}) << aspect.X << ":" << aspect.Y << " " << size;
        }
}

TEST(ZoomMake, FullSizeCropMakeIsTheMakeOfTheCropWindow)
{
    // The crop window taken out by hand and made without a crop gives the same
    // bytes: no resampling, no strip; with no smear it is the window itself.
    const TBitmap source = test::NoisePicture(1999, 1333, 4);
    const TRect crop = Rect(151, 0, 1928, 1333);  // 1777 columns from 111 + 40
    ASSERT_EQ(GetCropRect(1999, 1333, {4, 3}, -40), crop);
    TBitmap window(crop.Width(), crop.Height());
    for (int32_t y = 0; y < crop.Height(); ++y)
        for (int32_t x = 0; x < crop.Width(); ++x) window.ScanLine(y)[x] = source.Pixel(crop.Left + x, crop.Top + y);

    TMakeRequest request{OutputSizeForRequest(1999, 1333, 0, {4, 3}, -40), {4, 3}, -40, {500, 900}};
    const TMakeRequest plain{{window.Width(), window.Height()}, {0, 0}, 0, {500, 900}};
    const TZoomSettings settings{0.4L, 0.8L, 0.065L, 0.6L, 2};
    EXPECT_TRUE(ZoomMake(source, request, settings) == ZoomMake(window, plain, settings));
    EXPECT_TRUE(ZoomMake(source, request, TZoomSettings{}) == window);
}

TEST(ZoomMake, MovedSourceGivesTheSameResultAndIsFreed)
{
    const TBitmap picture = test::NoisePicture(300, 200, 6);
    const TZoomSettings settings{0.7L, 0.8L, 0.02L, 0, 0};
    for (TMakeRequest request :
         {TMakeRequest{{300, 200}, {0, 0}, 0, {40, 150}}, TMakeRequest{{120, 80}, {0, 0}, 0, {40, 50}},
          TMakeRequest{{200, 200}, {1, 1}, 30, {10, 10}}}) {
        TBitmap moved = picture;
        const TBitmap fromMoved = ZoomMake(std::move(moved), request, settings);
        EXPECT_TRUE(fromMoved == ZoomMake(picture, request, settings));
        EXPECT_TRUE(moved.Empty());
    }
}

// The window makes into the memory of its result before last: whatever that
// held must be gone, whatever its shape, and a bitmap of another pixel count
// simply gets new memory.
TEST(ZoomMake, MakeIntoAnOldResultReusesItsMemoryAndKeepsNothingOfIt)
{
    const TBitmap picture = test::NoisePicture(300, 200, 7);
    const TZoomSettings settings{0.7L, 0.8L, 0.02L, 0.5L, 3};
    for (TMakeRequest request :
         {TMakeRequest{{300, 200}, {0, 0}, 0, {40, 150}}, TMakeRequest{{200, 300}, {2, 3}, 10, {100, 20}}}) {
        const TBitmap expected = ZoomMake(picture, request, settings);
        TBitmap old(request.OutputSize.Y, request.OutputSize.X);  // the same pixel count, turned
        old.Fill(0xFF123456u);
        const uint32_t* memory = old.Bits();
        ZoomMakeInto(old, picture, request, settings);
        EXPECT_EQ(old.Bits(), memory);
        EXPECT_TRUE(old == expected);
        TBitmap other(7, 5);
        ZoomMakeInto(other, picture, request, settings);
        EXPECT_TRUE(other == expected);
    }
}

TEST(ZoomMake, EmptySourceOrOutputIsRefused)
{
    const TZoomSettings settings{0.4L, 0.8L, 0.065L, 0, 0};
    EXPECT_THROW(ZoomMake(TBitmap(), TMakeRequest{{10, 10}, {0, 0}, 0, {0, 0}}, settings), EFormatError);
    EXPECT_THROW(ZoomMake(test::NoisePicture(10, 10), TMakeRequest{{0, 10}, {0, 0}, 0, {0, 0}}, settings),
                 EFormatError);
    EXPECT_THROW(ZoomMake(test::NoisePicture(10, 10), TMakeRequest{{70000, 10}, {0, 0}, 0, {0, 0}}, settings),
                 EFormatError);
}

}  // namespace
