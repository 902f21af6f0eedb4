#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "geometry/Resample.h"

namespace velmora {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

TBitmap Row(std::vector<uint32_t> words)
{
    TBitmap bitmap(int32_t(words.size()), 1);
    for (std::size_t i = 0; i < words.size(); ++i) bitmap.ScanLine(0)[i] = words[i];
    return bitmap;
}

std::vector<TResampleKernelKind> AvailablePaths()
{
    std::vector<TResampleKernelKind> paths{TResampleKernelKind::Scalar};
    if (ResampleKernelSupported(TResampleKernelKind::Avx2)) paths.push_back(TResampleKernelKind::Avx2);
    return paths;
}

// Worked values: each is the covered-area average, rounded to nearest, halves up.
TEST(StretchDraw, ShrinkAveragesByCoveredArea)
{
    {
        // Two pixels into one: (10 + 11) / 2 = 10.5 -> 11, (0 + 1) / 2 -> 1, (255 + 0) / 2 -> 128.
        TBitmap target(1, 1);
        StretchDraw(target, Rect(0, 0, 1, 1), Row({RgbWord(10, 0, 255, 0x77), RgbWord(11, 1, 0, 0x77)}));
        EXPECT_EQ(target.Pixel(0, 0), RgbWord(11, 1, 128));
    }
    {
        // Three into two: each target covers one and a half source pixels.
        TBitmap target(2, 1);
        StretchDraw(target, Rect(0, 0, 2, 1), Row({RgbWord(0, 0, 0), RgbWord(30, 30, 30), RgbWord(90, 91, 92)}));
        EXPECT_EQ(target.Pixel(0, 0), RgbWord(10, 10, 10));  // (2*0 + 30) / 3
        EXPECT_EQ(target.Pixel(1, 0), RgbWord(70, 71, 71));  // (30 + 2*90) / 3, (30 + 182) / 3 = 70.67
    }
    {
        // 2 x 2 into 1 x 1: the plain mean of four.
        TBitmap source(2, 2);
        source.ScanLine(0)[0] = RgbWord(0, 100, 1);
        source.ScanLine(0)[1] = RgbWord(255, 100, 0);
        source.ScanLine(1)[0] = RgbWord(255, 101, 0);
        source.ScanLine(1)[1] = RgbWord(255, 101, 0);
        TBitmap target(1, 1);
        StretchDraw(target, Rect(0, 0, 1, 1), source);
        EXPECT_EQ(target.Pixel(0, 0), RgbWord(191, 101, 0));  // 765/4 = 191.25, 402/4 = 100.5 -> 101, 1/4 -> 0
    }
}

TEST(StretchDraw, EnlargeRepeatsPixelsWithABlendOnlyAtStraddles)
{
    {
        // 2 -> 3: the middle target pixel straddles both source pixels half and half.
        TBitmap target(3, 1);
        StretchDraw(target, Rect(0, 0, 3, 1), Row({RgbWord(0, 0, 0), RgbWord(255, 255, 255)}));
        EXPECT_EQ(target.Pixel(0, 0), RgbWord(0, 0, 0));
        EXPECT_EQ(target.Pixel(1, 0), RgbWord(128, 128, 128));
        EXPECT_EQ(target.Pixel(2, 0), RgbWord(255, 255, 255));
    }
    {
        // An integer factor gives pure blocks: no blend at all.
        const TBitmap source = test::NoisePicture(3, 2, 5);
        TBitmap target(9, 8);
        StretchDraw(target, Rect(0, 0, 9, 8), source);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(target.Pixel(x, y), source.Pixel(x / 3, y / 4) & 0x00FFFFFF) << x << "," << y;
    }
}

TEST(StretchDraw, OneToOneCopiesWholeWords)
{
    const TBitmap source = test::NoisePicture(7, 5, 9);  // fourth bytes set
    TBitmap target(7, 5);
    StretchDraw(target, Rect(0, 0, 7, 5), source);
    EXPECT_EQ(target, source);

    // Shifted partly out of the target: the overlapping words, exactly.
    TBitmap shifted(7, 5);
    shifted.Fill(kUntouched);
    StretchDraw(shifted, Rect(-2, 3, 5, 8), source);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(shifted.Pixel(x, y), x < 5 && y >= 3 ? source.Pixel(x + 2, y - 3) : kUntouched) << x << "," << y;
}

TEST(StretchDraw, NothingToDrawLeavesTheTarget)
{
    const TBitmap source = test::NoisePicture(4, 4);
    TBitmap target(5, 5);
    target.Fill(kUntouched);
    const TBitmap before = target;
    StretchDraw(target, Rect(0, 0, 5, 5), TBitmap());                 // no source
    StretchDraw(target, Rect(3, 3, 3, 8), source);                    // empty dest
    StretchDraw(target, Rect(4, 4, 2, 2), source);                    // inverted dest
    StretchDraw(target, Rect(5, 0, 15, 5), source);                   // dest beside the target
    StretchDraw(target, Rect(0, 0, 5, 5), source, Rect(2, 2, 2, 4));  // empty clip
    StretchDraw(target, Rect(0, 0, 5, 5), source, Rect(7, 7, 9, 9));  // clip outside
    EXPECT_EQ(target, before);

    TBitmap empty;
    StretchDraw(empty, Rect(0, 0, 5, 5), source);
    EXPECT_TRUE(empty.Empty());
}

// The separable version on every path against the direct two-dimensional
// average, over many shapes: shrinking, enlarging, mixed, thin, dest beyond
// the target on any side, clips.
TEST(StretchDraw, SeparableEqualsReferenceOnRandomShapes)
{
    std::mt19937 random(20240611);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        const bool thin = round % 5 == 0;
        const int32_t sw = thin ? between(1, 3) : between(1, 90);
        const int32_t sh = thin && round % 2 ? between(1, 3) : between(1, 90);
        const TBitmap source = test::NoisePicture(sw, sh, uint32_t(round));
        const int32_t tw = between(1, 70);
        const int32_t th = between(1, 70);
        const int32_t left = between(-60, tw);
        const int32_t top = between(-60, th);
        const TRect dest = Rect(left, top, left + between(1, 150), top + between(1, 150));
        const TRect clip = round % 3 ? Rect(0, 0, tw, th)
                                     : Rect(between(-5, tw), between(-5, th), between(0, tw + 5), between(0, th + 5));

        TBitmap expected(tw, th);
        expected.Fill(kUntouched);
        StretchDrawReference(expected, dest, source, clip);
        for (const TResampleKernelKind path : AvailablePaths()) {
            TBitmap actual(tw, th);
            actual.Fill(kUntouched);
            StretchDrawWithKernel(actual, dest, source, clip, path);
            ASSERT_EQ(actual, expected) << ResampleKernelName(path) << " source " << sw << "x" << sh << " target " << tw
                                        << "x" << th << " dest " << dest.Left << "," << dest.Top << "," << dest.Right
                                        << "," << dest.Bottom << " clip " << clip.Left << "," << clip.Top << ","
                                        << clip.Right << "," << clip.Bottom;
        }
    }
}

// Written pixels are exactly those inside target, clip and dest, and they do
// not depend on the clip: a partial repaint matches the full draw.
TEST(StretchDraw, ClipSelectsPixelsWithoutChangingThem)
{
    const TBitmap source = test::GradientPicture(200, 130);
    const TRect dest = Rect(-37, 11, 91, 70);
    TBitmap full(80, 60);
    full.Fill(kUntouched);
    StretchDraw(full, dest, source);

    const TRect clip = Rect(20, 5, 45, 33);
    for (const TResampleKernelKind path : AvailablePaths()) {
        TBitmap part(80, 60);
        part.Fill(kUntouched);
        StretchDrawWithKernel(part, dest, source, clip, path);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 80; ++x) {
                const bool inside = x >= 20 && x < 45 && y >= 11 && y < 33;
                ASSERT_EQ(part.Pixel(x, y), inside ? full.Pixel(x, y) : kUntouched) << x << "," << y;
                if (y < 11) {
                    ASSERT_EQ(full.Pixel(x, y), kUntouched);
                }
            }
    }
}

// Large weight totals: a prime width leaves nothing to cancel, and a white
// picture drives every sum to its maximum, 255 * SW * SH (beyond 2^32 here).
TEST(StretchDraw, LargeTotalsStayExact)
{
    struct Case {
        int32_t SW, SH;
        TRect Dest;
        int32_t TW, TH;
    };
    const Case cases[] = {
        {65521, 2, Rect(0, 0, 3, 1), 3, 1},
        {65521, 3, Rect(-1, 0, 2, 2), 2, 2},
        {1, 65519, Rect(0, 0, 1, 7), 1, 7},
        {4111, 4111, Rect(0, 0, 7, 5), 7, 5},  // 255 * 4111^2 > 2^32
    };
    for (const Case& c : cases) {
        TBitmap white(c.SW, c.SH);
        white.Fill(0x00FFFFFF);
        for (const TResampleKernelKind path : AvailablePaths()) {
            TBitmap target(c.TW, c.TH);
            StretchDrawWithKernel(target, c.Dest, white, Rect(0, 0, c.TW, c.TH), path);
            for (int32_t y = 0; y < c.TH; ++y)
                for (int32_t x = 0; x < c.TW; ++x)
                    ASSERT_EQ(target.Pixel(x, y), 0x00FFFFFFu)
                        << c.SW << "x" << c.SH << " " << ResampleKernelName(path);
        }
        const TBitmap noise = test::NoisePicture(c.SW, c.SH, 3);
        TBitmap expected(c.TW, c.TH);
        StretchDrawReference(expected, c.Dest, noise, Rect(0, 0, c.TW, c.TH));
        for (const TResampleKernelKind path : AvailablePaths()) {
            TBitmap actual(c.TW, c.TH);
            StretchDrawWithKernel(actual, c.Dest, noise, Rect(0, 0, c.TW, c.TH), path);
            EXPECT_EQ(actual, expected) << c.SW << "x" << c.SH << " " << ResampleKernelName(path);
        }
    }
}

// A destination far larger than the target, as a crop fit of a very wide
// picture gives: only the visible columns are planned, and coordinates beyond
// 2^31 / SW do not overflow.
TEST(StretchDraw, HugeDestinationAroundASmallTarget)
{
    const TBitmap source = test::NoisePicture(3000, 2, 11);
    const TRect dest = Rect(-982980000, 0, 983070000, 4);
    for (const TResampleKernelKind path : AvailablePaths()) {
        TBitmap expected(16, 4);
        StretchDrawReference(expected, dest, source, Rect(0, 0, 16, 4));
        TBitmap actual(16, 4);
        StretchDrawWithKernel(actual, dest, source, Rect(0, 0, 16, 4), path);
        EXPECT_EQ(actual, expected) << ResampleKernelName(path);
        // Enlarged about 655000 times: the whole target lies on one source column.
        EXPECT_EQ(actual.Pixel(0, 0), actual.Pixel(15, 0));
    }
}

// A window of the source draws exactly as the window copied out on its own
// would: shrunk, enlarged, at its own size (whole words), and into the
// picture it is a window of.
TEST(StretchDraw, WindowDrawsAsItsOwnBitmap)
{
    const TBitmap source = test::NoisePicture(61, 43, 17);
    const struct {
        TRect Window;
        TPoint Size;
    } kCases[] = {
        {Rect(7, 5, 50, 37), {20, 15}}, {Rect(7, 5, 50, 37), {97, 71}}, {Rect(7, 5, 50, 37), {43, 32}},
        {Rect(0, 0, 61, 43), {30, 21}}, {Rect(60, 42, 61, 43), {5, 3}}, {Rect(3, 0, 58, 43), {55, 43}},
    };
    for (const auto& c : kCases) {
        TBitmap window(c.Window.Width(), c.Window.Height());
        for (int32_t y = 0; y < window.Height(); ++y)
            for (int32_t x = 0; x < window.Width(); ++x)
                window.ScanLine(y)[x] = source.Pixel(c.Window.Left + x, c.Window.Top + y);
        TBitmap expected(c.Size.X, c.Size.Y);
        StretchDraw(expected, Rect(0, 0, c.Size.X, c.Size.Y), window);
        TBitmap actual(c.Size.X, c.Size.Y);
        StretchDrawWindow(actual, Rect(0, 0, c.Size.X, c.Size.Y), source, c.Window);
        EXPECT_EQ(actual, expected) << c.Window.Left << "," << c.Window.Top << " to " << c.Size.X << "x" << c.Size.Y;
    }
    TBitmap self = source;
    TBitmap expected(61, 43);
    const TRect window = Rect(10, 8, 40, 30);
    {
        TBitmap copy(window.Width(), window.Height());
        for (int32_t y = 0; y < copy.Height(); ++y)
            for (int32_t x = 0; x < copy.Width(); ++x)
                copy.ScanLine(y)[x] = source.Pixel(window.Left + x, window.Top + y);
        expected = source;
        StretchDraw(expected, Rect(0, 0, 61, 43), copy);
    }
    StretchDrawWindow(self, Rect(0, 0, 61, 43), self, window);
    EXPECT_EQ(self, expected);
    TBitmap target(4, 4);
    EXPECT_THROW(StretchDrawWindow(target, Rect(0, 0, 4, 4), source, Rect(50, 0, 62, 10)), EFormatError);
}

// Drawing a bitmap into itself reads the picture as it was before the draw.
TEST(StretchDraw, SourceMayBeTheTarget)
{
    const TBitmap original = test::NoisePicture(40, 30, 21);
    for (const TRect& dest : {Rect(5, 3, 45, 33), Rect(0, 0, 17, 11), Rect(-10, -5, 70, 50)}) {
        TBitmap expected = original;
        StretchDrawReference(expected, dest, original, Rect(0, 0, 40, 30));
        for (const TResampleKernelKind path : AvailablePaths()) {
            TBitmap bitmap = original;
            StretchDrawWithKernel(bitmap, dest, bitmap, Rect(0, 0, 40, 30), path);
            EXPECT_EQ(bitmap, expected) << ResampleKernelName(path) << " " << dest.Left << "," << dest.Right;
        }
    }
}

TEST(StretchFastPath, SelectionHonoursTheForceSwitch)
{
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    if (force && std::string(force) == "1")
        EXPECT_EQ(SelectedResampleKernel(), TResampleKernelKind::Scalar);
    else
        EXPECT_EQ(SelectedResampleKernel(), AvailablePaths().back());  // the widest available
    EXPECT_STREQ(ResampleKernelName(), ResampleKernelName(SelectedResampleKernel()));
}

}  // namespace
}  // namespace velmora
