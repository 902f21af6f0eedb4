#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "codec/JpegCodec.h"

namespace velmora {
namespace {

using namespace test;

const char* const kPhotos[] = {"FujiFilm_FinePixS2Pro.jpg",     "Kodak_DC240.jpg", "Nikon_D1X.jpg",
                               "Samsung_GT-I9000_Galaxy_S.jpg", "Sony_D700.jpg",   "no_exif.jpg"};

// A JPEG in a colour space our encoder never writes (greyscale, CMYK),
// straight from libjpeg. samples holds width*height*components bytes.
TBytes RawJpeg(int width, int height, int components, J_COLOR_SPACE space, const TBytes& samples)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + std::size_t(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    TBytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The quantisation table values and the component sampling of our encoder's
// output, read from its DQT and SOF0 segments.
struct TFrameFacts {
    std::vector<int> LuminanceTable;  // in zigzag order as stored
    bool Baseline = false;
    int LumaSampling = 0;
    int Components = 0;
};

TFrameFacts ReadFrameFacts(const TBytes& jpeg)
{
    TFrameFacts facts;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const uint8_t code = jpeg[at + 1];
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (code == 0xDB && jpeg[at + 4] == 0x00 && facts.LuminanceTable.empty()) {
            for (int i = 0; i < 64; ++i) facts.LuminanceTable.push_back(jpeg[at + 5 + i]);
        }
        if (code == 0xC0) {
            facts.Baseline = true;
            facts.Components = jpeg[at + 9];
            facts.LumaSampling = jpeg[at + 11];
        }
        at += 2 + length;
    }
    return facts;
}

int MaxChannelDifference(const TBitmap& a, const TBitmap& b)
{
    int worst = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
            worst = std::max({worst, std::abs(RedOf(p) - RedOf(q)), std::abs(GreenOf(p) - GreenOf(q)),
                              std::abs(BlueOf(p) - BlueOf(q))});
        }
    return worst;
}

bool FourthBytesAreZero(const TBitmap& bitmap)
{
    for (std::size_t i = 0; i < bitmap.PixelCount(); ++i)
        if (bitmap.Bits()[i] >> 24) return false;
    return true;
}

// ---- encoder ------------------------------------------------------------------------

// The IJG quality scaling on the standard luminance table (first entries 16,
// 11, 10, 16 in zigzag order 16, 11, 12, 14): quality 50 keeps it, 90 scales
// by 20 % with rounding, 10 by 500 %. 4:2:0 baseline with a JFIF APP0 are
// the defaults.
TEST(JpegEncoder, UsesTheLibraryDefaultsWithOnlyTheQualitySet)
{
    const TBitmap picture = GradientPicture(40, 30);
    struct Case {
        int quality;
        std::vector<int> firstEntries;
    };
    const Case cases[] = {{50, {16, 11, 12, 14}}, {90, {3, 2, 2, 3}}, {10, {80, 55, 60, 70}}};
    for (const Case& c : cases) {
        const TBytes jpeg = EncodeJpeg(picture, c.quality);
        ASSERT_GE(jpeg.size(), 20u);
        EXPECT_EQ(Slice(jpeg, 0, 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE0}));
        EXPECT_EQ(Slice(jpeg, 6, 5), (TBytes{'J', 'F', 'I', 'F', 0}));
        const TFrameFacts facts = ReadFrameFacts(jpeg);
        ASSERT_EQ(facts.LuminanceTable.size(), 64u);
        EXPECT_EQ(std::vector<int>(facts.LuminanceTable.begin(), facts.LuminanceTable.begin() + 4), c.firstEntries)
            << "quality " << c.quality;
        EXPECT_TRUE(facts.Baseline);
        EXPECT_EQ(facts.Components, 3);
        EXPECT_EQ(facts.LumaSampling, 0x22);
        EXPECT_EQ(Slice(jpeg, jpeg.size() - 2, 2), (TBytes{0xFF, 0xD9}));
    }
}

// Huffman tables fitted to the picture change only how the same coefficients
// are spelt: every camera photo decodes to exactly the pixels of libjpeg's
// standard tables at the same quality, from fewer bytes.
TEST(JpegEncoder, OptimisedTablesKeepThePixelsInFewerBytes)
{
    std::size_t standardTotal = 0, optimisedTotal = 0;
    for (const char* name : kPhotos) {
        SCOPED_TRACE(name);
        const TBitmap picture = DecodeJpegFile(PhotoPath(name));
        TBytes rgb;
        rgb.reserve(picture.PixelCount() * 3);
        for (int32_t y = 0; y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x) {
                const uint32_t p = picture.Pixel(x, y);
                rgb.insert(rgb.end(), {uint8_t(RedOf(p)), uint8_t(GreenOf(p)), uint8_t(BlueOf(p))});
            }
        const TBytes standard = RawJpeg(picture.Width(), picture.Height(), 3, JCS_RGB, rgb);
        const TBytes optimised = EncodeJpeg(picture, 90);
        EXPECT_LT(optimised.size(), standard.size());
        EXPECT_EQ(DecodeJpeg(optimised.data(), optimised.size()), DecodeJpeg(standard.data(), standard.size()));
        standardTotal += standard.size();
        optimisedTotal += optimised.size();
    }
    std::printf("quality 90: %zu bytes with the standard tables, %zu optimised (%.1f%% smaller)\n", standardTotal,
                optimisedTotal, 100.0 * double(standardTotal - optimisedTotal) / double(standardTotal));
}

// libjpeg reading our 32-bit rows directly must give the file that 3-byte
// RGB rows give, whatever the fourth byte holds.
TEST(JpegEncoder, WordRowsGiveTheSameFileAsRgbRows)
{
    const TBitmap pictures[] = {GradientPicture(37, 23), NoisePicture(64, 48, 5), NoisePicture(1, 1, 9)};
    for (const TBitmap& picture : pictures) {
        for (int quality : {50, 90}) {
            EXPECT_EQ(EncodeJpeg(picture, quality, TJpegKernelKind::Words),
                      EncodeJpeg(picture, quality, TJpegKernelKind::Rgb))
                << picture.Width() << "x" << picture.Height() << " q" << quality;
        }
    }
}

TEST(JpegEncoder, RefusesAnEmptyPictureAndASideLibjpegCannotHold)
{
    EXPECT_THROW(EncodeJpeg(TBitmap(), 70), EFormatError);
    // JPEG frames stop at 65500 pixels a side; libjpeg's own message comes through.
    try {
        EncodeJpeg(TBitmap(65501, 1), 70);
        FAIL() << "no error";
    } catch (const EFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("Maximum supported image dimension"), std::string::npos)
            << error.what();
    }
}

// ---- decoder ------------------------------------------------------------------------

TEST(JpegDecoder, RoundTripKeepsTheSizeAndComesCloseAtHighQuality)
{
    // Smooth in all three channels, so that 4:2:0 chroma costs little; a
    // swapped channel or a wrong row stride would be off by tens.
    TBitmap picture(61, 47);
    for (int32_t y = 0; y < 47; ++y)
        for (int32_t x = 0; x < 61; ++x) picture.ScanLine(y)[x] = RgbWord(x * 4, y * 5, 255 - x * 2 - y, 0xAB);
    const TBytes jpeg = EncodeJpeg(picture, 90);
    const TJpegHeader header = ReadJpegHeader(jpeg.data(), jpeg.size());
    EXPECT_EQ(header.Width, 61);
    EXPECT_EQ(header.Height, 47);
    EXPECT_EQ(header.Components, 3);
    const TBitmap decoded = DecodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_EQ(decoded.Width(), 61);
    ASSERT_EQ(decoded.Height(), 47);
    EXPECT_TRUE(FourthBytesAreZero(decoded));
    EXPECT_LE(MaxChannelDifference(decoded, picture), 6);
}

TEST(JpegDecoder, BothPixelRoutesGiveTheSameWordsWithAZeroFourthByte)
{
    std::vector<TBytes> files = {EncodeJpeg(NoisePicture(33, 17, 3), 80)};
    for (const char* photo : {"Kodak_DC240.jpg", "Nikon_D1X.jpg"}) files.push_back(ReadBytes(PhotoPath(photo)));
    files.push_back(RawJpeg(9, 7, 1, JCS_GRAYSCALE, Filler(63)));
    for (const TBytes& file : files) {
        const TBitmap words = DecodeJpeg(file.data(), file.size(), TJpegKernelKind::Words);
        const TBitmap rgb = DecodeJpeg(file.data(), file.size(), TJpegKernelKind::Rgb);
        EXPECT_TRUE(words == rgb);
        EXPECT_TRUE(FourthBytesAreZero(words));
        EXPECT_TRUE(FourthBytesAreZero(rgb));
    }
}

TEST(JpegDecoder, CameraPhotosDecodeToTheSamePixelsAsDjpeg)
{
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    for (const char* photo : kPhotos) {
        const TBitmap ours = DecodeJpegFile(PhotoPath(photo));
        const TBitmap theirs = DjpegPicture(PhotoPath(photo));
        ASSERT_FALSE(theirs.Empty()) << photo;
        EXPECT_EQ(ours.Width(), theirs.Width()) << photo;
        EXPECT_EQ(ours.Height(), theirs.Height()) << photo;
        EXPECT_TRUE(ours == theirs) << photo;
    }
}

// Pictures past 32 MiB are mapped from the bottom up on a second thread while
// the decoder fills them from the top: every row must still hold what djpeg
// gives, and a file that breaks off halfway must still fail cleanly.
TEST(JpegDecoder, LargePictureMappedOnASecondThreadDecodesAsDjpeg)
{
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    const TBytes jpeg = EncodeJpeg(GradientPicture(3200, 2800), 85);
    TempDir dir;
    WriteBytes(dir.File("large.jpg"), jpeg);
    const TBitmap ours = DecodeJpeg(jpeg.data(), jpeg.size());
    const TBitmap theirs = DjpegPicture(dir.File("large.jpg"));
    ASSERT_EQ(theirs.Width(), 3200);
    EXPECT_TRUE(ours == theirs);

    const std::size_t scan = FindStartOfScan(jpeg);
    const TBytes cut = Slice(jpeg, 0, scan + (jpeg.size() - scan) / 2);
    EXPECT_THROW(DecodeJpeg(cut.data(), cut.size()), EFormatError);
}

// Greyscale gives equal channels; CMYK is converted as djpeg converts it.
TEST(JpegDecoder, GreyscaleAndCmykBecomeRgbWordsAsDjpegShowsThem)
{
    TempDir dir;
    TBytes cmyk(24 * 16 * 4);
    for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t((i * 37) ^ (i >> 3));
    struct Case {
        const char* name;
        TBytes file;
    };
    const Case cases[] = {
        {"grey.jpg", RawJpeg(24, 16, 1, JCS_GRAYSCALE, Filler(24 * 16, 3))},
        {"cmyk.jpg", RawJpeg(24, 16, 4, JCS_CMYK, cmyk)},
    };
    for (const Case& c : cases) {
        const TBitmap ours = DecodeJpeg(c.file.data(), c.file.size());
        ASSERT_EQ(ours.Width(), 24);
        ASSERT_EQ(ours.Height(), 16);
        EXPECT_TRUE(FourthBytesAreZero(ours));
        if (std::string(c.name) == "grey.jpg") {
            for (std::size_t i = 0; i < ours.PixelCount(); ++i) {
                const uint32_t w = ours.Bits()[i];
                EXPECT_TRUE(RedOf(w) == GreenOf(w) && GreenOf(w) == BlueOf(w)) << i;
            }
        }
        if (HaveTool("djpeg")) {
            WriteBytes(dir.File(c.name), c.file);
            EXPECT_TRUE(ours == DjpegPicture(dir.File(c.name))) << c.name;
        }
    }
}

// A cut file must fail with libjpeg's message, never give a half-grey picture.
TEST(JpegDecoder, DamagedDataRaisesFormatErrorsWithLibjpegsMessage)
{
    const TBytes good = ReadBytes(PhotoPath("Nikon_D1X.jpg"));
    const std::size_t scan = FindStartOfScan(good);
    ASSERT_NE(scan, std::string::npos);
    TBytes noEoi(good.begin(), good.end() - 2);
    TBytes badHuffman = good;
    for (std::size_t i = scan + 200; i < scan + 260; ++i) badHuffman[i] = 0xFF;  // run of fill in the scan
    struct Case {
        const char* name;
        TBytes data;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "Empty input file"},
        {"not a JPEG", {'B', 'M', 1, 2, 3, 4}, "Not a JPEG file"},
        {"header only", Slice(good, 0, scan), "Premature end of JPEG file"},
        {"cut in the scan", Slice(good, 0, scan + (good.size() - scan) / 2), "Premature end of JPEG file"},
        {"no end marker", noEoi, "Premature end of JPEG file"},
        {"start of image only", kSoi, "Premature end of JPEG file"},
    };
    for (const Case& c : cases) {
        try {
            DecodeJpeg(c.data.data(), c.data.size());
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const EFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
    EXPECT_THROW(DecodeJpeg(badHuffman.data(), badHuffman.size()), EFormatError);
}

// Stray bytes between segments are common in the wild and lose no pixel:
// libjpeg warns and carries on, and so do we.
TEST(JpegDecoder, ExtraneousBytesBetweenSegmentsAreTolerated)
{
    const TBytes jpeg = SmallJpeg(16, 16);
    const std::size_t app0End = AfterApp0(jpeg);
    const TBytes padded = Join({Slice(jpeg, 0, app0End), {0x00, 0x12, 0x34}, Tail(jpeg, app0End)});
    EXPECT_TRUE(DecodeJpeg(padded.data(), padded.size()) == DecodeJpeg(jpeg.data(), jpeg.size()));
}

// The frame's size is checked before anything is allocated.
TEST(JpegDecoder, HugeFrameIsRefusedBeforeAllocating)
{
    TBytes jpeg = SmallJpeg(16, 16);
    std::size_t at = 2;
    while (jpeg[at + 1] != 0xC0) at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    // SOF0: FF C0, length, precision, height, width.
    // 65500 x 65500: libjpeg's own side limit allows it, our pixel limit does not.
    jpeg[at + 5] = 0xFF, jpeg[at + 6] = 0xDC;
    jpeg[at + 7] = 0xFF, jpeg[at + 8] = 0xDC;
    try {
        DecodeJpeg(jpeg.data(), jpeg.size());
        FAIL() << "decoded";
    } catch (const EFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
    }
}

// Each scan of a progressive file touches the whole picture again; a file
// that repeats its scans a thousand times is refused instead of decoded.
TEST(JpegDecoder, ProgressiveFileWithTooManyScansIsRefused)
{
    const TBitmap picture = GradientPicture(16, 16);
    TBytes rgb;
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
        const uint32_t w = picture.Bits()[i];
        rgb.insert(rgb.end(), {uint8_t(RedOf(w)), uint8_t(GreenOf(w)), uint8_t(BlueOf(w))});
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Only first scans (no refinement), so that a repeated scan decodes the
    // same way again: DC of all components, then each AC band on its own.
    std::vector<jpeg_scan_info> script = {{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        for (int band = 1; band <= 63; ++band) script.push_back({1, {c, 0, 0, 0}, band, band, 0, 0});
    info.scan_info = script.data();
    info.num_scans = int(script.size());
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < 16) {
        JSAMPROW row = rgb.data() + info.next_scanline * 16 * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const TBytes progressive(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    const TBitmap once = DecodeJpeg(progressive.data(), progressive.size());
    EXPECT_EQ(once.Width(), 16);

    // Everything from the first Huffman table after the frame header (each
    // scan brings its own) to the end marker, repeated: over 1000 scans.
    std::size_t at = 2, body = 0;
    while (body == 0) {
        if (progressive[at + 1] == 0xC4) body = at;
        at += 2 + ((std::size_t(progressive[at + 2]) << 8) | progressive[at + 3]);
    }
    const TBytes scans = Slice(progressive, body, progressive.size() - 2 - body);
    TBytes many = Slice(progressive, 0, body);
    for (int copy = 0; copy < 6; ++copy) many.insert(many.end(), scans.begin(), scans.end());
    many.insert(many.end(), {0xFF, 0xD9});
    try {
        DecodeJpeg(many.data(), many.size());
        FAIL() << "decoded";
    } catch (const EFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 1000 scans"), std::string::npos) << e.what();
    }
}

TEST(JpegKernel, SelectionHonoursTheForceSwitch)
{
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    const bool forced = force && std::string(force) == "1";
    EXPECT_EQ(SelectedJpegKernel(), forced ? TJpegKernelKind::Rgb : TJpegKernelKind::Words);
    EXPECT_STREQ(JpegKernelName(), forced ? "rgb" : "words");
}

// The reduction is the strongest of 1/8, 1/4 and 1/2 whose longer side, rounded
// up as libjpeg rounds it, still reaches the minimum; worked by hand.
TEST(JpegReducedDecode, PicksTheStrongestReductionThatStillReachesTheMinimum)
{
    struct Case {
        int32_t Width, Height, Minimum;
        int Denominator;
    };
    const Case cases[] = {
        {6000, 4000, 750, 8},  {6000, 4000, 751, 4},  {6000, 4000, 1500, 4}, {6000, 4000, 1501, 2},
        {6000, 4000, 3000, 2}, {6000, 4000, 3001, 1}, {6001, 4000, 751, 8},  {6001, 4000, 752, 4},
        {4000, 6000, 750, 8},  {4000, 6000, 751, 4},  {100, 80, 13, 8},      {100, 80, 14, 4},
        {100, 80, 51, 1},      {7, 5, 1, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegReductionFor(c.Width, c.Height, c.Minimum), c.Denominator)
            << c.Width << " x " << c.Height << ", at least " << c.Minimum;
}

// libjpeg's own reduced decode as djpeg -scale gives it; at a minimum the
// half size cannot reach, the whole picture.
TEST(JpegReducedDecode, EqualsDjpegScaledAndTheWholePictureWhenNoReductionReaches)
{
    if (!HaveTool("djpeg")) GTEST_SKIP() << "djpeg not installed";
    TempDir dir;
    const TBytes jpeg = EncodeJpeg(NoisePicture(1203, 803, 11), 90);
    WriteBytes(dir.File("odd.jpg"), jpeg);
    struct Case {
        int32_t Minimum;
        const char* Scale;
        int32_t Width, Height;
    };
    const Case cases[] = {
        {151, "1/8", 151, 101}, {152, "1/4", 301, 201}, {301, "1/4", 301, 201},
        {302, "1/2", 602, 402}, {602, "1/2", 602, 402}, {603, "1/1", 1203, 803},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Minimum);
        const TBitmap ours = DecodeJpegReduced(jpeg.data(), jpeg.size(), c.Minimum);
        ASSERT_EQ(ours.Width(), c.Width);
        ASSERT_EQ(ours.Height(), c.Height);
        int status = 0;
        const TBitmap theirs = PictureOfPpm(
            RunCommand("djpeg -rgb -pnm -scale " + std::string(c.Scale) + " '" + dir.File("odd.jpg") + "'", &status));
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(ours == theirs);
        EXPECT_TRUE(FourthBytesAreZero(ours));
    }
    EXPECT_TRUE(DecodeJpegReduced(jpeg.data(), jpeg.size(), 603) == DecodeJpeg(jpeg.data(), jpeg.size()));
}

}  // namespace
}  // namespace velmora
