#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"

namespace velmora {
namespace {

using namespace test;

constexpr uint16_t kImageWidth = 256, kImageLength = 257, kExifPointer = 34665;
constexpr uint16_t kPixelX = 40962, kPixelY = 40963, kMake = 271, kOrientation = 274;
constexpr uint16_t kThumbnailOffset = 513, kThumbnailLength = 514, kCompression = 259;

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
            {{kImageWidth, kShort, 1, 640},
             {kImageLength, kShort, 1, 480},
             {kMake, 2, 6, 0x1234},
             {kExifPointer, kLong}},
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
    const TBytes block = builder.Build(
        {{kImageWidth, kRational, 1, 0xAABBCCDD}, {kPixelX, kLong, 1, 5}, {kExifPointer, kLong}},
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
    const TBytes block = builder.Build(
        {{kExifPointer, kLong}, {kImageWidth, kShort, 1, 1}, {kImageLength, kShort, 1, 1}}, {{kPixelX, kLong, 1, 1}});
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
    const std::vector<TExifEntry> ifd0 = {{kImageWidth, kShort, 1, 1},
                                          {kImageLength, kShort, 1, 1},
                                          {kExifPointer, kLong}};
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

// ---- orientation ------------------------------------------------------------------

int OrientationOf(const TBytes& block) { return ReadExifOrientation(block.data() + 6, block.size() - 6); }

// Orientation 6 becomes 1 in the block's byte order; a LONG with tag 274 (not
// the tag's type) and every other byte stay.
TEST(ExifOrientation, PatchWritesOneInTheBlocksByteOrder)
{
    for (bool bigEndian : {false, true}) {
        TExifBuilder builder(bigEndian);
        const TBytes block = builder.Build(
            {{kImageWidth, kShort, 1, 640}, {kOrientation, kShort, 1, 6}, {kExifPointer, kLong}},
            {{kOrientation, kShort, 1, 8}});
        EXPECT_EQ(OrientationOf(block), 6);
        TMemoryStream stream = StreamOf(block);
        EXPECT_TRUE(TExifInfo().PatchOrientation(stream));
        TBytes expected = block;
        expected[builder.Ifd0Value(1)] = bigEndian ? 0 : 1;
        expected[builder.Ifd0Value(1) + 1] = bigEndian ? 1 : 0;
        EXPECT_EQ(stream.Bytes(), expected);
        EXPECT_EQ(OrientationOf(stream.Bytes()), 1);
    }
    const TBytes asLong = TExifBuilder(false).Build({{kOrientation, kLong, 1, 6}});
    TMemoryStream stream = StreamOf(asLong);
    EXPECT_TRUE(TExifInfo().PatchOrientation(stream));
    EXPECT_EQ(stream.Bytes(), asLong);
    TMemoryStream notExif = StreamOf(Join({{'h', 't', 't', 'p', ':'}, Filler(30)}));
    EXPECT_FALSE(TExifInfo().PatchOrientation(notExif));
}

// The reader never fails: out-of-range values, a missing tag, a damaged
// directory or a structure too short to be TIFF all read as 1.
TEST(ExifOrientation, ReadingGivesOneToEightOrOne)
{
    for (uint32_t value = 0; value <= 9; ++value) {
        const TBytes block = TExifBuilder(true).Build({{kMake, 2, 4, 0}, {kOrientation, kShort, 1, value}});
        EXPECT_EQ(OrientationOf(block), value >= 1 && value <= 8 ? int(value) : 1) << value;
    }
    TExifBuilder builder(false);
    TBytes damaged = builder.Build({{kMake, 2, 4, 0}, {kOrientation, kShort, 1, 6}});
    damaged[14] = 200;  // IFD0 count far past the end; the tag still comes first
    EXPECT_EQ(OrientationOf(damaged), 6);
    damaged[10] = 0xF0;  // IFD0 itself outside
    EXPECT_EQ(OrientationOf(damaged), 1);
    EXPECT_EQ(ReadExifOrientation(nullptr, 0), 1);
    EXPECT_EQ(OrientationOf(TExifBuilder(false).Build({{kMake, 2, 4, 0}})), 1);
}

// ---- thumbnail -------------------------------------------------------------------

// Filler that begins as JPEG data does (FF D8): only such a thumbnail is replaced.
TBytes JpegLike(std::size_t size, uint8_t seed = 1)
{
    TBytes out = Filler(size, seed);
    out.at(0) = 0xFF;
    out.at(1) = 0xD8;
    return out;
}

struct TThumbnailBlock {
    TExifBuilder Builder;
    TBytes Block;
    TThumbnailBlock(bool bigEndian, const TBytes& thumbnail, uint32_t ifd1Orientation = 6) : Builder(bigEndian)
    {
        Block = Builder.Build({{kOrientation, kShort, 1, 6}, {kExifPointer, kLong}}, {{kPixelX, kLong, 1, 64}},
                              {{kCompression, kShort, 1, 6},
                               {kOrientation, kShort, 1, ifd1Orientation},
                               {kThumbnailOffset, kLong},
                               {kThumbnailLength, kLong}},
                              thumbnail);
    }
};

uint32_t Get32(const TBytes& b, std::size_t at, bool bigEndian)
{
    return bigEndian ? (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]
                     : uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
                           (uint32_t(b[at + 3]) << 24);
}

using TChange = TExifInfo::TThumbnailChange;

// At the block's end (as cameras put it) the old thumbnail is cut off and the
// new one appended, of any size up to the limit; the length and IFD1's
// orientation are updated, nothing before the thumbnail moves.
TEST(ExifThumbnail, ThumbnailAtTheEndIsReplacedByAnyLength)
{
    for (bool bigEndian : {false, true}) {
        for (std::size_t newSize : {std::size_t(10), std::size_t(400), std::size_t(3000)}) {
            const TThumbnailBlock made(bigEndian, JpegLike(400, 3));
            const TBytes jpeg = Filler(newSize, 9);
            TMemoryStream stream = StreamOf(made.Block);
            EXPECT_TRUE(TExifInfo().HasThumbnail(stream));
            EXPECT_EQ(TExifInfo().ReplaceThumbnail(stream, jpeg, 65533), TChange::Replaced);
            const TBytes& out = stream.Bytes();
            const std::size_t at = made.Builder.ThumbnailAt();
            ASSERT_EQ(out.size(), at + newSize);
            EXPECT_EQ(Tail(out, at), jpeg);
            EXPECT_EQ(Get32(out, made.Builder.Ifd1Value(3), bigEndian), newSize);
            EXPECT_EQ(Slice(out, made.Builder.Ifd1Value(1), 2), (bigEndian ? TBytes{0, 1} : TBytes{1, 0}));
            // Only the length and IFD1's orientation changed before it.
            TBytes before = Slice(made.Block, 0, at), after = Slice(out, 0, at);
            for (std::size_t i : {made.Builder.Ifd1Value(3), made.Builder.Ifd1Value(1)})
                std::copy_n(after.begin() + long(i), 4, before.begin() + long(i));
            EXPECT_EQ(after, before);
        }
    }
}

// Not at the end: a new thumbnail that fits goes where the old one was (the
// rest zeroed); one that does not fit, or a block that would grow past the
// limit, removes the thumbnail: IFD1 unlinked, the old bytes gone.
TEST(ExifThumbnail, ThumbnailThatCannotBeReplacedIsRemoved)
{
    const TBytes tail = Filler(50, 77);  // something after the thumbnail
    for (bool bigEndian : {false, true}) {
        const TThumbnailBlock made(bigEndian, JpegLike(400, 3));
        const TBytes inside = Join({made.Block, tail});
        const std::size_t at = made.Builder.ThumbnailAt();
        struct Case {
            const char* name;
            TBytes block;
            std::size_t jpegSize, maxSize;
            TChange change;
        };
        const Case cases[] = {
            {"fits inside", inside, 300, 65533, TChange::Replaced},
            {"exactly fills", inside, 400, 65533, TChange::Replaced},
            {"one byte more", inside, 401, 65533, TChange::Removed},
            {"at the end, past the limit", made.Block, 401, at + 400, TChange::Removed},
            {"at the end, up to the limit", made.Block, 400, at + 400, TChange::Replaced},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TMemoryStream stream = StreamOf(c.block);
            const TBytes jpeg = Filler(c.jpegSize, 5);
            EXPECT_EQ(TExifInfo().ReplaceThumbnail(stream, jpeg, c.maxSize), c.change);
            const TBytes& out = stream.Bytes();
            ASSERT_GE(out.size(), at);
            EXPECT_LE(out.size(), std::max(c.block.size(), c.maxSize));
            // The old thumbnail's bytes are nowhere.
            EXPECT_EQ(std::search(out.begin(), out.end(), made.Block.begin() + long(at) + 8, made.Block.end()),
                      out.end());
            if (c.change == TChange::Replaced) {
                EXPECT_EQ(Slice(out, at, c.jpegSize), jpeg);
                EXPECT_EQ(Get32(out, made.Builder.Ifd1Value(3), bigEndian), c.jpegSize);
                EXPECT_TRUE(TExifInfo().HasThumbnail(stream));
            } else {
                EXPECT_EQ(Get32(out, made.Builder.Ifd0Link(), bigEndian), 0u);
                EXPECT_FALSE(TExifInfo().HasThumbnail(stream));
            }
            if (c.block.size() > made.Block.size()) {
                EXPECT_EQ(Tail(out, out.size() - tail.size()), tail);
            }
        }
    }
}

// The maker is asked for a thumbnail of at most the room there is: the old
// one's bytes in place, up to the limit at the block's end.
TEST(ExifThumbnail, MakerIsGivenTheRoom)
{
    const TThumbnailBlock made(false, JpegLike(400, 3));
    const TBytes inside = Join({made.Block, Filler(50, 77)});
    const std::size_t at = made.Builder.ThumbnailAt();
    struct Case {
        TBytes block;
        std::size_t maxSize, room;
    };
    for (const Case& c :
         {Case{inside, 65533, 400}, Case{made.Block, 65533, 65533 - at}, Case{made.Block, at + 10, 10}}) {
        TMemoryStream stream = StreamOf(c.block);
        std::size_t asked = 0;
        const auto change = TExifInfo().ReplaceThumbnail(
            stream, [&](std::size_t room) { return asked = room, Filler(room, 4); }, c.maxSize);
        EXPECT_EQ(asked, c.room);
        EXPECT_EQ(change, TChange::Replaced);
    }
}

// A thumbnail that overlaps the directories, runs past the block, or is not
// described as JPEG data is unlinked without writing into it; a block
// without IFD1 is left alone.
TEST(ExifThumbnail, UnsafeOrMissingThumbnailIsOnlyUnlinked)
{
    TThumbnailBlock made(false, JpegLike(400, 3));
    auto with32 = [&](std::size_t at, uint32_t v) {
        TBytes b = made.Block;
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
        return b;
    };
    const uint32_t tiffAt = uint32_t(made.Builder.ThumbnailAt() - 6);
    const TBytes cases[] = {
        with32(made.Builder.Ifd1Value(2), 8),                               // over IFD0
        with32(made.Builder.Ifd1Value(3), 401),                             // one byte past the block
        with32(made.Builder.Ifd1Value(2), tiffAt + 1),                      // ditto, by its offset
        with32(made.Builder.Ifd1Value(2), 0xFFFFFFF0u),                     // wrapping
        with32(made.Builder.Ifd1Value(2) - 8, kThumbnailOffset + 0x30000),  // no offset tag
    };
    for (const TBytes& block : cases) {
        TMemoryStream stream = StreamOf(block);
        EXPECT_EQ(TExifInfo().ReplaceThumbnail(stream, Filler(100), 65533), TChange::Removed);
        TBytes expected = block;
        for (std::size_t i = 0; i < 4; ++i) expected[made.Builder.Ifd0Link() + i] = 0;
        EXPECT_EQ(stream.Bytes(), expected);
    }
    const TBytes plain = TExifBuilder(true).Build({{kOrientation, kShort, 1, 1}});
    TMemoryStream stream = StreamOf(plain);
    EXPECT_FALSE(TExifInfo().HasThumbnail(stream));
    EXPECT_EQ(TExifInfo().ReplaceThumbnail(stream, Filler(100), 65533), TChange::None);
    EXPECT_EQ(stream.Bytes(), plain);
}

// ---- bounds: exactly at the block's end, or one byte beyond ---------------------------

// Each structure the walks read ends exactly at the block's end (accepted) or
// one byte beyond it (EReadError, block unchanged): IFD0's count, its last
// entry and its link to IFD1, the Exif directory's count (reached through a
// value offset) and its last entry, IFD1's count and its last entry; in both
// byte orders, for every patch that walks that structure.
TEST(ExifBounds, StructuresEndingAtOrOneBytePastTheEnd)
{
    enum TWalk { Dimensions = 1, Orientation = 2, Thumbnail = 4 };
    struct Case {
        const char* name;
        int walks;
        std::function<TBytes(bool bigEndian, int beyond)> make;
    };
    auto put = [](TBytes& b, std::size_t at, uint32_t v, int n, bool bigEndian) {
        for (int i = 0; i < n; ++i) b[at + (bigEndian ? n - 1 - i : i)] = uint8_t(v >> (8 * i));
    };
    // IFD0 moved to the block's end: its count (0) or count and entry end there.
    auto ifd0AtTheEnd = [put](bool bigEndian, int beyond, bool withEntry, bool withLink) {
        TBytes b = TExifBuilder(bigEndian).Build({{kOrientation, kShort, 1, 1}});
        const std::size_t ifd0 = b.size();
        b.insert(b.end(), {0, 0});
        put(b, ifd0, withEntry ? 1 : 0, 2, bigEndian);
        if (withEntry) {
            b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            put(b, ifd0 + 2, kOrientation, 2, bigEndian);
            put(b, ifd0 + 4, kShort, 2, bigEndian);
            put(b, ifd0 + 6, 1, 4, bigEndian);  // one value, as the patches need
        }
        if (withLink) b.insert(b.end(), {0, 0, 0, 0});
        put(b, 10, uint32_t(ifd0 - 6), 4, bigEndian);
        b.resize(b.size() - beyond);
        return b;
    };
    // The Exif directory at the block's end, through IFD0's value offset.
    auto exifAtTheEnd = [put](bool bigEndian, int beyond, bool withEntry) {
        TExifBuilder builder(bigEndian);
        TBytes b = builder.Build({{kImageWidth, kShort, 1, 1}, {kExifPointer, kLong}});
        const std::size_t exif = b.size();
        b.insert(b.end(), {0, 0});
        put(b, exif, withEntry ? 1 : 0, 2, bigEndian);
        if (withEntry) {
            b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            put(b, exif + 2, kPixelX, 2, bigEndian);
            put(b, exif + 4, kLong, 2, bigEndian);
            put(b, exif + 6, 1, 4, bigEndian);
        }
        put(b, builder.Ifd0Value(1), uint32_t(exif - 6), 4, bigEndian);
        put(b, builder.Ifd0Link(), 8, 4, bigEndian);  // IFD1 is IFD0 again: no thumbnail there, so it is unlinked
        b.resize(b.size() - beyond);
        return b;
    };
    // IFD1 at the block's end (the thumbnail before it, so it is then removed).
    auto ifd1AtTheEnd = [put](bool bigEndian, int beyond, bool withEntry) {
        TExifBuilder builder(bigEndian);
        TBytes b = builder.Build({{kOrientation, kShort, 1, 1}});
        const std::size_t ifd1 = b.size();
        b.insert(b.end(), {0, 0});
        put(b, ifd1, withEntry ? 1 : 0, 2, bigEndian);
        if (withEntry) {
            b.insert(b.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            put(b, ifd1 + 2, kCompression, 2, bigEndian);
            put(b, ifd1 + 4, kShort, 2, bigEndian);
        }
        put(b, builder.Ifd0Link(), uint32_t(ifd1 - 6), 4, bigEndian);
        b.resize(b.size() - beyond);
        return b;
    };
    const Case cases[] = {
        {"IFD0 count", Dimensions | Orientation, [=](bool e, int n) { return ifd0AtTheEnd(e, n, false, false); }},
        {"IFD0 entry", Dimensions | Orientation, [=](bool e, int n) { return ifd0AtTheEnd(e, n, true, false); }},
        {"IFD0 link", Thumbnail, [=](bool e, int n) { return ifd0AtTheEnd(e, n, true, true); }},
        {"Exif directory count", Dimensions | Thumbnail, [=](bool e, int n) { return exifAtTheEnd(e, n, false); }},
        {"Exif directory entry", Dimensions | Thumbnail, [=](bool e, int n) { return exifAtTheEnd(e, n, true); }},
        {"IFD1 count", Thumbnail, [=](bool e, int n) { return ifd1AtTheEnd(e, n, false); }},
        {"IFD1 entry", Thumbnail, [=](bool e, int n) { return ifd1AtTheEnd(e, n, true); }},
    };
    for (const Case& c : cases) {
        for (bool bigEndian : {false, true}) {
            for (int beyond : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + (bigEndian ? " MM" : " II") + (beyond ? " one past" : " at end"));
                const TBytes block = c.make(bigEndian, beyond);
                auto run = [&](int walk) {
                    TMemoryStream stream = StreamOf(block);
                    bool raised = false;
                    try {
                        if (walk == Dimensions) TExifInfo().PatchDimensions(stream, 1600, 1067);
                        if (walk == Orientation) TExifInfo().PatchOrientation(stream);
                        if (walk == Thumbnail) TExifInfo().ReplaceThumbnail(stream, Filler(20), 65533);
                    } catch (const EReadError&) {
                        raised = true;
                    }
                    EXPECT_EQ(raised, beyond == 1) << "walk " << walk;
                    if (raised) {
                        EXPECT_EQ(stream.Bytes(), block) << "walk " << walk;
                    }
                };
                for (int walk : {Dimensions, Orientation, Thumbnail})
                    if (c.walks & walk) run(walk);
            }
        }
    }
}

// ---- crafted layouts: the thumbnail's room and the count of a patched value -------------

// A block laid out by hand, at TIFF offsets (the payload offset less 6).
class TCraftedBlock {
public:
    TCraftedBlock(bool bigEndian, std::size_t tiffSize) : Bytes(6 + tiffSize, 0), FBigEndian(bigEndian)
    {
        const TBytes header = bigEndian ? TBytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42}
                                        : TBytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
        std::copy(header.begin(), header.end(), Bytes.begin());
        Put(4, 8, 4);
    }
    void Put(uint32_t at, uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i) Bytes.at(6 + at + (FBigEndian ? n - 1 - i : i)) = uint8_t(v >> (8 * i));
    }
    // Entries {tag, type, count, value}: a SHORT of count 1 in the first two
    // bytes of its value field, anything else as four bytes; then the link.
    void Directory(uint32_t at, const std::vector<std::array<uint32_t, 4>>& entries, uint32_t link = 0)
    {
        Put(at, uint32_t(entries.size()), 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& [tag, type, count, value] = entries[i];
            const uint32_t e = at + 2 + uint32_t(12 * i);
            Put(e, tag, 2), Put(e + 2, type, 2), Put(e + 4, count, 4);
            Put(e + 8, value, type == kShort && count == 1 ? 2 : 4);
        }
        Put(at + 2 + uint32_t(12 * entries.size()), link, 4);
    }
    // Rationals n/1 at at.
    void Rationals(uint32_t at, std::initializer_list<uint32_t> values)
    {
        for (uint32_t v : values) Put(at, v, 4), Put(at + 4, 1, 4), at += 8;
    }
    TBytes Bytes;

private:
    bool FBigEndian;
};

// Where the crafted structures go; the defaults lay them out as a camera
// does, one after another, with the thumbnail (100 bytes) last.
struct TLayout {
    uint32_t Exif = 50, Interop = 92, Gps = 110, Ifd1 = 140;
    uint32_t Comment = 194, Latitude = 210, Resolution = 234, Thumbnail = 242, ThumbnailLength = 100;
    bool Jpeg = true;
};
constexpr uint32_t kCraftedSize = 342;
constexpr uint16_t kGpsPointer = 34853, kInteropPointer = 40965, kUserComment = 37510, kXResolution = 282;

TBytes Crafted(bool bigEndian, const TLayout& l)
{
    TCraftedBlock b(bigEndian, kCraftedSize);
    const TBytes fill = Filler(l.ThumbnailLength, 11);
    std::copy(fill.begin(), fill.end(), b.Bytes.begin() + 6 + l.Thumbnail);
    b.Directory(8, {{kOrientation, kShort, 1, 6}, {kExifPointer, kLong, 1, l.Exif}, {kGpsPointer, kLong, 1, l.Gps}},
                l.Ifd1);
    b.Directory(l.Exif,
                {{kPixelX, kLong, 1, 64}, {kUserComment, 7, 16, l.Comment}, {kInteropPointer, kLong, 1, l.Interop}});
    b.Directory(l.Interop, {{1, 2, 4, bigEndian ? 0x52393800u : 0x00383952u}});               // "R98"
    b.Directory(l.Gps, {{1, 2, 2, bigEndian ? 0x4E000000u : 0x4Eu}, {2, 5, 3, l.Latitude}});  // N, 48 51 30
    b.Directory(l.Ifd1, {{kCompression, kShort, 1, 6},
                         {kXResolution, 5, 1, l.Resolution},
                         {kThumbnailOffset, kLong, 1, l.Thumbnail},
                         {kThumbnailLength, kLong, 1, l.ThumbnailLength}});
    b.Rationals(l.Latitude, {48, 51, 30});
    b.Rationals(l.Resolution, {72});
    const TBytes comment = Filler(16, 200);
    if (l.Comment + comment.size() <= kCraftedSize)  // else it points past the end
        std::copy(comment.begin(), comment.end(), b.Bytes.begin() + 6 + l.Comment);
    if (l.Jpeg) b.Put(l.Thumbnail, bigEndian ? 0xFFD8 : 0xD8FF, 2);
    return b.Bytes;
}

// The thumbnail may be replaced only where its bytes are its own: one that
// shares a byte with a directory, a directory's link or a value stored
// outside its entry (IFD1's resolution, the GPS latitude, a user comment),
// or that is not JPEG data, is unlinked and every other byte stays; so is one
// at the end whose growth would reach a value pointing past the end. In both
// byte orders; the camera-like layout itself is replaced.
TEST(ExifThumbnail, ThumbnailSharingBytesWithTheBlockIsOnlyUnlinked)
{
    struct Case {
        const char* name;
        std::function<void(TLayout&)> change;
        TChange expected;
        std::size_t newSize = 60;
    };
    const Case cases[] = {
        {"camera layout", [](TLayout&) {}, TChange::Replaced},
        {"over IFD1's link", [](TLayout& l) { l.Thumbnail = 190, l.ThumbnailLength = 4; }, TChange::Removed},
        {"over IFD1's resolution", [](TLayout& l) { l.Resolution = 330; }, TChange::Removed},
        {"over the GPS latitude", [](TLayout& l) { l.Latitude = 260; }, TChange::Removed},
        {"over the GPS directory", [](TLayout& l) { l.Gps = 280; }, TChange::Removed},
        {"over an Exif value", [](TLayout& l) { l.Comment = 326; }, TChange::Removed},
        {"over the interoperability directory", [](TLayout& l) { l.Interop = 300; }, TChange::Removed},
        {"over the Exif directory", [](TLayout& l) { l.Exif = 250; }, TChange::Removed},
        {"not JPEG data", [](TLayout& l) { l.Jpeg = false; }, TChange::Removed},
        {"where a value past the end would find the larger new one", [](TLayout& l) { l.Comment = 350; },
         TChange::Removed, 120},
    };
    for (bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? " MM" : " II"));
            TLayout layout;
            c.change(layout);
            const TBytes block = Crafted(bigEndian, layout);
            TMemoryStream stream = StreamOf(block);
            const TBytes jpeg = JpegLike(c.newSize, 9);
            ASSERT_EQ(TExifInfo().ReplaceThumbnail(stream, jpeg, 65533), c.expected);
            TBytes expected = block;
            if (c.expected == TChange::Removed) {
                std::fill_n(expected.begin() + 6 + 8 + 2 + 3 * 12, 4, 0);  // IFD0's link
            } else {
                expected.resize(6 + layout.Thumbnail);
                expected.insert(expected.end(), jpeg.begin(), jpeg.end());
                TCraftedBlock length(bigEndian, kCraftedSize);
                length.Bytes = expected;
                length.Put(layout.Ifd1 + 2 + 3 * 12 + 8, uint32_t(c.newSize), 4);
                expected = length.Bytes;
            }
            EXPECT_EQ(stream.Bytes(), expected);
        }
    }
}

// The patches write a value only where the entry holds exactly one, inline:
// with any other count the value field is an offset (LONG x 2, SHORT x 3) or
// holds more values, so the block is refused as damaged, naming the tag, and
// stays as it was. In both byte orders.
TEST(ExifPatch, SizeOrOrientationOfAnotherCountIsRefused)
{
    enum TWalk { Dimensions, Orientation, Thumbnail };
    struct Case {
        const char* tagName;
        TWalk walk;
        std::vector<TExifEntry> ifd0, exif, ifd1;
    };
    const std::vector<TExifEntry> pointer = {{kExifPointer, kLong}};
    const std::vector<TExifEntry> thumbnail = {{kThumbnailOffset, kLong}, {kThumbnailLength, kLong}};
    const Case cases[] = {
        {"ImageWidth", Dimensions, {{kImageWidth, kLong, 2, 30}}, {}, {}},
        {"ImageWidth", Dimensions, {{kImageWidth, kShort, 0, 30}}, {}, {}},
        {"ImageLength", Dimensions, {{kImageLength, kShort, 2, 30}}, {}, {}},
        {"PixelXDimension", Dimensions, pointer, {{kPixelX, kLong, 2, 30}}, {}},
        {"PixelYDimension", Dimensions, pointer, {{kPixelY, kShort, 3, 30}}, {}},
        {"Orientation", Orientation, {{kOrientation, kShort, 3, 30}}, {}, {}},
        {"Orientation", Thumbnail, {{kMake, 2, 4, 0}}, {}, {{kOrientation, kShort, 2, 1}, thumbnail[0], thumbnail[1]}},
        {"JPEGInterchangeFormatLength", Thumbnail, {{kMake, 2, 4, 0}}, {}, {thumbnail[0], {kThumbnailLength, kLong, 2}}},
        {"JPEGInterchangeFormat", Thumbnail, {{kMake, 2, 4, 0}}, {}, {{kThumbnailOffset, kLong, 2}, thumbnail[1]}},
    };
    for (bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tagName) + (bigEndian ? " MM" : " II"));
            TExifBuilder builder(bigEndian);
            const TBytes block = c.ifd1.empty() ? builder.Build(c.ifd0, c.exif)
                                                : builder.Build(c.ifd0, c.exif, c.ifd1, JpegLike(40));
            TMemoryStream stream = StreamOf(block);
            try {
                if (c.walk == Dimensions) TExifInfo().PatchDimensions(stream, 1600, 1067);
                if (c.walk == Orientation) TExifInfo().PatchOrientation(stream);
                if (c.walk == Thumbnail) TExifInfo().ReplaceThumbnail(stream, JpegLike(20), 65533);
                ADD_FAILURE() << "accepted";
            } catch (const EReadError& e) {
                EXPECT_NE(std::string(e.what()).find(std::string(c.tagName) + " holds"), std::string::npos) << e.what();
            }
            EXPECT_EQ(stream.Bytes(), block);
        }
    }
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
