/*
 * Gathers the JPEG segments that a saved result carries over from its source picture. They come
 * either from a JPEG's own segment list or from the metadata blocks of another format, which are
 * first wrapped as JPEG segments. Both paths end in Assign, which decides what is kept.
 * SegmentStoreOf chooses the path by the picture's format and records the bitmap's size
 * afterwards.
 */
#include "SegmentStore.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Error.h"

namespace velmora {

namespace {

constexpr char kIccIdentifier[] = "ICC_PROFILE";  // with its zero: 12 bytes
constexpr std::size_t kIccChunkHeader = 14;       // identifier, sequence number, chunk count
constexpr std::size_t kIccColourSpaceAt = 16;     // in the profile header
constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kIptcIdentifier[] = "Photoshop 3.0";

// Whether the payload begins with the identifier and its terminating zero.
bool StartsWith(const std::vector<uint8_t>& payload, const char* identifier)
{
    const std::size_t n = std::strlen(identifier) + 1;
    return payload.size() >= n && std::memcmp(payload.data(), identifier, n) == 0;
}

bool IsIccChunk(const TJpegSegment& segment)
{
    return segment.Marker == kApp2Marker && StartsWith(segment.Payload, kIccIdentifier);
}

// The profile's colour space is in its header, which the chunk numbered 1 holds.
bool IccProfileIsRgb(const std::vector<TJpegSegment>& segments)
{
    for (const TJpegSegment& segment : segments) {
        if (!IsIccChunk(segment) || segment.Payload.size() < kIccChunkHeader) continue;
        // Byte 12, right after the identifier, is the sequence number. If no chunk is numbered 1,
        // the profile counts as not RGB.
        if (segment.Payload[12] != 1) continue;
        // 14 + 16 = 30, so the payload needs at least 34 bytes to hold the four-letter colour
        // space.
        const std::size_t at = kIccChunkHeader + kIccColourSpaceAt;
        return segment.Payload.size() >= at + 4 && std::memcmp(segment.Payload.data() + at, "RGB ", 4) == 0;
    }
    return false;
}

TJpegSegment SegmentOf(uint8_t marker, const char* identifier, const std::string& block)
{
    TJpegSegment segment;
    segment.Marker = marker;
    const std::size_t n = std::strlen(identifier) + 1;
    segment.Payload.assign(identifier, identifier + n);
    segment.Payload.insert(segment.Payload.end(), block.begin(), block.end());
    return segment;
}

}  // namespace

// Setting bit 0x20 folds ASCII case, so "EXIF" matches too. The size check covers the four TIFF
// bytes read after the header.
bool IsExifPayload(const std::vector<uint8_t>& payload)
{
    if (payload.size() < kExifHeaderSize + 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if ((payload[i] | 0x20) != uint8_t("exif"[i])) return false;
    if (payload[4] != 0) return false;
    const uint8_t* tiff = payload.data() + kExifHeaderSize;
    return (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0) ||
           (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42);
}

void TSegmentStore::Clear()
{
    FSegments.clear();
    PictureWidth = 0;
    PictureHeight = 0;
}

// The pointer refers into the store's own list, so it must not be used after Assign or Clear.
const TJpegSegment* TSegmentStore::Exif() const
{
    for (const TJpegSegment& segment : FSegments)
        if (segment.Marker == kApp1Marker && IsExifPayload(segment.Payload)) return &segment;
    return nullptr;
}

void TSegmentStore::Assign(std::vector<TJpegSegment> segments)
{
    // Decided before the loop, because the loop moves segments out of the list and the profile's
    // first chunk may come after other chunks.
    const bool rgbProfile = IccProfileIsRgb(segments);
    bool haveExif = false;
    std::vector<TJpegSegment> carried;
    for (TJpegSegment& segment : segments) {
        bool carry = false;
        if (segment.Marker == kApp1Marker) {
            const bool exif = IsExifPayload(segment.Payload);
            // Only the first Exif block is kept; APP1 segments that are not Exif, such as XMP, all
            // pass.
            carry = !(exif && haveExif);
            haveExif = haveExif || exif;
        } else if (segment.Marker == kApp2Marker) {
            carry = rgbProfile && IsIccChunk(segment);
        } else if (segment.Marker == kApp13Marker) {
            carry = StartsWith(segment.Payload, kIptcIdentifier);
        }
        if (carry) carried.push_back(std::move(segment));
    }
    // The picture size is left as it was; only Clear resets it.
    FSegments = std::move(carried);
}

void ReadStoreSegments(std::vector<TJpegSegment>& dest, TStream& source)
{
    ReadJpegSegmentList(dest, source, {kApp1Marker, kApp2Marker, kApp13Marker});
}

TSegmentStore ReadSegmentStore(TStream& source)
{
    std::vector<TJpegSegment> segments;
    ReadStoreSegments(segments, source);
    TSegmentStore store;
    store.Assign(std::move(segments));
    return store;
}

TSegmentStore ReadSegmentStoreFile(const std::string& path)
{
    TFileStream source(path, TFileMode::OpenRead);
    return ReadSegmentStore(source);
}

TSegmentStore SegmentStoreOfMetadata(const TPictureMetadata& metadata)
{
    std::vector<TJpegSegment> segments;
    auto add = [&](uint8_t marker, const char* identifier, const std::string& block) {
        if (block.empty()) return;
        TJpegSegment segment = SegmentOf(marker, identifier, block);
        // A block too long for one segment is left out silently, not split or cut.
        if (segment.Payload.size() <= kMaxSegmentPayload) segments.push_back(std::move(segment));
    };
    // SegmentOf adds one zero and this prefix the second. The emptiness test must come first,
    // since the prefixed block is never empty.
    if (!metadata.Exif.empty()) add(kApp1Marker, "Exif", std::string(1, '\0') + metadata.Exif);  // "Exif\0\0"
    add(kApp1Marker, kXmpIdentifier, metadata.Xmp);

    // The profile in numbered chunks of at most 65519 bytes; 255 chunks at most.
    const std::string& icc = metadata.Icc;
    const std::size_t chunkData = kMaxSegmentPayload - kIccChunkHeader;
    // Rounds up: a 70000-byte profile gives 2 chunks, of 65519 and 4481 bytes, and an empty one
    // gives 0.
    const std::size_t chunks = (icc.size() + chunkData - 1) / chunkData;
    if (chunks > 0 && chunks <= 255) {
        for (std::size_t i = 0; i < chunks; ++i) {
            // Sequence numbers start at 1, and each chunk repeats the total. Both are single
            // bytes, so a profile needing over 255 chunks is omitted whole.
            std::string chunk(1, char(i + 1));
            chunk += char(chunks);
            chunk += icc.substr(i * chunkData, chunkData);
            segments.push_back(SegmentOf(kApp2Marker, kIccIdentifier, chunk));
        }
    }
    add(kApp13Marker, kIptcIdentifier, metadata.Iptc);

    TSegmentStore store;
    store.Assign(std::move(segments));
    return store;
}

TSegmentStore SegmentStoreOf(const TLoadedPicture& picture)
{
    TSegmentStore store;
    if (picture.Format != TPictureFormat::Jpeg) {
        store = SegmentStoreOfMetadata(picture.Metadata);
    } else {
        // A failed segment read surfaces here, as its original exception, instead of yielding a
        // store with part of the metadata.
        if (picture.JpegSegmentsFailure) std::rethrow_exception(picture.JpegSegmentsFailure);
        store.Assign(picture.JpegSegments);
    }
    // Set last, because the assignment in the non-JPEG branch replaces the whole store, sizes
    // included.
    store.PictureWidth = picture.Bitmap.Width();
    store.PictureHeight = picture.Bitmap.Height();
    return store;
}

}  // namespace velmora
