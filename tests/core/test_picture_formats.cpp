// The PNG, TIFF, WebP and HEIF readers against the field's own decoders:
// each picture is made at test time with an encoder tool, and what we read
// must equal, pixel for pixel, what the library's own command-line decoder
// gives, with 16-bit samples rounded and alpha flattened over white by the
// rules in FormatFixtures.h. Then the writers (read back by the tools), the
// metadata blocks, and choosing the format by content.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "FormatFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "codec/HeifCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PictureFormat.h"
#include "codec/PictureLoader.h"
#include "codec/PictureWriter.h"
#include "codec/PngCodec.h"
#include "codec/ResultWriter.h"
#include "codec/TiffCodec.h"
#include "codec/WebpCodec.h"
#include "metadata/MemExif.h"
#include "metadata/SegmentStore.h"

namespace velmora {
namespace {

using namespace test;

// A row gives the case name, the tools it needs, the shell command that makes the input, that
// input's name, the command that makes the reference, and a flag. The flag is set in the rows that
// also write alpha.pgm and is false where left out; the WebP rows need no such file, since their
// ref.pam comes from dwebp in one piece. Commands run inside one directory, so they share short
// names such as in.png and ref.pnm. Rows ending in "cp" compare with the source itself, which
// works because their coding loses nothing.
const TReferenceCase kReferenceCases[] = {
    {"png_rgb8", {"pnmtopng", "pngtopnm"}, "pnmtopng src8.ppm > in.png", "in.png", "pngtopnm in.png > ref.pnm"},
    {"png_rgb16", {"pnmtopng", "pngtopnm"}, "pnmtopng src16.ppm > in.png", "in.png", "pngtopnm in.png > ref.pnm"},
    {"png_rgb16_interlaced",
     {"pnmtopng", "pngtopnm"},
     "pnmtopng -interlace src16.ppm > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_palette",
     {"pnmquant", "pnmtopng", "pngtopnm"},
     "pnmquant 40 src8.ppm | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey1",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src8.ppm | pamdepth 1 | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey2",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src8.ppm | pamdepth 3 | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey4_interlaced",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src8.ppm | pamdepth 15 | pnmtopng -interlace > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey8",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src8.ppm | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey16",
     {"ppmtopgm", "pnmtopng", "pngtopnm"},
     "ppmtopgm src16.ppm | pnmtopng > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm"},
    {"png_grey_alpha",
     {"pamtopng", "ppmtopgm", "pnmtopng", "pngtopnm"},
     "pamtopng rgba8.pam > t.png && pngtopnm -alpha t.png > a.pgm && pngtopnm t.png | ppmtopgm > g.pgm && "
     "pnmtopng -alpha=a.pgm g.pgm > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm && pngtopnm -alpha in.png > alpha.pgm",
     true},
    {"png_rgba8",
     {"pamtopng", "pngtopnm"},
     "pamtopng rgba8.pam > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm && pngtopnm -alpha in.png > alpha.pgm",
     true},
    {"png_rgba16",
     {"pamtopng", "pngtopnm"},
     "pamtopng rgba16.pam > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm && pngtopnm -alpha in.png > alpha.pgm",
     true},
    {"png_palette_with_transparency",
     {"pnmtopng", "pngtopnm", "pnmquant"},
     "pnmquant 16 src8.ppm > q.ppm && pnmtopng -transparent =$(pnmnoraw q.ppm | sed -n 4p | awk '{printf "
     "\"rgb:%02x/%02x/%02x\", $1, $2, $3}') q.ppm > in.png",
     "in.png",
     "pngtopnm in.png > ref.pnm && pngtopnm -alpha in.png > alpha.pgm",
     true},
    {"png_named_jpg",
     {"pamtopng", "pngtopnm"},
     "pamtopng rgba16.pam > in.jpg",
     "in.jpg",
     "pngtopnm in.jpg > ref.pnm && pngtopnm -alpha in.jpg > alpha.pgm",
     true},
    {"tiff_lzw8",
     {"pnmtotiff", "tiffcp", "tiff2rgba", "tifftopnm"},
     "pnmtotiff src8.ppm > t.tif && tiffcp -c lzw t.tif in.tif",
     "in.tif",
     "tiff2rgba -n in.tif r.tif && tifftopnm r.tif > ref.pnm"},
    {"tiff_deflate16",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff src16.ppm > t.tif && tiffcp -c zip t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    {"tiff_deflate16_tiles",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff src16.ppm > t.tif && tiffcp -c zip -t -w 16 -l 32 t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    {"tiff_packbits_grey",
     {"ppmtopgm", "pnmtotiff", "tiffcp", "tifftopnm"},
     "ppmtopgm src8.ppm | pnmtotiff > t.tif && tiffcp -c packbits t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    // 16-bit grey against its source: tifftopnm goes through libtiff's RGBA
    // reader here, which keeps only the high byte of each sample.
    {"tiff_grey16_lzw_tiles",
     {"ppmtopgm", "pnmtotiff", "tiffcp"},
     "ppmtopgm src16.ppm > g.pgm && pnmtotiff g.pgm > t.tif && tiffcp -c lzw -t -w 16 -l 16 t.tif in.tif",
     "in.tif",
     "cp g.pgm ref.pnm"},
    {"tiff_grey16_white_is_zero",
     {"ppmtopgm", "pnmtotiff"},
     "ppmtopgm src16.ppm > g.pgm && pnmtotiff -miniswhite g.pgm > in.tif",
     "in.tif",
     "cp g.pgm ref.pnm"},
    {"tiff_jpeg_tiles",
     {"pnmtotiff", "tiffcp", "tiff2rgba", "tifftopnm"},
     "pnmtotiff src8.ppm > t.tif && tiffcp -c jpeg:90 -t -w 32 -l 32 t.tif in.tif",
     "in.tif",
     "tiff2rgba -n in.tif r.tif && tifftopnm r.tif > ref.pnm"},
    {"tiff_cmyk",
     {"pnmtotiffcmyk", "tiff2rgba", "tifftopnm"},
     "pnmtotiffcmyk src8.ppm > in.tif",
     "in.tif",
     "tiff2rgba -n in.tif r.tif && tifftopnm r.tif > ref.pnm"},
    {"tiff_first_of_two_pages",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff src8.ppm > a.tif && pnmtotiff other8.ppm > b.tif && tiffcp -c lzw a.tif b.tif in.tif",
     "in.tif",
     "cp src8.ppm ref.pnm"},
    // Planes one after another, and uncompressed tiles of 16 x 16 x 3 = 768
    // bytes, not a multiple of 1024.
    {"tiff_separate_planes",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff -truecolor src8.ppm > t.tif && tiffcp -p separate t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    {"tiff_uncompressed_tiles_768_bytes",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff -truecolor src8.ppm > t.tif && tiffcp -c none -t -w 16 -l 16 t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    {"tiff_uncompressed_separate_tiles",
     {"pnmtotiff", "tiffcp", "tifftopnm"},
     "pnmtotiff -truecolor src8.ppm > t.tif && tiffcp -c none -p separate -t -w 16 -l 16 t.tif in.tif",
     "in.tif",
     "tifftopnm in.tif > ref.pnm"},
    // The Orientation tag turns the stored rows upright, transposed ones included.
    {"tiff_orientation_mirrored",
     {"pnmtotiff", "tiffset", "pamflip"},
     "pnmtotiff src8.ppm > in.tif && tiffset -s 274 2 in.tif",
     "in.tif",
     "pamflip -lr src8.ppm > ref.pnm"},
    {"tiff_orientation_half_turn",
     {"pnmtotiff", "tiffset", "pamflip"},
     "pnmtotiff src8.ppm > in.tif && tiffset -s 274 3 in.tif",
     "in.tif",
     "pamflip -r180 src8.ppm > ref.pnm"},
    {"tiff_orientation_transposed",
     {"pnmtotiff", "tiffset", "pamflip"},
     "pnmtotiff src8.ppm > in.tif && tiffset -s 274 5 in.tif",
     "in.tif",
     "pamflip -xy src8.ppm > ref.pnm"},
    {"tiff_orientation_clockwise",
     {"pnmtotiff", "tiffset", "pamflip"},
     "pnmtotiff src8.ppm > in.tif && tiffset -s 274 6 in.tif",
     "in.tif",
     "pamflip -cw src8.ppm > ref.pnm"},
    {"tiff_orientation_counter_clockwise",
     {"pnmtotiff", "tiffset", "pamflip"},
     "pnmtotiff src8.ppm > in.tif && tiffset -s 274 8 in.tif",
     "in.tif",
     "pamflip -ccw src8.ppm > ref.pnm"},
    {"webp_lossless",
     {"cwebp", "dwebp"},
     "cwebp -quiet -lossless src8.ppm -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    {"webp_lossy",
     {"cwebp", "dwebp"},
     "cwebp -quiet -q 70 src8.ppm -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    {"webp_lossy_alpha",
     {"pamtopng", "cwebp", "dwebp"},
     "pamtopng rgba8.pam > a.png && cwebp -quiet -q 60 a.png -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    {"webp_lossless_alpha",
     {"pamtopng", "cwebp", "dwebp"},
     "pamtopng rgba8.pam > a.png && cwebp -quiet -lossless -exact a.png -o in.webp",
     "in.webp",
     "dwebp -quiet in.webp -pam -o ref.pam"},
    // Lossless frames: the first frame is the first picture exactly.
    {"webp_animation_first_frame",
     {"pnmtopng", "img2webp"},
     "pnmtopng src8.ppm > f1.png && pnmtopng other8.ppm > f2.png && img2webp -lossless f1.png f2.png -o in.webp",
     "in.webp",
     "cp src8.ppm ref.pnm"},
    {"heic",
     {"pnmtopng", "heif-enc", "heif-convert", "pngtopnm"},
     "pnmtopng src8.ppm > s.png && heif-enc -q 60 s.png -o in.heic",
     "in.heic",
     "heif-convert in.heic r.png && pngtopnm r.png > ref.pnm"},
    {"heic_alpha",
     {"pamtopng", "heif-enc", "heif-convert", "pngtopnm"},
     "pamtopng rgba8.pam > s.png && heif-enc -q 60 s.png -o in.heic",
     "in.heic",
     "heif-convert in.heic r.png && pngtopnm r.png > ref.pnm && pngtopnm -alpha r.png > alpha.pgm",
     true},
    {"avif",
     {"pnmtopng", "heif-enc", "heif-convert", "pngtopnm"},
     "pnmtopng src8.ppm > s.png && heif-enc -q 60 s.png -o in.avif",
     "in.avif",
     "heif-convert in.avif r.png && pngtopnm r.png > ref.pnm"},
};

// The fixture holds no state: a row of kReferenceCases arrives through GetParam, and the test body
// makes its own directory. Rows therefore can't see one another's files and may run in any order
// or alone.
class ReferenceDecoder : public ::testing::TestWithParam<TReferenceCase> {};

// The order matters: the sources are written first, ReferencePixels then works from them and the
// row's commands, and the picture is loaded last, because the input file doesn't exist until the
// tools have made it.
TEST_P(ReferenceDecoder, GivesTheToolsPixels)
{
    const TReferenceCase& c = GetParam();
    // GTEST_SKIP returns from the test body, so the first absent tool ends this row as skipped,
    // not failed, before any file is written.
    for (const char* tool : c.Tools)
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    TempDir dir;
    // A fatal assertion inside a helper leaves just that helper. The wrapper turns it into a
    // return from this test too, so a source that could not be written is not followed by
    // comparisons against an unfilled bitmap.
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    TBitmap expected;
    ASSERT_NO_FATAL_FAILURE(ReferencePixels(dir, c, expected));

    // The reader is chosen by LoadPicture from the file itself: the row png_named_jpg hands it a
    // PNG called in.jpg and expects the PNG pixels.
    const TLoadedPicture loaded = LoadPicture(dir.File(c.Input));
    // FirstDifference gives an empty text for equal pictures, so comparing with "" makes a failure
    // print where the pictures part instead of dumping two bitmaps.
    EXPECT_EQ(FirstDifference(loaded.Bitmap, expected), "");
    // The top byte is checked apart from the colours because bitmap equality elsewhere in these
    // tests compares whole words; a reader leaving alpha there would break those comparisons.
    // ASSERT stops at the first bad pixel, so one fault doesn't print a line for each pixel.
    for (std::size_t i = 0; i < loaded.Bitmap.PixelCount(); ++i)
        ASSERT_EQ(loaded.Bitmap.Bits()[i] >> 24, 0u) << "the fourth byte is 0";
}

// The row name becomes the last part of the test name, as in
// Tools/ReferenceDecoder.GivesTheToolsPixels/png_rgb8, which lets one row be run by a filter.
// GoogleTest wants these names unique and made of letters, digits and underscores, so a new row
// must keep to that.
INSTANTIATE_TEST_SUITE_P(Tools, ReferenceDecoder, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- sample rules, worked values ------------------------------------------------------

TEST(SampleRules, SixteenBitsRoundToNearest)
{
    // The inputs sit in pairs on either side of a rounding step. Near the top, 65407 / 257 =
    // 254.502 goes to 255 while 65406 / 257 = 254.498 goes to 254; in the middle, 32767 gives
    // 127.498 and 32768 gives 127.502, so they part into 127 and 128. Exact multiples such as 257
    // and 32896 = 128 * 257 must come back unchanged.
    struct Case {
        uint32_t In, Out;
    };
    // 128 / 257 = 0.498 -> 0; 129 / 257 = 0.502 -> 1; 385 / 257 = 1.498 -> 1.
    const Case cases[] = {{0, 0},       {128, 0},     {129, 1},     {257, 1},     {385, 1},
                          {386, 2},     {65535, 255}, {65407, 255}, {65406, 254}, {65278, 254},
                          {65277, 254}, {32896, 128}, {32767, 127}, {32768, 128}};
    for (const Case& c : cases) EXPECT_EQ(Sample16To8(c.In), c.Out) << c.In;
}

// The 127 added before the division makes it round to nearest. For c = 100, a = 128: 12800 + 255 *
// 127 + 127 = 45312, and 45312 div 255 = 177. For c = 10, a = 254: 2540 + 255 + 127 = 2922, giving
// 11. Opaque samples stay as they are, and alpha 0 gives white whatever the colour.
TEST(SampleRules, AlphaFlattensOverWhite)
{
    struct Case {
        uint32_t C, A, Out;
    };
    // (c * a + 255 * (255 - a) + 127) div 255
    const Case cases[] = {{0, 0, 255},     {0, 255, 0},   {200, 255, 200}, {0, 128, 127},
                          {100, 128, 177}, {255, 1, 255}, {0, 1, 254},     {10, 254, 11}};
    for (const Case& c : cases) EXPECT_EQ(FlattenOverWhite(c.C, c.A), c.Out) << c.C << " " << c.A;
    // The same rule through the four-byte form, with bytes in the order red, green, blue, alpha.
    // Unequal colours show a swapped channel: 0 -> 127, 100 -> 177, and 255 stays 255 because
    // white over white is white.
    const uint8_t rgba[4] = {0, 100, 255, 128};
    EXPECT_EQ(WordOfRgbaBytes(rgba), RgbWord(127, 177, 255));
}

// 16-bit samples read by each reader, against v8 = round(v16 / 257) worked
// by hand: 0x0080 = 128 -> 0.498 -> 0, 0x0081 -> 0.502 -> 1, 0x00FF -> 0.99 -> 1
// (a truncation gives 0), 0x7F80 = 127 * 257 + 1 -> 127, 0x7FFF -> 127.498 ->
// 127, 0x8000 -> 127.502 -> 128, 0xFF00 -> 254.008 -> 254 (the high byte is 255).
TEST(SampleRules, ReadersRoundSixteenBitSamplesAsWorkedOut)
{
    // The two arrays go in step: want[i] is the 8-bit value for in[i]. Each value becomes one
    // pixel of a picture one row high, so the column number in a failure leads straight back to
    // the sample.
    const uint32_t in[] = {0x7F7F, 0x7F80, 0x8080, 0x00FF, 0x0080, 0x0081, 0xFF00, 0x7FFF, 0x8000, 0xFFFF, 0};
    const uint32_t want[] = {127, 127, 128, 1, 0, 1, 254, 127, 128, 255, 0};
    const int32_t n = int32_t(std::size(in));
    TempDir dir;
    std::string pgm = "P5\n" + std::to_string(n) + " 1\n65535\n";
    // A PGM with a maximum above 255 stores two bytes per sample, high byte first, whatever the
    // machine. Writing them the other way round would turn 0x0080 into 0x8000 and test other
    // values than the ones worked out above.
    for (uint32_t v : in) pgm += {char(v >> 8), char(v)};
    WriteBytes(dir.File("g.pgm"), std::vector<uint8_t>(pgm.begin(), pgm.end()));
    std::vector<std::string> files;
    // The PNG part joins the list when pnmtopng is there and succeeds. The TIFF files below come
    // from WriteTiff and need no tool, so the test still checks that reader on a machine without
    // netpbm.
    if (HaveTool("pnmtopng") && RunTool("cd " + dir.Path().string() + " && pnmtopng g.pgm > g.png"))
        files.push_back("g.png");
    // Both byte orders hold the same sample values, so a reader that forgets to swap fails on one
    // of the two: 0x00FF read the wrong way round is 0xFF00, which gives 254 instead of 1.
    for (const bool bigEndian : {false, true}) {
        const std::string name = bigEndian ? "rgb_mm.tif" : "rgb_ii.tif";
        // The callback ignores the row and the channel, so red, green and blue carry the same
        // sample. That lets the colour and the grey files share one expected word per column.
        ASSERT_NO_FATAL_FAILURE(WriteTiff(dir.File(name), n, 1, {16, 3, PHOTOMETRIC_RGB, false, false, bigEndian},
                                          [&](int32_t x, int32_t, int) { return in[x]; }));
        files.push_back(name);
        const std::string grey = bigEndian ? "grey_mm.tif" : "grey_ii.tif";
        ASSERT_NO_FATAL_FAILURE(WriteTiff(dir.File(grey), n, 1,
                                          {16, 1, PHOTOMETRIC_MINISBLACK, false, false, bigEndian},
                                          [&](int32_t x, int32_t, int) { return in[x]; }));
        files.push_back(grey);
    }
    for (const std::string& file : files) {
        const TBitmap got = LoadPictureFile(dir.File(file));
        // The width is asserted before the loop, since the pixels are read up to column n - 1 and
        // a narrower picture would be read past its end.
        ASSERT_EQ(got.Width(), n) << file;
        for (int32_t x = 0; x < n; ++x)
            EXPECT_EQ(got.Pixel(x, 0), RgbWord(int(want[x]), int(want[x]), int(want[x])))
                << file << " " << std::hex << in[x];
    }
}

// Deep HEIF and AVIF samples: v8 = (v * 255 + max div 2) div max. At 10 bits
// 3 -> 0.748 -> 1 (truncating or shifting gives 0), 2 -> 0.499 -> 0,
// 1020 -> 254.25 -> 254 (shifting gives 255), 514 -> 128.12 -> 128,
// 513 -> 127.87 -> 128 (truncating gives 127); at 12 bits 4086 -> 254.44 -> 254.
TEST(SampleRules, DeepHeifSamplesRoundToNearest)
{
    struct Case {
        uint32_t V, Max, Out;
    };
    // Samples above the stated maximum are held at 255: 1100 of 1023 would otherwise give 274,
    // which does not fit a byte. The 16-bit pair lies either side of the middle: (32767 * 255 +
    // 32767) div 65535 = 127 and (32768 * 255 + 32767) div 65535 = 128. At 12 bits the first step
    // up lies between 8 (4087 div 4095 = 0) and 9 (4342 div 4095 = 1).
    const Case cases[] = {{0, 1023, 0},      {2, 1023, 0},        {3, 1023, 1},       {513, 1023, 128},
                          {1020, 1023, 254}, {1023, 1023, 255},   {1100, 1023, 255},  {65535, 1023, 255},
                          {8, 4095, 0},      {9, 4095, 1},        {2056, 4095, 128},  {4086, 4095, 254},
                          {4095, 4095, 255}, {32767, 65535, 127}, {32768, 65535, 128}};
    for (const Case& c : cases) EXPECT_EQ(DeepSampleTo8(c.V, c.Max), c.Out) << c.V << " of " << c.Max;
}

// A 10-bit HEIC from heif-enc: heif-convert's 16-bit PNG holds each sample
// shifted up 6 bits, so the 10-bit value is read back from it and rounded by
// the rule above, computed here on its own.
TEST(HeifReader, TenBitSamplesAreRoundedToEightBits)
{
    for (const char* tool : {"pnmtopng", "heif-enc", "heif-convert", "pngtopnm"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    // The source has 16-bit samples so that the encoder has real detail to cut down to 10 bits. An
    // 8-bit source would leave out many of the 10-bit values where rounding and truncating differ.
    WriteBytes(dir.File("s.pam"), PamOf(24, 16, 3, 65535, Rgb16));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() +
                        " && pamtopnm s.pam | pnmtopng > s.png && heif-enc -b 10 -q 90 s.png -o in.heic && "
                        "heif-convert in.heic r.png && pngtopnm r.png > ref.pnm"));
    const TPnm ref = ReadPnm(dir.File("ref.pnm"));
    // If the converter wrote 8 bits, the low bits would already be lost and the 10-bit value could
    // not be won back, so the test ends here instead of comparing with a wrong expectation.
    ASSERT_EQ(ref.MaxVal, 65535u) << "heif-convert kept 8 bits";
    TBitmap expected(ref.Width, ref.Height);
    for (int32_t y = 0; y < ref.Height; ++y)
        for (int32_t x = 0; x < ref.Width; ++x) {
            uint32_t c[3];
            for (int i = 0; i < 3; ++i) {
                // A sample shifted up 6 bits has its low 6 bits clear: the largest, 1023, is
                // stored as 65472. A converter that stretched to the full 16 bits would give 65535
                // there, and the shift back below would no longer be exact, so the layout is
                // proved for each sample first.
                ASSERT_EQ(ref.At(x, y, i) & 63, 0u) << "not a 10-bit sample shifted up";
                // Half of 1023, rounded down to 511, is added before dividing. The stored 65472
                // gives 1023 and then (260865 + 511) div 1023 = 255; the stored 192 gives 3 and
                // then (765 + 511) div 1023 = 1.
                c[i] = ((ref.At(x, y, i) >> 6) * 255 + 511) / 1023;
            }
            expected.ScanLine(y)[x] = RgbWord(int(c[0]), int(c[1]), int(c[2]));
        }
    EXPECT_EQ(FirstDifference(LoadPictureFile(dir.File("in.heic")), expected), "");
}

// ---- TIFF layouts libtiff's RGBA reader does not take ------------------------------------

uint32_t Cmyk8(int32_t x, int32_t y, int c)
{
    // The four inks follow different formulas, so swapped planes, rows or columns change the
    // result. Values wrap at 256: at x = 36, y = 20 the first ink is 252 + 60 = 312, stored as 56.
    // The index is tested before the array is read, because layouts with alpha ask for a fifth
    // sample, which is a constant 0x80.
    const uint32_t v[4] = {uint32_t(x * 7 + y * 3), uint32_t(y * 11 + x), uint32_t(x * y * 5), uint32_t((x + y) * 9)};
    return c < 4 ? v[c] & 0xFF : 0x80;
}

// A 16-bit CMYK picture (its samples v * 257) gives the pixels libtiff's own
// 8-bit CMYK conversion gives its 8-bit twin, in every layout.
TEST(TiffReader, SixteenBitCmykGivesItsEightBitTwinsPixels)
{
    for (const char* tool : {"tiff2rgba", "tifftopnm"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    const int32_t width = 37, height = 21;  // tiles and strips cut at the edges
    // The 8-bit twin is the bridge to the tools: tiff2rgba reads it, and its output becomes the
    // expectation for the 16-bit files below.
    ASSERT_NO_FATAL_FAILURE(WriteTiff(dir.File("cmyk8.tif"), width, height, {8, 4, PHOTOMETRIC_SEPARATED}, Cmyk8));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && tiff2rgba -n cmyk8.tif r.tif && tifftopnm r.tif > ref.pnm"));
    const TBitmap expected = ExpectedFromPnm(ReadPnm(dir.File("ref.pnm")));
    // Our own reading of the 8-bit file is checked first and fatally. A failure further down then
    // points at the 16-bit path and not at the ink conversion both share.
    ASSERT_EQ(FirstDifference(LoadPictureFile(dir.File("cmyk8.tif")), expected), "");

    struct Case {
        const char* Name;
        TTiffLayout Layout;
    };
    // After bits, samples and colour model come three switches, for separate planes, tiles and
    // big-endian order, and then the kind of extra sample. The layouts with alpha have five
    // samples but share the expectation of the four-ink ones, so the fifth sample, 0x80
    // throughout, must not change the colours.
    const Case cases[] = {
        {"strips", {16, 4, PHOTOMETRIC_SEPARATED}},
        {"strips_big_endian", {16, 4, PHOTOMETRIC_SEPARATED, false, false, true}},
        {"separate_strips", {16, 4, PHOTOMETRIC_SEPARATED, true}},
        {"tiles_big_endian", {16, 4, PHOTOMETRIC_SEPARATED, false, true, true}},
        {"separate_tiles", {16, 4, PHOTOMETRIC_SEPARATED, true, true}},
        {"with_alpha", {16, 5, PHOTOMETRIC_SEPARATED, false, false, false, EXTRASAMPLE_UNASSALPHA}},
        {"separate_with_alpha", {16, 5, PHOTOMETRIC_SEPARATED, true, true, false, EXTRASAMPLE_UNASSALPHA}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.Name) + ".tif");
        // Multiplying by 257 repeats the byte, 0xAB becoming 0xABAB, and rounding to 8 bits gives
        // back exactly the twin's ink: 171 * 257 / 257 = 171. The largest, 255 * 257 = 65535, just
        // fits. Any difference is therefore a matter of layout, not of rounding.
        ASSERT_NO_FATAL_FAILURE(
            WriteTiff(path, width, height, c.Layout, [](int32_t x, int32_t y, int i) { return Cmyk8(x, y, i) * 257; }));
        EXPECT_EQ(FirstDifference(LoadPictureFile(path), expected), "") << c.Name;
    }
}

// The 16-bit inks are rounded to 8 bits (as above), then turned to RGB as
// libtiff turns 8-bit ones: r = (255 - k) * (255 - c) div 255.
TEST(TiffReader, SixteenBitCmykWorkedValues)
{
    struct Case {
        uint32_t C, M, Y, K;
        uint32_t R, G, B;
    };
    // The last row puts both steps together: 0x7F7F and 0x7F80 become 127, so 255 * 128 div 255 =
    // 128 for red and green, while 0x8080 becomes 128 and gives 127 for blue. In the row before
    // it, the missing magenta leaves 127 * 255 div 255 = 127 and the full yellow leaves 0.
    const Case cases[] = {
        {0, 0, 0, 0, 255, 255, 255},
        {0, 0, 0, 0xFFFF, 0, 0, 0},
        // 0x0080 -> 0, 0x0081 -> 1, 0xFF00 -> 254: 255, 254, 1 (truncating gives 255, 255, 0).
        {0x0080, 0x0081, 0xFF00, 0, 255, 254, 1},
        // k = 255 - 128 = 127; c = 63: 127 * 192 / 255 = 95.6 -> 95 (rounding gives 96).
        {63 * 257, 0, 0xFFFF, 0x8080, 95, 127, 0},
        // 0x7F7F, 0x7F80 -> 127; 0x8080 -> 128.
        {0x7F7F, 0x7F80, 0x8080, 0, 128, 128, 127},
    };
    TempDir dir;
    const int32_t n = int32_t(std::size(cases));
    ASSERT_NO_FATAL_FAILURE(
        WriteTiff(dir.File("c.tif"), n, 1, {16, 4, PHOTOMETRIC_SEPARATED}, [&](int32_t x, int32_t, int i) {
            // The column picks the row of cases, and the sample number picks the ink in the order
            // C, M, Y, K. One file thus holds the whole table, one pixel for each case.
            const Case& c = cases[x];
            return i == 0 ? c.C : i == 1 ? c.M : i == 2 ? c.Y : c.K;
        }));
    const TBitmap got = LoadPictureFile(dir.File("c.tif"));
    ASSERT_EQ(got.Width(), n);
    for (int32_t x = 0; x < n; ++x)
        EXPECT_EQ(got.Pixel(x, 0), RgbWord(int(cases[x].R), int(cases[x].G), int(cases[x].B))) << "case " << x;
}

// A half-transparent pixel is laid over white: unassociated (200, 100, 0, 128)
// is premultiplied to (200 * 128 + 127) div 255 = 100, then 100 + 255 - 128 = 227;
// 100 -> 50 + 127 = 177; 0 -> 127. Associated (100, 50, 0, 128) is the same
// pixel. Over black it would be (100, 50, 0).
TEST(TiffReader, AlphaIsLaidOverWhite)
{
    struct Case {
        const char* Name;
        TTiffLayout Layout;
        uint32_t Rgba[4];
    };
    // Rgba lists the samples as they are stored, alpha last, so the grey rows use two entries:
    // {200, 128} is grey 200 with alpha 128. The 16-bit rows multiply by 257, which brings them
    // back to the same 8-bit numbers and so to the same expected pixel.
    const Case cases[] = {
        {"unassociated", {8, 4, PHOTOMETRIC_RGB, false, false, false, EXTRASAMPLE_UNASSALPHA}, {200, 100, 0, 128}},
        {"associated", {8, 4, PHOTOMETRIC_RGB, false, false, false, EXTRASAMPLE_ASSOCALPHA}, {100, 50, 0, 128}},
        {"unassociated16_separate",
         {16, 4, PHOTOMETRIC_RGB, true, false, true, EXTRASAMPLE_UNASSALPHA},
         {200 * 257, 100 * 257, 0, 128 * 257}},
        {"grey_unassociated", {8, 2, PHOTOMETRIC_MINISBLACK, false, false, false, EXTRASAMPLE_UNASSALPHA}, {200, 128}},
        {"grey_associated", {8, 2, PHOTOMETRIC_MINISBLACK, false, false, false, EXTRASAMPLE_ASSOCALPHA}, {100, 128}},
        {"grey16_unassociated",
         {16, 2, PHOTOMETRIC_MINISBLACK, false, false, false, EXTRASAMPLE_UNASSALPHA},
         {200 * 257, 128 * 257}},
        {"grey_unassociated_separate",
         {8, 2, PHOTOMETRIC_MINISBLACK, true, false, false, EXTRASAMPLE_UNASSALPHA},
         {200, 128}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.Name) + ".tif");
        // The three return expressions have to be of one type for the lambda's return type to be
        // deduced, which is why the zeros are written 0u.
        ASSERT_NO_FATAL_FAILURE(WriteTiff(path, 3, 2, c.Layout, [&](int32_t x, int32_t, int i) {
            // Left: the half-transparent pixel; middle: fully transparent; right: opaque black.
            const uint32_t top = c.Layout.Bits == 16 ? 65535 : 255;
            // Here the alpha is 0 but the colour is not: 3 * 255 / 5 = 153. With unassociated
            // alpha the colour is multiplied away. With associated alpha the rule above gives 153
            // + 255 - 0 = 408, which has to be held at 255 for the pixel to come out white, as
            // expected below.
            if (x == 1) return i == c.Layout.Samples - 1 ? 0u : 3 * top / 5;
            if (x == 2) return i == c.Layout.Samples - 1 ? top : 0u;
            return c.Rgba[i];
        }));
        const TBitmap got = LoadPictureFile(path);
        // Both grey forms end at the same word as red does: 200 premultiplied is 100, and 100 +
        // 255 - 128 = 227. Two samples mean grey with alpha, so the sample count is enough to
        // choose the expectation.
        const uint32_t half = c.Layout.Samples == 2 ? RgbWord(227, 227, 227) : RgbWord(227, 177, 127);
        // Two rows are compared although they hold the same samples, so a wrong row stride or a
        // plane that starts at the wrong place shows in the second one.
        for (int32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(got.Pixel(0, y), half) << c.Name;
            EXPECT_EQ(got.Pixel(1, y), RgbWord(255, 255, 255)) << c.Name;
            EXPECT_EQ(got.Pixel(2, y), RgbWord(0, 0, 0)) << c.Name;
        }
    }
}

// Where the first value of an IFD0 entry (SHORT or LONG) lies in a little-endian TIFF.
std::size_t FirstValueAt(const std::vector<uint8_t>& file, uint32_t tag)
{
    auto u16 = [&](std::size_t at) { return std::size_t(file[at] | (file[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    const std::size_t ifd = u32(4);
    // The count of entries takes 2 bytes and each entry 12, so entry i ends at ifd + 14 + 12 * i,
    // and the loop stops before an entry that would run past the end. With the directory at 8,
    // entry 0 covers bytes 10 to 21 and needs a file of 22 bytes.
    for (std::size_t i = 0, n = ifd + 2 <= file.size() ? u16(ifd) : 0; i < n && ifd + 14 + 12 * i <= file.size(); ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        // TIFF keeps values of up to 4 bytes in the entry itself and otherwise stores an offset
        // there. One SHORT takes 2 bytes and lies at the entry's byte 8; three LONG strip offsets
        // take 12, so the field is followed to where they lie. Types other than SHORT are taken as
        // 4 bytes wide.
        if (u16(at) == tag) return u32(at + 4) * (u16(at + 2) == 3 ? 2 : 4) <= 4 ? at + 8 : u32(at + 8);
    }
    return file.size();
}

// An Orientation outside 1-8 means nothing: the picture opens as stored, as
// the JPEG, PNG and WebP readers open it; a picture whose data is cut still fails.
TEST(TiffReader, OrientationOutsideOneToEightOpensAsStored)
{
    for (const char* tool : {"pnmtotiff", "tiffset"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteSources(dir));
    // Setting the orientation to 1 changes nothing in the picture but makes sure the tag has an
    // entry, whose two bytes the loop can then overwrite.
    ASSERT_TRUE(
        RunTool("cd " + dir.Path().string() + " && pnmtotiff -truecolor src8.ppm > in.tif && tiffset -s 274 1 in.tif"));
    const std::vector<uint8_t> stored = ReadBytes(dir.File("in.tif"));
    const TBitmap expected = ExpectedFromPnm(ReadPnm(dir.File("src8.ppm")));
    for (const uint32_t orientation : {0u, 9u, 65535u}) {
        std::vector<uint8_t> file = stored;
        const std::size_t at = FirstValueAt(file, 274);
        ASSERT_LT(at + 2, file.size());
        // The low byte goes first, as the file is little-endian: 9 is written as 09 00 and 65535
        // as FF FF. The size of the file and its offsets stay as they were.
        file[at] = uint8_t(orientation), file[at + 1] = uint8_t(orientation >> 8);
        EXPECT_EQ(FirstDifference(DecodeTiff(file.data(), file.size()), expected), "") << orientation;
        // The first strip said to lie past the end of the file.
        const std::size_t strip = FirstValueAt(file, 273);
        ASSERT_LT(strip + 4, file.size());
        // This is the top byte of a four-byte little-endian offset, so the strip now starts at
        // 0x70000000 or beyond, about 1.9 thousand million bytes in. It is done after the good
        // decode, on the same bytes, so the strip offset is the one difference between the reading
        // that works and the one that must throw.
        file[strip + 3] = 0x70;
        EXPECT_THROW(DecodeTiff(file.data(), file.size()), EFormatError) << orientation;
    }
}

// ---- writers ----------------------------------------------------------------------------

TEST(PictureWriters, PngAndTiffGiveThePixelsBackToTheTools)
{
    // Noise, and a picture of flat runs and steps: the run-length deflate
    // and the Paeth rows PNG is written with must give both back exactly.
    for (const TBitmap& source : {NoisePicture(71, 33, 8), GradientPicture(71, 33)}) {
        TempDir dir;
        TBitmap picture = source;
        // The loaders give words with a zero top byte, and the comparisons below look at whole
        // words. Without the mask, bytes from the generator that no RGB file carries could make an
        // exact round trip look wrong.
        for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] &= 0xFFFFFF;
        WriteBytes(dir.File("want.ppm"), PpmOf(picture));
        SavePictureFile(dir.File("out.png"), picture, TPictureFormat::Png);
        SavePictureFile(dir.File("out.tif"), picture, TPictureFormat::Tiff);
        // Our own readers come first and need no tool. The tools afterwards catch what a round
        // trip can't: a writer and a reader that share the same mistake would still agree with
        // each other.
        EXPECT_TRUE(LoadPictureFile(dir.File("out.png")) == picture);
        EXPECT_TRUE(LoadPictureFile(dir.File("out.tif")) == picture);
        const std::string cd = "cd " + dir.Path().string() + " && ";
        if (HaveTool("pngtopnm")) {
            ASSERT_TRUE(RunTool(cd + "pngtopnm out.png > png.ppm"));
            // Whole files are compared, header included, so want.ppm has to be laid out as the
            // tools write a PPM.
            EXPECT_EQ(ReadBytes(dir.File("png.ppm")), ReadBytes(dir.File("want.ppm")));
        }
        if (HaveTool("tifftopnm") && HaveTool("tiffinfo")) {
            ASSERT_TRUE(RunTool(cd + "tifftopnm out.tif > tif.ppm"));
            EXPECT_EQ(ReadBytes(dir.File("tif.ppm")), ReadBytes(dir.File("want.ppm")));
            ASSERT_TRUE(RunTool(cd + "tiffinfo out.tif > info.txt"));
            const std::vector<uint8_t> info = ReadBytes(dir.File("info.txt"));
            // The pixels would be right without compression too, so the compression is looked up
            // in what tiffinfo prints about the file.
            EXPECT_NE(std::string(info.begin(), info.end()).find("AdobeDeflate"), std::string::npos);
        }
    }
}

// The same metadata goes through the PNG and the TIFF writer and is read back by our decoders. For
// TIFF the profile and the XMP packet are compared.
TEST(PictureWriters, CarryTheIccProfileAndTheExifBlock)
{
    TPictureMetadata metadata;
    metadata.Icc = MinimalRgbProfile();
    // The length is given because the text holds zero bytes, at which a plain C string would end
    // after "MM". The 14 bytes are the 8-byte TIFF header, a 2-byte entry count of 0 and a 4-byte
    // offset of 0 to a next directory.
    metadata.Exif = std::string("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14);  // header and an empty IFD0
    metadata.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const TBitmap picture = GradientPicture(9, 7);

    TPictureMetadata fromPng;
    const std::vector<uint8_t> png = EncodePng(picture, &metadata);
    DecodePng(png.data(), png.size(), &fromPng);
    EXPECT_EQ(fromPng.Icc, metadata.Icc);
    EXPECT_EQ(fromPng.Exif, metadata.Exif);
    EXPECT_EQ(fromPng.Xmp, metadata.Xmp);

    TPictureMetadata fromTiff;
    const std::vector<uint8_t> tiff = EncodeTiff(picture, &metadata);
    DecodeTiff(tiff.data(), tiff.size(), &fromTiff);
    EXPECT_EQ(fromTiff.Icc, metadata.Icc);
    EXPECT_EQ(fromTiff.Xmp, metadata.Xmp);

    // A profile libpng refuses is left out; the picture is still written.
    TPictureMetadata badProfile = metadata;
    // Six hundred letters are no ICC profile. Leaving it out must cost nothing else: the pixels
    // equal those of the file with the good profile, and the Exif block is still there.
    badProfile.Icc = std::string(600, 'p');
    TPictureMetadata fromBad;
    const std::vector<uint8_t> withoutProfile = EncodePng(picture, &badProfile);
    EXPECT_TRUE(DecodePng(withoutProfile.data(), withoutProfile.size(), &fromBad) == DecodePng(png.data(), png.size()));
    EXPECT_TRUE(fromBad.Icc.empty());
    EXPECT_EQ(fromBad.Exif, metadata.Exif);

    // Without metadata, none is written.
    TPictureMetadata none;
    const std::vector<uint8_t> plain = EncodePng(picture);
    DecodePng(plain.data(), plain.size(), &none);
    EXPECT_TRUE(none.Icc.empty() && none.Exif.empty() && none.Xmp.empty());
}

// A failed write leaves an existing file as it was and no temporary behind.
TEST(PictureWriters, AFailedWriteKeepsTheExistingFile)
{
    TempDir dir;
    const std::string path = dir.File("keep.png");
    WriteBytes(path, {1, 2, 3});
    // An empty bitmap makes both writers throw, and the target already exists with known bytes, so
    // any write that began in place would show.
    EXPECT_THROW(SavePictureFile(path, TBitmap(), TPictureFormat::Png), EFormatError);
    EXPECT_THROW(SavePictureFile(path, TBitmap(), TPictureFormat::Tiff), EFormatError);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    // The directory is counted, not searched for a particular name, so a leftover temporary is
    // noticed whatever it is called: one entry means just keep.png.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// A store holding a TIFF structure as its Exif APP1 and a profile as one ICC chunk.
TSegmentStore StoreOf(const std::vector<uint8_t>& tiff, const std::vector<uint8_t>& profile)
{
    // The Exif segment is the six bytes "Exif", 0, 0 followed by the TIFF structure, so offsets
    // inside the structure count from its own first byte and the caller can pass a bare block.
    std::vector<TJpegSegment> segments;
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    segments.push_back({kApp1Marker, exif});
    if (!profile.empty()) {
        // The chunk header is the name with its ending zero, 12 bytes, then chunk number 1 of 1 in
        // all. A longer profile would need splitting, as a JPEG segment holds less than 64 KiB.
        // With an empty profile there is no APP2 segment.
        std::vector<uint8_t> chunk = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
        chunk.insert(chunk.end(), profile.begin(), profile.end());
        segments.push_back({kApp2Marker, chunk});
    }
    TSegmentStore store;
    store.Assign(std::move(segments));
    return store;
}

// Just the source size is set and the other options keep their defaults, since these tests call
// MetadataForResult directly and write no file.
TResultFileOptions SourceOf(int32_t width, int32_t height)
{
    TResultFileOptions options;
    options.SourceWidth = width;
    options.SourceHeight = height;
    return options;
}

// The result is half the source each way, 50 x 40 from 100 x 80, so an Exif block copied unchanged
// would still show 100 and 80. The sizes are distinct, so a swap of width and height is seen as
// well.
TEST(PictureWriters, ExifDimensionsArePatchedForTheResult)
{
    // A little-endian block: IFD0 with an Exif pointer, the Exif IFD with the pixel sizes (LONG).
    const std::vector<uint8_t> block = {'I', 'I', 42,   0,    8, 0, 0, 0, 1, 0,    0x69, 0x87, 4, 0, 1, 0, 0, 0,   26,
                                        0,   0,   0,    0,    0, 0, 0, 2, 0, 0x02, 0xA0, 4,    0, 1, 0, 0, 0, 100, 0,
                                        0,   0,   0x03, 0xA0, 4, 0, 1, 0, 0, 0,    80,   0,    0, 0, 0, 0, 0, 0};
    // An RGB profile in one APP2 chunk: "RGB " at byte 16 of the profile.
    std::vector<uint8_t> profile(132, 0);
    std::copy_n("RGB ", 4, profile.begin() + 16);
    const TPictureMetadata result = MetadataForResult(TBitmap(50, 40), StoreOf(block, profile), SourceOf(100, 80));
    EXPECT_EQ(result.Icc, std::string(profile.begin(), profile.end()));
    // The size is checked before the bytes are read and says that the patch is made in place. The
    // width entry starts at byte 28 and the height entry at byte 40; a value lies 8 bytes into its
    // entry, hence bytes 36 and 48. Both numbers are below 256, so the low byte is enough.
    ASSERT_EQ(result.Exif.size(), block.size());
    EXPECT_EQ(uint8_t(result.Exif[36]), 50);
    EXPECT_EQ(uint8_t(result.Exif[48]), 40);
}

// The loader turns a picture upright, so a result written with the source's
// Exif must not ask viewers to turn it again.
TEST(PictureWriters, ResultMetadataSaysUpright)
{
    // II*, IFD0 at 8 with one entry: Orientation (0x0112), SHORT, 1 value, 6.
    const std::vector<uint8_t> block = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                        0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
    // The hand-made block is read first with the same function: if it did not say 6 to begin with,
    // the 1 expected below would prove nothing.
    ASSERT_EQ(ReadExifOrientation(block.data(), block.size()), 6);
    const TPictureMetadata result = MetadataForResult(TBitmap(50, 40), StoreOf(block, {}), SourceOf(100, 80));
    ASSERT_EQ(result.Exif.size(), block.size());
    EXPECT_EQ(ReadExifOrientation(reinterpret_cast<const uint8_t*>(result.Exif.data()), result.Exif.size()), 1);
}

// ---- WebP writer ------------------------------------------------------------------------

// dwebp's reading of a WebP file as our words.
TBitmap DecodedByDwebp(const TempDir& dir, const std::vector<uint8_t>& webp)
{
    // in.webp and out.ppm are overwritten on each call, so one directory serves several calls, and
    // the result is held in memory before the next one. EXPECT stands here because GoogleTest's
    // fatal assertions can be used only in functions returning void.
    WriteBytes(dir.File("in.webp"), webp);
    EXPECT_TRUE(RunTool("cd " + dir.Path().string() + " && dwebp -quiet in.webp -ppm -o out.ppm"));
    const TPnm pnm = ReadPnm(dir.File("out.ppm"));
    TBitmap out(pnm.Width, pnm.Height);
    for (int32_t y = 0; y < pnm.Height; ++y)
        for (int32_t x = 0; x < pnm.Width; ++x)
            out.ScanLine(y)[x] = RgbWord(int(pnm.At(x, y, 0)), int(pnm.At(x, y, 1)), int(pnm.At(x, y, 2)));
    return out;
}

// The peak signal-to-noise ratio in decibels, over the three colour bytes; the top byte is left
// out. Higher is closer: if each channel is off by 1, the mean square is 1 and the result is 10 *
// log10(65025) = 48.1. Both pictures must be of the same size, since the loops follow the first
// one.
double Psnr(const TBitmap& a, const TBitmap& b)
{
    double sum = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int shift : {0, 8, 16}) {
                const double d = double((a.Pixel(x, y) >> shift) & 0xFF) - double((b.Pixel(x, y) >> shift) & 0xFF);
                sum += d * d;
            }
    const double mse = sum / (3.0 * double(a.PixelCount()));
    // Equal pictures would divide by zero, so 99 stands for "no difference". It stays out of reach
    // otherwise at the size used here: in a 96 x 64 picture, a single sample off by 1 gives about
    // 90.8.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Smooth ramps in each channel (no alpha byte): what lossy coding is for.
TBitmap SmoothPicture(int32_t width, int32_t height)
{
    // Red runs with x and green with y, each reaching 255 at the far edge, so both sides must be
    // at least 2 or the division is by zero. Blue divides by width + height and stops a little
    // short: at 96 x 64 the last pixel has 158 * 255 / 160 = 251.
    TBitmap bitmap(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.ScanLine(y)[x] = RgbWord(x * 255 / (width - 1), y * 255 / (height - 1),
                                            (x + y) * 255 / (width + height));
    return bitmap;
}

// Noise leaves the encoder no smooth areas to predict from, so a lossy step anywhere would change
// pixels. The file is read once by dwebp and once by our reader, and both must match the source
// exactly.
TEST(WebpWriter, LosslessGivesThePixelsBack)
{
    if (!HaveTool("dwebp")) GTEST_SKIP() << "dwebp is not installed";
    TempDir dir;
    TBitmap picture = NoisePicture(37, 21, 4);
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] &= 0xFFFFFF;
    const std::vector<uint8_t> webp = EncodeWebp(picture, 70, true);
    EXPECT_TRUE(DecodedByDwebp(dir, webp) == picture);
    EXPECT_TRUE(DecodeWebp(webp.data(), webp.size()) == picture);
}

// cwebp is the format's reference encoder: at the same quality it must
// reach the same fidelity (PSNR within 0.5 dB; its own PPM input path
// converts to YUV as ours does). The quality must matter: 90 is closer to the
// source than 20, and lossy at 90 is not lossless.
TEST(WebpWriter, LossyMatchesTheReferenceEncoderAtItsQuality)
{
    for (const char* tool : {"cwebp", "dwebp"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    const TBitmap picture = SmoothPicture(96, 64);
    WriteBytes(dir.File("src.ppm"), PpmOf(picture));
    double ours[2] = {0, 0};
    const int qualities[2] = {20, 90};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(qualities[i]);
        const std::string q = std::to_string(qualities[i]);
        ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && cwebp -quiet -q " + q + " src.ppm -o ref.webp"));
        // Both encoders' files pass through the same decoder and are measured against the same
        // source, so what is left between the two numbers comes from the encoding alone.
        const double reference = Psnr(DecodedByDwebp(dir, ReadBytes(dir.File("ref.webp"))), picture);
        ours[i] = Psnr(DecodedByDwebp(dir, EncodeWebp(picture, qualities[i], false)), picture);
        EXPECT_NEAR(ours[i], reference, 0.5);
    }
    // Three decibels is half the mean square error, a gap that quality 90 over quality 20 has to
    // exceed. The next line uses the 99 that Psnr gives for equal pictures: staying under it shows
    // that some detail was lost.
    EXPECT_GT(ours[1], ours[0] + 3);
    EXPECT_LT(ours[1], 99);
}

// The lossless mode is used so that the pixels can be compared exactly along with the metadata.
TEST(WebpWriter, CarriesTheIccProfileTheExifBlockAndTheXmpPacket)
{
    TPictureMetadata metadata;
    metadata.Icc = MinimalRgbProfile();
    metadata.Exif = std::string("MM\0*\0\0\0\x08\0\0\0\0\0\0", 14);
    metadata.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const TBitmap picture = SmoothPicture(9, 7);
    TPictureMetadata back;
    const std::vector<uint8_t> webp = EncodeWebp(picture, 80, true, &metadata);
    EXPECT_TRUE(DecodeWebp(webp.data(), webp.size(), &back) == picture);
    EXPECT_EQ(back.Icc, metadata.Icc);
    EXPECT_EQ(back.Exif, metadata.Exif);
    EXPECT_EQ(back.Xmp, metadata.Xmp);
    // A grey profile would describe colours the picture does not hold.
    metadata.Icc.replace(16, 4, "GRAY");
    // Bytes 16 to 19 of an ICC profile name its colour space, so that change alone makes it a grey
    // one. The variable back still holds the first file's profile, so the empty text expected here
    // also needs the decoder to clear what it was given. The Exif block must survive the dropped
    // profile.
    const std::vector<uint8_t> grey = EncodeWebp(picture, 80, true, &metadata);
    DecodeWebp(grey.data(), grey.size(), &back);
    EXPECT_EQ(back.Icc, "");
    EXPECT_EQ(back.Exif, metadata.Exif);
}

// The limits are tried on pictures one pixel high, which keeps the case cheap. 16383 passes and
// 16384 throws, so the check sits exactly at the edge. The quality cases use a small valid
// picture, so that the quality is the sole reason to refuse.
TEST(WebpWriter, RefusesWhatTheFormatCannotHold)
{
    EXPECT_THROW(EncodeWebp(TBitmap(), 70, false), EFormatError);
    // 16383 a side is the format's limit: one more is refused before encoding.
    EXPECT_THROW(EncodeWebp(TBitmap(16384, 1), 70, false), EFormatError);
    EXPECT_NO_THROW(EncodeWebp(TBitmap(16383, 1), 70, true));
    EXPECT_THROW(EncodeWebp(TBitmap(4, 4), 0, false), EFormatError);
    EXPECT_THROW(EncodeWebp(TBitmap(4, 4), 101, false), EFormatError);
}

// ---- the result writer ------------------------------------------------------------------

struct TWriteCase {
    const char* Name;
    TPictureFormat Format;
    bool Lossless;
};
// The Lossless flag changes between the two WebP rows, which take different encoding paths and so
// have to report progress and notice a cancel separately.
const TWriteCase kWriteCases[] = {
    {"jpeg", TPictureFormat::Jpeg, false},         {"png", TPictureFormat::Png, false},
    {"tiff", TPictureFormat::Tiff, false},         {"webp", TPictureFormat::Webp, false},
    {"webp_lossless", TPictureFormat::Webp, true}, {"bmp", TPictureFormat::Bmp, false},
};

// A cancel set before the write, or at its first progress report, stops it
// with ECancelled: the old file stays as it was and nothing else appears.
// Without a cancel the reports rise to the last row and the file is written.
TEST(ResultWriter, CancelStopsEveryFormatAndChangesNothing)
{
    // The height of 48 is the total that progress is expected to count up to below.
    const TBitmap result = NoisePicture(64, 48, 9);
    for (const TWriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.Name);
        for (const bool before : {true, false}) {
            SCOPED_TRACE(before ? "set before" : "set at the first report");
            TempDir dir;
            const std::string path = dir.File("old");
            WriteBytes(path, {1, 2, 3});
            // A fresh flag for each round, since the callback sets it: a flag left set by one
            // round would stop the next before it started.
            std::atomic<bool> cancel{before};
            int reports = 0;
            TResultFileOptions options;
            options.Format = c.Format;
            options.Lossless = c.Lossless;
            options.ViewMode = 50004;
            options.Cancel = &cancel;
            // The flag is raised from inside the report, as a user pressing cancel during the
            // write would do. The count shows how soon the writer looks at it: a second report
            // would mean that it went on after the cancel.
            options.Progress = [&](int32_t, int32_t) {
                ++reports;
                cancel = true;
            };
            EXPECT_THROW(WriteResultFile(path, result, TSegmentStore(), options), ECancelled);
            // A cancel set beforehand must stop the write before any report; one set at the first
            // report must stop it before the second.
            EXPECT_EQ(reports, before ? 0 : 1);
            EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
            // The old file must be the single entry, so a temporary that was begun has to be gone
            // by the time ECancelled arrives.
            EXPECT_EQ(
                std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
                1);
        }
        TempDir dir;
        // The flag is given but stays false, so this run takes the path that watches for a cancel,
        // not the one without a flag.
        std::atomic<bool> never{false};
        std::vector<std::pair<int32_t, int32_t>> reports;
        TResultFileOptions options;
        options.Format = c.Format;
        options.Lossless = c.Lossless;
        options.Cancel = &never;
        options.Progress = [&](int32_t done, int32_t total) { reports.emplace_back(done, total); };
        WriteResultFile(dir.File("new"), result, TSegmentStore(), options);
        ASSERT_FALSE(reports.empty());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            // The total must be the same in each report, whatever the format's encoder counts by
            // itself. The count may stand still between two reports but never go back, and it must
            // not pass the total.
            EXPECT_EQ(reports[i].second, 48);
            EXPECT_LE(reports[i].first, 48);
            if (i > 0) {
                EXPECT_GE(reports[i].first, reports[i - 1].first);
            }
        }
        // Ending at 48 matters to a progress display: a writer that stopped reporting early would
        // leave it unfinished though the file is done.
        EXPECT_EQ(reports.back().first, 48);
        // The file name has no extension, so the format must have come from the options, and it is
        // confirmed by the written bytes.
        EXPECT_EQ(SniffPictureFormat(ReadBytes(dir.File("new")).data(), ReadBytes(dir.File("new")).size()), c.Format);
    }
}

// A format we read but cannot write is refused with what we can write.
TEST(ResultWriter, UnwritableFormatIsRefusedNamingTheWritableOnes)
{
    TempDir dir;
    TResultFileOptions options;
    options.Format = TPictureFormat::Heif;
    // The exception is caught by hand because its text is looked at: it has to name the refused
    // format and list the extensions that can be written. Reaching the line after the call means
    // nothing was thrown, which is recorded as a failure.
    try {
        WriteResultFile(dir.File("a.heic"), GradientPicture(8, 8), TSegmentStore(), options);
        ADD_FAILURE() << "written";
    } catch (const EFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("HEIF"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(".jpg, .jpeg, .png, .tif, .tiff, .webp, .avif, .bmp"),
                  std::string::npos)
            << error.what();
    }
    // The refusal must come before a file is created, so not even an empty one may be left under
    // the name.
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.heic")));
}

// ---- the format table -------------------------------------------------------------------

TEST(PictureFormatTable, NamesAndExtensions)
{
    struct Case {
        const char* Path;
        std::optional<TPictureFormat> Writable;  // WritableFormatOfPath
        std::optional<TPictureFormat> Read;      // PictureFormatOfExtension of its lower-case extension
    };
    using F = TPictureFormat;
    // Letter case must not matter, and a dot counts only in the last part of the path:
    // "folder.png/file" has no extension, and "trailing." has an empty one. "x.jpgx" and "x.jp"
    // show that the whole extension is compared, not its beginning.
    const Case cases[] = {
        {"a.jpg", F::Jpeg, F::Jpeg},
        {"dir/A.JPEG", F::Jpeg, F::Jpeg},
        {"b.Png", F::Png, F::Png},
        {"c.tif", F::Tiff, F::Tiff},
        {"c.TIFF", F::Tiff, F::Tiff},
        {"d.webp", F::Webp, F::Webp},
        {"D.WEBP", F::Webp, F::Webp},
        {"e.bmp", F::Bmp, F::Bmp},
        {"f.heic", std::nullopt, F::Heif},
        {"f.AVIF", F::Avif, F::Avif},      // written as AVIF; read as any HEIF file
        {"g.jpe", std::nullopt, F::Jpeg},  // read under these names, never written under them
        {"g.jfif", std::nullopt, F::Jpeg},
        {"h.dib", std::nullopt, F::Bmp},
        {"i.gif", std::nullopt, std::nullopt},
        {"noextension", std::nullopt, std::nullopt},
        {"folder.png/file", std::nullopt, std::nullopt},
        {"trailing.", std::nullopt, std::nullopt},
        {"x.jpgx", std::nullopt, std::nullopt},
        {"x.jp", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // The path goes whole into the first function, while the second takes an extension already
        // cut off and put into lower case by FileExtensionLower.
        EXPECT_EQ(WritableFormatOfPath(c.Path), c.Writable);
        EXPECT_EQ(PictureFormatOfExtension(FileExtensionLower(c.Path)), c.Read);
    }
    EXPECT_EQ(WritableExtensionsText(), ".jpg, .jpeg, .png, .tif, .tiff, .webp, .avif, .bmp");
    // HEIF is missing here, as it is the one format in the names table below that cannot be
    // written. EXPECT_STREQ compares the characters; a plain comparison would look at the
    // pointers.
    const std::pair<F, const char*> defaults[] = {{F::Jpeg, ".jpg"},  {F::Png, ".png"},   {F::Tiff, ".tif"},
                                                  {F::Webp, ".webp"}, {F::Avif, ".avif"}, {F::Bmp, ".bmp"}};
    for (const auto& [format, extension] : defaults) EXPECT_STREQ(DefaultExtension(format), extension);
    const std::pair<F, const char*> names[] = {{F::Jpeg, "JPEG"}, {F::Png, "PNG"},   {F::Tiff, "TIFF"},
                                               {F::Webp, "WebP"}, {F::Heif, "HEIF"}, {F::Avif, "AVIF"},
                                               {F::Bmp, "BMP"}};
    for (const auto& [format, name] : names) {
        EXPECT_STREQ(PictureFormatName(format), name);
        EXPECT_EQ(PictureFormatInfo(format).Format, format);
        EXPECT_TRUE(PictureFormatInfo(format).Readable);
        EXPECT_EQ(PictureFormatInfo(format).Writable, format != F::Heif);
    }
    // This ties the list above to the program's table: a format added there without a row here
    // changes the count and fails, so its name and flags can't go untested.
    EXPECT_EQ(PictureFormats().size(), std::size(names));
}

// The store's XMP APP1 (namespace, zero, packet) gives the packet alone.
TEST(PictureWriters, ResultMetadataCarriesTheXmpPacket)
{
    const std::string ns = "http://ns.adobe.com/xap/1.0/", packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    std::vector<uint8_t> xmp(ns.begin(), ns.end());
    // The zero byte ends the namespace text and marks where the packet starts. It has to be left
    // out of the result along with the namespace, which the exact comparison below would show.
    xmp.push_back(0);
    xmp.insert(xmp.end(), packet.begin(), packet.end());
    TSegmentStore store;
    store.Assign({{kApp1Marker, xmp}});
    EXPECT_EQ(MetadataForResult(TBitmap(5, 4), store, SourceOf(5, 4)).Xmp, packet);
    // An empty store gives an empty packet, not an error, which is what a source without XMP
    // needs.
    EXPECT_EQ(MetadataForResult(TBitmap(5, 4), TSegmentStore(), SourceOf(5, 4)).Xmp, "");
}

// ---- metadata read from files made by the tools -----------------------------------------

TEST(PictureMetadata, WebpChunksAreRead)
{
    for (const char* tool : {"cwebp", "webpmux"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    WriteBytes(dir.File("src.ppm"), PpmOf(GradientPicture(20, 10)));
    // Three hundred bytes of 7 are no real profile. The reader is expected to hand over the
    // chunk's bytes as they are, without judging them, whereas the WebP writer test above shows a
    // profile being dropped on the way out.
    WriteBytes(dir.File("icc.bin"), std::vector<uint8_t>(300, 7));
    const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WriteBytes(dir.File("exif.bin"), exif);
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    WriteBytes(dir.File("xmp.bin"), std::vector<uint8_t>(xmp.begin(), xmp.end()));
    const std::string cd = "cd " + dir.Path().string() + " && ";
    // Each webpmux call adds one block and writes a new file, so the chain runs from a to d and
    // d.webp alone carries all three. The "&&" stops at the first step that fails.
    ASSERT_TRUE(RunTool(cd + "cwebp -quiet -lossless src.ppm -o a.webp && "
                             "webpmux -set icc icc.bin a.webp -o b.webp && "
                             "webpmux -set exif exif.bin b.webp -o c.webp && "
                             "webpmux -set xmp xmp.bin c.webp -o d.webp"));
    const TLoadedPicture loaded = LoadPicture(dir.File("d.webp"));
    EXPECT_EQ(loaded.Format, TPictureFormat::Webp);
    EXPECT_EQ(loaded.Metadata.Icc, std::string(300, '\7'));
    EXPECT_EQ(loaded.Metadata.Exif, std::string(exif.begin(), exif.end()));
    EXPECT_EQ(loaded.Metadata.Xmp, xmp);
}

// heif-enc copies a JPEG's Exif block into the HEIF file (behind a 4-byte offset).
TEST(PictureMetadata, HeifExifComesFromItsTiffHeaderOn)
{
    if (!HaveTool("heif-enc")) GTEST_SKIP() << "heif-enc is not installed";
    TempDir dir;
    // The source is a real camera JPEG from the test photos, as the Exif block has to be there for
    // heif-enc to copy.
    ASSERT_TRUE(RunTool("heif-enc -q 50 " + PhotoPath("Kodak_DC240.jpg") + " -o " + dir.File("k.heic")));
    const TLoadedPicture loaded = LoadPicture(dir.File("k.heic"));
    EXPECT_EQ(loaded.Format, TPictureFormat::Heif);
    EXPECT_EQ(loaded.Bitmap.Width(), 640);
    ASSERT_GE(loaded.Metadata.Exif.size(), 8u);
    EXPECT_EQ(loaded.Metadata.Exif.substr(0, 4), std::string("MM\0*", 4));
    // The same TIFF structure as the JPEG's APP1 carries after "Exif\0\0".
    const std::vector<uint8_t> jpeg = ReadBytes(PhotoPath("Kodak_DC240.jpg"));
    const std::string bytes(jpeg.begin(), jpeg.end());
    // The search text has a given length because of its zero bytes. Adding 6 steps over "Exif" and
    // its two zeros to the TIFF header, where the loaded block must also begin; a reader that left
    // the 4-byte offset in front would be shifted against it.
    const std::size_t tiff = bytes.find(std::string("Exif\0\0MM", 8));
    ASSERT_NE(tiff, std::string::npos);
    // The first 64 bytes are enough to show the same header and the start of the same directory.
    EXPECT_EQ(bytes.compare(tiff + 6, 64, loaded.Metadata.Exif, 0, 64), 0);
}

// The Exif directory of a TIFF file comes out as a small TIFF structure of its own.
TEST(PictureMetadata, TiffExifDirectoryIsRebuilt)
{
    // II, IFD0 at 8: Make (ASCII "Cam\0" inline), ExifIFD -> 38; Exif IFD: ExposureTime RATIONAL 1/125 at 56.
    const std::vector<uint8_t> file = {'I', 'I', 42,  0,   8,   0, 0,    0,    2,    0,    0x0F, 1, 2,   0, 4,  0,
                                       0,   0,   'C', 'a', 'm', 0, 0x69, 0x87, 4,    0,    1,    0, 0,   0, 38, 0,
                                       0,   0,   0,   0,   0,   0, 1,    0,    0x9A, 0x82, 5,    0, 1,   0, 0,  0,
                                       56,  0,   0,   0,   0,   0, 0,    0,    1,    0,    0,    0, 125, 0, 0,  0};
    // The output is searched for its values and not compared byte for byte, so the order and
    // places of the rebuilt entries stay free. In the input, IFD0 has entries at bytes 10 and 22,
    // and the Exif directory at 38 has one entry, at 40, pointing to 56.
    const std::string exif = ExtractTiffExif(file.data(), file.size());
    ASSERT_GE(exif.size(), 8u);
    EXPECT_EQ(exif.substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(exif.find("Cam"), std::string::npos);
    // The rational's 8 bytes are carried to the new place its entry points at.
    const std::size_t rational = exif.find(std::string("\1\0\0\0\x7D\0\0\0", 8));
    ASSERT_NE(rational, std::string::npos);
    // Thirty bytes end inside the second IFD0 entry, which covers bytes 22 to 33, just before its
    // pointer to the Exif directory. The file is passed whole but with the shorter size, so the
    // size alone has to stop the reader.
    EXPECT_EQ(ExtractTiffExif(file.data(), 30), "") << "a cut directory gives nothing, never a read past the end";
}

// IPTC written by exiftool (RichTIFFIPTC, LONG) comes out as the records
// exiftool reads back, in file order, in one image resource: big-endian files
// too, whose LONG words libtiff swaps.
TEST(PictureMetadata, TiffIptcRecordsAreCarriedInFileOrder)
{
    for (const char* tool : {"exiftool", "pnmtotiff", "tiffcp"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    TempDir dir;
    // A small grey picture with varied bytes is enough, as the test looks at the metadata and not
    // at the pixels.
    std::string pgm = "P5\n32 32\n255\n";
    for (int i = 0; i < 32 * 32; ++i) pgm += char(i * 7);
    WriteBytes(dir.File("g.pgm"), std::vector<uint8_t>(pgm.begin(), pgm.end()));
    const std::string cd = "cd " + dir.Path().string() + " && ";
    // One exiftool run writes the keyword into both and reads the records back.
    ASSERT_TRUE(RunTool(cd + "pnmtotiff g.pgm > ii.tif && tiffcp -B ii.tif mm.tif && exiftool -q "
                             "-overwrite_original -IPTC:Keywords=alpha ii.tif mm.tif -execute -b -IPTC-NAA -w %f.bin "
                             "ii.tif mm.tif"));
    for (const char* name : {"ii", "mm"}) {
        const std::string file = std::string(name) + ".tif";
        const std::vector<uint8_t> records = ReadBytes(dir.File(std::string(name) + ".bin"));
        // An IPTC record is a 5-byte header and its data, so the keyword "alpha" alone takes 10
        // bytes; fewer would mean exiftool wrote nothing useful. The upper bound lets the size
        // below be written as one byte.
        ASSERT_GE(records.size(), 10u);
        ASSERT_LT(records.size(), 256u);
        // "8BIM", resource 0x0404, an empty name (two zero bytes), the size, the records (even).
        std::string want = std::string("8BIM\x04\x04\0\0\0\0\0", 11) + char(records.size());
        want.append(records.begin(), records.end());
        if (records.size() % 2) want.push_back('\0');
        const TLoadedPicture loaded = LoadPicture(dir.File(file));
        EXPECT_EQ(loaded.Metadata.Iptc, want) << file;
    }
}

// ---- format by content ------------------------------------------------------------------

TEST(PictureFormatSniffing, SignaturesDecideNotNames)
{
    struct Case {
        std::vector<uint8_t> Bytes;
        std::optional<TPictureFormat> Format;
    };
    // AVIF is reported as HEIF, since both are told by the brands in the same kind of box, and the
    // box of the MP4 video shows that "ftyp" alone is not enough. Four bytes of the PNG mark are
    // too few to decide, and an empty input must give no format instead of being read.
    const Case cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, TPictureFormat::Jpeg},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, TPictureFormat::Png},
        {{'I', 'I', '*', 0}, TPictureFormat::Tiff},
        {{'M', 'M', 0, '*'}, TPictureFormat::Tiff},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, TPictureFormat::Webp},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
         TPictureFormat::Heif},
        {{0, 0, 0, 20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f'}, TPictureFormat::Heif},
        // An MP4 video's box: ISO media but no HEIF brand.
        {{0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'p', '4', '1'}, std::nullopt},
        {{'B', 'M', 0, 0}, TPictureFormat::Bmp},
        {{'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
        {{0x89, 'P', 'N', 'G'}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SniffPictureFormat(c.Bytes.data(), c.Bytes.size()), c.Format);
}

TEST(PictureFormatSniffing, UnknownFilesGetOneMessageSayingWhatTheyAre)
{
    TempDir dir;
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Message;
    };
    // Known foreign formats are named by their content even under a picture's extension: photo.jpg
    // is called a GIF. Content that isn't recognised is described by what the extension promised,
    // so notes.avif speaks of AVIF although such files are read as HEIF. An unknown extension gets
    // the general wording, and an empty file is told apart from these.
    const Case cases[] = {
        {"anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "is a GIF picture, which Velmora cannot open"},
        {"photo.jpg", {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0}, "photo.jpg is a GIF picture"},
        {"doc.png", {'%', 'P', 'D', 'F', '-', '1', '.', '4'}, "is a PDF document"},
        {"notes.jpg", {'h', 'e', 'l', 'l', 'o'}, "notes.jpg is not a JPEG file, nor any other picture"},
        {"notes.avif", {'h', 'e', 'l', 'l', 'o'}, "notes.avif is not an AVIF file, nor any other picture"},
        {"notes.heic", {'h', 'e', 'l', 'l', 'o'}, "notes.heic is not a HEIF file, nor any other picture"},
        {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, "notes.txt is not a picture Velmora can open"},
        {"empty.png", {}, "empty.png is empty"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File(c.Name), c.Bytes);
        // Catching by hand allows a look at the text, and another type of exception would still
        // fail the test. The expected part is searched for within the message, as the rest may
        // hold the path of the temporary directory.
        try {
            LoadPicture(dir.File(c.Name));
            ADD_FAILURE() << c.Name << " loaded";
        } catch (const EFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
            // One line for each message, so that it fits where an error is shown or logged on a
            // single line.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace velmora
