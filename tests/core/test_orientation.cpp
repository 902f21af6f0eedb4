// Pictures turned upright by their Exif Orientation: the eight values on a
// labelled picture, and photos opened through the loader.
#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "codec/PictureLoader.h"
#include "metadata/Orientation.h"
#include "metadata/SegmentStore.h"

namespace velmora {
namespace {

using namespace test;

// Rows of words, top first.
TBitmap PictureOf(const std::vector<std::vector<uint32_t>>& rows)
{
    TBitmap picture(int32_t(rows[0].size()), int32_t(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) picture.ScanLine(int32_t(y))[x] = rows[y][x];
    return picture;
}

// The stored picture   a b c   and where each word belongs once upright.
//                      d e f
TEST(Orientation, EachValueOnALabelledPicture)
{
    enum : uint32_t { a = 0xFF0000A1, b = 0x000000B2, c = 0x7F0000C3, d = 0x000000D4, e = 0x010000E5, f = 0x000000F6 };
    const TBitmap stored = PictureOf({{a, b, c}, {d, e, f}});
    const std::vector<std::vector<uint32_t>> upright[] = {
        {{a, b, c}, {d, e, f}},    // 0: not a value, left alone
        {{a, b, c}, {d, e, f}},    // 1
        {{c, b, a}, {f, e, d}},    // 2: mirrored left-right
        {{f, e, d}, {c, b, a}},    // 3: half a turn
        {{d, e, f}, {a, b, c}},    // 4: mirrored top-bottom
        {{a, d}, {b, e}, {c, f}},  // 5: transposed
        {{d, a}, {e, b}, {f, c}},  // 6: a clockwise turn
        {{f, c}, {e, b}, {d, a}},  // 7: transversed
        {{c, f}, {b, e}, {a, d}},  // 8: a counter-clockwise turn
        {{a, b, c}, {d, e, f}},    // 9: not a value
    };
    for (int orientation = 0; orientation <= 9; ++orientation) {
        TBitmap picture = stored;
        ApplyExifOrientation(picture, orientation);
        EXPECT_EQ(picture, PictureOf(upright[orientation])) << orientation;
    }
    TBitmap empty;
    ApplyExifOrientation(empty, 6);
    EXPECT_TRUE(empty.Empty());
    TBitmap odd = PictureOf({{a}, {b}, {c}});  // one column, odd height: the middle row stays
    ApplyExifOrientation(odd, 4);
    EXPECT_EQ(odd, PictureOf({{c}, {b}, {a}}));
}

// The loader turns a JPEG upright by its Exif block and reports the block;
// the store keeps the block as it was (its orientation is patched on saving).
TEST(Orientation, LoaderTurnsJpegUprightAndKeepsItsExif)
{
    TempDir dir;
    const TBitmap upright = GradientPicture(40, 24);
    const TBytes jpeg = EncodeJpeg(upright, 90);
    for (bool bigEndian : {false, true}) {
        const TBytes exif = TExifBuilder(bigEndian).Build({{271, 2, 4, 0}, {274, kShort, 1, 6}});
        const std::string path = dir.File(bigEndian ? "mm.jpg" : "ii.jpg");
        WriteBytes(path, Join({kSoi, Segment(0xE1, exif), Tail(jpeg, AfterApp0(jpeg))}));
        const TLoadedPicture loaded = LoadPicture(path);
        TBitmap expected = DecodeJpeg(jpeg.data(), jpeg.size());
        ApplyExifOrientation(expected, 6);
        EXPECT_EQ(loaded.Bitmap, expected);
        EXPECT_EQ(loaded.Metadata.Exif, std::string(exif.begin() + 6, exif.end()));
        const TSegmentStore store = SegmentStoreOf(loaded);
        ASSERT_NE(store.Exif(), nullptr);
        EXPECT_EQ(store.Exif()->Payload, exif);
        EXPECT_EQ(store.PictureWidth, 24);
        EXPECT_EQ(store.PictureHeight, 40);
    }
}

// A JPEG whose segments break off after the picture data was accepted, or
// whose Exif block is damaged, opens as stored; so does a BMP.
TEST(Orientation, DamagedOrMissingExifLeavesThePictureAsStored)
{
    TempDir dir;
    const TBytes jpeg = EncodeJpeg(GradientPicture(20, 10), 90);
    const TBitmap plain = DecodeJpeg(jpeg.data(), jpeg.size());
    TBytes damaged = TExifBuilder(false).Build({{274, kShort, 1, 6}});
    damaged[10] = 0xF0;  // IFD0 outside the block
    const std::string path = dir.File("damaged.jpg");
    WriteBytes(path, Join({kSoi, Segment(0xE1, damaged), Tail(jpeg, AfterApp0(jpeg))}));
    EXPECT_EQ(LoadPicture(path).Bitmap, plain);

    TLoadedPicture bmp;
    bmp.Format = TPictureFormat::Bmp;
    bmp.Bitmap = plain;
    UprightByExif(bmp);
    EXPECT_EQ(bmp.Bitmap, plain);
}

// Other formats are turned by the Exif block their decoder reported; HEIF
// pictures come out of their decoder upright and are left alone.
TEST(Orientation, OtherFormatsByTheirMetadataExceptHeif)
{
    const TBytes exif = TExifBuilder(true).Build({{274, kShort, 1, 8}});
    const TBitmap stored = GradientPicture(6, 4);
    TBitmap turned = stored;
    ApplyExifOrientation(turned, 8);
    for (TPictureFormat format :
         {TPictureFormat::Png, TPictureFormat::Tiff, TPictureFormat::Webp, TPictureFormat::Heif}) {
        TLoadedPicture picture;
        picture.Format = format;
        picture.Bitmap = stored;
        picture.Metadata.Exif.assign(exif.begin() + 6, exif.end());
        UprightByExif(picture);
        EXPECT_EQ(picture.Bitmap, format == TPictureFormat::Heif ? stored : turned) << int(format);
    }
}

}  // namespace
}  // namespace velmora
