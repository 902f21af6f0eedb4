// The colour looks on single pixels, checked against hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <lcms2.h>

#include "TestSupport.h"
#include "base/Bitmap.h"
#include "look/ColourTransform.h"
#include "look/LookKernels.h"
#include "look/PixelTransforms.h"

namespace velmora {
namespace {

// Channel values from 0 to 255, without the fourth byte, so that one worked row can be tried with
// several fourth bytes.
struct TRgb {
    int R, G, B;
};

// The fourth byte lands in bits 24 to 31, where the tests read it back with a shift by 24; left
// out, it is 0.
uint32_t Word(TRgb c, int fourth = 0) { return RgbWord(c.R, c.G, c.B, fourth); }

// Text for failure messages: the three channels, then the fourth byte after a bar, all in decimal.
// A grey 78 with fourth byte 0x5A reads (78, 78, 78 | 90).
std::string Show(uint32_t w)
{
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string text("(");
    text.append(std::to_string(RedOf(w))).append(", ").append(std::to_string(GreenOf(w))).append(", ");
    text.append(std::to_string(BlueOf(w))).append(" | ").append(std::to_string(w >> 24)).append(")");
    return text;
}

// One row of the table below: the look applied to In must give Out exactly, with no tolerance.
// Name appears in the failure message, so it should tell the rows apart.
struct TWorked {
    const char* Name;
    TLook Look;
    TRgb In;
    TRgb Out;
};

// Colorish and Deep3Colors use three parameters; the other looks in the table are given one, and b
// and c stay 0.
TLook L(TLookKind kind, int a, int b = 0, int c = 0) { return TLook{kind, a, b, c}; }

using K = TLookKind;

// Most rows share (128, 64, 32), whose truncated mean is 224 / 3 = 74, so red lies above the mean
// and the other two below it. Note the opposite scales: DeepRed is strongest at level 0, halving
// 64 and 32 to 32 and 16, and weak at 9, while a Deep3Colors digit of 9 gives that same halving
// and 0 changes nothing. The tie rows hold that a pixel with two equal highest channels is left
// alone.
const TWorked kWorked[] = {
    {"gray red", L(K::Gray, 0), {255, 0, 0}, {78, 78, 78}},
    {"gray L0", L(K::Gray, 0), {128, 64, 32}, {80, 80, 80}},
    {"gray L1", L(K::Gray, 1), {128, 64, 32}, {85, 79, 76}},
    {"gray L2", L(K::Gray, 2), {128, 64, 32}, {90, 77, 71}},
    {"gray L3", L(K::Gray, 3), {128, 64, 32}, {95, 76, 66}},
    {"gray L4", L(K::Gray, 4), {128, 64, 32}, {100, 74, 61}},
    {"gray L5", L(K::Gray, 5), {128, 64, 32}, {104, 72, 56}},
    {"gray L6", L(K::Gray, 6), {128, 64, 32}, {109, 71, 52}},
    {"gray L7", L(K::Gray, 7), {128, 64, 32}, {114, 69, 47}},
    {"gray L8", L(K::Gray, 8), {128, 64, 32}, {119, 68, 42}},
    {"gray L9", L(K::Gray, 9), {128, 64, 32}, {124, 66, 37}},
    {"colorish +127", L(K::Colorish, 127, 127, 127), {128, 64, 32}, {177, 110, 56}},
    {"colorish -128", L(K::Colorish, -128, -128, -128), {128, 64, 32}, {78, 32, 17}},
    {"colorish zero", L(K::Colorish, 0, 0, 0), {128, 64, 32}, {128, 64, 32}},
    {"vivid S1", L(K::Vivid, 1), {128, 64, 32}, {140, 62, 29}},
    {"vivid S16", L(K::Vivid, 16), {128, 64, 32}, {208, 48, 13}},
    {"mattari S5", L(K::Mattari, 5), {128, 64, 32}, {144, 60, 24}},
    {"mattari S64", L(K::Mattari, 64), {128, 64, 32}, {212, 33, 6}},
    {"miyabi S6", L(K::Miyabi, 6), {128, 64, 32}, {128, 59, 23}},
    {"miyabi S64", L(K::Miyabi, 64), {128, 64, 32}, {128, 33, 6}},
    {"sepia S3", L(K::Sepia, 3), {128, 64, 32}, {95, 74, 41}},
    {"sepia S84", L(K::Sepia, 84), {128, 64, 32}, {143, 65, 18}},
    {"uguisu S3", L(K::Uguisu, 3), {128, 64, 32}, {77, 95, 41}},
    {"uguisu S84", L(K::Uguisu, 84), {128, 64, 32}, {125, 85, 18}},
    {"uguisu white", L(K::Uguisu, 40), {255, 255, 255}, {255, 255, 247}},
    {"uguisu black", L(K::Uguisu, 40), {0, 0, 0}, {2, 8, 0}},
    {"deep red L0", L(K::DeepRed, 0), {128, 64, 32}, {128, 32, 16}},
    {"deep red L9", L(K::DeepRed, 9), {128, 64, 32}, {128, 60, 30}},
    {"deep red tie", L(K::DeepRed, 0), {255, 255, 0}, {255, 255, 0}},
    {"deep red grey", L(K::DeepRed, 0), {90, 90, 90}, {90, 90, 90}},
    {"deep red on green", L(K::DeepRed, 0), {64, 128, 32}, {64, 128, 32}},
    // Same pixel with its channels permuted: the single-colour looks are symmetric.
    {"deep green L0", L(K::DeepGreen, 0), {64, 128, 32}, {32, 128, 16}},
    {"deep green L9", L(K::DeepGreen, 9), {32, 128, 64}, {30, 128, 60}},
    {"deep green on red", L(K::DeepGreen, 0), {128, 64, 32}, {128, 64, 32}},
    {"deep blue L0", L(K::DeepBlue, 0), {64, 32, 128}, {32, 16, 128}},
    {"deep blue tie", L(K::DeepBlue, 0), {0, 200, 200}, {0, 200, 200}},
    {"deep 3 all nine", L(K::Deep3Colors, 9, 9, 9), {128, 64, 32}, {128, 32, 16}},
    {"deep 3 all zero", L(K::Deep3Colors, 0, 0, 0), {128, 64, 32}, {128, 64, 32}},
    {"deep 3 green digit", L(K::Deep3Colors, 0, 9, 0), {64, 128, 32}, {32, 128, 16}},
    {"deep 3 blue digit", L(K::Deep3Colors, 9, 9, 9), {64, 32, 128}, {32, 16, 128}},
    {"deep 3 other digit", L(K::Deep3Colors, 0, 9, 0), {128, 64, 32}, {128, 64, 32}},
    {"deep 3 tie", L(K::Deep3Colors, 9, 9, 9), {200, 10, 200}, {200, 10, 200}},
    {"deep yellow w1", L(K::DeepYellow, 1), {192, 192, 64}, {192, 192, 58}},
    {"deep yellow w10", L(K::DeepYellow, 10), {192, 192, 64}, {192, 192, 12}},
    {"deep yellow orange", L(K::DeepYellow, 10), {255, 192, 0}, {230, 216, 0}},
    {"deep yellow f <= 0", L(K::DeepYellow, 10), {255, 64, 0}, {255, 64, 0}},
    {"deep yellow blue not least", L(K::DeepYellow, 10), {192, 64, 64}, {192, 64, 64}},
};

TEST(PixelTransforms, WorkedValues)
{
    for (const TWorked& w : kWorked) {
        // Three fourth bytes per row: none set, a mixed pattern, and all bits set. A look that
        // cleared the byte would pass with 0 but fail with the other two.
        for (int fourth : {0, 0x5A, 0xFF}) {
            const uint32_t out = ApplyLook(w.Look, Word(w.In, fourth));
            EXPECT_EQ(out, Word(w.Out, fourth)) << w.Name << " fourth byte " << fourth << ": got " << Show(out);
        }
    }
}

// The direct functions must take their parameters in the same order and give the same pixels as
// ApplyLook. The expected numbers repeat rows of the table above, so a change to a look has to be
// made in both places.
TEST(PixelTransforms, NamedFunctionsMatchTheLookDispatcher)
{
    const uint32_t p = RgbWord(128, 64, 32, 7);
    EXPECT_EQ(ColorishPixel(p, 127, 127, 127), RgbWord(177, 110, 56, 7));
    EXPECT_EQ(GrayPixel(p, 3), RgbWord(95, 76, 66, 7));
    EXPECT_EQ(VividPixel(p, 16), RgbWord(208, 48, 13, 7));
    EXPECT_EQ(MattariPixel(p, 64), RgbWord(212, 33, 6, 7));
    EXPECT_EQ(MiyabiPixel(p, 6), RgbWord(128, 59, 23, 7));
    EXPECT_EQ(SepiaPixel(p, 84), RgbWord(143, 65, 18, 7));
    EXPECT_EQ(UguisuPixel(p, 3), RgbWord(77, 95, 41, 7));
    EXPECT_EQ(DeepRedPixel(p, 9), RgbWord(128, 60, 30, 7));
    EXPECT_EQ(DeepGreenPixel(RgbWord(64, 128, 32), 0), RgbWord(32, 128, 16));
    EXPECT_EQ(DeepBluePixel(RgbWord(64, 32, 128), 0), RgbWord(32, 16, 128));
    // Red is the highest channel of p, so the first digit alone decides: 9, 0, 0 gives what 9, 9,
    // 9 gives in the table.
    EXPECT_EQ(Deep3ColorsPixel(p, 9, 0, 0), RgbWord(128, 32, 16, 7));
    EXPECT_EQ(DeepYellowPixel(RgbWord(255, 192, 0, 7), 10), RgbWord(230, 216, 0, 7));
}

TEST(PixelTransforms, CurvesAndChannelHelpers)
{
    // The end points are pinned first. Black is lifted to the last argument, 8 or 2, while 255
    // stays 255; DropCurve does the reverse, keeping 0 and lowering 255 to 247.
    EXPECT_EQ(LiftCurve(0, 4, 8), 8);
    EXPECT_EQ(LiftCurve(255, 4, 8), 255);
    EXPECT_EQ(LiftCurve(0, 28, 2), 2);
    EXPECT_EQ(LiftCurve(255, 28, 2), 255);
    EXPECT_EQ(DropCurve(0), 0);
    EXPECT_EQ(DropCurve(255), 247);
    // The ends are left out because DropCurve(0) is 0, which would break the strict comparison
    // below.
    for (int x = 1; x < 255; ++x) {
        EXPECT_GE(LiftCurve(x, 4, 8), x) << x;
        EXPECT_GE(LiftCurve(x, 28, 2), x) << x;
        EXPECT_LT(DropCurve(x), x) << x;
        // The written-out forms of the three curves.
        EXPECT_EQ(LiftCurve(x, 4, 8), 988 * x / (765 + x) + 8);
        // The order matters in integer arithmetic: multiply, divide with truncation, then add the
        // offset. For x = 64 this is 453376 / 6949 = 65, plus 2, so 67; at 255 it is 253 + 2,
        // exactly 255.
        EXPECT_EQ(LiftCurve(x, 28, 2), 7084 * x / (6885 + x) + 2);
    }
    // Below the mean the three helpers agree; above it miyabi keeps the value.
    EXPECT_EQ(VividChannel(32, 16, 74), 13);
    // The arguments are channel, strength and mean. With mean 74 these are the blue results of the
    // S64 rows in the table, 6 for both looks.
    EXPECT_EQ(MattariChannel(32, 64, 74), 6);
    EXPECT_EQ(MiyabiChannel(32, 64, 74), 6);
    EXPECT_EQ(MiyabiChannel(128, 64, 74), 128);
    // A channel equal to the mean is a fixed point even at strength 16, which is why greys pass
    // through unchanged.
    EXPECT_EQ(VividChannel(74, 16, 74), 74);
}

// Statements that hold for every input: greys through the mean-based looks,
// white and black through colorish, gray, sepia, uguisu.
TEST(PixelTransforms, InvariantsOverAllStrengths)
{
    const uint32_t white = RgbWord(255, 255, 255), black = RgbWord(0, 0, 0);
    for (int s = -128; s <= 127; ++s) {
        // The expression -s - 1 mirrors the range onto itself: -128 becomes 127 and 127 becomes
        // -128. A plain -s would give 128 for the first step, outside the range tested here.
        EXPECT_EQ(ColorishPixel(white, s, s, -s - 1), white) << s;
        EXPECT_EQ(ColorishPixel(black, s, -s - 1, s), black) << s;
    }
    for (int level = 0; level <= 9; ++level) {
        EXPECT_EQ(GrayPixel(white, level), white);
        EXPECT_EQ(GrayPixel(black, level), black);
    }
    for (int v = 0; v < 256; ++v) {
        // A nonzero fourth byte makes the whole-word comparisons below cover that byte as well as
        // the three channels.
        const uint32_t grey = RgbWord(v, v, v, 0xC3);
        for (int s = 1; s <= 64; ++s) {
            // Vivid is tried up to strength 16, the other two mean-based looks up to 64.
            if (s <= 16) {
                EXPECT_EQ(VividPixel(grey, s), grey);
            }
            EXPECT_EQ(MattariPixel(grey, s), grey);
            EXPECT_EQ(MiyabiPixel(grey, s), grey);
        }
        // With three equal channels none is dominant, so the deep looks have nothing to lower.
        // Even their strongest settings must return the input.
        for (int L = 0; L <= 9; ++L) EXPECT_EQ(DeepRedPixel(grey, L), grey);
        EXPECT_EQ(Deep3ColorsPixel(grey, 9, 9, 9), grey);
        EXPECT_EQ(DeepYellowPixel(grey, 10), grey);
    }
    // White and black give the same result at every strength here. The values are the curve ends
    // tested above: 8 and 2 for lifted black, 247 for dropped white.
    for (int s = 3; s <= 84; ++s) {
        EXPECT_EQ(SepiaPixel(white, s), RgbWord(255, 255, 247)) << s;
        EXPECT_EQ(SepiaPixel(black, s), RgbWord(8, 0, 0)) << s;
        EXPECT_EQ(UguisuPixel(white, s), RgbWord(255, 255, 247)) << s;
        EXPECT_EQ(UguisuPixel(black, s), RgbWord(2, 8, 0)) << s;
    }
}

// Every look over a spread of colours: channels stay in range (an overflow
// would spill into a neighbouring byte), the fourth byte is untouched, and
// the direction of each look holds.
TEST(PixelTransforms, RangesDirectionsAndFourthByte)
{
    // Mostly the ends of the strength ranges, where a channel is most likely to leave 0 to 255. A
    // new look should be added here with its extreme settings.
    const std::vector<TLook> looks = {L(K::Colorish, 127, -128, 55),
                                      L(K::Colorish, -128, 127, -1),
                                      L(K::Gray, 0),
                                      L(K::Gray, 9),
                                      L(K::Vivid, 16),
                                      L(K::Mattari, 64),
                                      L(K::Miyabi, 64),
                                      L(K::Sepia, 84),
                                      L(K::Sepia, 3),
                                      L(K::Uguisu, 84),
                                      L(K::DeepRed, 0),
                                      L(K::DeepGreen, 0),
                                      L(K::DeepBlue, 0),
                                      L(K::Deep3Colors, 9, 5, 1),
                                      L(K::DeepYellow, 10)};
    // The steps 5, 3 and 7 give 52 * 86 * 37 = 165,464 colours. Red and green reach 255, blue ends
    // at 252.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 3) {
            for (int b = 0; b < 256; b += 7) {
                // The fourth byte varies with the colour, so a look that wrote a constant there
                // would be caught. The mask keeps the sum in one byte: for (255, 255, 252) it is
                // 2802, which becomes 242.
                const int fourth = (r * 7 + g * 3 + b) & 0xFF;
                const uint32_t in = RgbWord(r, g, b, fourth);
                for (const TLook& look : looks) {
                    const uint32_t out = ApplyLook(look, in);
                    // A carry or borrow out of the channel in bits 16 to 23 would change this
                    // byte. The assertion ends the test at its first failure, which avoids a flood
                    // of messages from so many colours.
                    ASSERT_EQ(out >> 24, uint32_t(fourth)) << Show(in);
                }
                // This must truncate as the looks do. A rounded mean would be 75 for (128, 64, 32)
                // and would put a channel of 75 on the wrong side of the branch below.
                const int m = (r + g + b) / 3;
                const uint32_t vivid = VividPixel(in, 16);
                const uint32_t miyabi = MiyabiPixel(in, 64);
                for (int shift : {16, 8, 0}) {
                    const int x = int((in >> shift) & 0xFF);
                    const int v = int((vivid >> shift) & 0xFF);
                    const int y = int((miyabi >> shift) & 0xFF);
                    // Above the mean, vivid may raise a channel or leave it, as 255 has no room to
                    // rise, so the check is not strict; miyabi must return it unchanged. A channel
                    // equal to the mean takes the other branch, where equality also passes.
                    if (x > m) {
                        ASSERT_GE(v, x);
                        ASSERT_EQ(y, x);
                    } else {
                        ASSERT_LE(v, x);
                        ASSERT_LE(y, x);
                    }
                }
                // The deep looks only ever lower the non-dominant channels.
                const uint32_t deep = Deep3ColorsPixel(in, 9, 9, 9);
                ASSERT_LE(RedOf(deep), r);
                ASSERT_LE(GreenOf(deep), g);
                ASSERT_LE(BlueOf(deep), b);
                // Together with the three upper bounds this shows that the highest value survives:
                // the dominant channel may not be lowered along with the others.
                ASSERT_EQ(std::max({RedOf(deep), GreenOf(deep), BlueOf(deep)}), std::max({r, g, b}));
            }
        }
    }
}

// The constant dividers of the fast kernels, over every dividend they meet.
TEST(LookKernels, DividersAreExact)
{
    // Max is the largest dividend tested for the divider; exactness beyond it is not claimed.
    struct TCase {
        looks::TDivider Divider;
        uint32_t Divisor, Max;
    };
    // Each Max still gives the quotient 255, so the result fits a channel: 765 is the sum of three
    // full channels, and 43 * 255 + 42 = 11007 is the last dividend before 43 would yield 256. The
    // 10 * 255 + 9 bound works the same way.
    std::vector<TCase> cases = {{looks::kByThree, 3, 765},
                                {looks::kLumaDivider, 43, 43 * 255 + 42},
                                {looks::kByNine, 9, 9 * 255},
                                {looks::kByTen, 10, 10 * 255 + 9}};
    // These divisors run from 9 to 90, for the strengths 3 to 84 that sepia and uguisu are tested
    // with above. Here the limit is also passed to MakeDivider, so the divider is checked over
    // just the range it was built for.
    for (uint32_t s = 3; s <= 84; ++s)
        cases.push_back({looks::MakeDivider(s + 6, (s + 6) * 255), s + 6, (s + 6) * 255});
    for (const TCase& c : cases) {
        ASSERT_TRUE(c.Divider.Valid) << c.Divisor;
        // The bound is inclusive, since the largest dividend is where an approximate reciprocal
        // would be most likely to fail.
        for (uint32_t n = 0; n <= c.Max; ++n)
            ASSERT_EQ(looks::Divide(n, c.Divider), n / c.Divisor) << n << " / " << c.Divisor;
    }
    // A zero divisor is reported through Valid, so callers must look at that flag before dividing.
    EXPECT_FALSE(looks::MakeDivider(0, 10).Valid);
}

// ---- the view's colour management --------------------------------------------

// Adobe RGB (1998) to sRGB, worked by hand: both whites are D65, so the
// conversion is linear = (0.64,0.33 / 0.21,0.71 / 0.15,0.06 matrix to XYZ) then
// XYZ to sRGB's matrix, which comes to
//   R' = 1.39836 R - 0.39836 G,  G' = G,  B' = -0.04293 G + 1.04293 B
// on values decoded with gamma 563/256, clipped to 0..1 and encoded with the
// sRGB curve. (0,255,0) lies outside sRGB: red and blue clip to 0.
struct TColourCase {
    TRgb AdobeRgb;
    TRgb Srgb;
};
// The expected values are the worked decimals rounded to the nearest whole number. In the fourth
// row red decodes to 0.0278 and green to 0.3113, so R' is 1.39836 * 0.0278 - 0.39836 * 0.3113 =
// -0.085, which clips to 0. The factors in each matrix row add up to 1, so greys stay grey and
// change only through the different curves.
const TColourCase kAdobeToSrgb[] = {
    {{0, 255, 0}, {0, 255, 0}},          // linear (-0.3984, 1, -0.0429)
    {{128, 64, 32}, {146, 62, 23}},      // 146.15, 61.77, 23.43
    {{200, 100, 50}, {227, 100, 42}},    // 227.07, 100.07, 42.35
    {{50, 150, 100}, {0, 151, 97}},      // R clips; 151.41, 97.08
    {{128, 128, 128}, {129, 129, 129}},  // 129.03: the two grey curves differ
    {{255, 255, 255}, {255, 255, 255}}, {{0, 0, 0}, {0, 0, 0}},
};

TEST(ColourTransform, AdobeRgbToSrgbMatchesTheWorkedValues)
{
    const TColourTransform transform(test::AdobeRgbProfile(), "");
    // Stops here if the profile was not accepted. Otherwise the loop would report wrong colours,
    // such as red 128 instead of 146, and hide the real cause.
    ASSERT_FALSE(transform.IsIdentity());
    for (const TColourCase& c : kAdobeToSrgb) {
        // The fourth byte rides along untouched.
        const uint32_t in = Word(c.AdobeRgb, 0xA5);
        uint32_t out = 0;
        transform.Apply(&in, &out, 1);
        SCOPED_TRACE(Show(in) + " -> " + Show(out));
        // One step either way is allowed because the worked values are rounded and the library
        // does its own rounding. The fourth byte gets no such allowance.
        EXPECT_NEAR(RedOf(out), c.Srgb.R, 1);
        EXPECT_NEAR(GreenOf(out), c.Srgb.G, 1);
        EXPECT_NEAR(BlueOf(out), c.Srgb.B, 1);
        EXPECT_EQ(out >> 24, 0xA5u);
    }
}

// An unusable profile on either side turns the whole transform into an identity, even if the other
// profile is good. Pixels must then come out bit for bit, without the small changes a round trip
// through a conversion could cause.
TEST(ColourTransform, SrgbToSrgbAndUnusableProfilesAreExactIdentity)
{
    const std::string adobe = test::AdobeRgbProfile();
    // A profile of another colour space: a grey one, as Little CMS writes it.
    std::string grey;
    {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        // The profile holds its own copy of the curve, so the curve can be freed before the
        // profile is saved.
        cmsFreeToneCurve(curve);
        cmsUInt32Number size = 0;
        // With a null buffer this call just reports the size needed. The string must be resized to
        // it before the second call writes into its storage.
        cmsSaveProfileToMem(profile, nullptr, &size);
        grey.resize(size);
        cmsSaveProfileToMem(profile, grey.data(), &size);
        cmsCloseProfile(profile);
    }
    // Unlike the garbage text, this begins as a real profile does and then breaks off.
    std::string cut = adobe.substr(0, adobe.size() / 2);
    const struct {
        const char* Name;
        std::string Source, Display;
    } cases[] = {
        {"none to none (sRGB)", "", ""},
        {"same bytes", adobe, adobe},
        {"garbage source", "not a profile at all, just some bytes of text", ""},
        {"cut source", cut, ""},
        {"grey source", grey, ""},
        {"garbage display", adobe, std::string(200, '\x7F')},
        {"grey display", adobe, grey},
    };
    const TBitmap noise = test::NoisePicture(37, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TColourTransform transform(c.Source, c.Display);
        EXPECT_TRUE(transform.IsIdentity());
        // Apply writes PixelCount pixels into the output, so the bitmap needs the full size
        // beforehand.
        TBitmap out(noise.Width(), noise.Height());
        transform.Apply(noise.Bits(), out.Bits(), noise.PixelCount());
        EXPECT_EQ(out, noise);
        // Both routes are checked, since copying to another buffer and converting in place could
        // treat an identity differently: the first must still copy the pixels, the second must
        // leave them alone.
        TBitmap inPlace = noise;
        transform.ApplyRect(inPlace, Rect(0, 0, 37, 3));
        EXPECT_EQ(inPlace, noise);
    }
    EXPECT_TRUE(TColourTransform().IsIdentity());
}

TEST(ColourTransform, ApplyRectConvertsExactlyTheClippedRectangleInPlace)
{
    const TColourTransform transform(test::AdobeRgbProfile(), "");
    const TBitmap noise = test::NoisePicture(9, 7, 5);
    // Separate buffers give the reference for each pixel.
    TBitmap converted(9, 7);
    // Apply serves as the reference here; its own colours are checked against the worked values
    // above.
    transform.Apply(noise.Bits(), converted.Bits(), noise.PixelCount());
    const struct {
        const char* Name;
        TRect Area;
        // Right and bottom are exclusive, so (8, 6, 9, 7) is the single last pixel of the 9 x 7
        // bitmap. The area reaching past the edges clips to (0, 0, 9, 4), 36 pixels, and an
        // all-zero rectangle means that nothing changes.
        TRect Expected;  // the pixels that change
    } cases[] = {
        {"inside", Rect(2, 1, 6, 5), Rect(2, 1, 6, 5)},
        {"one pixel", Rect(8, 6, 9, 7), Rect(8, 6, 9, 7)},
        {"past the edges", Rect(-3, -2, 20, 4), Rect(0, 0, 9, 4)},
        {"outside", Rect(9, 0, 12, 7), Rect(0, 0, 0, 0)},
        {"empty", Rect(3, 3, 3, 6), Rect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh copy for each case, as the conversion works in place and a second pass would
        // convert pixels twice.
        TBitmap bitmap = noise;
        transform.ApplyRect(bitmap, c.Area);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const bool inside = x >= c.Expected.Left && x < c.Expected.Right && y >= c.Expected.Top &&
                                    y < c.Expected.Bottom;
                // Pixels outside the area are compared with the original too, so a conversion that
                // ran over the clipped edge by one column or row would fail.
                ASSERT_EQ(bitmap.Pixel(x, y), inside ? converted.Pixel(x, y) : noise.Pixel(x, y))
                    << "at " << x << "," << y;
            }
    }
    // The noise is far from grey: the conversion changes most of it.
    int changed = 0;
    for (std::size_t i = 0; i < noise.PixelCount(); ++i) changed += converted.Bits()[i] != noise.Bits()[i];
    // Without this the test could pass for nothing: if converted equalled the noise, the
    // comparisons above would hold whichever rectangle was converted. More than 50 of the 63
    // pixels must differ.
    EXPECT_GT(changed, 50);
}

}  // namespace
}  // namespace velmora
