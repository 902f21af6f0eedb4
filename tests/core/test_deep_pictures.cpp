// Pictures of 16 bits a channel: read by our PNG and TIFF decoders with every
// bit, written back with every bit, checked against netpbm's own readers and
// writers (pnmtopng, pamtopng, pnmtotiff, pngtopnm, tifftopnm), which see the
// samples as maxval-65535 netpbm files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "TestSupport.h"
#include "base/DeepBitmap.h"
#include "codec/PictureLoader.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"

namespace velmora {
namespace {

using namespace test;

constexpr int32_t kWidth = 83, kHeight = 61;

// The deep picture the samples of PamOf(..., Rgb16) describe.
TDeepBitmap ExpectedDeep(uint32_t (*sample)(int32_t, int32_t, int), bool alpha)
{
    TDeepBitmap deep;
    deep.SetSizeUninitialized(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint64_t c[3];
            for (int k = 0; k < 3; ++k) c[k] = sample(x, y, k) % 65536;
            if (alpha) {
                // Over white: c a / 65535 + (65535 - a), rounded to nearest.
                const uint64_t a = sample(x, y, 3) % 65536;
                for (uint64_t& v : c) v = (v * a + 65535 * (65535 - a) + 32767) / 65535;
            }
            SplitDeepPixel(uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]), deep.High.ScanLine(y)[x],
                           deep.Low.ScanLine(y)[x]);
        }
    return deep;
}

TDeepBitmap DecodeFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return path.ends_with(".png") ? DecodePngDeep(bytes.data(), bytes.size())
                                  : DecodeTiffDeep(bytes.data(), bytes.size());
}

struct TDeepCase {
    const char* Name;
    std::vector<const char*> Tools;
    const char* Make;  // shell, in the folder, from src16.pam and rgba16.pam
    const char* File;
    bool Alpha;
};

const TDeepCase kDeepCases[] = {
    {"png_rgb", {"pnmtopng"}, "pnmtopng src16.ppm > a.png", "a.png", false},
    {"png_interlaced", {"pnmtopng"}, "pnmtopng -interlace src16.ppm > a.png", "a.png", false},
    {"png_rgba", {"pamtopng"}, "pamtopng rgba16.pam > a.png", "a.png", true},
    {"tiff_rgb", {"pnmtotiff"}, "pnmtotiff src16.ppm > a.tif", "a.tif", false},
    {"tiff_deflate_tiles",
     {"pnmtotiff", "tiffcp"},
     "pnmtotiff src16.ppm > t.tif && tiffcp -c zip -t -w 32 -l 16 t.tif a.tif",
     "a.tif",
     false},
};

class DeepRead : public ::testing::TestWithParam<TDeepCase> {};

TEST_P(DeepRead, EveryBitOfTheSamples)
{
    const TDeepCase& c = GetParam();
    for (const char* tool : c.Tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && " + c.Make)) << c.Make;
    const TDeepBitmap deep = DecodeFile(dir.File(c.File));
    ASSERT_EQ(deep.Width(), kWidth);
    ASSERT_EQ(deep.Height(), kHeight);
    EXPECT_TRUE(deep == ExpectedDeep(c.Alpha ? Rgba16 : Rgb16, c.Alpha));
    // The loader keeps it only when asked, and the 8-bit picture is the same either way.
    const TLoadedPicture plain = LoadPicture(dir.File(c.File));
    const TLoadedPicture kept = LoadPicture(dir.File(c.File), {.KeepDeep = true});
    EXPECT_TRUE(plain.Deep.Empty());
    EXPECT_TRUE(kept.Deep == deep);
    EXPECT_TRUE(kept.Bitmap == plain.Bitmap);
}

INSTANTIATE_TEST_SUITE_P(Netpbm, DeepRead, ::testing::ValuesIn(kDeepCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DeepRead, EightBitFilesHaveNoDeepPicture)
{
    if (!HaveTool("pnmtopng") || !HaveTool("pnmtotiff")) GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && pnmtopng src8.ppm > a.png && pnmtotiff src8.ppm > a.tif"));
    EXPECT_TRUE(DecodeFile(dir.File("a.png")).Empty());
    EXPECT_TRUE(DecodeFile(dir.File("a.tif")).Empty());
    EXPECT_TRUE(LoadPicture(dir.File("a.png"), {.KeepDeep = true}).Deep.Empty());
}

TEST(DeepRead, GreyIsCopiedToEveryChannel)
{
    if (!HaveTool("pnmtotiff") || !HaveTool("ppmtopgm")) GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    // ppmtopgm's grey of a maxval-65535 picture stays 16-bit; pamchannel takes red as the grey.
    ASSERT_TRUE(RunTool(
        "cd " + dir.Path().string() +
        " && pamchannel -tupletype GRAYSCALE -infile src16.pam 0 | pamtopnm > g.pgm && pnmtotiff g.pgm > g.tif && "
        "pnmtopng g.pgm > g.png"));
    for (const char* name : {"g.tif", "g.png"}) {
        const TDeepBitmap deep = DecodeFile(dir.File(name));
        ASSERT_EQ(deep.Width(), kWidth) << name;
        bool same = true;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    same = same && DeepChannel(deep.High.Pixel(x, y), deep.Low.Pixel(x, y), c) == Rgb16(x, y, 0);
        EXPECT_TRUE(same) << name;
    }
}

// The layouts netpbm does not write, through libtiff itself: planes, tiles,
// big-endian, alpha of both kinds, white-is-zero grey.
TEST(DeepRead, TiffLayouts)
{
    TempDir dir;
    const auto rgba = [](int32_t x, int32_t y, int c) { return Rgba16(x, y, c) % 65536; };
    struct TLayoutCase {
        const char* Name;
        TTiffLayout Layout;
    };
    const TLayoutCase cases[] = {
        {"planes", {16, 3, PHOTOMETRIC_RGB, true, true, true, -1}},
        {"unassociated", {16, 4, PHOTOMETRIC_RGB, false, false, false, EXTRASAMPLE_UNASSALPHA}},
        {"associated", {16, 4, PHOTOMETRIC_RGB, true, false, true, EXTRASAMPLE_ASSOCALPHA}},
        {"unspecified extra", {16, 4, PHOTOMETRIC_RGB, false, false, false, EXTRASAMPLE_UNSPECIFIED}},
        {"white is zero", {16, 1, PHOTOMETRIC_MINISWHITE, false, false, false, -1}},
    };
    for (const TLayoutCase& c : cases) {
        const std::string path = dir.File("a.tif");
        ASSERT_NO_FATAL_FAILURE(WriteTiff(path, kWidth, kHeight, c.Layout, rgba));
        const TDeepBitmap deep = DecodeFile(path);
        ASSERT_EQ(deep.Width(), kWidth) << c.Name;
        bool same = true;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    uint64_t v = rgba(x, y, c.Layout.Samples == 1 ? 0 : k);
                    const uint64_t a = rgba(x, y, 3);
                    if (c.Layout.Photometric == PHOTOMETRIC_MINISWHITE) v = 65535 - v;
                    // Associated alpha is already in the colour: the white lifts it by 65535 - a.
                    if (c.Layout.Extra == EXTRASAMPLE_ASSOCALPHA) v = std::min<uint64_t>(65535, v + 65535 - a);
                    if (c.Layout.Extra == EXTRASAMPLE_UNASSALPHA) v = (v * a + 65535 * (65535 - a) + 32767) / 65535;
                    same = same && DeepChannel(deep.High.Pixel(x, y), deep.Low.Pixel(x, y), k) == v;
                }
        EXPECT_TRUE(same) << c.Name;
    }
}

// Written by us, read by netpbm: the same maxval-65535 file, byte for byte.
TEST(DeepWrite, NetpbmReadsBackEveryBit)
{
    if (!HaveTool("pngtopnm") || !HaveTool("tifftopnm")) GTEST_SKIP() << "netpbm is not installed";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    const TDeepBitmap deep = ExpectedDeep(Rgb16, false);
    WriteBytes(dir.File("out.png"), EncodePngDeep(deep));
    WriteBytes(dir.File("out.tif"), EncodeTiffDeep(deep));
    const std::string cd = "cd " + dir.Path().string() + " && ";
    // -byrow: without it tifftopnm reads through libtiff's 8-bit interface.
    ASSERT_TRUE(RunTool(cd + "pngtopnm out.png > png.ppm && tifftopnm -byrow out.tif > tif.ppm"));
    EXPECT_EQ(ReadBytes(dir.File("png.ppm")), ReadBytes(dir.File("src16.ppm")));
    EXPECT_EQ(ReadBytes(dir.File("tif.ppm")), ReadBytes(dir.File("src16.ppm")));
    EXPECT_TRUE(DecodeFile(dir.File("out.png")) == deep);
    EXPECT_TRUE(DecodeFile(dir.File("out.tif")) == deep);
}

// Rounding to 8 bits as the decoders round, v x 255 / 65535 to nearest, on
// both sides of each half: 128 is 0.498 of a level, 129 is 0.502.
TEST(DeepBitmap, RoundsAndWidensLikeTheDecoders)
{
    // v, its 8-bit value: 128 / 257 = 0.498 -> 0, 129 / 257 = 0.502 -> 1.
    const uint32_t cases[][2] = {{0, 0},   {128, 0},     {129, 1},     {257, 1},    {385, 1},
                                 {386, 2}, {65406, 254}, {65407, 255}, {65535, 255}};
    TDeepBitmap deep;
    deep.SetSizeUninitialized(int32_t(std::size(cases)), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        SplitDeepPixel(cases[i][0], cases[i][0], cases[i][0], deep.High.ScanLine(0)[i], deep.Low.ScanLine(0)[i]);
    const TBitmap eight = RoundDeepTo8(deep);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(eight.Pixel(int32_t(i), 0), RgbWord(int(cases[i][1]), int(cases[i][1]), int(cases[i][1])))
            << cases[i][0];
    const TDeepBitmap wide = WidenTo16(eight);
    EXPECT_EQ(DeepChannel(wide.High.Pixel(8, 0), wide.Low.Pixel(8, 0), 1), 65535u);
    EXPECT_EQ(DeepChannel(wide.High.Pixel(3, 0), wide.Low.Pixel(3, 0), 2), 257u);
}

}  // namespace
}  // namespace velmora
