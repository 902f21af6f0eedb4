// Copies marker segments out of a JPEG stream, and writes a JPEG stream with a
// payload inserted as segments of a marker, or with a list of segments
// inserted one by one (the segment store's Exif, XMP, ICC and IPTC segments).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Streams.h"

namespace velmora {

bool ReadJpegSegment(TMemoryStream& dest, const std::string& fileName, uint8_t marker);
bool ReadJpegSegmentFromStream(TMemoryStream& dest, TStream& source, uint8_t marker);
bool WriteJpegWithSegment(TStream& dest, TStream& source, const uint8_t* data, uint32_t size, uint8_t marker,
                          bool insertFirst);

// One marker segment: its code and its payload (without marker and length).
struct TJpegSegment {
    uint8_t Marker = 0;
    std::vector<uint8_t> Payload;
    friend bool operator==(const TJpegSegment&, const TJpegSegment&) = default;
};

// The most payload one segment holds: its length field counts itself.
constexpr std::size_t kMaxSegmentPayload = 65533;
// The most payload bytes a segment list takes from one file.
constexpr uint64_t kMaxSegmentListBytes = uint64_t(64) << 20;

// Appends every segment with one of the markers before the scan, each as its
// own entry, in file order. True only when the parse reached the start of
// scan. A payload running past the data raises EReadError; more than
// kMaxSegmentListBytes in all raises EFormatError.
bool ReadJpegSegmentList(std::vector<TJpegSegment>& dest, TStream& source, const std::vector<uint8_t>& markers);

// Copies a JPEG stream, writing the segments right after the start-of-image
// marker, in the given order, and dropping fill bytes, the source's APP0 and
// every source segment whose marker one of the given segments has. A payload
// above kMaxSegmentPayload raises EFormatError. True when the scan was reached
// and copied.
bool WriteJpegWithSegmentList(TStream& dest, TStream& source, const std::vector<TJpegSegment>& segments);

}  // namespace velmora
