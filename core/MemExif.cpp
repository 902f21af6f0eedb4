// Rewrites ImageWidth/ImageLength (IFD0) and PixelXDimension/PixelYDimension
// (Exif IFD) in an Exif APP1 payload held in memory. Only those two
// directories are walked; every other byte stays as it is.
//
// Every offset comes from the block, so every access goes through one
// bounds check in the overflow-free form, in 64 bits. The walk runs on a
// private copy that replaces the stream's bytes only when it completes: a
// block with a directory or entry outside it raises EReadError and leaves
// the stream exactly as it was.
#include "MemExif.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Error.h"

namespace velmora {

namespace {

constexpr std::size_t kTiffStart = 6;  // offsets in the block count from the TIFF header
constexpr std::size_t kEntrySize = 12;
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
// A valid block has one Exif pointer; a hostile one may repeat it thousands
// of times, each pointing at up to 65535 entries. This bounds the work far
// above anything a real block needs (two directories of at most 65535).
constexpr uint64_t kMaxEntriesWalked = uint64_t(1) << 22;

class TExifBlock {
public:
    TExifBlock(std::vector<uint8_t>& bytes, bool bigEndian) : FBytes(bytes), FBigEndian(bigEndian) {}

    // Throws EReadError unless n bytes at offset lie inside the block.
    void Need(uint64_t offset, uint64_t n, const char* what) const
    {
        const uint64_t size = FBytes.size();
        if (size < n || offset > size - n)
            throw EReadError(std::string("Exif block is damaged: ") + what + " at byte " + std::to_string(offset) +
                             " runs past the end of the block (" + std::to_string(size) + " bytes)");
    }

    uint16_t Get16(uint64_t offset) const
    {
        const uint8_t* p = FBytes.data() + offset;
        return FBigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t Get32(uint64_t offset) const
    {
        const uint8_t* p = FBytes.data() + offset;
        return FBigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                          : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    void Put16(uint64_t offset, uint16_t value)
    {
        uint8_t* p = FBytes.data() + offset;
        p[FBigEndian ? 0 : 1] = uint8_t(value >> 8);
        p[FBigEndian ? 1 : 0] = uint8_t(value);
    }
    void Put32(uint64_t offset, uint32_t value)
    {
        uint8_t* p = FBytes.data() + offset;
        for (int i = 0; i < 4; ++i) p[FBigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
    }

    // A directory at TIFF offset ifdOffset: its entry count, checked.
    // Returns the block offset of the first entry.
    uint64_t OpenDirectory(uint32_t ifdOffset, uint16_t& count, const char* name) const
    {
        const uint64_t start = uint64_t(ifdOffset) + kTiffStart;  // 64 bits: no wrap near 4G
        Need(start, 2, name);
        count = Get16(start);
        return start + 2;
    }

    // The whole 12-byte entry is checked before anything in it is read or written.
    uint64_t Entry(uint64_t first, uint32_t index, const char* name)
    {
        Enforce<EReadError>(++FEntriesWalked <= kMaxEntriesWalked,
                            "Exif block is damaged: too many directory entries");
        const uint64_t offset = first + uint64_t(index) * kEntrySize;
        Need(offset, kEntrySize, name);
        return offset;
    }

    // SHORT: the low 16 bits into the first two bytes of the value field;
    // LONG: all four; any other type is left alone.
    void WriteValue(uint64_t entry, int32_t value)
    {
        const uint16_t type = Get16(entry + 2);
        if (type == kTypeShort) Put16(entry + 8, uint16_t(uint32_t(value) & 0xFFFF));
        if (type == kTypeLong) Put32(entry + 8, uint32_t(value));
    }

private:
    std::vector<uint8_t>& FBytes;
    bool FBigEndian;
    uint64_t FEntriesWalked = 0;
};

bool SameLetters(const uint8_t* bytes, const char* word)
{
    for (std::size_t i = 0; word[i]; ++i) {
        uint8_t c = bytes[i];
        if (c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
        if (c != uint8_t(word[i])) return false;
    }
    return true;
}

}  // namespace

bool TExifInfo::PatchDimensions(TMemoryStream& stream, int32_t width, int32_t height)
{
    const std::size_t size = stream.SizeBytes();
    if (size == 0) return false;
    const uint8_t* original = stream.Memory();
    // "Exif" in any case, then a zero byte.
    if (size < 5 || !SameLetters(original, "exif") || original[4] != 0) return false;
    // The TIFF header: byte order mark, 42, IFD0 offset.
    if (size < kTiffStart + 8) return false;
    const uint8_t* tiff = original + kTiffStart;
    bool bigEndian = false;
    if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0) {
        bigEndian = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
        bigEndian = true;
    } else {
        return false;
    }

    std::vector<uint8_t> bytes(original, original + size);
    TExifBlock block(bytes, bigEndian);

    uint16_t count = 0;
    const uint64_t ifd0 = block.OpenDirectory(block.Get32(kTiffStart + 4), count, "IFD0");
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = block.Entry(ifd0, i, "an IFD0 entry");
        const uint16_t tag = block.Get16(entry);
        if (tag == kTagImageWidth) {
            block.WriteValue(entry, width);
        } else if (tag == kTagImageLength) {
            block.WriteValue(entry, height);
        } else if (tag == kTagExifPointer) {
            // One level only: tags inside the Exif directory are never followed,
            // so a pointer back to IFD0 cannot loop.
            uint16_t exifCount = 0;
            const uint64_t exif = block.OpenDirectory(block.Get32(entry + 8), exifCount, "the Exif directory");
            for (uint32_t j = 0; j < exifCount; ++j) {
                const uint64_t exifEntry = block.Entry(exif, j, "an Exif directory entry");
                const uint16_t exifTag = block.Get16(exifEntry);
                if (exifTag == kTagPixelXDimension) block.WriteValue(exifEntry, width);
                if (exifTag == kTagPixelYDimension) block.WriteValue(exifEntry, height);
            }
        }
    }

    std::copy(bytes.begin(), bytes.end(), stream.Memory());
    return true;
}

}  // namespace velmora
