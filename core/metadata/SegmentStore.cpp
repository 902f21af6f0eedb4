/*
 * Decides which metadata segments of a source picture go into a saved JPEG, and gives their
 * contents back. Segments are read from a JPEG stream or built from separate metadata blocks; both
 * routes end in Assign, which filters the list and replaces the stored one. The getters search
 * that list on each call and strip the identifiers, and the ICC one also joins its chunks. Assign
 * changes the segment list alone, so the picture size and FromOtherFormat have to be set
 * separately.
 */
#include "metadata/SegmentStore.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "base/ByteView.h"
#include "base/Error.h"

namespace velmora {

namespace {

constexpr char kIccIdentifier[] = "ICC_PROFILE";  // with its zero: 12 bytes
constexpr std::size_t kIccChunkHeader = 14;       // identifier, sequence number, chunk count
constexpr char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kIptcIdentifier[] = "Photoshop 3.0";

// Whether the payload begins with the identifier and its terminating zero.
bool StartsWith(const std::vector<uint8_t>& payload, const char* identifier)
{
    // Counting the zero makes the match exact: a payload starting with a longer name that merely
    // begins with the identifier is refused.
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
        if (segment.Payload[12] != 1) continue;
        // The chunk numbered 1 settles it for the whole profile, wherever it stands in the list.
        // The colour space at profile byte 16 is payload byte 30.
        return IsRgbIccProfile(segment.Payload.data() + kIccChunkHeader, segment.Payload.size() - kIccChunkHeader);
    }
    return false;
}

// The signatures of Photoshop image resources: "8BIM", and those of older
// and other Adobe writers.
bool IsResourceSignature(const uint8_t* p)
{
    for (const char* signature : {"8BIM", "MeSa", "PHUT", "AgHg", "DCSR"})
        if (std::memcmp(p, signature, 4) == 0) return true;
    return false;
}

}  // namespace

// Copies the block resource by resource into kept, skipping the thumbnails. A resource that fails
// a check ends the walk with nullopt, never with a partial copy. A block holding nothing but a
// thumbnail comes back as the bare 14-byte identifier.
std::optional<std::vector<uint8_t>> WithoutPhotoshopThumbnails(const std::vector<uint8_t>& payload)
{
    constexpr std::size_t kHeader = sizeof(kIptcIdentifier);  // with its zero
    constexpr uint16_t kThumbnailIds[] = {0x0409, 0x040C};
    if (!StartsWith(payload, kIptcIdentifier)) return std::nullopt;
    const uint8_t* data = payload.data();
    const std::size_t size = payload.size();
    const TByteView bytes(data, size, TByteOrder::Big, "Photoshop resource block");
    std::vector<uint8_t> kept(data, data + kHeader);
    bool dropped = false;
    std::size_t at = kHeader;
    while (at < size) {
        // Zero bytes after the last resource pad the segment; they stay.
        if (std::all_of(data + at, data + size, [](uint8_t b) { return b == 0; })) {
            kept.insert(kept.end(), data + at, data + size);
            break;
        }
        // Signature, id, the name's length byte; the name padded to even with it; the data size.
        if (size - at < 12 || !IsResourceSignature(data + at)) return std::nullopt;
        const uint16_t id = bytes.U16(at + 4);
        // Covers the length byte, the name and its pad: a length of 0 gives 2, 3 gives 4, and 4
        // gives 6.
        const std::size_t name = (std::size_t(bytes.U8(at + 6)) + 2) & ~std::size_t(1);
        // At least 12 bytes remain here, so subtracting 6 cannot wrap below zero.
        if (size - at - 6 < name + 4) return std::nullopt;
        const std::size_t dataAt = at + 6 + name + 4;
        const uint32_t length = bytes.U32(dataAt - 4);
        // Compared with the bytes left before anything is added, so that dataAt + length below
        // cannot overflow.
        if (length > size - dataAt) return std::nullopt;
        // The data is padded to an even length; a last resource may end without its pad byte.
        const std::size_t end = std::min(size, dataAt + length + (length & 1));
        if (std::find(std::begin(kThumbnailIds), std::end(kThumbnailIds), id) != std::end(kThumbnailIds))
            dropped = true;
        else
            kept.insert(kept.end(), data + at, data + end);
        at = end;
    }
    if (!dropped) return payload;
    return kept;
}

namespace {

// The profile the ICC chunks hold, in their numbered order; empty unless
// every chunk from 1 to the count they give is there once.
std::string IccProfileOfChunks(const std::vector<TJpegSegment>& segments)
{
    std::vector<const TJpegSegment*> chunks;
    for (const TJpegSegment& segment : segments) {
        if (!IsIccChunk(segment) || segment.Payload.size() < kIccChunkHeader) continue;
        const std::size_t number = segment.Payload[12], count = segment.Payload[13];
        // The first chunk's count sizes the table. A count of 0 leaves it empty, and the next test
        // then refuses the chunk, as no number fits between 1 and 0.
        if (chunks.empty()) chunks.assign(count, nullptr);
        if (count != chunks.size() || number < 1 || number > count || chunks[number - 1]) return "";
        chunks[number - 1] = &segment;
    }
    std::string profile;
    for (const TJpegSegment* chunk : chunks) {
        // A gap shows only now: chunks 1 and 3 of 3 pass the loop above but leave the second slot
        // null.
        if (!chunk) return "";
        profile.append(chunk->Payload.begin() + kIccChunkHeader, chunk->Payload.end());
    }
    return profile;
}

// Does not check the size: the caller keeps the payload within kMaxSegmentPayload. For ICC the
// block must already begin with the chunk number and count.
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

bool IsExifPayload(const std::vector<uint8_t>& payload)
{
    // Six header bytes and the four of the TIFF signature, so the reads below stay inside the
    // payload.
    if (payload.size() < kExifHeaderSize + 4) return false;
    // Setting bit 0x20 lowers an ASCII capital: 'E' (0x45) becomes 'e' (0x65).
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

const TJpegSegment* TSegmentStore::Exif() const
{
    for (const TJpegSegment& segment : FSegments)
        if (segment.Marker == kApp1Marker && IsExifPayload(segment.Payload)) return &segment;
    return nullptr;
}

void TSegmentStore::Assign(std::vector<TJpegSegment> segments)
{
    // Worked out before the loop, because the loop moves payloads away and chunk 1 may stand after
    // other chunks.
    const bool rgbProfile = IccProfileIsRgb(segments);
    bool haveExif = false;
    std::vector<TJpegSegment> carried;
    for (TJpegSegment& segment : segments) {
        bool carry = false;
        if (segment.Marker == kApp1Marker) {
            const bool exif = IsExifPayload(segment.Payload);
            // An APP1 that is not Exif is carried however many there are; an Exif one only while
            // none has been seen.
            carry = !(exif && haveExif);
            haveExif = haveExif || exif;
        } else if (segment.Marker == kApp2Marker) {
            carry = rgbProfile && IsIccChunk(segment);
        } else if (segment.Marker == kApp13Marker) {
            // Photoshop's own thumbnail would show the picture before the make.
            // A block whose resources cannot be walked might hide one: it stays behind.
            std::optional<std::vector<uint8_t>> resources = WithoutPhotoshopThumbnails(segment.Payload);
            // An APP13 that does not start with the Photoshop identifier also gives nullopt and is
            // dropped.
            carry = resources.has_value();
            if (carry) segment.Payload = std::move(*resources);
        }
        if (carry) carried.push_back(std::move(segment));
    }
    // The old list is replaced only once the new one is complete, so an exception during filtering
    // leaves the store as it was.
    FSegments = std::move(carried);
}

void ReadStoreSegments(std::vector<TJpegSegment>& dest, TStream& source)
{
    // These are the markers Assign has a branch for; carrying another kind needs a change in both
    // places.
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
        if (segment.Payload.size() <= kMaxSegmentPayload) segments.push_back(std::move(segment));
    };
    // SegmentOf adds one zero after "Exif" and this prefix the second. The prefix also makes the
    // block non-empty, so the test in add would no longer catch a missing Exif.
    if (!metadata.Exif.empty()) add(kApp1Marker, "Exif", std::string(1, '\0') + metadata.Exif);  // "Exif\0\0"
    add(kApp1Marker, kXmpIdentifier, metadata.Xmp);

    // The profile in numbered chunks of at most 65519 bytes; 255 chunks at most.
    const std::string& icc = metadata.Icc;
    const std::size_t chunkData = kMaxSegmentPayload - kIccChunkHeader;
    // Rounds up: 65519 bytes make one chunk, 65520 make two, the second with a single byte, and an
    // empty profile makes none.
    const std::size_t chunks = (icc.size() + chunkData - 1) / chunkData;
    // Number and count are one byte each, so a profile needing more than 255 chunks is left out
    // whole.
    if (chunks > 0 && chunks <= 255) {
        for (std::size_t i = 0; i < chunks; ++i) {
            std::string chunk(1, char(i + 1));
            chunk += char(chunks);
            chunk += icc.substr(i * chunkData, chunkData);
            segments.push_back(SegmentOf(kApp2Marker, kIccIdentifier, chunk));
        }
    }
    add(kApp13Marker, kIptcIdentifier, metadata.Iptc);

    TSegmentStore store;
    // Going through Assign applies the same rules as for a JPEG: a profile that is not RGB and
    // Photoshop thumbnails are dropped here too.
    store.Assign(std::move(segments));
    return store;
}

std::string TSegmentStore::XmpPacket() const
{
    const std::size_t skip = std::strlen(kXmpIdentifier) + 1;
    // Extended XMP has a different identifier and is passed over, so only the main packet is
    // returned.
    for (const TJpegSegment& segment : FSegments)
        if (segment.Marker == kApp1Marker && StartsWith(segment.Payload, kXmpIdentifier))
            return std::string(segment.Payload.begin() + std::ptrdiff_t(skip), segment.Payload.end());
    return "";
}

std::string TSegmentStore::IccProfile() const
{
    // Assign lets chunks in on the word of chunk 1 alone, so the store may hold an incomplete set;
    // the join is then empty although Segments() still lists the chunks.
    std::string profile = IccProfileOfChunks(FSegments);
    if (!IsRgbIccProfile(reinterpret_cast<const uint8_t*>(profile.data()), profile.size())) profile.clear();
    return profile;
}

}  // namespace velmora
