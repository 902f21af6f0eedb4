// Linear light: the transfer curves (sRGB's and a profile's through Little
// CMS) and the burst that sums light, against values worked out in Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"
#include "look/TransferCurve.h"
#include "zoom/DeepMake.h"
#include "zoom/ZoomMake.h"

namespace velmora {
namespace {

// round(65535 f(v / 255)), f sRGB's curve or Adobe RGB's gamma 563/256,
// computed in Python.
TEST(TransferCurves, LinearValuesOfSrgbAndAProfile)
{
    const TTransferCurves srgb;
    EXPECT_TRUE(srgb.IsSrgb());
    const uint32_t srgbCases[][2] = {{0, 0}, {1, 20}, {10, 199}, {11, 219}, {128, 14146}, {255, 65535}};
    for (const auto& c : srgbCases) EXPECT_EQ(srgb.Linear8(1, c[0]), c[1]) << c[0];
    // 10 and 11 lie on either side of the curve's straight foot (0.04045 x 255 = 10.3).
    const TTransferCurves adobe(test::AdobeRgbProfile());
    EXPECT_FALSE(adobe.IsSrgb());
    const uint32_t adobeCases[][2] = {{0, 0}, {64, 3134}, {128, 14394}, {200, 38409}, {255, 65535}};
    for (const auto& c : adobeCases)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(double(adobe.Linear8(channel, c[0])), double(c[1]), 1.0) << c[0];
    // A profile that does not parse falls back to sRGB.
    EXPECT_TRUE(TTransferCurves("not a profile").IsSrgb());
}

// sRGB's straight foot keeps every 8-bit value apart in 16-bit linear light;
// a pure gamma of 2.2 flattens the first step ((1/255)^2.2 x 65535 = 0.3):
// 1 comes back as 0, every other value unchanged (worked in Python).
TEST(TransferCurves, EveryEightBitValueComesBack)
{
    const TTransferCurves srgb, adobe(test::AdobeRgbProfile());
    for (uint32_t v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(srgb.Encode8(c, srgb.Linear8(c, v)), v) << v;
            ASSERT_EQ(adobe.Encode8(c, adobe.Linear8(c, v)), v == 1 ? 0 : v) << v;
        }
    // 16-bit values through 16-bit linear light: at most 6 steps of 65535
    // off where the curve is steep, exact from 34605 up (worked in Python).
    int worst = 0;
    for (uint32_t v = 0; v < 65536; ++v) {
        const int back = int(srgb.Encode16(0, srgb.Linear16(0, v)));
        worst = std::max(worst, std::abs(back - int(v)));
        if (v >= 34605) {
            ASSERT_EQ(back, int(v)) << v;
        }
    }
    EXPECT_EQ(worst, 6);
}

// A black picture with one white square (columns 4-7 of rows 0-3 of 32 x 4),
// spot (0, 1), length and density 1, no split or radius: pixel (x, 1) walks
// left along its row, x samples with weights x down to 1. The light of the
// trail is the weighted mean of the linear values (0 and 1), encoded by
// sRGB's curve; in the picture's numbers it is the mean of 0 and 255. Worked
// in Python: white weight and total weight, then
// round(255 srgb(white / total)) and (total div 2 + 255 white) div total.
TEST(LinearLight, TrailOfAWhiteSquareIsTheEncodedMeanOfTheLight)
{
    TBitmap picture(32, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 4; x < 8; ++x) picture.ScanLine(y)[x] = RgbWord(255, 255, 255);
    struct TRow {
        int32_t X;
        int White, Total, Light, Numbers;
    };
    const TRow table[] = {
        {4, 4, 10, 170, 102},   {5, 9, 15, 203, 153},   {6, 15, 21, 220, 182},  {7, 22, 28, 229, 200},
        {8, 22, 36, 205, 156},  {9, 22, 45, 186, 125},  {10, 22, 55, 170, 102}, {12, 22, 78, 145, 72},
        {14, 22, 105, 126, 53}, {16, 22, 136, 112, 41}, {20, 22, 210, 91, 27},  {24, 22, 300, 77, 19},
    };
    const TMakeRequest request{{32, 4}, {0, 0}, 0, {0, 1}};
    TZoomSettings settings{1, 1, 0, 0, 0};
    const TBitmap numbers = ZoomMake(picture, request, settings);
    settings.LinearLight = true;
    const TBitmap light = ZoomMake(picture, request, settings);
    for (const TRow& row : table) {
        const uint32_t l = light.Pixel(row.X, 1), n = numbers.Pixel(row.X, 1);
        EXPECT_NEAR(RedOf(l), row.Light, 1) << "x " << row.X;
        EXPECT_EQ(RedOf(l), GreenOf(l));
        EXPECT_EQ(RedOf(l), BlueOf(l));
        EXPECT_EQ(RedOf(n), row.Numbers) << "x " << row.X;
    }
    // Black stays black and the square's far side white, in both.
    EXPECT_EQ(light.Pixel(2, 1), 0u);
    EXPECT_EQ(numbers.Pixel(2, 1), 0u);
}

// Off by default, and off gives the 8-bit make exactly.
TEST(LinearLight, OffByDefaultAndOffIsTheEightBitMake)
{
    EXPECT_FALSE(TZoomSettings{}.LinearLight);
    const TBitmap photo = test::GradientPicture(90, 70);
    const TMakeRequest request{{90, 70}, {0, 0}, 0, {40, 30}};
    const TZoomSettings on{0.7L, 0.9L, 0.02L, 0.6L, 3, true};
    TZoomSettings off = on;
    off.LinearLight = false;
    EXPECT_NE(ZoomMake(photo, request, on), ZoomMake(photo, request, off));
    // A picture of one colour keeps it in linear light too (the encoded mean of one value).
    TBitmap grey(30, 20);
    grey.Fill(RgbWord(90, 140, 200));
    EXPECT_EQ(ZoomMake(grey, {{30, 20}, {0, 0}, 0, {5, 5}}, on), grey);
}

// At 16 bits the same light: a widened picture's 16-bit linear burst,
// rounded, within a level of the 8-bit linear burst.
TEST(LinearLight, SixteenBitsAgreeWithEightBits)
{
    const TBitmap photo = test::GradientPicture(90, 70);
    const TMakeRequest request{{90, 70}, {0, 0}, 0, {40, 30}};
    const TZoomSettings on{0.7L, 1, 0.02L, 0.6L, 3, true};
    const TBitmap eight = ZoomMake(photo, request, on);
    const TBitmap deep = RoundDeepTo8(ZoomMakeDeep(WidenTo16(photo), request, on));
    int worst = 0;
    for (std::size_t i = 0; i < eight.PixelCount(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst,
                             std::abs(int((eight.Bits()[i] >> shift) & 0xFF) - int((deep.Bits()[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace velmora
