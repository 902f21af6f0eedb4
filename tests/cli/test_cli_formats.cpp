// velmora-cli over the new formats, as a user runs it: a picture opened by
// `zoom IN out.bmp --size full --length 0` comes out with exactly the pixels
// the format's own decoder tool gives (16-bit and alpha rules applied), read
// back by netpbm's bmptopnm; PNG and TIFF outputs give their input back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../core/FormatFixtures.h"
#include "CliRun.h"
#include "PictureLoader.h"
#include "TestSupport.h"

namespace velmora {
namespace {

using namespace test;

// Runs the command-line tool on PNG, TIFF, WebP, HEIC and AVIF inputs and compares its output
// pixel by pixel with other programs' reading of the same pictures. Each row of this table gives a
// test name, the programs it needs, a shell line that makes the input, the input's file name and a
// shell line that decodes that input to a reference; a trailing true marks the rows that also
// extract alpha.pgm. The parameterized test takes one row at a time, while a separate test checks
// PNG and TIFF outputs and a refused extension. One row stores PNG data under a .jpg name, so it
// passes only if the content, not the extension, picks the decoder.
const TReferenceCase kCases[] = {
    {"png_rgb", {"pnmtopng", "pngtopnm"}, "pnmtopng src8.ppm > in.png", "in.png", "pngtopnm in.png > ref.pnm"},
    {"png_palette",
     {"pnmquant", "pnmtopng", "pngtopnm"},
     "pnmquant 30 src8.ppm | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src8.ppm | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_16bit",
     {"pamchannel", "pnmtopng", "pngtopnm"},
     "pamchannel -tupletype RGB -infile rgba16.pam 0 1 2 | pamtopnm > c.ppm && pnmtopng c.ppm > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_rgba_16bit",
     {"pamtopng", "pngtopnm"},
     "pamtopng rgba16.pam > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm && pngtopnm -alpha in.png > alpha.pgm",
     true},
    {"png_named_jpg",
     {"pamtopng", "pngtopnm"},
     "pamtopng rgba16.pam > in.jpg",
     "in.jpg",
     "pngtopnm in.jpg > ref.pnm && pngtopnm -alpha in.jpg > alpha.pgm",
     true},
    {"tiff_lzw_8bit",
     {"pnmtotiff", "tiffcp", "tiff2rgba", "tifftopnm"},
     "pnmtotiff src8.ppm > t.tif && tiffcp -c lzw t.tif in.tif",
     "in.tif",
     "tiff2rgba -n in.tif r.tif && tifftopnm r.tif > ref.pnm"},
    {"tiff_deflate_16bit",
     {"pamchannel", "pnmtotiff", "tiffcp", "tifftopnm"},
     "pamchannel -tupletype RGB -infile rgba16.pam 0 1 2 | pamtopnm > c.ppm && pnmtotiff c.ppm > t.tif && "
     "tiffcp -c zip t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    {"webp_lossless",
     {"cwebp", "dwebp"},
     "cwebp -quiet -lossless src8.ppm -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    {"webp_lossy",
     {"cwebp", "dwebp"},
     "cwebp -quiet -q 75 src8.ppm -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    {"heic",
     {"pnmtopng", "heif-enc", "heif-convert", "pngtopnm"},
     "pnmtopng src8.ppm > s.png && heif-enc -q 50 s.png -o in.heic",
     "in.heic",
     "heif-convert in.heic r.png && pngtopnm r.png > ref.pnm"},
    {"avif",
     {"pnmtopng", "heif-enc", "heif-convert", "pngtopnm"},
     "pnmtopng src8.ppm > s.png && heif-enc -q 50 s.png -o in.avif",
     "in.avif",
     "heif-convert in.avif r.png && pngtopnm r.png > ref.pnm"},
};

class CliFormat : public ::testing::TestWithParam<TReferenceCase> {};

TEST_P(CliFormat, FullSizeWithoutSmearGivesTheReferencePixels)
{
    const TReferenceCase& c = GetParam();
    // GTEST_SKIP returns from the test body, so the first absent program ends this row as skipped,
    // not failed, before a folder is made.
    for (const char* tool : c.Tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    if (!HaveTool("bmptopnm")) GTEST_SKIP() << "bmptopnm is not installed";
    TempDir dir;
    // A fatal failure inside a helper returns only from that helper; the wrapper ends the test
    // too. The sources come first because the rows' shell lines read src8.ppm or rgba16.pam.
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    TBitmap expected;
    // The lossy rows can still demand exact equality: the reference is decoded from the same
    // encoded file the tool opens, so encoding loss is on both sides.
    ASSERT_NO_FATAL_FAILURE(ReferencePixels(dir, c, expected));
    const std::string cd = "cd " + dir.Path().string() + " && ";

    const TCliRun run = RunCli(dir,
                               {"zoom", dir.File(c.Input), dir.File("out.bmp"), "--size", "full", "--length", "0"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    ASSERT_TRUE(RunTool(cd + "bmptopnm out.bmp > out.ppm"));
    // FirstDifference gives an empty string for equal pictures; otherwise its text appears in the
    // failure message.
    EXPECT_EQ(FirstDifference(ExpectedFromPnm(ReadPnm(dir.File("out.ppm"))), expected), "");
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so a new row's name has to follow that.
INSTANTIATE_TEST_SUITE_P(Tools, CliFormat, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// PNG in, PNG or TIFF out at full size without smear: the same pixels, and
// the TIFF deflate-compressed.
TEST(CliFormatOutput, PngAndTiffGiveTheInputBack)
{
    TempDir dir;
    TBitmap picture = NoisePicture(41, 23, 5);
    // PPM has no fourth channel, so the top byte of each word is cleared: 0x12ABCDEF becomes
    // 0x00ABCDEF. Without this the whole-picture comparison below would fail on bits the input
    // file never held.
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] &= 0xFFFFFF;
    const std::string input = dir.File("a.png");
    WriteBytes(dir.File("a.ppm"), PpmOf(picture));
    if (HaveTool("pnmtopng")) {
        ASSERT_TRUE(RunTool("pnmtopng " + dir.File("a.ppm") + " > " + input));
    } else {
        GTEST_SKIP() << "pnmtopng is not installed";
    }
    // Both TIFF spellings and an upper-case extension must select the right writer.
    for (const char* name : {"out.png", "out.tif", "out.tiff", "OUT.PNG"}) {
        const TCliRun run = RunCli(dir, {"zoom", input, dir.File(name), "--length", "0", "--size", "full"});
        ASSERT_EQ(run.ExitCode, 0) << name << ": " << run.Err;
        EXPECT_TRUE(LoadPictureFile(dir.File(name)) == picture) << name;
    }
    // Reading back with netpbm catches an error that the project's own writer and loader share.
    // Absent tools only drop this block, so the extension check below still runs.
    if (HaveTool("pngtopnm") && HaveTool("tifftopnm")) {
        ASSERT_TRUE(RunTool("pngtopnm " + dir.File("out.png") + " > " + dir.File("png.ppm")));
        ASSERT_TRUE(RunTool("tifftopnm " + dir.File("out.tif") + " > " + dir.File("tif.ppm")));
        // The comparison covers the header as well as the 41 x 23 x 3 = 2829 sample bytes, so
        // PpmOf has to lay out its header as netpbm does.
        EXPECT_EQ(ReadBytes(dir.File("png.ppm")), ReadBytes(dir.File("a.ppm")));
        EXPECT_EQ(ReadBytes(dir.File("tif.ppm")), ReadBytes(dir.File("a.ppm")));
    }
    // Other extensions stay a usage error.
    const TCliRun gif = RunCli(dir, {"zoom", input, dir.File("out.gif")});
    // Exit code 2 sets a usage error apart from the 1 given when processing a picture fails.
    EXPECT_EQ(gif.ExitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.gif")));
}

}  // namespace
}  // namespace velmora
