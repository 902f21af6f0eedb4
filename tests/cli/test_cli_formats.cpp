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
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/HeifCodec.h"
#include "codec/PictureLoader.h"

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

// The mean of |a - b| over every channel of two pictures of one size.
double MeanChannelError(const TBitmap& a, const TBitmap& b)
{
    double sum = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
            sum += std::abs(RedOf(p) - RedOf(q)) + std::abs(GreenOf(p) - GreenOf(q)) + std::abs(BlueOf(p) - BlueOf(q));
        }
    return sum / (3.0 * double(a.PixelCount()));
}

// WebP and AVIF outputs, decoded by the reference tools, are the make's
// result (its BMP output): lossless WebP exactly, lossy WebP and AVIF within
// an error that grows as the quality drops.
TEST(CliFormatOutput, WebpAndAvifDecodeToTheResultWithinTheQualitysError)
{
    // Each format needs its own decoder; one that is missing leaves its format out, saying so.
    const bool webp = HaveTool("dwebp");
    const std::string avifMissing = !HaveTool("heif-convert") || !HaveTool("pngtopnm")
                                        ? "heif-convert or pngtopnm is not installed (scripts/deps.sh)"
                                        : AvifEncoderMissing();
    if (!webp && !avifMissing.empty())
        GTEST_SKIP() << "dwebp is not installed (scripts/deps.sh); AVIF: " << avifMissing;
    TempDir dir;
    // A photo, as these encoders are tuned for (a synthetic texture costs them far more).
    const auto make = [&](const std::string& output, std::vector<std::string> more) {
        std::vector<std::string> args = {
            "zoom", PhotoPath("no_exif.jpg"), dir.File(output), "--size", "160", "--length", "0.5", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        const TCliRun run = RunCli(dir, args);
        EXPECT_EQ(run.ExitCode, 0) << output << ": " << run.Err;
    };
    make("result.bmp", {});
    const TBitmap result = LoadPictureFile(dir.File("result.bmp"));
    const std::string cd = "cd " + dir.Path().string() + " && ";
    const auto decoded = [&](const std::string& file, const std::string& command) {
        EXPECT_TRUE(RunTool(cd + command)) << command;
        return ExpectedFromPnm(ReadPnm(dir.File(file)));
    };

    struct Case {
        std::string Extension;
        std::string Decode;  // {} stands for the file's base name
    };
    std::vector<Case> cases;
    if (webp) {
        // Lossless whatever the quality says.
        for (const char* quality : {"90", "1"}) {
            make(std::string("lossless") + quality + ".webp", {"--lossless", "--quality", quality});
            const std::string base = std::string("lossless") + quality;
            EXPECT_EQ(FirstDifference(decoded(base + ".ppm", "dwebp -quiet " + base + ".webp -ppm -o " + base + ".ppm"),
                                      result),
                      "")
                << "quality " << quality;
        }
        cases.push_back({"webp", "dwebp -quiet {}.webp -ppm -o {}.ppm"});
    } else {
        std::printf("WebP left out: dwebp is not installed (scripts/deps.sh)\n");
    }
    if (avifMissing.empty())
        cases.push_back({"avif", "heif-convert {}.avif {}.png && pngtopnm {}.png > {}.ppm"});
    else
        std::printf("AVIF left out: %s\n", avifMissing.c_str());
    for (const Case& c : cases) {
        double errors[2];
        const int qualities[2] = {90, 20};
        for (int i = 0; i < 2; ++i) {
            const std::string base = c.Extension + std::to_string(qualities[i]);
            make(base + "." + c.Extension, {"--quality", std::to_string(qualities[i])});
            std::string command = c.Decode;
            for (std::size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, base);
            errors[i] = MeanChannelError(decoded(base + ".ppm", command), result);
            std::printf("%s at quality %d: mean error %.2f\n", c.Extension.c_str(), qualities[i], errors[i]);
        }
        // Measured with libwebp 1.2.4 and libheif 1.15 (aom): 2.3 and 6.2 for WebP,
        // 2.1 and 8.1 for AVIF; the bounds leave room for other encoder versions
        // but not for a quality that is ignored or a channel out of place.
        EXPECT_LT(errors[0], 3.0) << c.Extension;
        EXPECT_LT(errors[0], errors[1]) << c.Extension;
        EXPECT_LT(errors[1], 12.0) << c.Extension;
    }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

using namespace test;

// The payloads of a JPEG's segments with this marker, in order, up to the scan.
std::vector<std::vector<uint8_t>> JpegSegments(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    std::vector<std::vector<uint8_t>> found;
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        if (jpeg[at + 1] == marker)
            found.emplace_back(jpeg.begin() + long(at) + 4, jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    return found;
}

// By default a JPEG is written at quality 90 (cjpeg -quality 90's tables)
// with the Huffman tables jpegtran -optimize fits to the same coefficients;
// jpegtran re-spelling it with the standard tables gives a larger file that
// djpeg decodes to the same pixels.
TEST(CliFormatOutput, DefaultJpegIsQualityNinetyWithOptimisedTables)
{
    for (const char* tool : {"cjpeg", "djpeg", "jpegtran"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    TempDir dir;
    for (const char* photo : {"no_exif.jpg", "Sony_D700.jpg"}) {
        SCOPED_TRACE(photo);
        const TCliRun run = RunCli(dir, {"zoom", PhotoPath(photo), dir.File("ours.jpg"), "--quiet"});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::string cd = "cd " + dir.Path().string() + " && ";
        ASSERT_TRUE(RunTool(cd + "jpegtran -copy all ours.jpg > standard.jpg && "
                                 "jpegtran -copy all -optimize ours.jpg > optimised.jpg && "
                                 "djpeg -ppm ours.jpg > ours.ppm && djpeg -ppm standard.jpg > standard.ppm && "
                                 "cjpeg -quality 90 ours.ppm > q90.jpg"));
        const auto ours = ReadBytes(dir.File("ours.jpg")), standard = ReadBytes(dir.File("standard.jpg"));
        EXPECT_EQ(JpegSegments(ours, 0xDB), JpegSegments(ReadBytes(dir.File("q90.jpg")), 0xDB));
        EXPECT_EQ(JpegSegments(ours, 0xC4), JpegSegments(ReadBytes(dir.File("optimised.jpg")), 0xC4));
        EXPECT_NE(JpegSegments(ours, 0xC4), JpegSegments(standard, 0xC4));
        EXPECT_EQ(ReadBytes(dir.File("ours.ppm")), ReadBytes(dir.File("standard.ppm")));
        EXPECT_LT(ours.size(), standard.size());
        std::printf("%s: %zu bytes, %zu with the standard tables (%.1f%% smaller)\n", photo, ours.size(),
                    standard.size(), 100.0 * double(standard.size() - ours.size()) / double(standard.size()));
    }
}

}  // namespace
}  // namespace velmora
