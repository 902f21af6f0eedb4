/*
 * Tells picture formats apart by leading bytes or by file extension, and turns decoded RGBA bytes
 * into bitmap words. Names, extensions and the right to write come from one constant table, which
 * the lookups scan row by row, so a format's behaviour changes by editing its row. Signatures are
 * separate: SniffPictureFormat tests for the formats read here, and DescribeForeignFile supplies a
 * name for a message once that has found nothing. The extension lookups compare exactly, so
 * callers pass lower case with the dot.
 */
#include "codec/PictureFormat.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/ByteView.h"
#include "base/Error.h"
#include "base/SafeFile.h"

namespace velmora {

namespace {

// The size is tested first, so memcmp never reads past short data. The length is passed because
// some signatures contain zero bytes, where strlen would stop early.
bool StartsWith(const uint8_t* data, std::size_t size, const char* signature, std::size_t length)
{
    return size >= length && std::memcmp(data, signature, length) == 0;
}

// An ISO base media file: a "ftyp" box first, whose major brand or one of the
// compatible brands is a HEIF one.
bool IsHeifFile(const uint8_t* data, std::size_t size)
{
    const TByteView bytes(data, size, TByteOrder::Big, "ISO media file");
    if (size < 16 || !bytes.Is(4, "ftyp")) return false;
    const uint64_t boxSize = bytes.U32(0);
    // Also turns away the special box sizes 0 (to the end of the file) and 1 (a 64-bit size
    // follows).
    if (boxSize < 16) return false;
    // A box cut short by the end of the data is searched as far as it goes. Both sizes are at
    // least 16 here, so end - 4 below cannot wrap.
    const std::size_t end = boxSize < size ? std::size_t(boxSize) : size;
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                          "mif1", "msf1", "avif", "avis", "mif2", "miaf"};
    auto isBrand = [&](std::size_t at) {
        for (const char* brand : kBrands)
            if (bytes.Is(at, brand)) return true;
        return false;
    };
    if (isBrand(8)) return true;
    // Bytes 12 to 15 hold the minor version, not a brand, so the list starts at 16. A 24-byte box
    // has compatible brands at 16 and 20.
    for (std::size_t at = 16; at <= end - 4 && end >= 4; at += 4)
        if (isBrand(at)) return true;
    return false;
}

// Row order sets the order of WritableExtensionsText, and the first extension in a row is its
// DefaultExtension, so neither can be rearranged freely.
constexpr TPictureFormatInfo kPictureFormats[] = {
    {TPictureFormat::Jpeg, "JPEG", ".jpg .jpeg", true, true, ".jpe .jfif"},
    {TPictureFormat::Png, "PNG", ".png", true, true},
    {TPictureFormat::Tiff, "TIFF", ".tif .tiff", true, true},
    {TPictureFormat::Webp, "WebP", ".webp", true, true},
    {TPictureFormat::Avif, "AVIF", ".avif", true, true},
    {TPictureFormat::Heif, "HEIF", ".heic .heif .hif", true, false},
    {TPictureFormat::Bmp, "BMP", ".bmp", true, true, ".dib"},
};

// The words of a space-separated list.
std::vector<std::string_view> Words(std::string_view list)
{
    // The views point into the caller's text, which must outlive them. ".jpg .jpeg" splits at
    // index 4 into ".jpg" and ".jpeg"; an empty list gives no words.
    std::vector<std::string_view> words;
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        words.push_back(list.substr(0, space));
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return words;
}

// Whole words are compared, so ".jp" does not match ".jpg" as a substring search would.
bool ListHolds(std::string_view list, std::string_view word)
{
    for (std::string_view w : Words(list))
        if (w == word) return true;
    return false;
}

}  // namespace

std::span<const TPictureFormatInfo> PictureFormats() { return kPictureFormats; }

const TPictureFormatInfo& PictureFormatInfo(TPictureFormat format)
{
    for (const TPictureFormatInfo& info : kPictureFormats)
        if (info.Format == format) return info;
    // Every enumerator has its row; reaching here is a fault in the table.
    throw EFormatError("unknown picture format");
}

const char* PictureFormatName(TPictureFormat format) { return PictureFormatInfo(format).Name; }

std::optional<TPictureFormat> WritableFormatOfPath(const std::string& path)
{
    return WritableFormatOfExtension(FileExtensionLower(path));
}

// ReadOnlyExtensions is not consulted: ".jfif" gives nullopt here but Jpeg from
// PictureFormatOfExtension. ".heic" gives nullopt because its row is not writable.
std::optional<TPictureFormat> WritableFormatOfExtension(const std::string& extension)
{
    if (extension.empty()) return std::nullopt;
    for (const TPictureFormatInfo& info : kPictureFormats)
        if (info.Writable && ListHolds(info.Extensions, extension)) return info.Format;
    return std::nullopt;
}

void EnforceWritable(TPictureFormat format)
{
    const TPictureFormatInfo& info = PictureFormatInfo(format);
    if (!info.Writable)
        throw EFormatError(std::string("cannot write ") + info.Name + " files (Velmora writes " +
                           WritableExtensionsText() + ")");
}

const char* DefaultExtension(TPictureFormat format)
{
    // The first of the list, which the table writes as a literal: a static
    // copy of each first word keeps the pointer valid for the program's life.
    static const auto kFirst = [] {
        // Has one entry per table row at the same index, which the search below relies on. A row
        // with an empty extension list would make at(0) throw.
        std::array<std::string, std::size(kPictureFormats)> first;
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = Words(kPictureFormats[i].Extensions).at(0);
        return first;
    }();
    for (std::size_t i = 0; i < kFirst.size(); ++i)
        if (kPictureFormats[i].Format == format) return kFirst[i].c_str();
    throw EFormatError("unknown picture format");
}

std::string WritableExtensionsText()
{
    std::string text;
    for (const TPictureFormatInfo& info : kPictureFormats) {
        if (!info.Writable) continue;
        for (std::string_view word : Words(info.Extensions)) {
            if (!text.empty()) text += ", ";
            text += word;
        }
    }
    return text;
}

std::optional<TPictureFormat> SniffPictureFormat(const uint8_t* data, std::size_t size)
{
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return TPictureFormat::Jpeg;
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) return TPictureFormat::Png;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
        StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4))
        return TPictureFormat::Tiff;
    // Bytes 4 to 7 hold the RIFF chunk size, which varies by file, so they are skipped.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return TPictureFormat::Webp;
    if (IsHeifFile(data, size)) return TPictureFormat::Heif;
    // Two bytes are weak evidence, so this test comes after the longer signatures.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return TPictureFormat::Bmp;
    return std::nullopt;
}

std::string DescribeForeignFile(const uint8_t* data, std::size_t size)
{
    struct TSignature {
        const char* Bytes;
        std::size_t Length;
        std::size_t At;
        const char* Name;
    };
    // The first match wins. The RIFF and ftyp rows say what the file is not, which holds only
    // after SniffPictureFormat has ruled those formats out. "\x7F" stands apart from "ELF" because
    // the hex escape would otherwise take in the E.
    static const TSignature kSignatures[] = {
        {"GIF87a", 6, 0, "a GIF picture"},
        {"GIF89a", 6, 0, "a GIF picture"},
        {"%PDF", 4, 0, "a PDF document"},
        {"8BPS", 4, 0, "a Photoshop document"},
        {"\0\0\1\0", 4, 0, "a Windows icon"},
        {"\xFF\x0A", 2, 0, "a JPEG XL picture"},
        {"\0\0\0\x0CJXL \r\n\x87\n", 12, 0, "a JPEG XL picture"},
        {"\0\0\0\x0CjP  \r\n\x87\n", 12, 0, "a JPEG 2000 picture"},
        {"\xFF\x4F\xFF\x51", 4, 0, "a JPEG 2000 codestream"},
        {"qoif", 4, 0, "a QOI picture"},
        {"gimp xcf", 8, 0, "a GIMP picture"},
        {"\x76\x2F\x31\x01", 4, 0, "an OpenEXR picture"},
        {"#?RADIANCE", 10, 0, "a Radiance HDR picture"},
        {"PK\3\4", 4, 0, "a ZIP archive"},
        {"\x1F\x8B", 2, 0, "a gzip archive"},
        {"\x7F"
         "ELF",
         4, 0, "a program"},
        {"<svg", 4, 0, "an SVG drawing"},
        {"<?xml", 5, 0, "an XML document"},
        {"RIFF", 4, 0, "a RIFF file (not WebP)"},
        {"ftyp", 4, 4, "an ISO media file (not HEIF or AVIF)"},
    };
    for (const TSignature& s : kSignatures)
        if (size >= s.At + s.Length && std::memcmp(data + s.At, s.Bytes, s.Length) == 0) return s.Name;
    // Netpbm: P1 to P7 and a white space.
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == '\n' || data[2] == ' ' || data[2] == '\r' || data[2] == '\t'))
        return "a Netpbm picture";
    return "";
}

// ".avif" gives Avif here, while SniffPictureFormat reports the same file's bytes as Heif; a
// comparison of the two must allow for that.
std::optional<TPictureFormat> PictureFormatOfExtension(const std::string& extension)
{
    if (extension.empty()) return std::nullopt;
    for (const TPictureFormatInfo& info : kPictureFormats)
        if (info.Readable && (ListHolds(info.Extensions, extension) || ListHolds(info.ReadOnlyExtensions, extension)))
            return info.Format;
    return std::nullopt;
}

std::string ExifFromTiffHeader(std::string block)
{
    // Only one prefix is removed, and a block without it or shorter than six bytes comes back
    // unchanged.
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0) block.erase(0, 6);
    return block;
}

void RgbaBytesToWords(uint32_t* words, std::size_t count, bool keepAlpha)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t rgba[4];
        // All four bytes are copied out before the word is overwritten, which makes the in-place
        // rewrite work. Black with alpha 128 becomes 0x007F7F7F, or 0x807F7F7F with keepAlpha:
        // (255 * 127 + 127) / 255 is 127.
        std::memcpy(rgba, words + i, 4);
        words[i] = WordOfRgbaBytes(rgba, keepAlpha);
    }
}

}  // namespace velmora
