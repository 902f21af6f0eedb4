// velmora-cli over 16-bit pictures: a 16-bit PNG or TIFF made into PNG or
// TIFF keeps every bit (read back by netpbm), any 8-bit output is made as
// before from the 8-bit picture, and --help says when 16 bits are kept.
#include <gtest/gtest.h>

#include <string>

#include "../core/FormatFixtures.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/PictureLoader.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

namespace velmora {
namespace {

using namespace test;

TEST(CliDeep, LengthZeroGivesEverySixteenBitSampleBack)
{
    for (const char* tool : {"pnmtopng", "pnmtotiff", "pngtopnm", "tifftopnm"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    const std::string cd = "cd " + dir.Path().string() + " && ";
    ASSERT_TRUE(RunTool(cd + "pnmtopng src16.ppm > in.png && pnmtotiff src16.ppm > in.tif"));
    for (const char* input : {"in.png", "in.tif"})
        for (const char* output : {"out.png", "out.tif"}) {
            const TCliRun run = RunCli(dir, {"zoom", dir.File(input), dir.File(output), "--length", "0"});
            ASSERT_EQ(run.ExitCode, 0) << run.Err;
            // -byrow: tifftopnm's plain reading goes through libtiff's 8-bit interface.
            const std::string read = std::string(output) == "out.png" ? "pngtopnm out.png" : "tifftopnm -byrow out.tif";
            ASSERT_TRUE(RunTool(cd + read + " > back.ppm"));
            EXPECT_EQ(ReadBytes(dir.File("back.ppm")), ReadBytes(dir.File("src16.ppm"))) << input << " -> " << output;
        }
}

// An 8-bit output of a 16-bit source, and a look or a stretch into PNG: the
// 8-bit make of the 8-bit picture, as before.
TEST(CliDeep, EightBitOutputsAreMadeFromTheEightBitPicture)
{
    if (!HaveTool("pnmtopng")) GTEST_SKIP() << "pnmtopng is not installed (scripts/deps.sh)";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && pnmtopng src16.ppm > in.png"));
    const TBitmap picture = LoadPictureFile(dir.File("in.png"));
    const int32_t w = picture.Width(), h = picture.Height();
    const TBitmap expected = ZoomMake(picture, {{w, h}, {0, 0}, 0, {w / 2, h / 2}}, DefaultZoomSettings());
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("out.bmp")}).ExitCode, 0);
    EXPECT_EQ(ReadBmpFile(dir.File("out.bmp")), expected);

    // A PNG whose make stretches is written at 8 bits.
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("small.png"), "--size", "40"}).ExitCode, 0);
    const TBitmap small = ZoomMake(picture, {{40, 29}, {0, 0}, 0, {20, 14}}, DefaultZoomSettings());
    EXPECT_EQ(LoadPictureFile(dir.File("small.png")), small);
    EXPECT_TRUE(LoadPicture(dir.File("small.png"), {.KeepDeep = true}).Deep.Empty());
    // The same at full size is written at 16 bits.
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("full.png")}).ExitCode, 0);
    EXPECT_FALSE(LoadPicture(dir.File("full.png"), {.KeepDeep = true}).Deep.Empty());
    // A look works on 8 bits.
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("look.png"), "--look", "10005"}).ExitCode, 0);
    EXPECT_TRUE(LoadPicture(dir.File("look.png"), {.KeepDeep = true}).Deep.Empty());
}

// --linear-light is the core's linear-light make; without it the make is the 8-bit one.
TEST(CliDeep, LinearLightOption)
{
    if (!HaveTool("pnmtopng")) GTEST_SKIP() << "pnmtopng is not installed (scripts/deps.sh)";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && pnmtopng src8.ppm > in.png"));
    const TBitmap picture = LoadPictureFile(dir.File("in.png"));
    const int32_t w = picture.Width(), h = picture.Height();
    TZoomSettings settings = DefaultZoomSettings();
    const TBitmap plain = ZoomMake(picture, {{w, h}, {0, 0}, 0, {w / 2, h / 2}}, settings);
    settings.LinearLight = true;
    const TBitmap light = ZoomMake(picture, {{w, h}, {0, 0}, 0, {w / 2, h / 2}}, settings);
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("light.bmp"), "--linear-light"}).ExitCode, 0);
    ASSERT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("plain.bmp")}).ExitCode, 0);
    EXPECT_EQ(ReadBmpFile(dir.File("light.bmp")), light);
    EXPECT_EQ(ReadBmpFile(dir.File("plain.bmp")), plain);
    EXPECT_NE(light, plain);
    EXPECT_EQ(RunCli(dir, {"zoom", dir.File("in.png"), dir.File("x.bmp"), "--linear-light=1"}).ExitCode, 2);
}

// A protect mask keeps 16 bits, with linear light too, and the masked part
// comes back as the source in every bit (the 16-bit picture as netpbm wrote it).
TEST(CliDeep, AProtectMaskKeepsSixteenBitsAndGoesWithLinearLight)
{
    if (!HaveTool("pnmtopng")) GTEST_SKIP() << "pnmtopng is not installed (scripts/deps.sh)";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && pnmtopng src16.ppm > in.png"));
    const TLoadedPicture source = LoadPicture(dir.File("in.png"), {.KeepDeep = true});
    ASSERT_FALSE(source.Deep.Empty());
    const int32_t w = source.Deep.Width(), h = source.Deep.Height();
    // White over columns 10..49, rows 8..39.
    TBitmap mask(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) mask.ScanLine(y)[x] = x >= 10 && x < 50 && y >= 8 && y < 40 ? 0xFFFFFF : 0;
    WriteBytes(dir.File("mask.bmp"), WriteBmp(mask));
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear light" : "plain");
        std::vector<std::string> args = {"zoom", dir.File("in.png"), dir.File("out.png"), "--protect",
                                         dir.File("mask.bmp")};
        if (linear) args.push_back("--linear-light");
        const TCliRun run = RunCli(dir, args);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const TLoadedPicture made = LoadPicture(dir.File("out.png"), {.KeepDeep = true});
        ASSERT_FALSE(made.Deep.Empty()) << "written at 8 bits";
        int32_t changed = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool same = made.Deep.High.Pixel(x, y) == source.Deep.High.Pixel(x, y) &&
                                  made.Deep.Low.Pixel(x, y) == source.Deep.Low.Pixel(x, y);
                if (x >= 10 && x < 50 && y >= 8 && y < 40)
                    ASSERT_TRUE(same) << x << "," << y;
                else
                    changed += !same;
            }
        EXPECT_GT(changed, w * h / 2);
    }
    // An 8-bit output in linear light keeps the masked part as the 8-bit picture.
    const TCliRun run = RunCli(
        dir, {"zoom", dir.File("in.png"), dir.File("out.bmp"), "--protect", dir.File("mask.bmp"), "--linear-light"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TBitmap made = ReadBmpFile(dir.File("out.bmp"));
    for (int32_t y = 8; y < 40; ++y)
        for (int32_t x = 10; x < 50; ++x)
            ASSERT_EQ(made.Pixel(x, y) & 0xFFFFFF, source.Bitmap.Pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST(CliDeep, HelpSaysWhenSixteenBitsAreKept)
{
    TempDir dir;
    const TCliRun run = RunCli(dir, {"--help"});
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Out.find("A 16-bit PNG or TIFF (RGB or grey) made into a PNG or TIFF keeps"), std::string::npos);
    EXPECT_NE(run.Out.find("no --look is given"), std::string::npos);
    // And --version which 16-bit kernel this processor runs.
    const TCliRun version = RunCli(dir, {"--version"});
    EXPECT_NE(version.Out.find(std::string(", 16-bit zoom ") + DeepZoomKernelName(SelectedDeepZoomKernel()) + ","),
              std::string::npos)
        << version.Out;
}

}  // namespace
}  // namespace velmora
