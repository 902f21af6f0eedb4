// Rewrites ImageWidth/ImageLength (IFD0) and PixelXDimension/PixelYDimension
// (Exif IFD), the Orientation (IFD0) and the thumbnail (IFD1) in an Exif APP1
// payload held in memory. Only those directories are walked; every other
// byte stays as it is.
//
// Every offset comes from the block, so every access goes through one
// bounds check in the overflow-free form, in 64 bits. The walk runs on a
// private copy that replaces the stream's bytes only when it completes: a
// block with a directory or entry outside it raises EReadError and leaves
// the stream exactly as it was.
#include "metadata/MemExif.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ByteView.h"
#include "base/Error.h"
#include "metadata/TiffDirectory.h"

namespace velmora {

namespace {

constexpr std::size_t kTiffStart = 6;  // offsets in the block count from the TIFF header
constexpr uint64_t kEntrySize = kIfdEntrySize;
constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagThumbnailOffset = 513;  // JPEGInterchangeFormat, in IFD1
constexpr uint16_t kTagThumbnailLength = 514;  // JPEGInterchangeFormatLength
constexpr uint16_t kTagGpsPointer = 34853;
constexpr uint16_t kTagInteropPointer = 40965;  // in the Exif directory
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// The bytes one value of a TIFF type takes (BYTE to IFD, types 1 to 13).
// Unknown types count one byte a value: their values are then taken as held
// in the block wherever they may be.
uint64_t TypeBytes(uint16_t type)
{
    static constexpr uint8_t kBytes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < 14 ? kBytes[type] : 1;
}

const char* TagName(uint16_t tag)
{
    switch (tag) {
    case kTagImageWidth: return "ImageWidth";
    case kTagImageLength: return "ImageLength";
    case kTagPixelXDimension: return "PixelXDimension";
    case kTagPixelYDimension: return "PixelYDimension";
    case kTagOrientation: return "Orientation";
    case kTagThumbnailOffset: return "JPEGInterchangeFormat";
    case kTagThumbnailLength: return "JPEGInterchangeFormatLength";
    default: return "a tag";
    }
}
class TExifBlock {
public:
    TExifBlock(std::vector<uint8_t>& bytes, bool bigEndian) : FBytes(bytes), FBigEndian(bigEndian) {}

    uint64_t Size() const { return FBytes.size(); }

    // The block as it is now (the bytes may grow between reads).
    TByteView View() const
    {
        return TByteView(FBytes.data(), FBytes.size(), FBigEndian ? TByteOrder::Big : TByteOrder::Little, "Exif block");
    }
    // Throws EReadError unless n bytes at offset lie inside the block.
    void Need(uint64_t offset, uint64_t n, const char* what) const { View().Need(offset, n, what); }

    uint16_t Get16(uint64_t offset) const { return View().U16(offset); }
    uint32_t Get32(uint64_t offset) const { return View().U32(offset); }
    // Writes where a read of the same offset was checked before.
    void Put16(uint64_t offset, uint16_t value) { StoreU16(FBytes.data() + offset, value, View().Order()); }
    void Put32(uint64_t offset, uint32_t value) { StoreU32(FBytes.data() + offset, value, View().Order()); }

    // A directory at TIFF offset ifdOffset: its entry count, checked.
    // Returns the block offset of the first entry.
    uint64_t OpenDirectory(uint32_t ifdOffset, uint16_t& count, const char* name) const
    {
        const uint64_t start = uint64_t(ifdOffset) + kTiffStart;  // 64 bits: no wrap near 4G
        Need(start, 2, name);
        count = Get16(start);
        return start + 2;
    }

    // visit(entry, tag) for each entry of the directory at TIFF offset
    // ifdOffset, through the one directory walk (WalkIfd), all the walks of
    // a block sharing one budget. Returns the block offset of the first
    // entry and sets count.
    template <class Visit>
    uint64_t ForEachEntry(uint32_t ifdOffset, const char* name, const char* entryName, uint16_t& count, Visit visit)
    {
        return WalkIfd(View(), uint64_t(ifdOffset) + kTiffStart, name, entryName, count, FEntriesWalked, visit);
    }
    template <class Visit>
    uint64_t ForEachEntry(uint32_t ifdOffset, const char* name, const char* entryName, Visit visit)
    {
        uint16_t count = 0;
        return ForEachEntry(ifdOffset, name, entryName, count, visit);
    }

    // An entry whose value is rewritten or read as one number must hold
    // exactly one: with another count its value field is an offset or holds
    // more values, and writing there would damage the block.
    void NeedOneValue(uint64_t entry) const
    {
        const uint32_t count = Get32(entry + 4);
        if (count != 1)
            throw EReadError(std::string("Exif block is damaged: ") + TagName(Get16(entry)) + " holds " +
                             std::to_string(count) + " values where one belongs");
    }

    // SHORT: the low 16 bits into the first two bytes of the value field;
    // LONG: all four; any other type is left alone.
    void WriteValue(uint64_t entry, int32_t value)
    {
        const uint16_t type = Get16(entry + 2);
        if (type != kTypeShort && type != kTypeLong) return;
        NeedOneValue(entry);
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

// "Exif" in any case and a zero byte, then a TIFF header (byte order mark,
// 42, IFD0 offset); false for anything else.
bool ReadExifHeader(const uint8_t* payload, std::size_t size, bool& bigEndian)
{
    if (size < 5 || !SameLetters(payload, "exif") || payload[4] != 0) return false;
    if (size < kTiffStart + 8) return false;
    const uint8_t* tiff = payload + kTiffStart;
    if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0) {
        bigEndian = false;
        return true;
    }
    if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
        bigEndian = true;
        return true;
    }
    return false;
}

// The TIFF offset of IFD0, from the header.
uint32_t Ifd0Offset(const TExifBlock& block) { return block.Get32(kTiffStart + 4); }

// IFD0, checked: its first entry and its entry count.
uint64_t OpenIfd0(const TExifBlock& block, uint16_t& count)
{
    return block.OpenDirectory(Ifd0Offset(block), count, "IFD0");
}

// Where the offset of the directory after IFD0 sits, checked.
uint64_t Ifd0Link(const TExifBlock& block, uint64_t ifd0, uint16_t count)
{
    const uint64_t link = ifd0 + uint64_t(count) * kEntrySize;
    block.Need(link, 4, "the link after IFD0");
    return link;
}

}  // namespace

bool TExifInfo::PatchDimensions(TMemoryStream& stream, int32_t width, int32_t height)
{
    const std::size_t size = stream.SizeBytes();
    if (size == 0) return false;
    const uint8_t* original = stream.Memory();
    bool bigEndian = false;
    if (!ReadExifHeader(original, size, bigEndian)) return false;

    std::vector<uint8_t> bytes(original, original + size);
    TExifBlock block(bytes, bigEndian);

    block.ForEachEntry(Ifd0Offset(block), "IFD0", "an IFD0 entry", [&](uint64_t entry, uint16_t tag) {
        if (tag == kTagImageWidth) {
            block.WriteValue(entry, width);
        } else if (tag == kTagImageLength) {
            block.WriteValue(entry, height);
        } else if (tag == kTagExifPointer) {
            // One level only: tags inside the Exif directory are never followed,
            // so a pointer back to IFD0 cannot loop.
            block.ForEachEntry(block.Get32(entry + 8), "the Exif directory", "an Exif directory entry",
                               [&](uint64_t exifEntry, uint16_t exifTag) {
                                   if (exifTag == kTagPixelXDimension) block.WriteValue(exifEntry, width);
                                   if (exifTag == kTagPixelYDimension) block.WriteValue(exifEntry, height);
                                   return true;
                               });
        }
        return true;
    });

    std::copy(bytes.begin(), bytes.end(), stream.Memory());
    return true;
}

bool TExifInfo::PatchOrientation(TMemoryStream& stream)
{
    const std::size_t size = stream.SizeBytes();
    bool bigEndian = false;
    if (!ReadExifHeader(stream.Memory(), size, bigEndian)) return false;
    std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + size);
    TExifBlock block(bytes, bigEndian);
    block.ForEachEntry(Ifd0Offset(block), "IFD0", "an IFD0 entry", [&](uint64_t entry, uint16_t tag) {
        if (tag == kTagOrientation && block.Get16(entry + 2) == kTypeShort) {
            block.NeedOneValue(entry);
            block.Put16(entry + 8, 1);
        }
        return true;
    });
    std::copy(bytes.begin(), bytes.end(), stream.Memory());
    return true;
}

bool TExifInfo::HasThumbnail(const TMemoryStream& stream)
{
    const std::size_t size = stream.SizeBytes();
    bool bigEndian = false;
    if (!ReadExifHeader(stream.Memory(), size, bigEndian)) return false;
    std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + size);
    const TExifBlock block(bytes, bigEndian);
    uint16_t count = 0;
    const uint64_t ifd0 = OpenIfd0(block, count);
    return block.Get32(Ifd0Link(block, ifd0, count)) != 0;
}

// The thumbnail is JPEG data (FF D8 first) at the TIFF offset IFD1's tag 513
// gives, of the length tag 514 gives. It may be replaced where it stands when
// its bytes share none with anything else the block holds: the header, the
// directories with their links, and the values stored outside their entries
// (a GPS latitude, IFD1's resolutions). At the block's end it is cut off and
// the new one appended; elsewhere the new one must fit in the old one's
// bytes. Anything else is removed: IFD0's link to IFD1 becomes 0, and the old
// bytes are zeroed only when they were a thumbnail the new one could not
// replace (too large); other data is never written into.
TExifInfo::TThumbnailChange TExifInfo::ReplaceThumbnail(TMemoryStream& stream, const std::vector<uint8_t>& jpeg,
                                                        std::size_t maxSize)
{
    return ReplaceThumbnail(
        stream, [&](std::size_t) { return jpeg; }, maxSize);
}

namespace {

// Whether the bytes [Start, End) of the block share any with its structures.
// Walks the directories the thumbnail patch knows (IFD0, Exif, GPS,
// interoperability, IFD1), one level each, so a pointer back cannot loop.
class TLayoutCheck {
public:
    TLayoutCheck(TExifBlock& block, uint64_t start, uint64_t end) : FBlock(block), FStart(start), FEnd(end) {}

    bool Overlaps() const { return FOverlaps; }

    void Area(uint64_t from, uint64_t n)
    {
        if (from < FEnd && FStart < from + n) FOverlaps = true;
    }

    // The directory at TIFF offset ifdOffset with its link and its values;
    // calls follow(tag, entry) for each entry. A count or entry outside the
    // block throws EReadError; a link or value past the end holds no byte
    // that can be the thumbnail's.
    template <class Follow>
    void Directory(uint32_t ifdOffset, const char* name, Follow follow)
    {
        uint16_t count = 0;
        const uint64_t first = FBlock.ForEachEntry(ifdOffset, name, name, count, [&](uint64_t entry, uint16_t tag) {
            const uint64_t bytes = TypeBytes(FBlock.Get16(entry + 2)) * FBlock.Get32(entry + 4);
            if (bytes > 4) Area(uint64_t(FBlock.Get32(entry + 8)) + kTiffStart, bytes);
            follow(tag, entry);
            return true;
        });
        Area(first - 2, 2 + uint64_t(count) * kEntrySize + 4);
    }

private:
    TExifBlock& FBlock;
    uint64_t FStart, FEnd;
    bool FOverlaps = false;
};

// Whether the bytes [start, start + length) overlap a structure of the block.
bool OverlapsStructures(TExifBlock& block, uint32_t ifd1Offset, uint64_t start, uint64_t length)
{
    TLayoutCheck check(block, start, start + length);
    check.Area(0, kTiffStart + 8);  // "Exif\0\0" and the TIFF header
    const auto none = [](uint16_t, uint64_t) {};
    check.Directory(block.Get32(kTiffStart + 4), "IFD0", [&](uint16_t tag, uint64_t entry) {
        if (tag == kTagExifPointer) {
            check.Directory(block.Get32(entry + 8), "the Exif directory", [&](uint16_t exifTag, uint64_t exifEntry) {
                if (exifTag == kTagInteropPointer)
                    check.Directory(block.Get32(exifEntry + 8), "the interoperability directory", none);
            });
        } else if (tag == kTagGpsPointer) {
            check.Directory(block.Get32(entry + 8), "the GPS directory", none);
        }
    });
    check.Directory(ifd1Offset, "IFD1", none);
    return check.Overlaps();
}

}  // namespace

TExifInfo::TThumbnailChange TExifInfo::ReplaceThumbnail(
    TMemoryStream& stream, const std::function<std::vector<uint8_t>(std::size_t room)>& make, std::size_t maxSize)
{
    const std::size_t size = stream.SizeBytes();
    bool bigEndian = false;
    if (!ReadExifHeader(stream.Memory(), size, bigEndian)) return TThumbnailChange::None;
    std::vector<uint8_t> bytes(stream.Memory(), stream.Memory() + size);
    TExifBlock block(bytes, bigEndian);

    uint16_t count = 0;
    const uint64_t ifd0 = OpenIfd0(block, count);
    const uint64_t link = Ifd0Link(block, ifd0, count);
    const uint32_t ifd1Offset = block.Get32(link);
    if (ifd1Offset == 0) return TThumbnailChange::None;

    uint64_t offsetEntry = 0, lengthEntry = 0, orientationEntry = 0;
    block.ForEachEntry(ifd1Offset, "IFD1", "an IFD1 entry", [&](uint64_t entry, uint16_t tag) {
        const uint16_t type = block.Get16(entry + 2);
        uint64_t* found = tag == kTagThumbnailOffset && type == kTypeLong   ? &offsetEntry
                          : tag == kTagThumbnailLength && type == kTypeLong ? &lengthEntry
                          : tag == kTagOrientation && type == kTypeShort    ? &orientationEntry
                                                                            : nullptr;
        if (found) {
            block.NeedOneValue(entry);
            *found = entry;
        }
        return true;
    });

    const uint64_t start = offsetEntry ? uint64_t(block.Get32(offsetEntry + 8)) + kTiffStart : 0;
    const uint64_t length = lengthEntry ? block.Get32(lengthEntry + 8) : 0;
    const bool inBlock = offsetEntry && lengthEntry && length >= 2 && size >= length && start <= size - length;
    const bool jpegData = inBlock && bytes[start] == 0xFF && bytes[start + 1] == 0xD8;
    // Walked whatever the thumbnail is, so a damaged directory is refused alike.
    // At the block's end the new one may grow up to maxSize, where a value
    // pointing past the end would then find it: that room is checked too.
    const uint64_t end = start + length;
    const uint64_t checked = !inBlock ? 0 : end == size ? std::max<uint64_t>(end, maxSize) - start : length;
    const bool overlaps = OverlapsStructures(block, ifd1Offset, start, checked);
    const bool replaceable = inBlock && !overlaps && jpegData;
    const bool atTheEnd = replaceable && end == size;

    TThumbnailChange change = TThumbnailChange::Removed;
    // At the end the block may grow up to maxSize; elsewhere the old bytes are the room.
    const uint64_t room = atTheEnd ? (start < maxSize ? maxSize - start : 0) : replaceable ? length : 0;
    std::vector<uint8_t> jpeg;
    if (room > 0) jpeg = make(std::size_t(room));
    if (atTheEnd) {
        bytes.resize(start);
        if (!jpeg.empty() && jpeg.size() <= room) {
            bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
            change = TThumbnailChange::Replaced;
        }
    } else if (replaceable) {
        const bool fits = !jpeg.empty() && jpeg.size() <= length;
        std::fill_n(bytes.begin() + int64_t(start), length, 0);
        if (fits) {
            std::copy(jpeg.begin(), jpeg.end(), bytes.begin() + int64_t(start));
            change = TThumbnailChange::Replaced;
        }
    }
    if (change == TThumbnailChange::Replaced) {
        block.Put32(lengthEntry + 8, uint32_t(jpeg.size()));
        if (orientationEntry) block.Put16(orientationEntry + 8, 1);
    } else {
        block.Put32(link, 0);
    }
    stream.Assign(bytes.data(), bytes.size());
    return change;
}

int ReadExifOrientation(const uint8_t* tiff, std::size_t size)
{
    std::vector<uint8_t> bytes(kTiffStart + size, 0);
    std::copy_n("Exif", 4, bytes.begin());
    if (size > 0) std::copy_n(tiff, size, bytes.begin() + kTiffStart);
    bool bigEndian = false;
    if (!ReadExifHeader(bytes.data(), bytes.size(), bigEndian)) return 1;
    TExifBlock block(bytes, bigEndian);
    try {
        int orientation = 1;
        block.ForEachEntry(Ifd0Offset(block), "IFD0", "an IFD0 entry", [&](uint64_t entry, uint16_t tag) {
            if (tag != kTagOrientation || block.Get16(entry + 2) != kTypeShort) return true;
            const uint16_t value = block.Get16(entry + 8);
            orientation = value >= 1 && value <= 8 ? value : 1;
            return false;
        });
        return orientation;
    } catch (const EReadError&) {
        // A damaged directory says nothing more about the orientation.
    }
    return 1;
}

}  // namespace velmora
