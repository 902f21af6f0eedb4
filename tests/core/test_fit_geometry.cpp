/*
 * Checks, with worked numbers, where a rectangle of a given aspect lands when fitted into another,
 * and where a whole bitmap must be drawn so that its crop window covers that fitted place. Each
 * table row travels as a parameter into one shared test body, which builds the inputs and compares
 * the exact integer edges. The fitting rows run through two entry points that must agree, while
 * the crop rows build a bitmap of the stated size first. Input without a usable size or aspect
 * must give the default rectangle. No state passes between cases, so their order is free.
 */
#include <gtest/gtest.h>

#include "geometry/FitGeometry.h"

namespace velmora {
namespace {

// Rows fill this aggregate by position, so swapping the two aspect fields would still compile and
// silently turn 4:3 into 3:4 in the tables.
struct FitCase {
    // The member hides the name Rect only inside the struct; the rows stand outside it and can
    // still write Rect(...).
    TRect Rect;
    int32_t AspectX;
    int32_t AspectY;
    TRect Expected;
};

class FitRectTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRectTable, GivesTheCentredLargestRectangle)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(FitRect(c.Rect, c.AspectX, c.AspectY), c.Expected);
    // The same row goes through the TPoint form too, so both must give the same edges, and the
    // same empty result for a bad aspect.
    EXPECT_EQ(FitAspectRect(c.Rect, TPoint{c.AspectX, c.AspectY}), c.Expected);
}

// First row: at full height 50 the ideal width is 50 x 4 / 3 = 66.67, which puts the ideal edges
// at 16.67 and 83.33. The expected edges are those rounded down, 16 and 83, so the width comes out
// as 67.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, FitRectTable,
    ::testing::Values(FitCase{Rect(0, 0, 100, 50), 4, 3, Rect(16, 0, 83, 50)},
                      FitCase{Rect(0, 0, 100, 100), 3, 2, Rect(0, 16, 100, 83)},
                      FitCase{Rect(0, 0, 101, 50), 2, 1, Rect(0, 0, 100, 50)},
                      FitCase{Rect(0, 0, 640, 480), 3000, 2000, Rect(0, 26, 640, 453)},
                      // Only width and height count: the result is relative to the rectangle's corner.
                      FitCase{Rect(-500, 1000, -400, 1050), 4, 3, Rect(16, 0, 83, 50)},
                      // Same aspect (A x H = B x W): the height-fills branch gives the full size.
                      FitCase{Rect(0, 0, 300, 200), 3, 2, Rect(0, 0, 300, 200)},
                      FitCase{Rect(0, 0, 300, 200), 6000, 4000, Rect(0, 0, 300, 200)}));

// Each row spoils one thing: a zero or negative aspect side, or a width or height that is zero or
// reversed. A failure therefore points at a single missing check.
INSTANTIATE_TEST_SUITE_P(
    InvalidInputGivesEmpty, FitRectTable,
    ::testing::Values(FitCase{Rect(0, 0, 100, 50), 0, 3, TRect{}}, FitCase{Rect(0, 0, 100, 50), 4, 0, TRect{}},
                      FitCase{Rect(0, 0, 100, 50), -4, 3, TRect{}}, FitCase{Rect(0, 0, 100, 50), 4, -3, TRect{}},
                      FitCase{Rect(10, 0, 10, 50), 4, 3, TRect{}}, FitCase{Rect(10, 0, 5, 50), 4, 3, TRect{}},
                      FitCase{Rect(0, 50, 100, 50), 4, 3, TRect{}}, FitCase{Rect(0, 60, 100, 50), 4, 3, TRect{}}));

// Products such as A x H pass 2^31 at these sizes; a 32-bit product would
// wrap and take the wrong branch.
INSTANTIATE_TEST_SUITE_P(LargeProducts, FitRectTable,
                         ::testing::Values(FitCase{Rect(0, 0, 60000, 50000), 60001, 50000, Rect(0, 0, 60000, 49999)},
                                           FitCase{Rect(0, 0, 65535, 65535), 65535, 1, Rect(0, 32767, 65535, 32768)},
                                           FitCase{Rect(0, 0, 65535, 65535), 1, 65535, Rect(32767, 0, 32768, 65535)}));

TEST(FitBitmapRect, UsesTheBitmapsSizeAsAspect)
{
    // Only the size matters, so no pixels are filled in. 3000 x 2000 acts as 3:2 and repeats the
    // 640 x 480 row of the table above; the empty bitmap offers no aspect and gives the empty
    // rectangle.
    const TBitmap bitmap(3000, 2000);
    EXPECT_EQ(FitBitmapRect(Rect(0, 0, 640, 480), bitmap), Rect(0, 26, 640, 453));
    EXPECT_EQ(FitBitmapRect(Rect(0, 0, 640, 480), TBitmap()), TRect{});
}

struct CropCase {
    TRect Rect;
    int32_t BitmapW;
    int32_t BitmapH;
    TPoint Aspect;
    // A positive shift moves the bitmap right or down under the crop, so the window moves towards
    // the bitmap's left or top edge.
    int32_t Shift;
    // Where the whole bitmap goes, not just its visible part, so edges may be negative or lie
    // outside Rect.
    TRect Expected;
};

class CropFitRectTable : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropFitRectTable, PlacesTheCropWindowOnTheFittedRectangle)
{
    const CropCase& c = GetParam();
    const TBitmap bitmap(c.BitmapW, c.BitmapH);
    EXPECT_EQ(CropFitRect(c.Rect, &bitmap, c.Aspect, c.Shift), c.Expected);
}

// First row: the 1:1 window in 400 x 200 is 200 x 200 starting at column 100, and the fitted place
// starts at x = 50. The scale is 1, so the bitmap starts at 50 - 100 = -50. In the tall bitmap the
// free margin is vertical: shift 30 takes the window from row 100 to row 70, hence top -70.
INSTANTIATE_TEST_SUITE_P(
    WorkedValues, CropFitRectTable,
    ::testing::Values(CropCase{Rect(0, 0, 300, 200), 400, 200, {1, 1}, 0, Rect(-50, 0, 350, 200)},
                      // Shifts beyond the free margin stop the window at the bitmap's edge.
                      CropCase{Rect(0, 0, 300, 200), 400, 200, {1, 1}, 150, Rect(50, 0, 450, 200)},
                      CropCase{Rect(0, 0, 300, 200), 400, 200, {1, 1}, -150, Rect(-150, 0, 250, 200)},
                      CropCase{Rect(0, 0, 300, 200), 400, 200, {1, 1}, 100, Rect(50, 0, 450, 200)},
                      CropCase{Rect(0, 0, 300, 200), 200, 400, {1, 1}, 30, Rect(50, -70, 250, 330)},
                      CropCase{Rect(0, 0, 300, 200), 200, 400, {1, 1}, -1000, Rect(50, -200, 250, 200)}));

// The window is the whole bitmap here, leaving no margin to move in, so each shift is cut to 0.
INSTANTIATE_TEST_SUITE_P(BitmapOfTheCropAspectIsTheFittedRectangleWhateverTheShift, CropFitRectTable,
                         ::testing::Values(CropCase{Rect(0, 0, 600, 400), 300, 200, {3, 2}, 0, Rect(0, 0, 600, 400)},
                                           CropCase{Rect(0, 0, 600, 400), 300, 200, {3, 2}, 77, Rect(0, 0, 600, 400)},
                                           CropCase{Rect(0, 0, 600, 400), 300, 200, {3, 2}, -77, Rect(0, 0, 600, 400)},
                                           CropCase{Rect(0, 0, 500, 500), 300, 200, {3, 2}, 5, Rect(0, 83, 500, 416)}));

INSTANTIATE_TEST_SUITE_P(InvalidInputGivesEmpty, CropFitRectTable,
                         ::testing::Values(CropCase{Rect(0, 0, 300, 200), 400, 200, {0, 1}, 0, TRect{}},
                                           CropCase{Rect(0, 0, 300, 200), 400, 200, {1, -1}, 0, TRect{}},
                                           CropCase{Rect(0, 0, 0, 200), 400, 200, {1, 1}, 0, TRect{}},
                                           CropCase{Rect(0, 200, 300, 200), 400, 200, {1, 1}, 0, TRect{}},
                                           CropCase{Rect(0, 0, 300, 200), 0, 0, {1, 1}, 0, TRect{}}));

// A picture one pixel thin keeps a crop window of one pixel (the aspect's
// truncated side would be 0): 1 x 6 under 16:9 shows row (6 - 1) / 2 = 2,
// each row 160 tall, so the bitmap starts 2 x 160 above the fitted place;
// 6 x 1 under 9:16 likewise column 2, 160 wide.
INSTANTIATE_TEST_SUITE_P(OnePixelThinBitmapsKeepOnePixel, CropFitRectTable,
                         ::testing::Values(CropCase{Rect(0, 0, 160, 90), 1, 6, {16, 9}, 0, Rect(0, -320, 160, 640)},
                                           CropCase{Rect(0, 0, 160, 90), 1, 6, {16, 9}, -9, Rect(0, -800, 160, 160)},
                                           CropCase{Rect(0, 0, 90, 160), 6, 1, {9, 16}, 0, Rect(-320, 0, 640, 160)},
                                           CropCase{Rect(0, 0, 90, 160), 6, 1, {9, 16}, 9, Rect(0, 0, 960, 160)},
                                           CropCase{Rect(0, 0, 160, 90), 1, 1, {16, 9}, 0, Rect(0, 0, 160, 160)}));

// 65535 x 60000 is beyond 2^31: the displayed width needs a 64-bit product.
INSTANTIATE_TEST_SUITE_P(LargeProducts, CropFitRectTable,
                         ::testing::Values(CropCase{
                             Rect(0, 0, 60000, 60000), 65535, 2, {1, 1}, 0, Rect(-982980000, 0, 983070000, 60000)}));

// The bitmap is passed by pointer, so null is a separate case from the 0 x 0 bitmap in the table;
// both must give the empty rectangle.
TEST(CropFitRect, NoBitmapGivesEmpty)
{
    EXPECT_EQ(CropFitRect(Rect(0, 0, 300, 200), nullptr, TPoint{1, 1}, 0), TRect{});
}

}  // namespace
}  // namespace velmora
