// Walks a JPEG stream's marker segments by their lengths, never by searching
// for bytes, up to the start of the scan. The reader collects the payloads of
// one marker; the writer copies the stream, drops fill bytes, APP0 and that
// marker's segments, and inserts a payload as segments of the marker. The
// list reader and writer do the same with segments kept one by one, as the
// segment store holds them.
#include "metadata/JpegSegment.h"

#include <algorithm>

#include "base/ByteView.h"
#include "base/Error.h"

namespace velmora {

namespace {

constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kComment = 0xFE;
constexpr uint32_t kMaxPiece = 65533;  // a segment's length field counts itself: 0xFFFF - 2

// TEM and RST0-7 carry no length and no payload.
bool IsStandalone(uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

// From the start-of-scan marker on, the stream is entropy-coded data and the
// markers after it: copied as they are, to the end.
void CopyScanToEnd(TStream& dest, TStream& source)
{
    const uint8_t out[2] = {0xFF, kStartOfScan};
    dest.WriteBuffer(out, 2);
    const int64_t position = source.Position();
    const int64_t end = source.Size();
    if (end > position) dest.CopyFrom(source, end - position);
}

bool ReadByte(TStream& source, uint8_t& byte) { return source.Read(&byte, 1) == 1; }

// After an FF: skips fill bytes and gives the marker code; false when the
// data ends while still on FF.
bool ReadMarkerCode(TStream& source, uint8_t& code)
{
    do {
        if (!ReadByte(source, code)) return false;
    } while (code == 0xFF);
    return true;
}

// The two big-endian length bytes as they stand; false when they cannot be read.
bool ReadLengthBytes(TStream& source, uint8_t (&bytes)[2])
{
    return source.Read(bytes, 1) == 1 && source.Read(bytes + 1, 1) == 1;
}

uint32_t LengthOf(const uint8_t (&bytes)[2]) { return TByteView(bytes, 2, TByteOrder::Big, "JPEG segment").U16(0); }

// The segment length; false when it cannot be read or is below 2 (it counts itself).
bool ReadLength(TStream& source, uint32_t& length)
{
    uint8_t bytes[2];
    if (!ReadLengthBytes(source, bytes)) return false;
    length = LengthOf(bytes);
    return length >= 2;
}

// Inserts the payload as segments of at most kMaxPiece bytes; leaves size at 0.
void WritePayload(TStream& dest, const uint8_t*& data, uint32_t& size, uint8_t marker)
{
    while (size > 0) {
        const uint32_t piece = size > kMaxPiece ? kMaxPiece : size;
        const uint32_t length = piece + 2;
        const uint8_t header[4] = {0xFF, marker, uint8_t(length >> 8), uint8_t(length & 0xFF)};
        dest.WriteBuffer(header, sizeof header);
        dest.WriteBuffer(data, piece);
        data += piece;
        size -= piece;
    }
}

}  // namespace

bool ReadJpegSegment(TMemoryStream& dest, const std::string& fileName, uint8_t marker)
{
    TFileStream source(fileName, TFileMode::OpenRead);
    return ReadJpegSegmentFromStream(dest, source, marker);
}

bool ReadJpegSegmentFromStream(TMemoryStream& dest, TStream& source, uint8_t marker)
{
    uint8_t soi[2];
    if (source.Read(soi, 1) != 1 || source.Read(soi + 1, 1) != 1) return false;
    if (soi[0] != 0xFF || soi[1] != kStartOfImage) return false;

    for (;;) {
        uint8_t byte = 0;
        if (!ReadByte(source, byte) || byte != 0xFF) return false;
        uint8_t code = 0;
        if (!ReadMarkerCode(source, code)) return false;

        if (code == marker) {
            uint32_t length = 0;
            if (!ReadLength(source, length)) return false;
            // CopyFrom with a count of 0 would copy the whole source.
            if (length > 2) dest.CopyFrom(source, length - 2);
            continue;
        }
        if (IsStandalone(code)) continue;
        if (code == kStartOfScan) return true;

        uint32_t length = 0;
        if (!ReadLength(source, length)) return false;
        source.Seek(length - 2, TSeekOrigin::Current);
    }
}

bool WriteJpegWithSegment(TStream& dest, TStream& source, const uint8_t* data, uint32_t size, uint8_t marker,
                          bool insertFirst)
{
    uint8_t soi[2];
    if (source.Read(soi, 1) != 1 || source.Read(soi + 1, 1) != 1) return false;
    if (soi[0] != 0xFF || soi[1] != kStartOfImage) return false;
    dest.WriteBuffer(soi, 2);
    bool inserted = false;
    auto insert = [&] {
        WritePayload(dest, data, size, marker);
        inserted = true;
    };

    for (;;) {
        uint8_t byte = 0;
        if (!ReadByte(source, byte) || byte != 0xFF) return false;
        uint8_t code = 0;
        if (!ReadMarkerCode(source, code)) return false;

        if (insertFirst) insert();

        if (code == marker) {
            if (!inserted && marker != kComment) insert();
            uint32_t length = 0;
            if (!ReadLength(source, length)) return false;
            source.Seek(length - 2, TSeekOrigin::Current);
            continue;
        }
        if (IsStandalone(code)) {
            const uint8_t out[2] = {0xFF, code};
            dest.WriteBuffer(out, 2);
            continue;
        }
        if (code == kStartOfScan) {
            if (!inserted) insert();
            CopyScanToEnd(dest, source);
            return true;
        }
        if (code == kApp0) {
            uint32_t length = 0;
            if (!ReadLength(source, length)) return false;
            source.Seek(length - 2, TSeekOrigin::Current);
            continue;
        }

        const uint8_t out[2] = {0xFF, code};
        dest.WriteBuffer(out, 2);
        uint8_t lengthBytes[2];
        if (!ReadLengthBytes(source, lengthBytes)) return false;
        dest.WriteBuffer(lengthBytes, 2);
        const uint32_t length = LengthOf(lengthBytes);
        if (length < 2) return false;
        if (length > 2) dest.CopyFrom(source, length - 2);
    }
}

bool ReadJpegSegmentList(std::vector<TJpegSegment>& dest, TStream& source, const std::vector<uint8_t>& markers)
{
    uint8_t soi[2];
    if (source.Read(soi, 1) != 1 || source.Read(soi + 1, 1) != 1) return false;
    if (soi[0] != 0xFF || soi[1] != kStartOfImage) return false;

    uint64_t taken = 0;
    for (;;) {
        uint8_t byte = 0;
        if (!ReadByte(source, byte) || byte != 0xFF) return false;
        uint8_t code = 0;
        if (!ReadMarkerCode(source, code)) return false;
        if (IsStandalone(code)) continue;
        if (code == kStartOfScan) return true;

        uint32_t length = 0;
        if (!ReadLength(source, length)) return false;
        if (std::find(markers.begin(), markers.end(), code) == markers.end()) {
            source.Seek(length - 2, TSeekOrigin::Current);
            continue;
        }
        taken += length - 2;
        Enforce<EFormatError>(taken <= kMaxSegmentListBytes, "the file's metadata segments are larger than " +
                                                                 std::to_string(kMaxSegmentListBytes >> 20) + " MiB");
        TJpegSegment segment;
        segment.Marker = code;
        segment.Payload.resize(length - 2);
        // Exact count: a payload that runs past the data raises EReadError.
        if (length > 2) source.ReadBuffer(segment.Payload.data(), length - 2);
        dest.push_back(std::move(segment));
    }
}

bool WriteJpegWithSegmentList(TStream& dest, TStream& source, const std::vector<TJpegSegment>& segments)
{
    for (const TJpegSegment& segment : segments)
        Enforce<EFormatError>(segment.Payload.size() <= kMaxSegmentPayload,
                              "a metadata segment of " + std::to_string(segment.Payload.size()) +
                                  " bytes does not fit in one JPEG segment");
    uint8_t soi[2];
    if (source.Read(soi, 1) != 1 || source.Read(soi + 1, 1) != 1) return false;
    if (soi[0] != 0xFF || soi[1] != kStartOfImage) return false;
    dest.WriteBuffer(soi, 2);
    for (const TJpegSegment& segment : segments) {
        const uint32_t length = uint32_t(segment.Payload.size()) + 2;
        const uint8_t header[4] = {0xFF, segment.Marker, uint8_t(length >> 8), uint8_t(length & 0xFF)};
        dest.WriteBuffer(header, sizeof header);
        if (!segment.Payload.empty()) dest.WriteBuffer(segment.Payload.data(), segment.Payload.size());
    }
    auto replaced = [&](uint8_t code) {
        return code == kApp0 || std::any_of(segments.begin(), segments.end(),
                                            [code](const TJpegSegment& s) { return s.Marker == code; });
    };

    for (;;) {
        uint8_t byte = 0;
        if (!ReadByte(source, byte) || byte != 0xFF) return false;
        uint8_t code = 0;
        if (!ReadMarkerCode(source, code)) return false;
        if (IsStandalone(code)) {
            const uint8_t out[2] = {0xFF, code};
            dest.WriteBuffer(out, 2);
            continue;
        }
        if (code == kStartOfScan) {
            CopyScanToEnd(dest, source);
            return true;
        }
        uint8_t lengthBytes[2];
        if (!ReadLengthBytes(source, lengthBytes)) return false;
        const uint32_t length = LengthOf(lengthBytes);
        if (length < 2) return false;
        if (replaced(code)) {
            source.Seek(length - 2, TSeekOrigin::Current);
            continue;
        }
        const uint8_t out[2] = {0xFF, code};
        dest.WriteBuffer(out, 2);
        dest.WriteBuffer(lengthBytes, 2);
        if (length > 2) dest.CopyFrom(source, length - 2);
    }
}

}  // namespace velmora
