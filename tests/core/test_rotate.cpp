/*
 * Checks the in-place quarter turn of a bitmap against two independent answers: a hand-written
 * table for a 3 x 2 picture, and a plain per-pixel turn run over noise pictures of many sizes. The
 * size-driven test then undoes the turn and repeats it four times, so each step starts from what
 * the previous one left in the bitmap. The 16-bit tests build their expected pictures from the
 * 8-bit turn, so they rely on that turn being right. An empty bitmap must come through both
 * directions still empty.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "geometry/RotateBitmap.h"

namespace velmora {
namespace {

// Plain pixel-by-pixel turn, the definition the tiled copy must match.
TBitmap TurnedByDefinition(const TBitmap& source, bool clockwise)
{
    const int32_t w = source.Width();
    const int32_t h = source.Height();
    // Width and height swap, so a 3 x 2 source gives a 2 x 3 result.
    TBitmap turned(h, w);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Clockwise, a source row becomes a column counted from the right; counter-clockwise,
            // a source column becomes a row counted from the bottom. With w = 3 and h = 2, source
            // (2, 0) goes to (1, 2) clockwise and to (0, 0) counter-clockwise.
            if (clockwise)
                turned.ScanLine(x)[h - 1 - y] = source.Pixel(x, y);
            else
                turned.ScanLine(w - 1 - x)[y] = source.Pixel(x, y);
        }
    return turned;
}

// 3 x 2 with a distinct word in each place; the fourth byte is set so that
// losing it would show.
TBitmap ThreeByTwo()
{
    TBitmap bitmap(3, 2);
    bitmap.ScanLine(0)[0] = 0xA1000001;  // top-left
    bitmap.ScanLine(0)[1] = 0xA2000002;
    bitmap.ScanLine(0)[2] = 0xA3000003;  // top-right
    bitmap.ScanLine(1)[0] = 0xB1000004;  // bottom-left
    bitmap.ScanLine(1)[1] = 0xB2000005;
    bitmap.ScanLine(1)[2] = 0xB3000006;  // bottom-right
    return bitmap;
}

// Where each word of ThreeByTwo() lands in the 2 x 3 result, for both turns.
TEST(RotateBitmap, TurnsMoveTheCorners)
{
    // X and Y are positions in the turned picture, not in the source.
    struct TPlace {
        int32_t X, Y;
        uint32_t Word;
        const char* What;
    };
    const struct {
        bool Clockwise;
        TPlace Places[6];
    } cases[] = {
        {true,
         {{1, 0, 0xA1000001u, "top-left to top-right"},
          {0, 0, 0xB1000004u, "bottom-left to top-left"},
          {1, 2, 0xA3000003u, "top-right to bottom-right"},
          {0, 2, 0xB3000006u, "bottom-right to bottom-left"},
          {1, 1, 0xA2000002u, "top middle to right middle"},
          {0, 1, 0xB2000005u, "bottom middle to left middle"}}},
        {false,
         {{0, 2, 0xA1000001u, "top-left to bottom-left"},
          {0, 0, 0xA3000003u, "top-right to top-left"},
          {1, 2, 0xB1000004u, "bottom-left to bottom-right"},
          {1, 0, 0xB3000006u, "bottom-right to top-right"},
          {0, 1, 0xA2000002u, "top middle to left middle"},
          {1, 1, 0xB2000005u, "bottom middle to right middle"}}},
    };
    for (const auto& c : cases) {
        TBitmap bitmap = ThreeByTwo();
        RotateBitmap(bitmap, c.Clockwise);
        const char* turn = c.Clockwise ? "clockwise" : "counter-clockwise";
        // The sizes are asserted first, so a wrong shape ends the test before pixels are read at
        // positions that may not exist.
        ASSERT_EQ(bitmap.Width(), 2) << turn;
        ASSERT_EQ(bitmap.Height(), 3) << turn;
        for (const TPlace& place : c.Places)
            EXPECT_EQ(bitmap.Pixel(place.X, place.Y), place.Word) << turn << ": " << place.What;
    }
}

// Sizes around the tile edge and thin pictures.
class RotateSizes : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(RotateSizes, MatchesTheDefinitionAndTurnsBack)
{
    const auto [w, h] = GetParam();
    const TBitmap original = test::NoisePicture(w, h, uint32_t(w * 131 + h));
    for (const bool clockwise : {true, false}) {
        TBitmap bitmap = original;
        RotateBitmap(bitmap, clockwise);
        ASSERT_EQ(bitmap, TurnedByDefinition(original, clockwise)) << (clockwise ? "clockwise" : "counter");

        // The bitmap still holds the turned picture here, so the opposite turn must bring back the
        // original, fourth bytes included.
        RotateBitmap(bitmap, !clockwise);
        EXPECT_EQ(bitmap, original) << "a turn and its opposite";

        for (int turn = 0; turn < 4; ++turn) RotateBitmap(bitmap, clockwise);
        EXPECT_EQ(bitmap, original) << "four turns";
    }
}

// 64 x 64 fits the edge exactly and 65 x 63 lies one over and one under it; 130 x 67 and 200 x 129
// leave remainders of 2, 3, 8 and 1 beyond multiples of 64.
INSTANTIATE_TEST_SUITE_P(Sizes, RotateSizes,
                         ::testing::Values(std::pair{1, 1}, std::pair{1, 7}, std::pair{9, 1}, std::pair{64, 64},
                                           std::pair{65, 63}, std::pair{130, 67}, std::pair{200, 129}));

// A 16-bit picture turns as its two planes do, each by the 8-bit turn; any
// number of turns as that many single turns.
TEST(RotateBitmap, DeepTurnsEachPlaneAsThe8BitTurn)
{
    TDeepBitmap original;
    // Different seeds make the planes differ, so swapping them or turning one twice would show.
    original.High = test::NoisePicture(65, 37, 3);
    original.Low = test::NoisePicture(65, 37, 4);
    // Each call starts from a fresh copy of the original, so the cases do not build on one
    // another.
    const auto turnedPlanes = [&](int32_t clockwise, int32_t counter) {
        TDeepBitmap expected = original;
        for (TBitmap* plane : {&expected.High, &expected.Low}) {
            for (int32_t i = 0; i < clockwise; ++i) RotateBitmap(*plane, true);
            for (int32_t i = 0; i < counter; ++i) RotateBitmap(*plane, false);
        }
        return expected;
    };
    for (const bool clockwise : {true, false}) {
        TDeepBitmap deep = original;
        RotateBitmap(deep, clockwise);
        EXPECT_TRUE(deep == turnedPlanes(clockwise ? 1 : 0, clockwise ? 0 : 1)) << clockwise;
    }
    const struct {
        int32_t Turns;
        // Turns count modulo 4, negative ones counter-clockwise: 5 leaves one clockwise turn, -5
        // leaves one counter-clockwise, and 3 equals a single counter-clockwise turn.
        int32_t Clockwise, Counter;  // the single turns of the planes it equals
    } cases[] = {{0, 0, 0},  {1, 1, 0},  {2, 2, 0},  {3, 0, 1},  {4, 0, 0}, {5, 1, 0},
                 {-1, 0, 1}, {-2, 2, 0}, {-3, 1, 0}, {-4, 0, 0}, {-5, 0, 1}};
    for (const auto& c : cases) {
        TDeepBitmap deep = original;
        TurnBitmap(deep, c.Turns);
        EXPECT_TRUE(deep == turnedPlanes(c.Clockwise, c.Counter)) << c.Turns << " turns";
    }
}

TEST(RotateBitmap, EmptyStaysEmpty)
{
    for (const bool clockwise : {true, false}) {
        TBitmap bitmap;
        RotateBitmap(bitmap, clockwise);
        EXPECT_TRUE(bitmap.Empty());
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(bitmap.Height(), 0);
    }
}

}  // namespace
}  // namespace velmora
