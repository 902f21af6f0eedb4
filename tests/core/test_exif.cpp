#include <gtest/gtest.h>

#include "Error.h"
#include "JpegFixtures.h"
#include "JpegSegment.h"
#include "MemExif.h"
#include "TestSupport.h"

namespace velmora {
namespace {

using namespace test;

constexpr uint16_t kImageWidth = 256, kImageLength = 257, kExifPointer = 34665;
constexpr uint16_t kPixelX = 40962, kPixelY = 40963, kMake = 271, kOrientation = 274;

struct TPatch {
    bool Result = false;
    TBytes Block;
};

TPatch Patch(const TBytes& block, int32_t width = 1600, int32_t height = 1067)
{
    TMemoryStream stream = StreamOf(block);
    TPatch patch;
    patch.Result = TExifInfo().PatchDimensions(stream, width, height);
    patch.Block = stream.Bytes();
    return patch;
}

// The worked values: SHORT sizes in IFD0, LONG ones in the Exif IFD, in both byte orders.
TEST(ExifPatch, WritesTheNewSizeInTheBlocksByteOrder)
{
    struct Case {
        bool bigEndian;
        TBytes width16, height16, width32, height32;
    };
    const Case cases[] = {
        {false, {0x40, 0x06}, {0x2B, 0x04}, {0x40, 0x06, 0x00, 0x00}, {0x2B, 0x04, 0x00, 0x00}},
        {true, {0x06, 0x40}, {0x04, 0x2B}, {0x00, 0x00, 0x06, 0x40}, {0x00, 0x00, 0x04, 0x2B}},
    };
    for (const Case& c : cases) {
        TExifBuilder builder(c.bigEndian);
        const TBytes block = builder.Build(
            {{kImageWidth, kShort, 1, 640}, {kImageLength, kShort, 1, 480}, {kMake, 2, 6, 0x1234}, {kExifPointer, kLong}},
            {{kPixelX, kLong, 1, 640}, {kPixelY, kLong, 1, 480}, {kOrientation, kShort, 1, 1}});
        const TPatch patch = Patch(block);
        EXPECT_TRUE(patch.Result);
        EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(0), 2), c.width16);
        EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(1), 2), c.height16);
        EXPECT_EQ(Slice(patch.Block, builder.ExifValue(0), 4), c.width32);
        EXPECT_EQ(Slice(patch.Block, builder.ExifValue(1), 4), c.height32);
        // Nothing else changed.
        TBytes expected = block;
        for (std::size_t at : {builder.Ifd0Value(0), builder.Ifd0Value(1)})
            std::copy_n(patch.Block.begin() + long(at), 2, expected.begin() + long(at));
        for (std::size_t at : {builder.ExifValue(0), builder.ExifValue(1)})
            std::copy_n(patch.Block.begin() + long(at), 4, expected.begin() + long(at));
        EXPECT_EQ(patch.Block, expected);
    }
}

// LONG sizes in IFD0 and SHORT ones in the Exif IFD work the other way
// round; a SHORT keeps the low 16 bits of a larger value.
TEST(ExifPatch, LongInIfd0ShortInExifAndTheLow16Bits)
{
    TExifBuilder builder(false);
    const TBytes block = builder.Build({{kImageWidth, kLong, 1, 1}, {kImageLength, kLong, 1, 1}, {kExifPointer, kLong}},
                                       {{kPixelX, kShort, 1, 1}, {kPixelY, kShort, 1, 1}});
    const TPatch patch = Patch(block, 70000, 1067);
    EXPECT_TRUE(patch.Result);
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(0), 4), (TBytes{0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(1), 4), (TBytes{0x2B, 0x04, 0x00, 0x00}));
    EXPECT_EQ(Slice(patch.Block, builder.ExifValue(0), 4), (TBytes{0x70, 0x11, 0x00, 0x00}));  // 70000 & 0xFFFF
    EXPECT_EQ(Slice(patch.Block, builder.ExifValue(1), 4), (TBytes{0x2B, 0x04, 0x00, 0x00}));
}

// Left alone: other types (RATIONAL) with a size tag's number; size tags in
// the wrong directory; everything when no tag is present.
TEST(ExifPatch, LeavesOtherTypesAndOtherDirectoriesAlone)
{
    TExifBuilder builder(true);
    const TBytes block = builder.Build({{kImageWidth, kRational, 1, 0xAABBCCDD}, {kPixelX, kLong, 1, 5}, {kExifPointer, kLong}},
                                       {{kImageLength, kShort, 1, 7}, {kOrientation, kShort, 1, 1}});
    const TPatch patch = Patch(block);
    EXPECT_TRUE(patch.Result);
    EXPECT_EQ(patch.Block, block);

    const TBytes plain = TExifBuilder(false).Build({{kMake, 2, 4, 0}, {kOrientation, kShort, 1, 1}});
    const TPatch untouched = Patch(plain);
    EXPECT_TRUE(untouched.Result);
    EXPECT_EQ(untouched.Block, plain);
}

TEST(ExifPatch, TagsAfterTheExifPointerAreStillIfd0Entries)
{
    TExifBuilder builder(false);
    const TBytes block = builder.Build({{kExifPointer, kLong}, {kImageWidth, kShort, 1, 1}, {kImageLength, kShort, 1, 1}},
                                       {{kPixelX, kLong, 1, 1}});
    const TPatch patch = Patch(block);
    EXPECT_TRUE(patch.Result);
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(1), 2), (TBytes{0x40, 0x06}));
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(2), 2), (TBytes{0x2B, 0x04}));
    EXPECT_EQ(Slice(patch.Block, builder.ExifValue(0), 4), (TBytes{0x40, 0x06, 0x00, 0x00}));
}

TEST(ExifPatch, WithoutExifPointerOnlyIfd0IsPatched)
{
    TExifBuilder builder(true);
    const TBytes block = builder.Build({{kImageWidth, kShort, 1, 1}, {kImageLength, kLong, 1, 1}});
    const TPatch patch = Patch(block);
    EXPECT_TRUE(patch.Result);
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(0), 2), (TBytes{0x06, 0x40}));
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(1), 4), (TBytes{0x00, 0x00, 0x04, 0x2B}));
}

// Only the Exif header and a recognised TIFF header are accepted; anything
// else returns False with the block unchanged.
TEST(ExifPatch, HeaderChecks)
{
    const TBytes good = TExifBuilder(false).Build({{kImageWidth, kShort, 1, 1}});
    auto with = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        TBytes b = good;
        for (uint8_t byte : bytes) b.at(at++) = byte;
        return b;
    };
    EXPECT_TRUE(Patch(with(0, {'E', 'X', 'I', 'F'})).Result);
    EXPECT_TRUE(Patch(with(0, {'e', 'x', 'I', 'f'})).Result);
    EXPECT_TRUE(Patch(with(5, {0x77})).Result);  // the second zero is not examined
    const TBytes refused[] = {
        {},
        {'E', 'x', 'i', 'f'},
        with(4, {'1'}),
        Join({{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.'}, Filler(40)}),
        Slice(good, 0, 13),
        with(6, {'I', 'M'}),
        with(6, {'I', 'I', 0, 42}),
        with(6, {'M', 'M', 42, 0}),
        with(6, {'I', 'I', 43, 0}),
    };
    for (const TBytes& block : refused) {
        const TPatch patch = Patch(block);
        EXPECT_FALSE(patch.Result);
        EXPECT_EQ(patch.Block, block);
    }
}

// Offsets, counts and entries from the block that point outside it raise a
// read error naming the problem, and the block stays exactly as it was —
// also the entries before the bad one.
TEST(ExifPatch, DirectoriesOrEntriesOutsideTheBlockRaiseAndChangeNothing)
{
    TExifBuilder builder(false);
    const std::vector<TExifEntry> ifd0 = {{kImageWidth, kShort, 1, 1}, {kImageLength, kShort, 1, 1}, {kExifPointer, kLong}};
    const TBytes good = builder.Build(ifd0, {{kPixelX, kLong, 1, 1}, {kPixelY, kLong, 1, 1}});
    auto put32 = [](TBytes b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
        return b;
    };
    auto put16 = [](TBytes b, std::size_t at, uint16_t v) {
        b.at(at) = uint8_t(v), b.at(at + 1) = uint8_t(v >> 8);
        return b;
    };
    const std::size_t exifCountAt = builder.ExifValue(0) - 8 - 2;
    struct Case {
        const char* name;
        TBytes block;
        const char* message;
    };
    const Case cases[] = {
        {"IFD0 offset past the end", put32(good, 10, uint32_t(good.size())), "IFD0"},
        {"IFD0 offset wrapping at 4G", put32(good, 10, 0xFFFFFFFAu), "IFD0"},
        {"IFD0 count past the end", put16(good, 14, 500), "IFD0 entry"},
        {"Exif pointer past the end", put32(good, builder.Ifd0Value(2), 0x7FFFFFFFu), "Exif directory"},
        {"Exif pointer wrapping at 4G", put32(good, builder.Ifd0Value(2), 0xFFFFFFFFu), "Exif directory"},
        {"Exif count past the end", put16(good, exifCountAt, 3), "Exif directory entry"},
        {"block cut inside an entry", Slice(good, 0, builder.ExifValue(1) - 2), "Exif directory entry"},
    };
    for (const Case& c : cases) {
        TMemoryStream stream = StreamOf(c.block);
        try {
            TExifInfo().PatchDimensions(stream, 1600, 1067);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find("Exif block"), std::string::npos) << error.what();
        }
        EXPECT_EQ(stream.Bytes(), c.block) << c.name;
    }
}

// Only one level is followed, so a pointer back at IFD0 cannot loop: IFD0
// is walked a second time as the Exif directory and the walk ends.
TEST(ExifPatch, ExifPointerBackAtIfd0Ends)
{
    TExifBuilder builder(true);
    TBytes block = builder.Build({{kImageWidth, kShort, 1, 1}, {kExifPointer, kLong}, {kPixelX, kLong, 1, 1}});
    std::copy_n(TBytes{0, 0, 0, 8}.begin(), 4, block.begin() + long(builder.Ifd0Value(1)));
    const TPatch patch = Patch(block);
    EXPECT_TRUE(patch.Result);
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(0), 2), (TBytes{0x06, 0x40}));
    EXPECT_EQ(Slice(patch.Block, builder.Ifd0Value(2), 4), (TBytes{0, 0, 0x06, 0x40}));  // as an Exif entry
}

// Thousands of Exif pointers, each at a directory of thousands of entries,
// would be billions of steps; the walk gives up with a read error instead.
TEST(ExifPatch, ExifPointerFloodIsBounded)
{
    std::vector<TExifEntry> pointers(6000, TExifEntry{kExifPointer, kLong});
    TExifBuilder builder(false);
    TBytes block = builder.Build(pointers);
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        const std::size_t at = builder.Ifd0Value(i);
        block[at] = 8, block[at + 1] = block[at + 2] = block[at + 3] = 0;  // all at IFD0
    }
    TMemoryStream stream = StreamOf(block);
    EXPECT_THROW(TExifInfo().PatchDimensions(stream, 1, 1), EReadError);
    EXPECT_EQ(stream.Bytes(), block);
}

// Real blocks from cameras: the walk reaches the tags exiftool reports.
TEST(ExifPatch, CameraBlocksArePatchedWhereTheirSizeTagsAre)
{
    for (const char* photo : {"Kodak_DC240.jpg", "Samsung_GT-I9000_Galaxy_S.jpg", "Sony_D700.jpg"}) {
        TMemoryStream store;
        ASSERT_TRUE(ReadJpegSegment(store, PhotoPath(photo), 0xE1));
        const TBytes before = store.Bytes();
        EXPECT_TRUE(TExifInfo().PatchDimensions(store, 321, 123)) << photo;
        EXPECT_EQ(store.SizeBytes(), before.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != store.Bytes()[i];
        EXPECT_GE(changed, 2u) << photo;   // at least the Exif IFD's two sizes
        EXPECT_LE(changed, 16u) << photo;  // at most four value fields
    }
}

}  // namespace
}  // namespace velmora
