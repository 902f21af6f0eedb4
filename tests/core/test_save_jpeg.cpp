#include <gtest/gtest.h>

#include <filesystem>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "codec/ExifThumbnail.h"
#include "codec/JpegCodec.h"
#include "codec/ResultWriter.h"
#include "look/ViewFilter.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"
#include "metadata/SegmentStore.h"

namespace velmora {
namespace {

using namespace test;

constexpr uint16_t kImageWidth = 256, kImageLength = 257, kExifPointer = 34665;
constexpr uint16_t kPixelX = 40962, kPixelY = 40963;

TSegmentStore StoreOf(const std::string& photo) { return ReadSegmentStoreFile(PhotoPath(photo)); }

// A store holding one Exif APP1 payload.
TSegmentStore ExifStore(const TBytes& block)
{
    TSegmentStore store;
    store.Assign({{0xE1, block}});
    return store;
}

TResultFileOptions Options(int32_t sourceWidth, int32_t sourceHeight, int quality = 90)
{
    TResultFileOptions options;
    options.Quality = quality;
    options.SourceWidth = sourceWidth;
    options.SourceHeight = sourceHeight;
    return options;
}

// The APP1 payloads of a file, as the reader collects them.
TBytes App1Of(const TBytes& file)
{
    TMemoryStream source = StreamOf(file);
    TMemoryStream store;
    EXPECT_TRUE(ReadJpegSegmentFromStream(store, source, 0xE1));
    return store.Bytes();
}

TBytes ScanOf(const TBytes& jpeg) { return Tail(jpeg, FindStartOfScan(jpeg)); }

// A made block with the sizes in IFD0 (SHORT) and the Exif IFD (LONG).
struct TMadeExif {
    TExifBuilder Builder{false};
    TBytes Block;
    TMadeExif()
    {
        Block = Builder.Build({{kImageWidth, kShort, 1, 64}, {kImageLength, kShort, 1, 48}, {kExifPointer, kLong}},
                              {{kPixelX, kLong, 1, 64}, {kPixelY, kLong, 1, 48}});
    }
};

TEST(SaveJpeg, SmallerResultGetsTheStoreAsApp1WithPatchedSizesAndNoApp0)
{
    const TMadeExif exif;
    const TSegmentStore store = ExifStore(exif.Block);
    const TBitmap result = GradientPicture(40, 30);
    const TBytes file = EncodeResultFile(result, store, Options(64, 48));

    EXPECT_EQ(Slice(file, 0, 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE1}));
    const std::vector<uint8_t> markers = MarkersBeforeScan(file);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE1), 1);

    TBytes expected = exif.Block;
    TMemoryStream patched = StreamOf(expected);
    TExifInfo().PatchDimensions(patched, 40, 30);
    EXPECT_EQ(App1Of(file), patched.Bytes());
    EXPECT_EQ(Slice(App1Of(file), exif.Builder.Ifd0Value(0), 2), (TBytes{40, 0}));
    EXPECT_EQ(Slice(App1Of(file), exif.Builder.ExifValue(1), 4), (TBytes{30, 0, 0, 0}));
    EXPECT_EQ(store.Exif()->Payload, exif.Block);  // the store itself is never changed

    // The picture is the encoder's, untouched.
    const TBytes encoded = EncodeJpeg(result, 90);
    EXPECT_EQ(ScanOf(file), ScanOf(encoded));
    const TBitmap decoded = DecodeJpeg(file.data(), file.size());
    EXPECT_TRUE(decoded == DecodeJpeg(encoded.data(), encoded.size()));
}

// Same size, Orientation 1, no thumbnail: the block goes in byte for byte.
TEST(SaveJpeg, SameSizeCopiesTheBlockByteForByte)
{
    const TBitmap result = NoisePicture(64, 48);
    const TBytes block = TMadeExif().Block;
    const TBytes file = EncodeResultFile(result, ExifStore(block), Options(64, 48));
    EXPECT_EQ(App1Of(file), block);
}

TEST(SaveJpeg, EmptyStoreGivesTheEncodersOutputUnchanged)
{
    const TBitmap result = GradientPicture(33, 21);
    for (int quality : {50, 70, 90}) {
        EXPECT_EQ(EncodeResultFile(result, TSegmentStore(), Options(100, 100, quality)), EncodeJpeg(result, quality));
    }
}

// The look filters a copy: the file shows it, the result stays as it was.
TEST(SaveJpeg, ActiveLookIsAppliedToACopy)
{
    const TBitmap result = GradientPicture(32, 24);
    const TBitmap before = result;
    TResultFileOptions options = Options(32, 24, 70);
    options.ViewMode = 1;         // the tint look
    options.Colour = 0x00FF8040;  // 0x00BBGGRR
    TBitmap look = result;
    MakeViewBitmap(&look, options.ViewMode, options.Colour);
    ASSERT_FALSE(look == result) << "the look should change this picture";
    EXPECT_EQ(EncodeResultFile(result, TSegmentStore(), options), EncodeJpeg(look, 70));
    EXPECT_TRUE(result == before);
}

TEST(SaveJpeg, CameraPhotosKeepEveryTagButTheFourSizes)
{
    const bool haveExiftool = HaveTool("exiftool");
    const bool haveDjpeg = HaveTool("djpeg");
    TempDir dir;
    for (const char* photo : {"Kodak_DC240.jpg", "Samsung_GT-I9000_Galaxy_S.jpg", "Nikon_D1X.jpg", "Sony_D700.jpg"}) {
        const TBitmap source = DecodeJpegFile(PhotoPath(photo));
        const TSegmentStore store = StoreOf(photo);
        const TSegmentStore storeBefore = store;
        const TBitmap result = GradientPicture(source.Width() / 2, source.Height() / 2);
        const char* keep = std::getenv("VELMORA_KEEP_SAVED");
        const std::string out = keep ? std::string(keep) + "/saved_" + photo : dir.File(std::string("saved_") + photo);
        WriteResultFile(out, result, store, Options(source.Width(), source.Height(), 70));
        EXPECT_EQ(store, storeBefore);

        const TBytes file = ReadBytes(out);
        EXPECT_EQ(Slice(file, 0, 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE1})) << photo;
        const std::vector<uint8_t> markers = MarkersBeforeScan(file);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0) << photo;
        if (haveDjpeg) {
            int status = -1;
            RunCommand("djpeg -outfile /dev/null '" + out + "' 2>&1", &status);
            EXPECT_EQ(status, 0) << photo;
            EXPECT_TRUE(DjpegPicture(out) == DecodeJpeg(file.data(), file.size())) << photo;
        }
        if (!haveExiftool) continue;
        std::map<std::string, std::string> before = ExifToolTags(PhotoPath(photo));
        std::map<std::string, std::string> after = ExifToolTags(out);
        ASSERT_FALSE(before.empty()) << photo;
        const std::string half = std::to_string(result.Width()), halfHeight = std::to_string(result.Height());
        for (const char* tag : {"[ExifIFD] ExifImageWidth", "[IFD0] ImageWidth"}) {
            if (before.count(tag)) {
                EXPECT_EQ(after[tag], half) << photo << " " << tag;
            }
            before.erase(tag), after.erase(tag);
        }
        for (const char* tag : {"[ExifIFD] ExifImageHeight", "[IFD0] ImageHeight"}) {
            if (before.count(tag)) {
                EXPECT_EQ(after[tag], halfHeight) << photo << " " << tag;
            }
            before.erase(tag), after.erase(tag);
        }
        // Upright, and a thumbnail (when the source had one) made from the result.
        if (before.count("[IFD0] Orientation")) {
            EXPECT_EQ(after["[IFD0] Orientation"], "Horizontal (normal)") << photo;
        }
        // A JPEG thumbnail is replaced; any other (Sony's uncompressed one) removed.
        EXPECT_EQ(after.count("[IFD1] ThumbnailImage"), before.count("[IFD1] ThumbnailImage")) << photo;
        if (after.count("[IFD1] ThumbnailImage")) {
            const TBytes thumbnail = ExifToolThumbnail(out);
            const TBitmap small = DecodeJpeg(thumbnail.data(), thumbnail.size());
            EXPECT_EQ(std::max(small.Width(), small.Height()), 160) << photo;
            EXPECT_NE(thumbnail, ExifToolThumbnail(PhotoPath(photo))) << photo;
        }
        before.erase("[IFD0] Orientation"), after.erase("[IFD0] Orientation");
        std::erase_if(before, [](const auto& tag) { return tag.first.rfind("[IFD1] ", 0) == 0; });
        std::erase_if(after, [](const auto& tag) { return tag.first.rfind("[IFD1] ", 0) == 0; });
        EXPECT_EQ(after, before) << photo;
    }
}

// A block that cannot be walked stops the save before the disk is touched:
// the old file stays, no temporary remains.
TEST(SaveJpeg, BadExifBlockLeavesAnExistingFileIntact)
{
    TempDir dir;
    const std::string target = dir.File("out.jpg");
    WriteBytes(target, {1, 2, 3});
    TBytes bad = TMadeExif().Block;
    bad[10] = 0xF0;  // IFD0 offset far past the end
    const TSegmentStore store = ExifStore(bad);
    // Also at the source's size: the orientation cannot be known to be upright.
    for (const TBitmap& result : {GradientPicture(10, 10), GradientPicture(64, 48)}) {
        EXPECT_THROW(WriteResultFile(target, result, store, Options(64, 48)), EReadError);
        EXPECT_EQ(ReadBytes(target), (TBytes{1, 2, 3}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
                  1);
        EXPECT_EQ(store.Exif()->Payload, bad);
    }

    EXPECT_THROW(WriteResultFile(dir.File("missing/out.jpg"), GradientPicture(10, 10), TSegmentStore(), Options(1, 1)),
                 EFileError);
    EXPECT_THROW(EncodeResultFile(TBitmap(), TSegmentStore(), Options(1, 1)), EFormatError);
}

// The thumbnail: the picture at most 160 pixels on its longer side (never
// enlarged), a bare JPEG stream; within a given room it gives up quality,
// then size, and nothing when even the smallest does not fit.
TEST(SaveJpeg, ExifThumbnailOfTheResult)
{
    struct Case {
        int32_t w, h, tw, th;
    };
    // The shorter side is side x 160 / longer to nearest, halves up: 667 x 160
    // / 1000 = 106.72 gives 107, 201 x 160 / 320 = 100.5 gives 101, 503 x 160
    // / 1000 = 80.48 gives 80; in both orientations.
    const Case cases[] = {{640, 480, 160, 120},  {480, 640, 120, 160},  {1000, 3, 160, 1},    {90, 60, 90, 60},
                          {1000, 667, 160, 107}, {667, 1000, 107, 160}, {320, 201, 160, 101}, {201, 320, 101, 160},
                          {1000, 503, 160, 80},  {503, 1000, 80, 160}};
    for (const Case& c : cases) {
        const TBytes jpeg = MakeExifThumbnail(GradientPicture(c.w, c.h));
        EXPECT_EQ(Slice(jpeg, 0, 2), kSoi);
        const std::vector<uint8_t> markers = MarkersBeforeScan(jpeg);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);
        const TBitmap small = DecodeJpeg(jpeg.data(), jpeg.size());
        EXPECT_EQ((TPoint{small.Width(), small.Height()}), (TPoint{c.tw, c.th})) << c.w << "x" << c.h;
    }
    const TBitmap noise = NoisePicture(640, 480);
    const TBytes best = MakeExifThumbnail(noise);
    EXPECT_EQ(MakeExifThumbnailWithin(noise, best.size()), best);
    const TBytes squeezed = MakeExifThumbnailWithin(noise, best.size() / 2);
    ASSERT_FALSE(squeezed.empty());
    EXPECT_LE(squeezed.size(), best.size() / 2);
    EXPECT_TRUE(MakeExifThumbnailWithin(noise, 100).empty());
}

// A store made from a PNG, TIFF, WebP or HEIF picture's blocks gets its
// sizes rewritten even at the picture's own size: a TIFF turned upright on
// opening keeps its Orientation out of the block, so 64 x 48 stored for a
// 48 x 64 picture would otherwise stay.
TEST(SaveJpeg, BlockFromAnotherFormatGetsTheResultsSize)
{
    const TMadeExif made;
    for (bool otherFormat : {false, true}) {
        TSegmentStore store = ExifStore(made.Block);
        store.FromOtherFormat = otherFormat;
        store.PictureWidth = 48, store.PictureHeight = 64;
        const TBytes block = PatchExifForResult(*store.Exif(), GradientPicture(48, 64), store, Options(48, 64));
        const TBytes width = otherFormat ? TBytes{48, 0} : TBytes{64, 0};
        const TBytes height = otherFormat ? TBytes{64, 0} : TBytes{48, 0};
        EXPECT_EQ(Slice(block, made.Builder.Ifd0Value(0), 2), width);
        EXPECT_EQ(Slice(block, made.Builder.Ifd0Value(1), 2), height);
        EXPECT_EQ(Slice(block, made.Builder.ExifValue(0), 2), width);
        EXPECT_EQ(Slice(block, made.Builder.ExifValue(1), 2), height);
    }
}

// Whatever the name says, the file holds JPEG data.
TEST(SaveJpeg, BmpNameStillGetsJpegData)
{
    TempDir dir;
    WriteResultFile(dir.File("picture.bmp"), GradientPicture(8, 8), TSegmentStore(), Options(8, 8));
    EXPECT_EQ(Slice(ReadBytes(dir.File("picture.bmp")), 0, 2), kSoi);
}

}  // namespace
}  // namespace velmora
