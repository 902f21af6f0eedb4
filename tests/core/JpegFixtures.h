// Fixtures for the JPEG, segment and Exif tests: byte-level JPEG builders,
// a tiny Exif block builder, and a bridge to djpeg/exiftool when installed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Bitmap.h"
#include "base/Streams.h"
#include "codec/JpegCodec.h"

namespace velmora::test {

using TBytes = std::vector<uint8_t>;

inline TBytes Join(std::initializer_list<TBytes> parts)
{
    TBytes out;
    for (const TBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline TBytes Filler(std::size_t size, uint8_t seed = 1)
{
    TBytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7 + (i >> 8));
    return out;
}

// FF, marker, big-endian length (payload + 2), payload.
inline TBytes Segment(uint8_t marker, const TBytes& payload)
{
    const std::size_t length = payload.size() + 2;
    return Join({{0xFF, marker, uint8_t(length >> 8), uint8_t(length & 0xFF)}, payload});
}

inline const TBytes kSoi = {0xFF, 0xD8};

// A small JPEG from our own encoder.
inline TBytes SmallJpeg(int32_t width = 16, int32_t height = 12, int quality = 75)
{
    TBitmap picture(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) picture.ScanLine(y)[x] = RgbWord(x * 13 & 0xFF, y * 21 & 0xFF, 90);
    return EncodeJpeg(picture, quality);
}

// Position just past the encoder's APP0 (it writes FF D8 FF E0 first).
inline std::size_t AfterApp0(const TBytes& jpeg)
{
    const std::size_t length = (std::size_t(jpeg[4]) << 8) | jpeg[5];
    return 4 + length;
}

inline TBytes Tail(const TBytes& bytes, std::size_t from) { return TBytes(bytes.begin() + long(from), bytes.end()); }

// The position of FF DA when walking the segments from FF D8; npos if none.
inline std::size_t FindStartOfScan(const TBytes& jpeg)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t code = jpeg[at + 1];
        if (code == 0xDA) return at;
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return std::string::npos;
}

// The marker codes of the segments before the scan, in order.
inline std::vector<uint8_t> MarkersBeforeScan(const TBytes& jpeg)
{
    std::vector<uint8_t> codes;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        codes.push_back(jpeg[at + 1]);
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return codes;
}

inline TMemoryStream StreamOf(const TBytes& bytes)
{
    TMemoryStream stream;
    stream.Assign(bytes.data(), bytes.size());
    return stream;
}

// ---- Exif blocks --------------------------------------------------------------

constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;

struct TExifEntry {
    uint16_t Tag = 0;
    uint16_t Type = kShort;
    uint32_t Count = 1;
    uint32_t Value = 0;  // SHORT values sit in the first two bytes of the field
};

// "Exif\0\0", the TIFF header, IFD0 at TIFF offset 8 and, when exif entries
// are given, an Exif IFD right after IFD0; an IFD0 entry with tag 34665 gets
// the Exif IFD's offset as its value.
class TExifBuilder {
public:
    explicit TExifBuilder(bool bigEndian) : FBigEndian(bigEndian) {}

    TBytes Build(const std::vector<TExifEntry>& ifd0, const std::vector<TExifEntry>& exif = {})
    {
        return Build(ifd0, exif, {}, {});
    }

    // With IFD1 (linked from IFD0) after the Exif IFD, and the thumbnail's
    // bytes after IFD1: its entries with tag 513 and 514 get their offset
    // and length.
    TBytes Build(const std::vector<TExifEntry>& ifd0, const std::vector<TExifEntry>& exif,
                 const std::vector<TExifEntry>& ifd1, const TBytes& thumbnail)
    {
        FIfd0Count = ifd0.size();
        FIfd1Count = ifd1.size();
        // Whole header literals: GCC 12 misreads an insert after a 6-byte list as out of bounds.
        TBytes out = FBigEndian ? TBytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42}
                                : TBytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
        Put32(out, 8);
        const uint32_t exifOffset = uint32_t(8 + 2 + 12 * ifd0.size() + 4);
        const uint32_t ifd1Offset = exifOffset + (exif.empty() ? 0 : uint32_t(2 + 12 * exif.size() + 4));
        FThumbnailOffset = ifd1Offset + uint32_t(2 + 12 * ifd1.size() + 4);
        FThumbnailLength = uint32_t(thumbnail.size());
        Directory(out, ifd0, exifOffset, ifd1.empty() ? 0 : ifd1Offset);
        if (!exif.empty()) Directory(out, exif, 0);
        if (!ifd1.empty()) {
            Directory(out, ifd1, 0);
            out.insert(out.end(), thumbnail.begin(), thumbnail.end());
        }
        return out;
    }

    // Payload offset of the value field of entry i of IFD0 / of the Exif IFD.
    std::size_t Ifd0Value(std::size_t i) const { return 6 + 8 + 2 + 12 * i + 8; }
    std::size_t ExifValue(std::size_t i) const { return 6 + 8 + 2 + 12 * FIfd0Count + 4 + 2 + 12 * i + 8; }
    // Payload offsets of IFD0's link to the next directory, of IFD1's value
    // field i, and of the thumbnail's bytes.
    std::size_t Ifd0Link() const { return 6 + 8 + 2 + 12 * FIfd0Count; }
    std::size_t Ifd1Value(std::size_t i) const { return 6 + FThumbnailOffset - 4 - 12 * FIfd1Count + 12 * i + 8; }
    std::size_t ThumbnailAt() const { return 6 + FThumbnailOffset; }

private:
    // Byte by byte: GCC 12 misreads inserts of short lists here as out of bounds.
    void Put16(TBytes& out, uint32_t v) const
    {
        for (int i = 0; i < 2; ++i) out.push_back(uint8_t(v >> (FBigEndian ? 8 - 8 * i : 8 * i)));
    }
    void Put32(TBytes& out, uint32_t v) const
    {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (FBigEndian ? 24 - 8 * i : 8 * i)));
    }
    void Directory(TBytes& out, const std::vector<TExifEntry>& entries, uint32_t exifOffset, uint32_t next = 0) const
    {
        Put16(out, uint32_t(entries.size()));
        for (const TExifEntry& e : entries) {
            Put16(out, e.Tag);
            Put16(out, e.Type);
            Put32(out, e.Count);
            if (e.Tag == 34665) {
                Put32(out, exifOffset);
            } else if (e.Tag == 513 && e.Type == kLong && !e.Value) {
                Put32(out, FThumbnailOffset);
            } else if (e.Tag == 514 && e.Type == kLong && !e.Value) {
                Put32(out, FThumbnailLength);
            } else if (e.Type == kShort) {
                Put16(out, e.Value);
                Put16(out, 0);
            } else {
                Put32(out, e.Value);
            }
        }
        Put32(out, next);
    }

    bool FBigEndian;
    std::size_t FIfd0Count = 0;
    std::size_t FIfd1Count = 0;
    uint32_t FThumbnailOffset = 0;
    uint32_t FThumbnailLength = 0;
};

inline TBytes Slice(const TBytes& bytes, std::size_t at, std::size_t n)
{
    return TBytes(bytes.begin() + long(at), bytes.begin() + long(at + n));
}

// ---- outside tools --------------------------------------------------------------

// Runs a command and gives its standard output; exit code in status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int code = pclose(pipe);
    if (status) *status = code;
    return out;
}

// djpeg's RGB output as our words (binary PPM, maxval 255). CMYK files
// refuse -rgb; their plain PPM output is djpeg's own CMYK conversion.
// A binary 8-bit PPM as our words; empty for anything else or a short file.
inline TBitmap PictureOfPpm(const std::string& ppm)
{
    std::istringstream header(ppm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    header >> magic >> width >> height >> maxval;
    if (magic != "P6" || maxval != 255) return TBitmap();
    const std::size_t start = std::size_t(header.tellg()) + 1;
    if (ppm.size() < start + std::size_t(width) * height * 3) return TBitmap();
    TBitmap picture(width, height);
    const auto* p = reinterpret_cast<const uint8_t*>(ppm.data()) + start;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3) picture.ScanLine(y)[x] = RgbWord(p[0], p[1], p[2]);
    return picture;
}

inline TBitmap DjpegPicture(const std::string& path)
{
    int status = 0;
    std::string ppm = RunCommand("djpeg -rgb -pnm '" + path + "' 2>/dev/null", &status);
    if (status != 0) ppm = RunCommand("djpeg -pnm '" + path + "' 2>/dev/null", &status);
    if (status != 0) return TBitmap();
    return PictureOfPpm(ppm);
}

// exiftool's EXIF-group tags as name -> value (binary values summarised by exiftool).
inline std::map<std::string, std::string> ExifToolTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(RunCommand("exiftool -EXIF:all -a -s -s -G1 '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        tags[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return tags;
}

// The Exif thumbnail's bytes as exiftool extracts them; empty without one.
inline TBytes ExifToolThumbnail(const std::string& path)
{
    const std::string bytes = RunCommand("exiftool -b -ThumbnailImage '" + path + "' 2>/dev/null");
    return TBytes(bytes.begin(), bytes.end());
}

}  // namespace velmora::test
