// The segment store: the metadata segments a saved JPEG carries over from the
// picture it was made from, each kept as its own segment, in the source's
// order. Filled when a picture is opened; read, never changed, by Save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metadata/JpegSegment.h"
#include "metadata/PictureMetadata.h"

namespace velmora {

constexpr uint8_t kApp1Marker = 0xE1;
constexpr uint8_t kApp2Marker = 0xE2;
constexpr uint8_t kApp13Marker = 0xED;
// "Exif\0\0" before the TIFF structure in an APP1 payload.
constexpr std::size_t kExifHeaderSize = 6;

// Whether an APP1 payload is an Exif block ("Exif" in any case, a zero byte,
// then a TIFF header).
bool IsExifPayload(const std::vector<uint8_t>& payload);

// What is carried: every APP1 (Exif, XMP, extended XMP, FLIR and any other),
// the ICC profile's APP2 chunks when the profile describes RGB, and the IPTC
// APP13 ("Photoshop 3.0") without Photoshop's thumbnails (a block whose
// resources do not walk is left behind). MPF, JFIF and everything else is
// left behind.
// Only the first Exif APP1 is kept: a second one would carry the source's
// thumbnail and orientation past the patches.
class TSegmentStore {
public:
    const std::vector<TJpegSegment>& Segments() const { return FSegments; }
    bool Empty() const { return FSegments.empty(); }
    void Clear();

    // The first Exif APP1 payload; nullptr when there is none.
    const TJpegSegment* Exif() const;

    // Replaces the contents by the carried ones of segments, in their order.
    void Assign(std::vector<TJpegSegment> segments);

    // The ICC profile its chunks hold when it describes RGB; empty otherwise,
    // and when a chunk is missing or repeated.
    std::string IccProfile() const;

    // The packet of the first XMP APP1 (after its namespace); empty when there is none.
    std::string XmpPacket() const;

    // The upright size of the picture the segments came with (0 x 0: not
    // known). Save compares a result with it to know the Exif sizes are stale.
    int32_t PictureWidth = 0;
    int32_t PictureHeight = 0;
    // Made from a PNG, TIFF, WebP or HEIF picture's blocks: their Exif sizes
    // and orientation describe the file, not always the picture as opened
    // (a TIFF's own Orientation is not in the block), so they are rewritten.
    bool FromOtherFormat = false;

    friend bool operator==(const TSegmentStore&, const TSegmentStore&) = default;

private:
    std::vector<TJpegSegment> FSegments;
};

// An APP13 "Photoshop 3.0" payload without its thumbnail resources (0x0409,
// 0x040C), byte for byte as it was when it holds none; nullopt when it is not
// one or a resource runs past its end or lacks its signature.
std::optional<std::vector<uint8_t>> WithoutPhotoshopThumbnails(const std::vector<uint8_t>& payload);

// The carried segments of a JPEG file or stream. A segment cut short raises
// EReadError; a walk that stops early keeps what came before.
TSegmentStore ReadSegmentStore(TStream& source);
// The segments of a JPEG such a store is made from (APP1, APP2, APP13), all of
// them, before Assign picks; the same failures.
void ReadStoreSegments(std::vector<TJpegSegment>& dest, TStream& source);
TSegmentStore ReadSegmentStoreFile(const std::string& path);

// The metadata blocks of a PNG/TIFF/WebP/HEIF picture as the JPEG segments
// that carry them: Exif APP1 ("Exif\0\0" + block), XMP APP1 (its namespace +
// packet), the ICC profile in APP2 chunks, IPTC APP13. A block too large for
// what its segments can hold is left out.
TSegmentStore SegmentStoreOfMetadata(const TPictureMetadata& metadata);

}  // namespace velmora
