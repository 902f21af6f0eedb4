/*
 * Exercises the reading and rewriting of JPEG marker segments, mostly on byte strings held in
 * memory streams and at the end on files. The read helper returns the joined payloads of one
 * marker together with the reader's result, and the write helper returns the rewritten JPEG with
 * the writer's result. Most inputs are assembled segment by segment, so the expected output can be
 * built the same way and compared byte for byte. Several tests feed the writer's output or the
 * reader's payload back into the other side, which ties the two formats together.
 */
#include <gtest/gtest.h>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "metadata/JpegSegment.h"

namespace velmora {
namespace {

using namespace test;

// Second byte of the marker FF E1; both helpers use it unless a test names another marker.
constexpr uint8_t kApp1 = 0xE1;

// Payload is filled in even when Reached is false, so a test can check what was collected before a
// parse stopped early.
struct TReadResult {
    bool Reached = false;
    TBytes Payload;
};

// An exception from the reader passes straight through and the collected bytes are lost with dest,
// so a test that needs both calls the reader itself.
TReadResult ReadSegments(const TBytes& file, uint8_t marker = kApp1)
{
    TMemoryStream source = StreamOf(file);
    TMemoryStream dest;
    TReadResult result;
    result.Reached = ReadJpegSegmentFromStream(dest, source, marker);
    result.Payload = dest.Bytes();
    return result;
}

struct TWriteResult {
    bool Complete = false;
    TBytes Output;
};

// With insertFirst left at true the payload goes directly after FF D8. An empty payload is passed
// as size 0, which inserts no segment at all.
TWriteResult WriteSegments(const TBytes& source, const TBytes& payload, uint8_t marker = kApp1, bool insertFirst = true)
{
    TMemoryStream in = StreamOf(source);
    TMemoryStream out;
    TWriteResult result;
    result.Complete = WriteJpegWithSegment(out, in, payload.data(), uint32_t(payload.size()), marker, insertFirst);
    result.Output = out.Bytes();
    return result;
}

// A JPEG as a camera writes it: FF D8, APP0, the given segments, then the
// encoder's tables, frame and scan.
TBytes CameraJpeg(std::initializer_list<TBytes> segments)
{
    const TBytes encoded = SmallJpeg();
    // Offset just past the encoder's own APP0. The bytes before it are FF D8 and APP0, and the
    // bytes from it on start with the encoder's tables.
    const std::size_t app0End = AfterApp0(encoded);
    TBytes out = Slice(encoded, 0, app0End);
    for (const TBytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    const TBytes rest = Tail(encoded, app0End);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// ---- worked values ---------------------------------------------------------------

TEST(JpegSegment, TenThousandByteExifGoesInRightAfterStartOfImageWithoutApp0)
{
    const TBytes payload = Filler(10000, 3);
    const TReadResult read = ReadSegments(CameraJpeg({Segment(kApp1, payload)}));
    EXPECT_TRUE(read.Reached);
    EXPECT_EQ(read.Payload, payload);

    const TBytes encoded = SmallJpeg();
    const TWriteResult written = WriteSegments(encoded, payload);
    EXPECT_TRUE(written.Complete);
    // The length field counts its own two bytes: 10000 + 2 = 10002 = 0x2712, high byte first. The
    // encoder's APP0 is absent from the expected bytes because the writer drops it.
    const TBytes expected = Join({{0xFF, 0xD8, 0xFF, 0xE1, 0x27, 0x12}, payload, Tail(encoded, AfterApp0(encoded))});
    EXPECT_EQ(written.Output, expected);
}

// A payload is cut into pieces of at most 65533 bytes.
TEST(JpegSegment, LongPayloadsAreSplitInto65533BytePieces)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lengths;  // length fields, in order
    };
    // A 16-bit length that includes itself leaves 65535 - 2 = 65533 bytes for data. So 70000
    // splits into 65533 and 4467, giving lengths 65535 and 4469; 65534 leaves one byte over, with
    // length 3; and size 0 yields no segment rather than an empty one.
    const Case cases[] = {
        {70000, {65535, 4469}}, {65533, {65535}}, {65534, {65535, 3}}, {1, {3}}, {0, {}},
    };
    const TBytes encoded = SmallJpeg();
    const TBytes rest = Tail(encoded, AfterApp0(encoded));
    for (const Case& c : cases) {
        const TBytes payload = Filler(c.size, 5);
        const TWriteResult written = WriteSegments(encoded, payload);
        ASSERT_TRUE(written.Complete) << c.size;
        TBytes expected = kSoi;
        // Offset into the payload of the next piece; it advances by the data bytes only, without
        // the two of the length field.
        std::size_t at = 0;
        for (std::size_t length : c.lengths) {
            const TBytes piece = Slice(payload, at, length - 2);
            // Each piece carries its own marker and a big-endian length, for example 4469 = 0x1175
            // as 11 75.
            expected = Join({expected, {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF)}, piece});
            at += length - 2;
        }
        expected = Join({expected, rest});
        EXPECT_EQ(written.Output, expected) << c.size;
        // and the reader puts the pieces together again
        const TReadResult read = ReadSegments(written.Output);
        EXPECT_TRUE(read.Reached);
        EXPECT_EQ(read.Payload, payload) << c.size;
    }
}

TEST(JpegSegment, TwoApp1SegmentsAreStoredBackToBackAndWrittenAsOne)
{
    const TBytes exif = Join({{'E', 'x', 'i', 'f', 0, 0}, Filler(300, 1)});
    const TBytes xmp = Join({{'h', 't', 't', 'p', ':'}, Filler(200, 2)});
    // The 0xE2 segment between the two must be skipped by its length without breaking the
    // collection. The joined payload keeps no trace of where one segment ended.
    const TReadResult read = ReadSegments(
        CameraJpeg({Segment(kApp1, exif), Segment(0xE2, Filler(50)), Segment(kApp1, xmp)}));
    EXPECT_TRUE(read.Reached);
    EXPECT_EQ(read.Payload, Join({exif, xmp}));

    const TWriteResult written = WriteSegments(SmallJpeg(), read.Payload);
    EXPECT_TRUE(written.Complete);
    // 306 + 205 payload bytes + 2 = 513 = 0x0201, then straight on to the encoder's tables.
    EXPECT_EQ(Slice(written.Output, 0, 6), (TBytes{0xFF, 0xD8, 0xFF, 0xE1, 0x02, 0x01}));
    // Index 0 is the new APP1, so a table at index 1 shows that neither the APP0 nor a second APP1
    // follows it.
    EXPECT_EQ(MarkersBeforeScan(written.Output)[1], 0xDB);
}

// Fill bytes: only the last FF of FF FF FF DB belongs to the marker.
TEST(JpegSegment, FillBytesAreAcceptedAndNotReproduced)
{
    const TBytes table = Segment(0xDB, Filler(67));
    const TBytes exif = Filler(40, 9);
    // Fill bytes stand before a segment that is read, one that is copied and the scan marker, so
    // all three paths meet them.
    const TBytes source = Join({kSoi,
                                {0xFF, 0xFF, 0xFF},
                                Segment(kApp1, exif),
                                {0xFF, 0xFF},
                                table,
                                {0xFF, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22}});
    const TReadResult read = ReadSegments(source);
    EXPECT_TRUE(read.Reached);
    EXPECT_EQ(read.Payload, exif);

    const TWriteResult written = WriteSegments(source, exif);
    EXPECT_TRUE(written.Complete);
    // The bytes from the scan marker on are carried over as they are, including the two after its
    // header; just the extra FF in front is gone.
    EXPECT_EQ(written.Output, Join({kSoi, Segment(kApp1, exif), table, {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22}}));
}

// RST0-7 and TEM stand alone: no length is read, the writer copies two bytes.
TEST(JpegSegment, StandaloneMarkersArePassedOverAndCopiedAsTwoBytes)
{
    const TBytes exif = Filler(20, 4);
    // TEM, then the first and last of the RST range, to cover both ends.
    for (uint8_t code : {uint8_t(0x01), uint8_t(0xD0), uint8_t(0xD7)}) {
        // If a length were read after the standalone marker, FF E1 would be taken as one.
        const TBytes source = Join({kSoi, {0xFF, code}, Segment(kApp1, exif), {0xFF, code}, {0xFF, 0xDA, 1, 2}});
        const TReadResult read = ReadSegments(source);
        EXPECT_TRUE(read.Reached) << int(code);
        EXPECT_EQ(read.Payload, exif) << int(code);
        const TWriteResult written = WriteSegments(source, {7, 7});
        EXPECT_TRUE(written.Complete);
        // The new segment goes in front of the standalone marker that preceded the old APP1, and
        // the old APP1 is gone, so the two standalone markers end up side by side.
        EXPECT_EQ(written.Output, Join({kSoi, Segment(kApp1, {7, 7}), {0xFF, code, 0xFF, code, 0xFF, 0xDA, 1, 2}}))
            << int(code);
    }
}

// Length 2 adds nothing (and must not be taken as "copy everything").
TEST(JpegSegment, SegmentOfLengthTwoContributesNothing)
{
    const TBytes exif = Filler(30, 8);
    // Empty segments stand both before and after the real one, so neither position may end the
    // parse or add bytes.
    const TReadResult read = ReadSegments(CameraJpeg({Segment(kApp1, {}), Segment(kApp1, exif), Segment(kApp1, {})}));
    EXPECT_TRUE(read.Reached);
    EXPECT_EQ(read.Payload, exif);
}

TEST(JpegSegment, OnlySegmentsBeforeTheScanAreRead)
{
    const TBytes exif = Filler(30, 8);
    // The APP1 after FF DA is well formed; reading on would add its ten bytes to the payload.
    const TBytes source = Join({kSoi, Segment(kApp1, exif), {0xFF, 0xDA}, Segment(kApp1, Filler(10))});
    const TReadResult read = ReadSegments(source);
    EXPECT_TRUE(read.Reached);
    EXPECT_EQ(read.Payload, exif);
    // Other markers can be collected as well; APP0 too.
    const TReadResult app0 = ReadSegments(SmallJpeg(), 0xE0);
    // The payload starts after the marker and length, so its first bytes are the APP0 identifier.
    EXPECT_EQ(Slice(app0.Payload, 0, 5), (TBytes{'J', 'F', 'I', 'F', 0}));
}

TEST(JpegSegment, NonJpegDataGivesFalseAndTouchesNothing)
{
    // A different signature, a lone FF, no data, and the two signature bytes swapped.
    const TBytes sources[] = {{'B', 'M', 0x36, 0, 0, 0}, {0xFF}, {}, {0xD8, 0xFF}};
    for (const TBytes& source : sources) {
        const TReadResult read = ReadSegments(source);
        EXPECT_FALSE(read.Reached);
        EXPECT_TRUE(read.Payload.empty());
        const TWriteResult written = WriteSegments(source, Filler(10));
        EXPECT_FALSE(written.Complete);
        // The payload is not empty here, so this holds only if the signature is checked before
        // anything is written.
        EXPECT_TRUE(written.Output.empty());
    }
}

TEST(JpegSegment, EmptyPayloadDropsEveryApp0AndApp1AndInsertsNothing)
{
    // Together with the encoder's own APP0 this makes four segments to drop, one of them empty and
    // one a repeated APP0.
    const TBytes source = CameraJpeg({Segment(kApp1, Filler(100)), Segment(0xE0, Filler(14)), Segment(kApp1, {})});
    const TWriteResult written = WriteSegments(source, {});
    EXPECT_TRUE(written.Complete);
    const TBytes encoded = SmallJpeg();
    EXPECT_EQ(written.Output, Join({kSoi, Tail(encoded, AfterApp0(encoded))}));
}

// A parse that ends early returns False and keeps what was done; a segment
// whose payload runs past the end is an exact-count read error.
TEST(JpegSegment, EarlyEndsReturnFalseAndKeepThePartialPayload)
{
    const TBytes exif = Filler(25, 2);
    struct Case {
        const char* name;
        TBytes source;
    };
    // Every source opens with one complete APP1, so the same 25 bytes must survive whichever way
    // the parse ends. The last case announces 0x4000 = 16384 bytes with one present; APP0 is
    // passed over by reader and writer alike, so this gives false and not a read error.
    const Case cases[] = {
        {"no FF after a segment", Join({kSoi, Segment(kApp1, exif), {0x00, 0xFF, 0xDA}})},
        {"end inside fill bytes", Join({kSoi, Segment(kApp1, exif), {0xFF, 0xFF}})},
        {"end inside a length", Join({kSoi, Segment(kApp1, exif), {0xFF, 0xDB, 0x00}})},
        {"length below 2", Join({kSoi, Segment(kApp1, exif), {0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xDA}})},
        {"other length below 2", Join({kSoi, Segment(kApp1, exif), {0xFF, 0xDB, 0x00, 0x00, 0xFF, 0xDA}})},
        {"skip past the end", Join({kSoi, Segment(kApp1, exif), {0xFF, 0xE0, 0x40, 0x00, 0x01}})},
    };
    for (const Case& c : cases) {
        const TReadResult read = ReadSegments(c.source);
        EXPECT_FALSE(read.Reached) << c.name;
        EXPECT_EQ(read.Payload, exif) << c.name;
        const TWriteResult written = WriteSegments(c.source, {9});
        EXPECT_FALSE(written.Complete) << c.name;
        // Seven bytes are FF D8, the marker, the length and one byte of payload: the insertion
        // comes before the broken part is met. What follows them is left unchecked.
        EXPECT_EQ(Slice(written.Output, 0, 7), Join({kSoi, Segment(kApp1, {9})})) << c.name;
    }
}

TEST(JpegSegment, PayloadRunningPastTheEndIsAReadError)
{
    const TBytes exif = Filler(25, 2);
    // Length 0x0100 = 256 promises 254 bytes of data, but 100 follow.
    const TBytes cut = Join({kSoi, Segment(kApp1, exif), {0xFF, 0xE1, 0x01, 0x00}, Filler(100)});
    TMemoryStream source = StreamOf(cut);
    TMemoryStream dest;
    EXPECT_THROW(ReadJpegSegmentFromStream(dest, source, kApp1), EReadError);
    EXPECT_EQ(dest.Bytes(), exif);  // nothing of the cut segment

    // The same shortfall in a segment the writer has to copy rather than drop, so it needs the
    // bytes and raises the error.
    const TBytes cutTable = Join({kSoi, {0xFF, 0xDB, 0x01, 0x00}, Filler(100)});
    TMemoryStream in = StreamOf(cutTable);
    TMemoryStream out;
    const TBytes payload = {1, 2, 3};
    EXPECT_THROW(WriteJpegWithSegment(out, in, payload.data(), 3, kApp1, true), EReadError);
}

// Without InsertFirst the payload replaces the first segment of the marker;
// for a comment it goes in front of the scan.
TEST(JpegSegment, WithoutInsertFirstThePayloadTakesTheFirstSegmentsPlace)
{
    const TBytes table = Segment(0xDB, Filler(67));
    const TBytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x55};
    const TBytes source = Join({kSoi, table, Segment(0xFE, {'a'}), table, Segment(0xFE, {'b'}), scan});
    const TBytes payload = {'n', 'e', 'w'};
    // The first table sits directly after FF D8, so the payload lands there. The second table is
    // removed too, while both comments stay in order.
    const TWriteResult app = WriteSegments(source, payload, 0xDB, false);
    EXPECT_TRUE(app.Complete);
    EXPECT_EQ(app.Output, Join({kSoi, Segment(0xDB, payload), Segment(0xFE, {'a'}), Segment(0xFE, {'b'}), scan}));

    const TWriteResult comment = WriteSegments(source, payload, 0xFE, false);
    EXPECT_TRUE(comment.Complete);
    // Both old comments are gone, and the new one follows the second table instead of taking the
    // place of the first comment.
    EXPECT_EQ(comment.Output, Join({kSoi, table, table, Segment(0xFE, payload), scan}));

    const TWriteResult none = WriteSegments(Join({kSoi, table, scan}), payload, kApp1, false);
    // With no segment of the marker to replace, the payload goes in just before the scan.
    EXPECT_EQ(none.Output, Join({kSoi, table, Segment(kApp1, payload), scan}));
}

TEST(JpegSegment, ReadsFromAFile)
{
    TempDir dir;
    const TBytes exif = Filler(500, 6);
    WriteBytes(dir.File("photo.jpg"), CameraJpeg({Segment(kApp1, exif)}));
    TMemoryStream store;
    EXPECT_TRUE(ReadJpegSegment(store, dir.File("photo.jpg"), kApp1));
    EXPECT_EQ(store.Bytes(), exif);
    // A file that cannot be opened raises an error, unlike non-JPEG data, which gives false.
    EXPECT_THROW(ReadJpegSegment(store, dir.File("missing.jpg"), kApp1), EFileError);

    // A camera photo's Exif block, and none from a photo without one.
    TMemoryStream kodak;
    EXPECT_TRUE(ReadJpegSegment(kodak, PhotoPath("Kodak_DC240.jpg"), kApp1));
    // Exif data begins with its six-byte identifier, then the TIFF header, where MM marks
    // big-endian order.
    EXPECT_EQ(Slice(kodak.Bytes(), 0, 8), (TBytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M'}));
    TMemoryStream plain;
    // True means the scan was reached, not that a segment was found; callers tell the absence by
    // the empty stream.
    EXPECT_TRUE(ReadJpegSegment(plain, PhotoPath("no_exif.jpg"), kApp1));
    EXPECT_TRUE(plain.Bytes().empty());
}

}  // namespace
}  // namespace velmora
