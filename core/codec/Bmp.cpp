// BMP files and packed DIBs.
//
// Reading: the information header (12-byte OS/2 core header, or 40, 52, 56,
// 108 or 124 bytes), then the bit-field masks (only after a 40-byte header
// with BI_BITFIELDS / BI_ALPHABITFIELDS; the longer headers hold them), then
// the colour table (colours used, or 2/16/256 entries for 1/4/8 bits), then
// the rows, bottom-up unless the height is negative, each padded to 4 bytes.
// Depths 1, 4, 8, 16, 24 and 32, uncompressed or with bit-field masks, and
// run-length coded 4- and 8-bit pictures (BI_RLE4, BI_RLE8). An alpha mask
// (V3 header and longer, or BI_ALPHABITFIELDS) lays its pixels over white, as
// every reader here flattens transparency; without one the fourth byte of a
// 32-bit pixel is padding. The fourth byte of every word we produce is 0.
//
// Every field from the data is checked before it is used: offsets in the
// overflow-free form (offset <= size - n), sizes multiplied in 64 bits, the
// picture size against CheckBitmapSize and the pixel rows against the bytes
// actually present, all before the bitmap is allocated.
//
// Choices where files disagree with the format:
// - A palette index beyond the colour count reads as black.
// - The last row may lack its padding bytes (some writers drop it); every
//   byte a pixel needs must be present.
// - A file header offset (bfOffBits) that points into the header or colour
//   table is ignored and the rows are taken right after the table; one that
//   points past the end of the file is refused.
// - RLE: pixels the runs skip (a delta, an early end of line or of the
//   picture) stay black; a run or move past the right edge is damage and
//   refused (a row's pixels never spill into the next); data that ends
//   before the end-of-picture mark is refused unless every row was already
//   reached.
#include "codec/Bmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "base/ByteView.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "codec/PictureFormat.h"

namespace velmora {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dpi

[[noreturn]] void Fail(const std::string& message) { throw EFormatError(message); }

// One colour field of a bit-field pixel, scaled to 0..255 by value * 255 / max, rounded.
class TChannel {
public:
    explicit TChannel(uint32_t mask) : FMask(mask)  // mask != 0
    {
        while (((mask >> FShift) & 1) == 0) ++FShift;
        FMax = mask >> FShift;
        // Fields up to 16 bits (all that real files use) go through a table.
        if (FMax <= 0xFFFF) {
            FTable.resize(std::size_t(FMax) + 1);
            for (uint32_t v = 0; v <= FMax; ++v) FTable[v] = Scale(v);
        }
    }
    uint32_t Value(uint32_t pixel) const
    {
        // A non-contiguous mask still gives value <= max: its bits are a subset of max's.
        const uint32_t v = (pixel & FMask) >> FShift;
        return FTable.empty() ? Scale(v) : FTable[v];
    }

private:
    uint8_t Scale(uint32_t v) const { return uint8_t((uint64_t(v) * 255 + FMax / 2) / FMax); }

    uint32_t FMask = 0;
    int FShift = 0;
    uint32_t FMax = 1;
    std::vector<uint8_t> FTable;
};

// What the information header says, checked against the data it came with.
struct TDibLayout {
    int32_t Width = 0;
    int32_t Height = 0;  // rows, positive
    bool TopDown = false;
    int Bits = 0;
    bool Masked = false;  // pixels go through bit-field masks
    uint32_t Compression = kBiRgb;
    std::array<uint32_t, 3> Masks{};      // red, green, blue
    uint32_t AlphaMask = 0;               // 0: opaque
    std::array<uint32_t, 256> Palette{};  // entries beyond the colour count stay black
    std::size_t BitsOffset = 0;           // right after header, masks and colour table
    uint64_t RowStride = 0;
    uint64_t PixelBytes = 0;  // bytes the rows need, the last row's padding excepted
};

bool IsKnownInfoHeaderSize(uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

void CheckCompression(uint32_t compression, int bits)
{
    switch (compression) {
    case kBiRgb: return;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (bits != 16 && bits != 32)
            Fail("BMP with bit-field masks must have 16 or 32 bits per pixel, not " + std::to_string(bits));
        return;
    case kBiRle8:
        if (bits != 8) Fail("BMP with RLE8 compression must have 8 bits per pixel, not " + std::to_string(bits));
        return;
    case kBiRle4:
        if (bits != 4) Fail("BMP with RLE4 compression must have 4 bits per pixel, not " + std::to_string(bits));
        return;
    case kBiJpeg: Fail("compressed BMP (JPEG) is not supported");
    case kBiPng: Fail("compressed BMP (PNG) is not supported");
    default: Fail("unknown BMP compression " + std::to_string(compression));
    }
}

void CheckMasks(const std::array<uint32_t, 3>& masks, int bits)
{
    static constexpr const char* kNames[3] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0) Fail(std::string("BMP bit-field mask for ") + kNames[i] + " is zero");
        if (bits == 16 && masks[i] > 0xFFFF)
            Fail(std::string("BMP bit-field mask for ") + kNames[i] + " does not fit a 16-bit pixel");
    }
}

TDibLayout ParseDibHeader(const uint8_t* data, std::size_t size)
{
    TDibLayout layout;
    if (size < 4) Fail("BMP data too short for a bitmap header (" + std::to_string(size) + " bytes)");
    const TByteView bytes(data, size, TByteOrder::Little, "BMP data");
    const uint32_t headerSize = bytes.U32(0);
    if (headerSize != kCoreHeaderSize && !IsKnownInfoHeaderSize(headerSize))
        Fail("unsupported BMP header size " + std::to_string(headerSize));
    if (headerSize > size)
        Fail("BMP header (" + std::to_string(headerSize) + " bytes) is larger than the data (" + std::to_string(size) +
             " bytes)");

    int64_t width;
    int64_t height;
    uint32_t planes;
    uint32_t compression = kBiRgb;
    uint64_t colourCount = 0;
    std::size_t entrySize = 4;
    std::size_t tableOffset = headerSize;
    if (headerSize == kCoreHeaderSize) {
        width = bytes.U16(4);
        height = bytes.U16(6);
        planes = bytes.U16(8);
        layout.Bits = bytes.U16(10);
        entrySize = 3;
        if (layout.Bits != 1 && layout.Bits != 4 && layout.Bits != 8 && layout.Bits != 24)
            Fail("unsupported BMP bit depth " + std::to_string(layout.Bits));
        if (layout.Bits <= 8) colourCount = uint64_t(1) << layout.Bits;
    } else {
        width = int32_t(bytes.U32(4));
        height = int32_t(bytes.U32(8));
        planes = bytes.U16(12);
        layout.Bits = bytes.U16(14);
        compression = bytes.U32(16);
        colourCount = bytes.U32(32);
        const int b = layout.Bits;
        if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
            Fail("unsupported BMP bit depth " + std::to_string(b));
        if (b <= 8 && colourCount == 0) colourCount = uint64_t(1) << b;
    }
    if (width <= 0) Fail("invalid BMP width " + std::to_string(width));
    if (height == 0) Fail("invalid BMP height 0");
    if (planes != 1) Fail("invalid BMP plane count " + std::to_string(planes));
    CheckCompression(compression, layout.Bits);
    layout.Compression = compression;
    if ((compression == kBiRle8 || compression == kBiRle4) && height < 0)
        Fail("a run-length coded BMP cannot be top-down (negative height)");

    layout.TopDown = height < 0;
    const int64_t rows = height < 0 ? -height : height;
    CheckBitmapSize(width, rows);
    layout.Width = int32_t(width);
    layout.Height = int32_t(rows);

    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        layout.Masked = true;
        constexpr std::size_t masksAt = 40;
        if (headerSize == kInfoHeaderSize) {
            // The masks follow a 40-byte header (a fourth, alpha, with BI_ALPHABITFIELDS).
            const std::size_t maskBytes = compression == kBiAlphaBitfields ? 16 : 12;
            if (maskBytes > size - headerSize) Fail("BMP data ends inside the bit-field masks");
            tableOffset = headerSize + maskBytes;
        } else if (headerSize < 52) {
            Fail("BMP header too short to hold bit-field masks");
        }
        for (int i = 0; i < 3; ++i) layout.Masks[i] = bytes.U32(masksAt + 4 * i);
        CheckMasks(layout.Masks, layout.Bits);
        // The alpha mask follows the three (a 52-byte header stops before it).
        if (headerSize >= 56 || (headerSize == kInfoHeaderSize && compression == kBiAlphaBitfields))
            layout.AlphaMask = bytes.U32(masksAt + 12) & (layout.Bits == 16 ? 0xFFFFu : 0xFFFFFFFFu);
    } else if (layout.Bits == 16) {
        layout.Masked = true;  // 5-5-5
        layout.Masks = {0x7C00, 0x03E0, 0x001F};
    }

    const uint64_t tableBytes = colourCount * entrySize;
    if (tableBytes > size - tableOffset)
        Fail("BMP colour table (" + std::to_string(colourCount) + " entries) is larger than the data");
    const uint64_t usable = layout.Bits <= 8 ? std::min<uint64_t>(colourCount, uint64_t(1) << layout.Bits) : 0;
    const uint8_t* table = bytes.Span(tableOffset, usable * entrySize);
    for (uint64_t i = 0; i < usable; ++i) {
        const uint8_t* entry = table + i * entrySize;
        layout.Palette[i] = RgbWord(entry[2], entry[1], entry[0]);
    }
    layout.BitsOffset = tableOffset + std::size_t(tableBytes);

    const uint64_t rowBits = uint64_t(layout.Width) * uint64_t(layout.Bits);
    layout.RowStride = (rowBits + 31) / 32 * 4;
    layout.PixelBytes = layout.RowStride * uint64_t(layout.Height - 1) + (rowBits + 7) / 8;
    return layout;
}

// A bit-field pixel to our word, laid over white by its alpha field if it
// has one (kept in the fourth byte too with keepAlpha).
class TMaskedPixel {
public:
    TMaskedPixel(const TDibLayout& layout, bool keepAlpha)
        : FRed(layout.Masks[0]), FGreen(layout.Masks[1]), FBlue(layout.Masks[2]), FKeepAlpha(keepAlpha)
    {
        if (layout.AlphaMask != 0) FAlpha.emplace(layout.AlphaMask);
    }
    uint32_t Word(uint32_t v) const
    {
        const uint8_t rgba[4] = {uint8_t(FRed.Value(v)), uint8_t(FGreen.Value(v)), uint8_t(FBlue.Value(v)),
                                 uint8_t(FAlpha ? FAlpha->Value(v) : 255)};
        return WordOfRgbaBytes(rgba, FKeepAlpha);
    }

private:
    TChannel FRed, FGreen, FBlue;
    std::optional<TChannel> FAlpha;
    bool FKeepAlpha;
};

template <class RowDecoder>
void DecodeRows(const TDibLayout& layout, const uint8_t* bits, TBitmap& bitmap, RowDecoder decode)
{
    for (int32_t row = 0; row < layout.Height; ++row) {
        const int32_t y = layout.TopDown ? row : layout.Height - 1 - row;
        decode(bits + std::size_t(row) * std::size_t(layout.RowStride), bitmap.ScanLine(y));
    }
}

// BI_RLE8 / BI_RLE4: pairs of (count, value) runs, or a zero count and an
// escape: 0 end of line, 1 end of picture, 2 a (dx, dy) move, n >= 3 that
// many literal pixels padded to an even byte count. Rows run bottom-up.
TBitmap DecodeRle(const TDibLayout& layout, const uint8_t* data, std::size_t size, std::size_t bitsOffset)
{
    if (bitsOffset > size) Fail("BMP pixel data offset lies beyond the end of the data");
    const uint8_t* in = data + bitsOffset;
    const std::size_t length = size - bitsOffset;
    const bool four = layout.Compression == kBiRle4;
    TBitmap bitmap(layout.Width, layout.Height);  // skipped pixels stay black
    const int64_t width = layout.Width, height = layout.Height;
    int64_t x = 0, row = 0;
    auto put = [&](uint32_t index) {  // x < width and row < height: the runs are checked first
        bitmap.ScanLine(int32_t(height - 1 - row))[x] = layout.Palette[index & 0xFF];
        ++x;
    };
    // A run that would spill past its row's end is damage (bmptopnm refuses
    // it too); cutting it off would show the rest of the data as garbage rows.
    auto overrun = [&](uint32_t pixels, const char* what) {
        if (int64_t(pixels) > width - x)
            Fail("BMP RLE data is damaged: a " + std::string(what) + " of " + std::to_string(pixels) + " pixels at x " +
                 std::to_string(x) + " overruns row " + std::to_string(row) + " (width " + std::to_string(width) + ")");
    };
    std::size_t at = 0;
    for (;;) {
        if (row >= height) return bitmap;  // every row reached: a missing end mark is forgiven
        if (at > length || 2 > length - at) Fail("BMP RLE data is truncated before its end-of-picture mark");
        const uint32_t count = in[at], value = in[at + 1];
        at += 2;
        if (count > 0) {
            overrun(count, "run");
            for (uint32_t i = 0; i < count; ++i) put(four ? (i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return bitmap;
        } else if (value == 2) {
            if (2 > length - at) Fail("BMP RLE data is truncated inside a move");
            overrun(in[at], "move");
            x += in[at];
            row += in[at + 1];
            at += 2;
        } else {
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (padded > length - at) Fail("BMP RLE data is truncated inside a literal run");
            overrun(value, "literal run");
            for (uint32_t i = 0; i < value; ++i) {
                const uint8_t byte = in[at + (four ? i / 2 : i)];
                put(four ? (i % 2 ? byte & 0x0F : byte >> 4) : byte);
            }
            at += padded;
        }
    }
}

TBitmap DecodeOpaqueOrMaskedBits(const TDibLayout& layout, const uint8_t* data, std::size_t size,
                                 std::size_t bitsOffset, bool keepAlpha)
{
    if (layout.Compression == kBiRle8 || layout.Compression == kBiRle4)
        return DecodeRle(layout, data, size, bitsOffset);
    if (bitsOffset > size || layout.PixelBytes > size - bitsOffset)
        Fail("BMP pixel data is truncated: " + std::to_string(layout.PixelBytes) + " bytes needed, " +
             std::to_string(bitsOffset > size ? 0 : size - bitsOffset) + " present");

    TBitmap bitmap;
    bitmap.SetSizeUninitialized(layout.Width, layout.Height);
    const uint8_t* bits = data + bitsOffset;
    const int32_t width = layout.Width;
    const auto& palette = layout.Palette;

    switch (layout.Bits) {
    case 1:
        DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
            for (int32_t x = 0; x < width; ++x) out[x] = palette[(in[x >> 3] >> (7 - (x & 7))) & 1];
        });
        break;
    case 4:
        DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
            for (int32_t x = 0; x < width; ++x) out[x] = palette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        });
        break;
    case 8:
        DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
            for (int32_t x = 0; x < width; ++x) out[x] = palette[in[x]];
        });
        break;
    case 24:
        DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
            for (int32_t x = 0; x < width; ++x, in += 3) out[x] = RgbWord(in[2], in[1], in[0]);
        });
        break;
    case 16: {
        // Every 16-bit value through one table.
        const TMaskedPixel pixel(layout, keepAlpha);
        std::vector<uint32_t> table(65536);
        for (uint32_t v = 0; v < 65536; ++v) table[v] = pixel.Word(v);
        DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
            for (int32_t x = 0; x < width; ++x, in += 2) out[x] = table[LoadLe16(in)];
        });
        break;
    }
    case 32:
        if (!layout.Masked ||
            (layout.AlphaMask == 0 && layout.Masks == std::array<uint32_t, 3>{0x00FF0000, 0x0000FF00, 0x000000FF})) {
            // X8R8G8B8: the word as it is, without its fourth byte.
            DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
                for (int32_t x = 0; x < width; ++x, in += 4) out[x] = LoadLe32(in) & 0x00FFFFFF;
            });
        } else {
            const TMaskedPixel pixel(layout, keepAlpha);
            DecodeRows(layout, bits, bitmap, [&](const uint8_t* in, uint32_t* out) {
                for (int32_t x = 0; x < width; ++x, in += 4) out[x] = pixel.Word(LoadLe32(in));
            });
        }
        break;
    }
    return bitmap;
}

// With keepAlpha every word's fourth byte holds its alpha, 255 in a picture
// without an alpha mask.
TBitmap DecodeDibBits(const TDibLayout& layout, const uint8_t* data, std::size_t size, std::size_t bitsOffset,
                      bool keepAlpha = false)
{
    TBitmap bitmap = DecodeOpaqueOrMaskedBits(layout, data, size, bitsOffset, keepAlpha);
    if (keepAlpha && layout.AlphaMask == 0)
        for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) bitmap.Bits()[i] |= 0xFF000000u;
    return bitmap;
}

void PutLe16(uint8_t* p, uint32_t v) { StoreU16(p, v, TByteOrder::Little); }
void PutLe32(uint8_t* p, uint32_t v) { StoreU32(p, v, TByteOrder::Little); }

// Header and rows of a 24-bit bottom-up DIB, written at out[prefix].
std::vector<uint8_t> WriteDib(const TBitmap& bitmap, std::size_t prefix, const TEncodeWatch& watch = {})
{
    if (bitmap.Empty()) throw EFormatError("cannot write an empty picture as BMP");
    const int32_t width = bitmap.Width();
    const int32_t height = bitmap.Height();
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    // At most 2^28 pixels: the image size stays far below 4 GiB.
    const std::size_t imageSize = stride * std::size_t(height);
    std::vector<uint8_t> out(prefix + kInfoHeaderSize + imageSize, 0);

    uint8_t* header = out.data() + prefix;
    PutLe32(header + 0, kInfoHeaderSize);
    PutLe32(header + 4, uint32_t(width));
    PutLe32(header + 8, uint32_t(height));  // positive: bottom-up
    PutLe16(header + 12, 1);
    PutLe16(header + 14, 24);
    PutLe32(header + 16, kBiRgb);
    PutLe32(header + 20, uint32_t(imageSize));
    PutLe32(header + 24, kPixelsPerMetre);
    PutLe32(header + 28, kPixelsPerMetre);
    // Colours used and important stay 0.

    uint8_t* rows = header + kInfoHeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* in = bitmap.ScanLine(y);
        uint8_t* p = rows + std::size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(BlueOf(in[x]));
            p[1] = uint8_t(GreenOf(in[x]));
            p[2] = uint8_t(RedOf(in[x]));
        }
        watch.Rows(y + 1, height);
    }
    return out;
}

}  // namespace

TBitmap ReadPackedDib(const uint8_t* data, std::size_t size)
{
    const TDibLayout layout = ParseDibHeader(data, size);
    return DecodeDibBits(layout, data, size, layout.BitsOffset);
}

TBitmap ReadBmp(const uint8_t* data, std::size_t size, bool keepAlpha)
{
    if (size < kFileHeaderSize) Fail("not a BMP file: only " + std::to_string(size) + " bytes");
    if (data[0] != 'B' || data[1] != 'M') Fail("not a BMP file (no \"BM\" signature)");
    const uint32_t offBits = TByteView(data, size, TByteOrder::Little, "BMP file").U32(10);
    const uint8_t* dib = data + kFileHeaderSize;
    const std::size_t dibSize = size - kFileHeaderSize;
    const TDibLayout layout = ParseDibHeader(dib, dibSize);

    std::size_t bitsOffset = layout.BitsOffset;
    if (offBits >= kFileHeaderSize && offBits - kFileHeaderSize >= layout.BitsOffset) {
        if (offBits > size)
            Fail("BMP pixel data offset " + std::to_string(offBits) + " lies beyond the end of the file (" +
                 std::to_string(size) + " bytes)");
        bitsOffset = offBits - kFileHeaderSize;
    }
    return DecodeDibBits(layout, dib, dibSize, bitsOffset, keepAlpha);
}

TBitmap ReadBmpFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return ReadBmp(bytes.data(), bytes.size());
}

std::vector<uint8_t> WritePackedDib(const TBitmap& bitmap) { return WriteDib(bitmap, 0); }

std::vector<uint8_t> WriteBmp(const TBitmap& bitmap, const TEncodeWatch& watch)
{
    std::vector<uint8_t> out = WriteDib(bitmap, kFileHeaderSize, watch);
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out.data() + 2, uint32_t(out.size()));
    PutLe32(out.data() + 10, uint32_t(kFileHeaderSize + kInfoHeaderSize));
    return out;
}

}  // namespace velmora
