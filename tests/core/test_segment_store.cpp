// The segment store: which segments of a JPEG are carried, in which order they
// go into a saved file, and how another format's metadata blocks become the
// same segments.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "codec/ResultWriter.h"
#include "metadata/JpegSegment.h"
#include "metadata/SegmentStore.h"

namespace velmora {
namespace {

using namespace test;

constexpr uint8_t kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2, kApp13 = 0xED, kApp14 = 0xEE, kCom = 0xFE;

TBytes Bytes(const std::string& text) { return TBytes(text.begin(), text.end()); }
TBytes Identified(const char* identifier, const TBytes& body)
{
    return Join({Bytes(std::string(identifier)), {0}, body});
}

// An ICC profile whose header names a colour space; chunk i of n.
TBytes IccProfile(const char* colourSpace, std::size_t size = 600)
{
    TBytes profile = Filler(size, 21);
    std::copy_n(colourSpace, 4, profile.begin() + 16);
    return profile;
}
TBytes IccChunk(const TBytes& part, uint8_t index, uint8_t count)
{
    return Identified("ICC_PROFILE", Join({{index, count}, part}));
}

const TBytes kExif = TExifBuilder(false).Build({{274, kShort, 1, 1}});
const TBytes kXmp = Identified("http://ns.adobe.com/xap/1.0/", Bytes("<x:xmpmeta>packet</x:xmpmeta>"));
const TBytes kExtendedXmp = Identified("http://ns.adobe.com/xmp/extension/", Filler(900, 4));
const TBytes kFlir = Join({Bytes("FLIR"), {0, 1, 1, 0, 2}, Filler(3000, 8)});
const TBytes kIptc = Identified("Photoshop 3.0", Join({Bytes("8BIM"), {4, 4, 0, 0, 0, 0, 0, 4}, Filler(4)}));
const TBytes kMpf = Join({Bytes("MPF"), {0}, Filler(80, 2)});

// A JPEG as a phone writes it: FF D8, the given segments, then our encoder's
// tables, frame and scan (its APP0 left out).
TBytes PhoneJpeg(std::initializer_list<TBytes> segments)
{
    const TBytes encoded = SmallJpeg(24, 16);
    TBytes out = kSoi;
    for (const TBytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    const TBytes rest = Tail(encoded, AfterApp0(encoded));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TSegmentStore StoreOfBytes(const TBytes& file)
{
    TMemoryStream source = StreamOf(file);
    return ReadSegmentStore(source);
}

std::vector<TJpegSegment> SegmentsOf(const TBytes& file)
{
    TMemoryStream source = StreamOf(file);
    std::vector<TJpegSegment> segments;
    std::vector<uint8_t> all;
    for (int code = 0xC0; code <= 0xFE; ++code) all.push_back(uint8_t(code));
    EXPECT_TRUE(ReadJpegSegmentList(segments, source, all));
    return segments;
}

// Every APP1 (in any order, XMP first included), the RGB profile's chunks and
// IPTC are kept, each as its own segment in the file's order; JFIF, MPF,
// Adobe's APP14, comments and a second Exif block are not. Saved, the Exif
// block comes first, the others follow in the source's order, then the
// encoder's tables.
TEST(SegmentStore, KeepsEachCarriedSegmentInOrderAndSavesExifFirst)
{
    const TBytes profile = IccProfile("RGB ", 1000);
    const TBytes icc1 = IccChunk(Slice(profile, 0, 600), 1, 2), icc2 = IccChunk(Tail(profile, 600), 2, 2);
    const TBytes secondExif = TExifBuilder(true).Build({{274, kShort, 1, 6}});
    const TBytes file = PhoneJpeg({Segment(kApp0, Join({Bytes("JFIF"), {0}, Filler(9)})), Segment(kApp1, kXmp),
                                   Segment(kApp1, kExif), Segment(kApp2, icc1), Segment(kApp2, kMpf),
                                   Segment(kApp1, kExtendedXmp), Segment(kApp2, icc2), Segment(kApp13, kIptc),
                                   Segment(kApp13, Identified("Adobe_CM", Filler(10))), Segment(kApp1, kFlir),
                                   Segment(kApp1, secondExif), Segment(kApp14, Filler(12)), Segment(kCom, Filler(5))});
    const TSegmentStore store = StoreOfBytes(file);
    const std::vector<TJpegSegment> expected = {{kApp1, kXmp}, {kApp1, kExif},  {kApp2, icc1}, {kApp1, kExtendedXmp},
                                                {kApp2, icc2}, {kApp13, kIptc}, {kApp1, kFlir}};
    EXPECT_EQ(store.Segments(), expected);
    ASSERT_NE(store.Exif(), nullptr);
    EXPECT_EQ(store.Exif()->Payload, kExif);

    TResultFileOptions options;
    options.SourceWidth = 24, options.SourceHeight = 16;
    const TBitmap result = GradientPicture(24, 16);
    const TBytes saved = EncodeResultFile(result, store, options);
    EXPECT_EQ(Slice(saved, 0, 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE1}));
    std::vector<TJpegSegment> segments = SegmentsOf(saved);
    ASSERT_GE(segments.size(), expected.size() + 1);
    const std::vector<TJpegSegment> savedMetadata(segments.begin(), segments.begin() + long(expected.size()));
    const std::vector<TJpegSegment> exifFirst = {{kApp1, kExif}, {kApp1, kXmp},   {kApp2, icc1}, {kApp1, kExtendedXmp},
                                                 {kApp2, icc2},  {kApp13, kIptc}, {kApp1, kFlir}};
    EXPECT_EQ(savedMetadata, exifFirst);
    EXPECT_EQ(segments[expected.size()].Marker, 0xDB) << "then the encoder's tables, without its APP0";
    const TBytes encoded = EncodeJpeg(result, options.Quality);
    EXPECT_EQ(Tail(saved, FindStartOfScan(saved)), Tail(encoded, FindStartOfScan(encoded)));
}

// A profile is carried only when its header says RGB: a CMYK or grey
// profile, or chunks without the first one (no header to read), are left out.
TEST(SegmentStore, OnlyRgbProfilesAreCarried)
{
    struct Case {
        const char* name;
        TBytes chunk1, chunk2;
        bool carried;
    };
    const TBytes rgb = IccProfile("RGB ", 900), cmyk = IccProfile("CMYK", 900), gray = IccProfile("GRAY", 900);
    const Case cases[] = {
        {"RGB", IccChunk(Slice(rgb, 0, 500), 1, 2), IccChunk(Tail(rgb, 500), 2, 2), true},
        {"RGB, chunks in reverse", IccChunk(Tail(rgb, 500), 2, 2), IccChunk(Slice(rgb, 0, 500), 1, 2), true},
        {"CMYK", IccChunk(Slice(cmyk, 0, 500), 1, 2), IccChunk(Tail(cmyk, 500), 2, 2), false},
        {"GRAY", IccChunk(Slice(gray, 0, 500), 1, 2), IccChunk(Tail(gray, 500), 2, 2), false},
        {"no first chunk", IccChunk(Slice(rgb, 0, 500), 3, 3), IccChunk(Tail(rgb, 500), 2, 3), false},
        {"first chunk cut before the colour space", IccChunk(Slice(rgb, 0, 19), 1, 2), IccChunk(Tail(rgb, 19), 2, 2),
         false},
    };
    for (const Case& c : cases) {
        const TSegmentStore store = StoreOfBytes(
            PhoneJpeg({Segment(kApp1, kExif), Segment(kApp2, c.chunk1), Segment(kApp2, c.chunk2)}));
        const std::vector<TJpegSegment> carried = {{kApp1, kExif}, {kApp2, c.chunk1}, {kApp2, c.chunk2}};
        const std::vector<TJpegSegment> exifOnly = {{kApp1, kExif}};
        EXPECT_EQ(store.Segments(), c.carried ? carried : exifOnly) << c.name;
    }
}

// The profile for PNG and TIFF outputs: the chunks joined in their numbered
// order, and only when every chunk from 1 to the count is there once and
// the header says RGB.
TEST(SegmentStore, IccProfileJoinsTheChunksInTheirOrder)
{
    const TBytes rgb = IccProfile("RGB ", 900), gray = IccProfile("GRAY", 900);
    const std::string whole(rgb.begin(), rgb.end());
    struct Case {
        const char* name;
        std::vector<TBytes> chunks;
        std::string profile;
    };
    const Case cases[] = {
        {"in order", {IccChunk(Slice(rgb, 0, 500), 1, 2), IccChunk(Tail(rgb, 500), 2, 2)}, whole},
        {"in reverse", {IccChunk(Tail(rgb, 500), 2, 2), IccChunk(Slice(rgb, 0, 500), 1, 2)}, whole},
        {"one chunk", {IccChunk(rgb, 1, 1)}, whole},
        {"a chunk missing", {IccChunk(Slice(rgb, 0, 500), 1, 2)}, ""},
        {"a chunk twice", {IccChunk(Slice(rgb, 0, 500), 1, 2), IccChunk(Slice(rgb, 0, 500), 1, 2)}, ""},
        {"counts disagree", {IccChunk(Slice(rgb, 0, 500), 1, 2), IccChunk(Tail(rgb, 500), 2, 3)}, ""},
        {"chunk 0", {IccChunk(Slice(rgb, 0, 500), 1, 2), IccChunk(Tail(rgb, 500), 0, 2)}, ""},
        {"grey", {IccChunk(gray, 1, 1)}, ""},
    };
    for (const Case& c : cases) {
        std::vector<TJpegSegment> segments = {{kApp1, kExif}};
        for (const TBytes& chunk : c.chunks) segments.push_back({kApp2, chunk});
        TSegmentStore store;
        store.Assign(segments);
        EXPECT_EQ(store.IccProfile(), c.profile) << c.name;
    }
}

// A Photoshop image resource: signature, id, the name as a Pascal string
// padded to even, the size, the data padded to even; big-endian.
TBytes Resource(uint16_t id, const std::string& name, const TBytes& data, const char* signature = "8BIM")
{
    TBytes out = Bytes(signature);
    out.push_back(uint8_t(id >> 8)), out.push_back(uint8_t(id));
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    if (name.size() % 2 == 0) out.push_back(0);
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(data.size() >> shift));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

// Photoshop's thumbnails (0x0409, 0x040C) leave the APP13 block, whatever
// lies around them; a block without one stays byte for byte. A block whose
// resources cannot be walked to its end (a bad signature, a size or a name
// one byte past the end, a cut header) is not carried: it might hide one.
TEST(SegmentStore, PhotoshopThumbnailsAreLeftBehind)
{
    const TBytes iptc = Resource(0x0404, "", Filler(5, 3));  // odd: a pad byte
    const TBytes resolution = Resource(0x03ED, "", Filler(16, 4));
    const TBytes thumbnail = Resource(0x040C, "", Join({{0, 0, 0, 1}, kSoi, Filler(41, 5)}));
    const TBytes oldThumbnail = Resource(0x0409, "ab", Join({kSoi, Filler(30, 6)}), "8BIM");
    const TBytes named = Resource(0x0BB8, "thumb", Filler(3, 7), "MeSa");
    const TBytes unpadded = Slice(iptc, 0, iptc.size() - 1);  // the last one without its pad byte
    auto block = [](std::initializer_list<TBytes> parts) { return Identified("Photoshop 3.0", Join(parts)); };
    auto cut = [](const TBytes& b, std::size_t n) { return Slice(b, 0, b.size() - n); };
    TBytes longer = resolution;
    longer[11] = 17;  // its size one byte past the end
    TBytes longName = Resource(0x03ED, "", {});
    longName[6] = 6;  // the name's length byte: then no room for the size
    struct Case {
        const char* name;
        TBytes in;
        std::optional<TBytes> out;
    };
    const Case cases[] = {
        {"IPTC alone", block({iptc}), block({iptc})},
        {"no thumbnail, other signature", block({iptc, named, resolution}), block({iptc, named, resolution})},
        {"the new thumbnail", block({iptc, thumbnail, resolution}), block({iptc, resolution})},
        {"the old thumbnail, named", block({oldThumbnail, iptc}), block({iptc})},
        {"both, last", block({resolution, oldThumbnail, thumbnail}), block({resolution})},
        {"zero padding after", block({thumbnail, iptc, {0, 0, 0}}), block({iptc, {0, 0, 0}})},
        {"the last unpadded", block({thumbnail, unpadded}), block({unpadded})},
        {"bad signature", block({iptc, Resource(0x040C, "", Filler(8), "8BIX")}), std::nullopt},
        {"size one past the end", block({iptc, longer}), std::nullopt},
        {"size past a cut end", block({iptc, cut(resolution, 1)}), std::nullopt},
        {"name past the end", block({iptc, Slice(longName, 0, 12)}), std::nullopt},
        {"cut header", block({iptc, Slice(resolution, 0, 11)}), std::nullopt},
        {"not Photoshop", Identified("Adobe_CM", Filler(10)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithoutPhotoshopThumbnails(c.in), c.out);
        TSegmentStore store;
        store.Assign({{kApp1, kExif}, {kApp13, c.in}});
        std::vector<TJpegSegment> expected = {{kApp1, kExif}};
        if (c.out) expected.push_back({kApp13, *c.out});
        EXPECT_EQ(store.Segments(), expected);
    }
}

// Many segments, each of the largest size, and odd ones (empty payloads,
// fill bytes, standalone markers between them) are kept as they are; a file
// whose segments together pass the limit is refused with a clear message.
TEST(SegmentStore, ManyLargestAndOddSegments)
{
    TBytes many = kSoi;
    std::vector<TJpegSegment> expected;
    for (int i = 0; i < 40; ++i) {
        const TBytes payload = Join({Bytes("FLIR"), {0}, Filler(kMaxSegmentPayload - 5, uint8_t(i))});
        many = Join({many, {0xFF, 0xFF}, Segment(kApp1, payload), {0xFF, 0xD3}});
        expected.push_back({kApp1, payload});
    }
    many = Join({many, Segment(kApp1, {}), Segment(kApp13, {})});
    expected.push_back({kApp1, {}});
    const TBytes encoded = SmallJpeg();
    many = Join({many, Tail(encoded, AfterApp0(encoded))});
    EXPECT_EQ(StoreOfBytes(many).Segments(), expected);

    // 64 MiB and one byte in segments of the largest size.
    const std::size_t count = (kMaxSegmentListBytes / kMaxSegmentPayload) + 1;
    const TBytes one = Segment(kApp1, Filler(kMaxSegmentPayload, 3));
    TBytes huge = kSoi;
    huge.reserve(2 + count * one.size());
    for (std::size_t i = 0; i < count; ++i) huge.insert(huge.end(), one.begin(), one.end());
    try {
        StoreOfBytes(huge);
        ADD_FAILURE() << "no error";
    } catch (const EFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("64 MiB"), std::string::npos) << error.what();
    }

    // A payload that runs past the file.
    const TBytes cut = Join({kSoi, Slice(Segment(kApp1, Filler(500)), 0, 300)});
    EXPECT_THROW(StoreOfBytes(cut), EReadError);
}

// Another format's blocks become the segments a JPEG carries them in: Exif
// with its header, XMP with its namespace, the profile in numbered chunks of
// at most 65519 bytes, IPTC as Photoshop resources. Blocks too large for
// their segments, and profiles that are not RGB, are left out.
TEST(SegmentStore, MetadataOfOtherFormatsBecomesSegments)
{
    TPictureMetadata metadata;
    const TBytes tiff = Tail(kExif, 6);
    metadata.Exif.assign(tiff.begin(), tiff.end());
    metadata.Xmp = "<x:xmpmeta>packet</x:xmpmeta>";
    const TBytes profile = IccProfile("RGB ", 70000);
    metadata.Icc.assign(profile.begin(), profile.end());
    const TBytes iptc = Tail(kIptc, 14);
    metadata.Iptc.assign(iptc.begin(), iptc.end());

    const TSegmentStore store = SegmentStoreOfMetadata(metadata);
    const std::vector<TJpegSegment> expected = {{kApp1, kExif},
                                                {kApp1, kXmp},
                                                {kApp2, IccChunk(Slice(profile, 0, 65519), 1, 2)},
                                                {kApp2, IccChunk(Tail(profile, 65519), 2, 2)},
                                                {kApp13, kIptc}};
    EXPECT_EQ(store.Segments(), expected);

    TPictureMetadata large;
    large.Exif.assign(65528, 'x');  // 6 + 65528 > 65533
    large.Exif.replace(0, 4, "II*\0", 4);
    large.Xmp.assign(65505, 'x');   // 29 + 65505 > 65533
    large.Iptc.assign(65520, 'x');  // 14 + 65520 > 65533
    const TBytes cmyk = IccProfile("CMYK");
    large.Icc.assign(cmyk.begin(), cmyk.end());
    EXPECT_TRUE(SegmentStoreOfMetadata(large).Empty());

    TPictureMetadata fits;
    fits.Exif.assign(65527, '\0');
    fits.Exif.replace(0, 4, "MM\0*", 4);
    fits.Xmp.assign(65504, 'x');
    EXPECT_EQ(SegmentStoreOfMetadata(fits).Segments().size(), 2u);
    EXPECT_TRUE(SegmentStoreOfMetadata(TPictureMetadata()).Empty());
}

// The list writer: each segment as it is, right after FF D8; one too large
// for a segment is refused before anything is written.
TEST(SegmentStore, WriterRefusesAPayloadTooLargeForOneSegment)
{
    const TBytes encoded = SmallJpeg();
    TMemoryStream source = StreamOf(encoded), dest;
    const std::vector<TJpegSegment> largest = {{kApp1, Filler(kMaxSegmentPayload)}, {kApp2, {}}};
    EXPECT_TRUE(WriteJpegWithSegmentList(dest, source, largest));
    EXPECT_EQ(Slice(dest.Bytes(), 0, 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE1}));
    EXPECT_EQ(Slice(dest.Bytes(), 4, 2), (TBytes{0xFF, 0xFF}));
    EXPECT_EQ(Slice(dest.Bytes(), 6 + kMaxSegmentPayload, 4), (TBytes{0xFF, 0xE2, 0x00, 0x02}));

    TMemoryStream again = StreamOf(encoded), nothing;
    EXPECT_THROW(WriteJpegWithSegmentList(nothing, again, {{kApp1, Filler(kMaxSegmentPayload + 1)}}), EFormatError);
    EXPECT_EQ(nothing.SizeBytes(), 0u);
}

}  // namespace
}  // namespace velmora
