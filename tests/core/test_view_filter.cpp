// The view filter: code decoding, clipping, and the fast kernels against the
// plain transforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Bitmap.h"
#include "look/PixelTransforms.h"
#include "look/ViewFilter.h"

namespace velmora {
namespace {

using K = TLookKind;

// The meaning of the numbers depends on the kind: Colorish takes red, green and blue offsets,
// Deep3Colors one digit per channel in the same order, and the other looks a single strength in
// the first place.
TLook L(TLookKind kind, int a = 0, int b = 0, int c = 0) { return TLook{kind, a, b, c}; }

// Colour values are 0x00BBGGRR.
constexpr uint32_t ColourValue(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }

// Every path this processor can run, the plain one first.
std::vector<TLookKernelKind> Paths()
{
    // The order matters: FastPaths drops the first entry as the plain path, and the selection test
    // takes the last as the widest.
    std::vector<TLookKernelKind> paths;
    for (TLookKernelKind path : {TLookKernelKind::Scalar, TLookKernelKind::Avx2, TLookKernelKind::Avx512})
        if (LookKernelSupported(path)) paths.push_back(path);
    return paths;
}

std::vector<TLookKernelKind> FastPaths()
{
    std::vector<TLookKernelKind> paths = Paths();
    // Relies on the plain path being reported as supported; otherwise this would drop a vector
    // path, or erase from an empty list. The result is empty on a processor without vector paths.
    paths.erase(paths.begin());
    return paths;
}

// Per-pixel reference: the look's transform on every word of the picture.
TBitmap Transformed(const TBitmap& picture, const TLook& look)
{
    // Works on a copy and one word at a time, with no rectangle and no kernel, so the result can
    // judge both.
    TBitmap out = picture;
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint32_t* row = out.ScanLine(y);
        for (int32_t x = 0; x < out.Width(); ++x) row[x] = ApplyLook(look, row[x]);
    }
    return out;
}

// First differing pixel, for readable failures.
std::string FirstDifference(const TBitmap& got, const TBitmap& want)
{
    // Sizes come first so that no pixel is read outside the smaller picture. An empty string means
    // equal, which is why callers compare with "". Whole words are compared, so a changed fourth
    // byte counts as a difference.
    if (got.Width() != want.Width() || got.Height() != want.Height()) return "size differs";
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x)
            if (got.Pixel(x, y) != want.Pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): got %08X, want %08X", x, y, got.Pixel(x, y),
                              want.Pixel(x, y));
                return text;
            }
    return "";
}

// Noise plus the colours the looks single out: greys, ties, pure primaries.
TBitmap MixedPicture()
{
    TBitmap picture = test::NoisePicture(67, 41, 7);
    int i = 0;
    // 18 values of v times 9 words overwrite the first 162 pixels: rows 0 and 1 and 28 pixels of
    // row 2. The rest stays noise. The differing fourth bytes reveal a filter that loses or mixes
    // them.
    for (int v = 0; v < 256; v += 15) {
        const uint32_t words[] = {RgbWord(v, v, v, 1), RgbWord(v, v, 0, 2),   RgbWord(0, v, v, 3),
                                  RgbWord(v, 0, v, 4), RgbWord(v, 0, 0, 5),   RgbWord(0, v, 0, 6),
                                  RgbWord(0, 0, v, 7), RgbWord(255, v, 0, 8), RgbWord(v, 255, 255, 9)};
        for (uint32_t w : words) {
            picture.ScanLine(i / 67)[i % 67] = w;
            ++i;
        }
    }
    return picture;
}

TEST(ViewFilter, DecodesEveryKindOfCode)
{
    struct TCase {
        int32_t Code;
        uint32_t Colour;
        TLook Want;
    };
    // The ten-thousands pick the look and the remainder its level, which most looks map to an
    // uneven strength. Colorish offsets are the channel minus 128, so 64 gives -64. DeepYellow
    // counts down, from 10 at level 0 to 1 at level 9. Deep3Colors reads its last three digits
    // from the right as red, green and blue and ignores the thousands: 101234 gives 4, 3, 2.
    const TCase cases[] = {
        {0, 0, L(K::None)},
        {1, ColourValue(128, 64, 32), L(K::Colorish, 0, -64, -96)},
        {1, 0xFF000000u | ColourValue(255, 0, 128), L(K::Colorish, 127, -128, 0)},  // fourth byte ignored
        {10000, 0, L(K::Gray, 0)},
        {10009, 0, L(K::Gray, 9)},
        {20000, 0, L(K::Vivid, 1)},
        {20006, 0, L(K::Vivid, 8)},
        {20009, 0, L(K::Vivid, 16)},
        {30000, 0, L(K::Mattari, 5)},
        {30004, 0, L(K::Mattari, 20)},
        {30008, 0, L(K::Mattari, 54)},
        {40000, 0, L(K::Miyabi, 6)},
        {40004, 0, L(K::Miyabi, 21)},
        {40008, 0, L(K::Miyabi, 50)},
        {50000, 0, L(K::Sepia, 3)},
        {50009, 0, L(K::Sepia, 84)},
        {60007, 0, L(K::Uguisu, 24)},
        {70000, 0, L(K::DeepRed, 0)},
        {80005, 0, L(K::DeepGreen, 5)},
        {90009, 0, L(K::DeepBlue, 9)},
        {100509, 0, L(K::Deep3Colors, 9, 0, 5)},
        {100999, 0, L(K::Deep3Colors, 9, 9, 9)},
        {101234, 0, L(K::Deep3Colors, 4, 3, 2)},
        {110000, 0, L(K::DeepYellow, 10)},
        {110009, 0, L(K::DeepYellow, 1)},
        // Level parts outside 0..9: the 'other' strength for the tabled looks ...
        {20010, 0, L(K::Vivid, 16)},
        {30010, 0, L(K::Mattari, 32)},
        {40999, 0, L(K::Miyabi, 32)},
        {50010, 0, L(K::Sepia, 3)},
        {69999, 0, L(K::Uguisu, 3)},
        // ... and no look for those that would weight with it directly.
        {10010, 0, L(K::None)},
        {70010, 0, L(K::None)},
        {80999, 0, L(K::None)},
        {90010, 0, L(K::None)},
        {110010, 0, L(K::None)},
        // Codes that name no look.
        {7, 0, L(K::None)},
        {9999, 0, L(K::None)},
        {-1, 0, L(K::None)},
        {-10000, 0, L(K::None)},
        {-20005, 0, L(K::None)},
        {120000, 0, L(K::None)},
        {INT32_MIN, 0, L(K::None)},
        {INT32_MAX, 0, L(K::None)},
    };
    for (const TCase& c : cases) EXPECT_EQ(DecodeViewMode(c.Code, c.Colour), c.Want) << c.Code;
}

TEST(ViewFilter, MenuCodes)
{
    // This check is stricter than the decoder: 20010 and 101000 lie outside the menu although the
    // decoder still finds a look for codes of that form.
    for (int32_t code : {0, 1, 10000, 10009, 20005, 30009, 40000, 50003, 60009, 70000, 80009, 90004, 100000, 100999,
                         100509, 110000, 110009})
        EXPECT_TRUE(IsMenuViewModeCode(code)) << code;
    for (int32_t code : {-1, 2, 7, 9999, 10010, 19999, 20010, 99999, 101000, 109999, 110010, 120000, -10000, -20001,
                         INT32_MIN, INT32_MAX})
        EXPECT_FALSE(IsMenuViewModeCode(code)) << code;
    int count = 0;
    for (int32_t code = -200000; code <= 200000; ++code) count += IsMenuViewModeCode(code);
    // Codes 0 and 1, ten looks (10000 to 90000 and 110000) with ten levels each, and 100000 to
    // 100999 make 1102. The count catches stray codes that the lists above do not sample.
    EXPECT_EQ(count, 2 + 10 * 10 + 1000);  // every menu code, and nothing else in the range
}

// What the filter does to a whole picture, per code, written as the look the
// code must apply (None: nothing changes).
TEST(ViewFilter, CodesApplyTheirLook)
{
    struct TCase {
        int32_t Code;
        uint32_t Colour;
        TLook Want;
    };
    // The two deep scales run in opposite directions. A digit of 0 in a 100000 code leaves its
    // channel's pixels alone and 9 moves them fully, while DeepRed is at full effect at level 0.
    // So 100000 changes nothing, and 100009 equals DeepRed 0. A tint of 128, 128, 128 has offsets
    // of 0 and changes nothing either.
    const TCase cases[] = {
        {0, 0, L(K::None)},
        {1, ColourValue(128, 128, 128), L(K::None)},
        {1, ColourValue(255, 255, 255), L(K::Colorish, 127, 127, 127)},
        {1, ColourValue(0, 200, 90), L(K::Colorish, -128, 72, -38)},
        {10000, 0, L(K::Gray, 0)},
        {10009, 0, L(K::Gray, 9)},
        {20003, 0, L(K::Vivid, 4)},
        {30009, 0, L(K::Mattari, 64)},
        {40001, 0, L(K::Miyabi, 10)},
        {50008, 0, L(K::Sepia, 40)},
        {60000, 0, L(K::Uguisu, 3)},
        {70003, 0, L(K::DeepRed, 3)},
        {80000, 0, L(K::DeepGreen, 0)},
        {90009, 0, L(K::DeepBlue, 9)},
        {100000, 0, L(K::None)},
        {100999, 0, L(K::Deep3Colors, 9, 9, 9)},
        {100009, 0, L(K::DeepRed, 0)},  // only red-dominated pixels move, fully
        {100509, 0, L(K::Deep3Colors, 9, 0, 5)},
        {110000, 0, L(K::DeepYellow, 10)},
        {110009, 0, L(K::DeepYellow, 1)},
        {20010, 0, L(K::Vivid, 16)},
        {30012, 0, L(K::Mattari, 32)},
        {40010, 0, L(K::Miyabi, 32)},
        {50010, 0, L(K::Sepia, 3)},
        {60500, 0, L(K::Uguisu, 3)},
        {7, 0, L(K::None)},
        {120000, 0, L(K::None)},
        {-10000, 0, L(K::None)},
        {10010, 0, L(K::None)},
        {110011, 0, L(K::None)},
    };
    const TBitmap picture = MixedPicture();
    for (TLookKernelKind path : Paths()) {
        for (const TCase& c : cases) {
            // The filter works in place, so each case starts from a fresh copy.
            TBitmap filtered = picture;
            MakeViewBitmapRectWithKernel(&filtered, TRect{0, 0, picture.Width(), picture.Height()}, c.Code, c.Colour,
                                         path);
            EXPECT_EQ(FirstDifference(filtered, Transformed(picture, c.Want)), "")
                << "code " << c.Code << " on " << LookKernelName(path);
        }
    }
}

TEST(ViewFilter, SpecificPixelsThroughCodes)
{
    // One pixel led by red, one by green, one by blue, and one where red and green tie. The fourth
    // bytes differ so that the expected words also show each one surviving.
    TBitmap picture(4, 1);
    picture.ScanLine(0)[0] = RgbWord(128, 64, 32, 0x11);
    picture.ScanLine(0)[1] = RgbWord(64, 128, 32, 0x22);
    picture.ScanLine(0)[2] = RgbWord(64, 32, 128, 0x33);
    picture.ScanLine(0)[3] = RgbWord(200, 200, 10, 0x44);
    for (TLookKernelKind path : Paths()) {
        TBitmap tinted = picture;
        MakeViewBitmapRectWithKernel(&tinted, TRect{0, 0, 4, 1}, 1, ColourValue(255, 255, 255), path);
        EXPECT_EQ(tinted.Pixel(0, 0), RgbWord(177, 110, 56, 0x11));
        // With all three offsets at 127 no channel may get darker. Shifts 0, 8 and 16 cover the
        // colour channels and leave out the fourth byte.
        for (int x = 0; x < 4; ++x)
            for (int shift : {0, 8, 16})
                EXPECT_GE((tinted.Pixel(x, 0) >> shift) & 0xFF, (picture.Pixel(x, 0) >> shift) & 0xFF);

        TBitmap grey = picture;
        MakeViewBitmapRectWithKernel(&grey, TRect{0, 0, 4, 1}, 10000, 0, path);
        for (int x = 0; x < 4; ++x) {
            const uint32_t w = grey.Pixel(x, 0);
            EXPECT_TRUE(RedOf(w) == GreenOf(w) && GreenOf(w) == BlueOf(w)) << x;
        }
        // The plain mean of 128, 64 and 32 is below 75, so a kernel that merely averaged the
        // channels would fail here.
        EXPECT_EQ(grey.Pixel(0, 0), RgbWord(80, 80, 80, 0x11));

        // Red digit 9, green 0, blue 5.
        TBitmap deep = picture;
        MakeViewBitmapRectWithKernel(&deep, TRect{0, 0, 4, 1}, 100509, 0, path);
        // Red leads and its digit is 9, so the other channels take their full targets: 64 becomes
        // 32 and 32 becomes 16. The next pixel is led by green, whose digit 0 leaves it unchanged.
        EXPECT_EQ(deep.Pixel(0, 0), RgbWord(128, 32, 16, 0x11));
        EXPECT_EQ(deep.Pixel(1, 0), picture.Pixel(1, 0));
        // Blue 128 over 64 and 32: t = 32 and 16, then (y * 4 + t * 5) / 9.
        EXPECT_EQ(deep.Pixel(2, 0), RgbWord(46, 23, 128, 0x33));
        // Red and green tie at 200, so no single channel leads and the pixel stays as it was.
        EXPECT_EQ(deep.Pixel(3, 0), picture.Pixel(3, 0));
    }
}

TEST(ViewFilter, NoBitmapIsNothingToDo)
{
    MakeViewBitmapRect(nullptr, TRect{0, 0, 10, 10}, 10000, 0);
    MakeViewBitmap(nullptr, 10000, 0);
    // A bitmap without pixels has to be accepted like a null one, even with a rectangle that
    // straddles the origin.
    TBitmap empty;
    MakeViewBitmap(&empty, 10000, 0);
    MakeViewBitmapRect(&empty, TRect{-5, -5, 5, 5}, 10000, 0);
    EXPECT_TRUE(empty.Empty());
}

TEST(ViewFilter, RectangleIsClippedToTheBitmap)
{
    const TBitmap picture = test::NoisePicture(37, 23, 3);  // odd width: kernel groups and tails both run
    const TRect whole{0, 0, 37, 23};
    struct TCase {
        const char* Name;
        TRect Given;
        TRect Changed;  // empty: nothing changes
    };
    // Right and bottom edges are exclusive: {36, 22, 37, 23} is the last pixel, and a rectangle
    // ending at column 0 touches nothing. From INT32_MIN to INT32_MAX the width does not fit in 32
    // bits, so edges have to be clipped before they are subtracted.
    const TCase cases[] = {
        {"inside", {3, 2, 30, 20}, {3, 2, 30, 20}},
        {"beyond left", {-10, 2, 30, 20}, {0, 2, 30, 20}},
        {"beyond top", {3, -7, 30, 20}, {3, 0, 30, 20}},
        {"beyond right", {3, 2, 100, 20}, {3, 2, 37, 20}},
        {"beyond bottom", {3, 2, 30, 500}, {3, 2, 30, 23}},
        {"beyond every side", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, whole},
        {"one pixel", {36, 22, 37, 23}, {36, 22, 37, 23}},
        {"wholly left", {-20, 0, 0, 23}, {}},
        {"wholly below", {0, 23, 37, 40}, {}},
        {"wholly right above", {40, -30, 50, -1}, {}},
        {"empty", {5, 5, 5, 10}, {}},
        {"inverted", {30, 20, 3, 2}, {}},
    };
    for (TLookKernelKind path : Paths()) {
        for (const TCase& c : cases) {
            TBitmap filtered = picture;
            const TRect given = c.Given;
            MakeViewBitmapRectWithKernel(&filtered, given, 10003, 0, path);
            TBitmap want = picture;
            // Only pixels inside the expected rectangle change, and an empty one runs no
            // iteration. The comparison covers the whole picture, so a write outside the rectangle
            // shows too.
            for (int32_t y = c.Changed.Top; y < c.Changed.Bottom; ++y)
                for (int32_t x = c.Changed.Left; x < c.Changed.Right; ++x)
                    want.ScanLine(y)[x] = GrayPixel(picture.Pixel(x, y), 3);
            EXPECT_EQ(FirstDifference(filtered, want), "") << c.Name << " on " << LookKernelName(path);
        }
    }
}

TEST(ViewFilter, WholeBitmapEqualsRectangleEqualsPerPixel)
{
    const TBitmap picture = test::GradientPicture(75, 33);
    for (int32_t code : {1, 20009, 50004, 100358, 110002}) {
        const uint32_t colour = ColourValue(250, 40, 170);
        TBitmap whole = picture;
        // Neither this call nor the rectangle one names a path, so the test runs the kernel they
        // choose themselves.
        MakeViewBitmap(&whole, code, colour);
        TBitmap rect = picture;
        MakeViewBitmapRect(&rect, TRect{0, 0, 75, 33}, code, colour);
        EXPECT_EQ(FirstDifference(whole, rect), "") << code;
        EXPECT_EQ(FirstDifference(whole, Transformed(picture, DecodeViewMode(code, colour))), "") << code;
    }
}

// ---- fast kernels against the plain transforms --------------------------------

// Every 24-bit colour once, with a scrambled fourth byte.
const TBitmap& AllColours()
{
    static const TBitmap picture = [] {
        TBitmap p(4096, 4096);
        // Filled as one run of 4096 * 4096 = 2^24 words, which needs the rows to lie directly
        // behind one another without padding.
        uint32_t* words = p.Bits();
        // The index itself is the colour in the low 24 bits. The product wraps at 32 bits, and
        // only its top byte is kept, so neighbouring pixels carry different fourth bytes.
        for (uint32_t i = 0; i < (1u << 24); ++i) words[i] = i | ((i * 2654435761u) & 0xFF000000u);
        return p;
    }();
    return picture;
}

// Filters the picture on every path and demands the same words as the plain
// one. The working bitmaps are reused between calls to spare reallocating
// 64 MB.
class TPathComparer {
public:
    void ExpectAgree(const TBitmap& picture, int32_t code, uint32_t colour)
    {
        const TRect whole{0, 0, picture.Width(), picture.Height()};
        FPlain = picture;
        MakeViewBitmapRectWithKernel(&FPlain, whole, code, colour, TLookKernelKind::Scalar);
        // The plain result is computed once and serves as the reference for each vector path. Both
        // bitmaps are reassigned from the picture first, because the filter overwrites its input.
        for (TLookKernelKind path : FastPaths()) {
            FFast = picture;
            MakeViewBitmapRectWithKernel(&FFast, whole, code, colour, path);
            // The quick whole-bitmap comparison runs first; the search pixel by pixel is needed
            // only for the failure text.
            if (!(FFast == FPlain))
                ADD_FAILURE() << "code " << code << " colour " << colour << " on " << LookKernelName(path) << ": "
                              << FirstDifference(FFast, FPlain);
        }
    }

private:
    TBitmap FPlain, FFast;
};

TEST(ViewFilterFastPath, EqualsPlainTransformsOnEveryColour)
{
    // Without the skip the comparer would loop over no paths and the test would pass having
    // compared nothing.
    if (FastPaths().empty()) GTEST_SKIP() << "no vector path on this processor";
    // The strongest and weakest level of each look, where the kernels' divisor
    // ranges are widest and narrowest, and a few in between.
    const int32_t codes[] = {10000, 10009, 10005, 20000,  20009,  20004,  30000,  30009,  30008, 40000,
                             40009, 40004, 50000, 50009,  50006,  60000,  60009,  70000,  70009, 80000,
                             80006, 90000, 90009, 100999, 100509, 100123, 110000, 110009, 110004};
    TPathComparer comparer;
    for (int32_t code : codes) comparer.ExpectAgree(AllColours(), code, 0);
    // As offsets these are -128 for all channels, 127 for all, the mixed 122, -88, 42, and 1, -1,
    // 0 close to no change.
    for (uint32_t colour :
         {ColourValue(0, 0, 0), ColourValue(255, 255, 255), ColourValue(250, 40, 170), ColourValue(129, 127, 128)})
        comparer.ExpectAgree(AllColours(), 1, colour);
}

TEST(ViewFilterFastPath, EqualsPlainTransformsForEveryMenuCode)
{
    if (FastPaths().empty()) GTEST_SKIP() << "no vector path on this processor";
    const TBitmap sample = test::NoisePicture(251, 61, 11);  // odd row length: tails too
    TPathComparer comparer;
    for (int32_t code = 0; code <= 120000; ++code)
        if (IsMenuViewModeCode(code)) comparer.ExpectAgree(sample, code, 0);
    // The fixed seed gives the same 64 tints in each run, so a failure can be repeated. The mask
    // keeps the three colour bytes.
    std::mt19937 random(5);
    for (int i = 0; i < 64; ++i) comparer.ExpectAgree(sample, 1, random() & 0xFFFFFF);
    // Levels outside 0..9 and codes without a look agree too.
    for (int32_t code : {20010, 30999, 40123, 50010, 60010, 10010, 70010, 110010, 7, -10000, 120000})
        comparer.ExpectAgree(sample, code, 0);
}

TEST(ViewFilterFastPath, EveryRowLengthAndOffset)
{
    if (FastPaths().empty()) GTEST_SKIP() << "no vector path on this processor";
    const TBitmap picture = test::NoisePicture(72, 3, 9);
    // A 512-bit register holds 16 pixels, so starts 0 to 16 cover each offset within a group and
    // one beyond. Lengths run from 0, where nothing may change, up to 72, which is four full
    // groups and a tail of 8.
    for (TLookKernelKind path : FastPaths())
        for (int32_t code : {1, 20009, 50000, 110000})
            for (int32_t left = 0; left < 17; ++left)
                for (int32_t right = left; right <= 72; ++right) {
                    TBitmap plain = picture, fast = picture;
                    // Red 0, green 128 and blue 255 give the offsets -128, 0 and 127: both
                    // extremes and no change in a single tint.
                    MakeViewBitmapRectWithKernel(&plain, TRect{left, 0, right, 3}, code, 0x00FF8000u,
                                                 TLookKernelKind::Scalar);
                    MakeViewBitmapRectWithKernel(&fast, TRect{left, 0, right, 3}, code, 0x00FF8000u, path);
                    // Stops at the first mismatch, since one broken tail would otherwise be
                    // reported for a great many of the 1105 rectangles tried per code.
                    ASSERT_EQ(FirstDifference(fast, plain), "")
                        << code << " " << left << ".." << right << " on " << LookKernelName(path);
                }
}

TEST(ViewFilterFastPath, SelectionHonoursTheForceSwitch)
{
    // The test reads the environment without setting it, so one run checks one branch; covering
    // both takes a run with the variable at "1" and one without.
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    if (force && std::string(force) == "1")
        EXPECT_EQ(SelectedLookKernel(), TLookKernelKind::Scalar);
    else
        EXPECT_EQ(SelectedLookKernel(), Paths().back());  // the widest available
}

}  // namespace
}  // namespace velmora
