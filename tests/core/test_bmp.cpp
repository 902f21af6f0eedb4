/*
 * Checks the BMP reader and writer against DIB bytes that are laid out here by hand, so that a
 * shared mistake in codec code cannot hide. A fill function puts raw pixel values into a
 * TDibBuilder and, in the same loop, the colours they stand for into an expected picture; the
 * builder then turns its fields into bytes and the reader's result is compared with that picture.
 * Size and depth must be set on the builder before a fill runs, because the fills loop over Width
 * and Height. The refusal tests build bytes with one fault and look for part of the error message.
 * The run-length tests take only the header from the builder and append hand-coded data after a
 * colour table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Error.h"
#include "codec/Bmp.h"

namespace velmora {
namespace {

// Overwrites two bytes in place, low byte first, as BMP fields are stored. The vector must already
// reach at + 1, since nothing here grows it or checks the range. Bits of v above the low 16 are
// dropped, which lets Put32 pass its whole value.
void Put16(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
// Two Put16 calls, low half first: 0x11223344 becomes 44 33 22 11. Negative sizes come in as their
// two's complement, so a height of -3 is stored as FD FF FF FF.
void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v)
{
    Put16(out, at, v);
    Put16(out, at + 2, v >> 16);
}
uint32_t Get32(const std::vector<uint8_t>& in, std::size_t at)
{
    // Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// Writes a DIB byte by byte from raw pixel values (palette indices or packed
// pixels), the way the format lays them out, independently of the reader.
struct TDibBuilder {
    // The size decides the layout of all that follows: 12 means 16-bit sizes and three-byte
    // colours, 40 puts masks after the header, and a longer one carries them inside.
    uint32_t HeaderSize = 40;
    int32_t Width = 0;
    int32_t Height = 0;  // positive; TopDown writes it negative
    bool TopDown = false;
    uint16_t Planes = 1;
    uint16_t Bits = 24;
    uint32_t Compression = 0;
    // Written to the header as it stands and not tied to Palette.size(), so a test can state a
    // count of 0 and still supply a full table.
    uint32_t ColoursUsed = 0;
    std::vector<uint32_t> Masks;    // after a 40-byte header, inside a longer one
    std::vector<uint32_t> Palette;  // 0x00RRGGBB, written as B, G, R, reserved
    std::vector<uint32_t> Values;   // row-major, top row first

    // Bytes per row, rounded up to a multiple of four. Three pixels of 24 bits are 72 bits: (72 +
    // 31) / 32 = 3 words, so 12 bytes, of which 9 hold pixels.
    std::size_t Stride() const { return (std::size_t(Width) * Bits + 31) / 32 * 4; }

    // Starts from zeros, so fields not set below, such as the image size at offset 20, stay 0.
    // Offsets here count from the start of the DIB; in a whole file they lie 14 bytes further on.
    std::vector<uint8_t> Header() const
    {
        std::vector<uint8_t> out(HeaderSize, 0);
        Put32(out, 0, HeaderSize);
        // The 12-byte header has no room for compression, colour count or resolution and ends
        // after the bit depth. It also returns before TopDown is looked at, so that flag has no
        // effect here.
        if (HeaderSize == 12) {
            Put16(out, 4, uint32_t(Width));
            Put16(out, 6, uint32_t(Height));
            Put16(out, 8, Planes);
            Put16(out, 10, Bits);
            return out;
        }
        Put32(out, 4, uint32_t(Width));
        // The sign of the height tells the row order: positive for bottom-up, negative for
        // top-down. Rows() reads the same flag, so header and data agree.
        Put32(out, 8, uint32_t(TopDown ? -Height : Height));
        Put16(out, 12, Planes);
        Put16(out, 14, Bits);
        Put32(out, 16, Compression);
        Put32(out, 24, 2835);
        Put32(out, 28, 2835);
        Put32(out, 32, ColoursUsed);
        // Masks that do not fit wholly inside the header are left out. With 52 bytes three fit (40
        // + 12 = 52) and a fourth would end at 56, so the alpha mask is dropped; with 56 bytes all
        // four are written.
        if (HeaderSize > 40)
            for (std::size_t i = 0; i < Masks.size() && 40 + 4 * i + 4 <= HeaderSize; ++i)
                Put32(out, 40 + 4 * i, Masks[i]);
        return out;
    }

    // Needs Values to hold Width * Height entries and Height to be positive, since it indexes
    // without a check. Values beyond the pixel depth lose their high bits in the 16- and 24-bit
    // cases.
    std::vector<uint8_t> Rows() const
    {
        const std::size_t stride = Stride();
        std::vector<uint8_t> out(stride * std::size_t(Height), 0xCD);  // padding is junk
        for (int32_t r = 0; r < Height; ++r) {
            // r counts rows as they lie in the file, y as they lie in the picture. With three rows
            // bottom-up, file row 0 takes picture row 2, so Values can stay top row first for both
            // orders.
            const int32_t y = TopDown ? r : Height - 1 - r;
            uint8_t* row = out.data() + std::size_t(r) * stride;
            for (int32_t x = 0; x < Width; ++x) {
                const uint32_t v = Values[std::size_t(y) * Width + x];
                switch (Bits) {
                case 1:
                case 4:
                case 8: {
                    const int perByte = 8 / Bits;
                    uint8_t& byte = row[x / perByte];
                    // The first pixel of a byte clears the 0xCD filler; without this the OR below
                    // would mix the filler's bits into the pixels.
                    if (x % perByte == 0) byte = 0;
                    // The leftmost pixel takes the highest bits. At 4 bits, x = 0 is shifted by 8
                    // - 4 * 1 = 4 and x = 1 by 8 - 4 * 2 = 0, so indices 1 and 2 give 0x12. At 8
                    // bits the shift is 0.
                    byte |= uint8_t(v << (8 - Bits * (x % perByte + 1)));
                    break;
                }
                case 16:
                    row[2 * x] = uint8_t(v);
                    row[2 * x + 1] = uint8_t(v >> 8);
                    break;
                case 24:
                    row[3 * x] = uint8_t(v);
                    row[3 * x + 1] = uint8_t(v >> 8);
                    row[3 * x + 2] = uint8_t(v >> 16);
                    break;
                case 32:
                    for (int k = 0; k < 4; ++k) row[4 * x + k] = uint8_t(v >> (8 * k));
                    break;
                }
            }
        }
        return out;
    }

    // Header, masks, colour table, `gap` junk bytes, rows.
    std::vector<uint8_t> PackedDib(std::size_t gap = 0) const
    {
        std::vector<uint8_t> out = Header();
        // Only a 40-byte header has its masks behind it; a longer one already got them in
        // Header(), and writing them twice would shift the colour table and the rows.
        if (HeaderSize == 40)
            for (uint32_t mask : Masks) {
                out.resize(out.size() + 4);
                Put32(out, out.size() - 4, mask);
            }
        for (uint32_t colour : Palette) {
            out.push_back(uint8_t(colour));
            out.push_back(uint8_t(colour >> 8));
            out.push_back(uint8_t(colour >> 16));
            // The reserved byte is not zero on purpose: a reader that let it through into the
            // colour would not match the expected picture. The 12-byte header's table has three
            // bytes per colour and no such byte.
            if (HeaderSize != 12) out.push_back(0x77);
        }
        out.insert(out.end(), gap, 0xEE);
        const std::vector<uint8_t> rows = Rows();
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }

    // With a file header whose bfOffBits points at the rows.
    std::vector<uint8_t> File(std::size_t gap = 0) const
    {
        const std::vector<uint8_t> dib = PackedDib(gap);
        std::vector<uint8_t> out(14, 0);
        out[0] = 'B';
        out[1] = 'M';
        Put32(out, 2, uint32_t(14 + dib.size()));
        // The rows come last, so their start is the total length less their own size. A 3 x 2
        // picture at 24 bits has 40 + 24 bytes of DIB, which gives 14 + 64 - 24 = 54, and a gap of
        // 20 moves it to 74.
        Put32(out, 10, uint32_t(14 + dib.size() - Rows().size()));
        out.insert(out.end(), dib.begin(), dib.end());
        return out;
    }
};

// A different colour for each index from 0 to 255, because the blue part counts down from 255, so
// a wrong index shows as a wrong colour. Index 0 gives (0, 7, 255), which also sets it apart from
// the black of skipped pixels.
uint32_t PaletteColour(uint32_t i) { return RgbWord((i * 37) & 255, (i * 91 + 7) & 255, (255 - i) & 255); }

// value * 255 / max, rounded to nearest.
int Scaled(uint32_t value, uint32_t max) { return int((value * 255 + max / 2) / max); }

using TFill = std::function<void(TDibBuilder&, TBitmap&)>;

// Fills the builder's values and the picture the reader must produce.
TFill PaletteFill(uint32_t entries, uint32_t coloursUsed)
{
    // Captures by value, as the function is called long after PaletteFill has returned. It appends
    // to Palette and Values, so the builder must come with both empty, and expected must have the
    // builder's size.
    return [=](TDibBuilder& b, TBitmap& expected) {
        b.ColoursUsed = coloursUsed;
        for (uint32_t i = 0; i < entries; ++i) b.Palette.push_back(PaletteColour(i));
        for (int32_t y = 0; y < b.Height; ++y)
            for (int32_t x = 0; x < b.Width; ++x) {
                // Steps of 5 across and 3 down make neighbours differ, and the remainder keeps the
                // index inside the table. With 16 entries, x = 2 and y = 2 give 16 % 16 = 0.
                const uint32_t index = uint32_t(x * 5 + y * 3) % entries;
                b.Values.push_back(index);
                expected.ScanLine(y)[x] = PaletteColour(index);
            }
    };
}

// greenBits chooses the layout: 5 puts red at bit 10 and leaves the top bit spare, 6 puts red at
// bit 11 and fills the word. Red and blue have 5 bits in both.
TFill Packed16Fill(int greenBits)
{
    return [=](TDibBuilder& b, TBitmap& expected) {
        const uint32_t greenMax = (1u << greenBits) - 1;
        for (int32_t y = 0; y < b.Height; ++y)
            for (int32_t x = 0; x < b.Width; ++x) {
                const uint32_t r = uint32_t(x * 7 + y * 3) % 32;
                const uint32_t g = uint32_t(x * 19 + y * 11 + 5) & greenMax;
                const uint32_t bl = uint32_t(x * 13 + y) % 32;
                uint32_t v = (r << (5 + greenBits)) | (g << 5) | bl;
                if (greenBits == 5 && (x + y) % 2) v |= 0x8000;  // the unused top bit must not matter
                b.Values.push_back(v);
                // Computes the expected colour from the separate fields and not from v, so the
                // spare bit set above has no part in it.
                expected.ScanLine(y)[x] = RgbWord(Scaled(r, 31), Scaled(g, greenMax), Scaled(bl, 31));
            }
    };
}

// 32-bit values with `fourth` in the fourth byte: junk without an alpha
// mask, opaque (0xFF) with one; `redInLowByte` says which byte holds red.
TFill Word32Fill(bool redInLowByte, uint32_t fourth = 0x80)
{
    return [=](TDibBuilder& b, TBitmap& expected) {
        const TBitmap noise = test::NoisePicture(b.Width, b.Height, 7);
        for (int32_t y = 0; y < b.Height; ++y)
            for (int32_t x = 0; x < b.Width; ++x) {
                const uint32_t v = (noise.Pixel(x, y) & 0x00FFFFFF) | (fourth << 24);
                b.Values.push_back(v);
                // The expected word has a fourth byte of zero whatever fourth was. With an alpha
                // mask this holds for 0xFF only, as an opaque pixel laid over white keeps its
                // colour; a lower alpha would lighten it.
                expected.ScanLine(y)[x] = redInLowByte ? RgbWord(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF)
                                                       : v & 0x00FFFFFF;
            }
    };
}

TFill Rgb24Fill()
{
    return [](TDibBuilder& b, TBitmap& expected) {
        const TBitmap noise = test::NoisePicture(b.Width, b.Height, 3);
        for (int32_t y = 0; y < b.Height; ++y)
            for (int32_t x = 0; x < b.Width; ++x) {
                // The fourth byte of the noise is cleared in both places, as 24-bit pixels have
                // nowhere to keep it.
                b.Values.push_back(noise.Pixel(x, y) & 0x00FFFFFF);
                expected.ScanLine(y)[x] = noise.Pixel(x, y) & 0x00FFFFFF;
            }
    };
}

// One row of the depth table: the header fields to set and the fill that supplies matching pixels.
// Masks and Compression must suit the Fill, since the fill does not look at them.
struct DepthCase {
    const char* Name;
    uint32_t HeaderSize;
    uint16_t Bits;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    int32_t Width;  // odd widths leave padding at the row ends
    TFill Fill;
};

// Found by GoogleTest through the argument's namespace; failure messages then show the case's name
// in place of a dump of the struct's bytes.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.Name; }

// Covers each depth with plain and masked layouts. The 52-byte header is given an alpha mask that
// does not fit and pixels with 0x80 in the fourth byte: taken for alpha, that byte would lighten
// the picture, so the case fails unless it is ignored. The 124-byte header has red in the low
// byte, so a reader that assumed the usual mask order would swap red and blue.
std::vector<DepthCase> DepthCases()
{
    const std::vector<uint32_t> standard = {0x00FF0000, 0x0000FF00, 0x000000FF};
    return {
        {"bits1", 40, 1, 0, {}, 13, PaletteFill(2, 0)},
        {"bits4", 40, 4, 0, {}, 5, PaletteFill(16, 0)},
        {"bits8_used0", 40, 8, 0, {}, 7, PaletteFill(256, 0)},
        {"bits8_used16", 40, 8, 0, {}, 3, PaletteFill(16, 16)},
        {"bits16_555", 40, 16, 0, {}, 3, Packed16Fill(5)},
        {"bits16_565_bitfields", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 5, Packed16Fill(6)},
        {"bits16_565_v3header", 56, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 5, Packed16Fill(6)},
        {"bits24", 40, 24, 0, {}, 5, Rgb24Fill()},
        {"bits32_rgb", 40, 32, 0, {}, 3, Word32Fill(false)},
        {"bits32_bitfields_header40", 40, 32, 3, standard, 3, Word32Fill(false)},
        {"bits32_bitfields_header124",
         124,
         32,
         3,
         {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
         3,
         Word32Fill(true, 0xFF)},
        {"bits32_bitfields_header52_fourth_byte_is_no_alpha",
         52,
         32,
         3,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         3,
         Word32Fill(false)},
        {"bits32_alphabitfields_header40",
         40,
         32,
         6,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         3,
         Word32Fill(false, 0xFF)},
        {"bits24_header108", 108, 24, 0, {}, 7, Rgb24Fill()},
    };
}

// The parameter pairs a depth case with the row order; true means top-down.
class BmpDepths : public ::testing::TestWithParam<std::tuple<DepthCase, bool>> {};

TEST_P(BmpDepths, ReadsPackedDibAndFile)
{
    const auto& [c, topDown] = GetParam();
    TDibBuilder b;
    b.HeaderSize = c.HeaderSize;
    b.Bits = c.Bits;
    b.Compression = c.Compression;
    b.Masks = c.Masks;
    b.Width = c.Width;
    // Three rows are enough to tell the orders apart, as a flipped picture changes its first and
    // last row.
    b.Height = 3;
    b.TopDown = topDown;
    TBitmap expected(b.Width, b.Height);
    // Must follow the size and depth settings above. The expected picture is the same for both row
    // orders, because only the builder's header and Rows() depend on TopDown.
    c.Fill(b, expected);

    const std::vector<uint8_t> dib = b.PackedDib();
    EXPECT_EQ(ReadPackedDib(dib.data(), dib.size()), expected);
    const std::vector<uint8_t> file = b.File();
    EXPECT_EQ(ReadBmp(file.data(), file.size()), expected);
}

// Combine runs each case in both row orders. The names are joined from letters, digits and
// underscores, the only characters GoogleTest takes in a parameter name, and must not repeat.
INSTANTIATE_TEST_SUITE_P(Table, BmpDepths, ::testing::Combine(::testing::ValuesIn(DepthCases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) ? "_topdown" : "_bottomup");
                         });

TEST(Bmp, BitFieldScalingRoundsToNearest)
{
    // 5-6-5, and 10-bit fields (2-10-10-10): value * 255 / max rounded.
    struct Case {
        uint16_t Bits;
        std::vector<uint32_t> Masks;
        uint32_t Value;
        uint32_t Expected;
    };
    // In the first row green is 32 of 63: (32 * 255 + 31) / 63 = 130, where cutting off would give
    // 129. The fourth row also sets the two top bits, which no mask covers, and expects them to
    // change nothing.
    const Case cases[] = {
        {16, {0xF800, 0x07E0, 0x001F}, (31u << 11) | (32u << 5) | 1u, RgbWord(255, 130, 8)},
        {16, {0xF800, 0x07E0, 0x001F}, (16u << 11) | (1u << 5) | 0u, RgbWord(132, 4, 0)},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF}, (1023u << 20) | (512u << 10) | 3u, RgbWord(255, 128, 1)},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0xC0000000u | (2u << 20) | (0u << 10) | 1022u, RgbWord(0, 0, 255)},
        // A one-bit field is all or nothing.
        {16, {0x8000, 0x4000, 0x0001}, 0x8001, RgbWord(255, 0, 255)},
    };
    for (const Case& c : cases) {
        TDibBuilder b;
        b.Bits = c.Bits;
        b.Compression = 3;
        b.Masks = c.Masks;
        b.Width = 1;
        b.Height = 1;
        b.Values = {c.Value};
        const std::vector<uint8_t> dib = b.PackedDib();
        // A single pixel is enough, as row order and padding are tested elsewhere. The value is
        // printed in hexadecimal so that its fields can be read off on failure.
        EXPECT_EQ(ReadPackedDib(dib.data(), dib.size()).Pixel(0, 0), c.Expected) << std::hex << c.Value;
    }
}

// An alpha mask lays each pixel over white: c' = (c a + 255 (255 - a) + 127)
// div 255 on the 8-bit values, a field's value v of max first scaled to
// (v 255 + max div 2) div max. Worked by hand, e.g. a = 128, c = 200:
// (25600 + 32385 + 127) div 255 = 227; 4-bit a = 8 is 136, c = 4 is 68:
// (9248 + 30345 + 127) div 255 = 155.
TEST(Bmp, AlphaMaskLaysPixelsOverWhite)
{
    struct TCase {
        const char* Name;
        uint32_t HeaderSize;
        uint16_t Bits;
        uint32_t Compression;
        std::vector<uint32_t> Masks;  // red, green, blue, alpha
        uint32_t Value;
        uint32_t Expected;
        // For a header without an alpha mask this is 255: a read that keeps the alpha reports such
        // pixels as opaque, even where the file's fourth byte is 0.
        uint32_t Alpha;  // what a read that keeps the alpha puts in the fourth byte
    };
    const std::vector<uint32_t> argb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::vector<uint32_t> abgr = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    const std::vector<uint32_t> argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    const std::vector<uint32_t> argb1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
    // Alpha 1 checks the rounding near the white end: a channel of 0 gives (0 + 255 * 254 + 127) /
    // 255 = 254, one of 255 stays 255. For 1555, alpha is one bit, so a pixel is either white or
    // its own colour: red 10 of 31 gives (2550 + 15) / 31 = 82.
    const TCase cases[] = {
        {"v5 half", 124, 32, 3, argb, 0x80C80A00, RgbWord(227, 132, 127), 128},
        {"v5 clear", 124, 32, 3, argb, 0x00123456, RgbWord(255, 255, 255), 0},
        {"v5 opaque", 124, 32, 3, argb, 0xFF010203, RgbWord(1, 2, 3), 255},
        {"v5 alpha 1", 124, 32, 3, argb, 0x01FF0000, RgbWord(255, 254, 254), 1},
        {"v4 red in the low byte", 108, 32, 3, abgr, 0x80000AC8, RgbWord(227, 132, 127), 128},
        {"v3 header", 56, 32, 3, argb, 0x80C80A00, RgbWord(227, 132, 127), 128},
        {"alpha bit fields after a 40-byte header", 40, 32, 6, argb, 0x80C80A00, RgbWord(227, 132, 127), 128},
        {"4444 half", 124, 16, 3, argb4444, 0x8F04, RgbWord(255, 119, 155), 136},
        {"4444 clear", 124, 16, 3, argb4444, 0x0ABC, RgbWord(255, 255, 255), 0},
        {"4444 opaque", 124, 16, 3, argb4444, 0xF123, RgbWord(17, 34, 51), 255},
        {"4444 alpha bit fields", 40, 16, 6, argb4444, 0x8F04, RgbWord(255, 119, 155), 136},
        {"1555 clear", 108, 16, 3, argb1555, 0x7FFF, RgbWord(255, 255, 255), 0},
        {"1555 opaque", 108, 16, 3, argb1555, 0x8000 | (10u << 10) | (20u << 5) | 31u, RgbWord(82, 165, 255), 255},
        // A 52-byte header holds no alpha mask: the fourth byte is padding.
        {"v2 header", 52, 32, 3, argb, 0x00C80A00, RgbWord(200, 10, 0), 255},
    };
    for (const TCase& c : cases) {
        TDibBuilder b;
        b.HeaderSize = c.HeaderSize;
        b.Bits = c.Bits;
        b.Compression = c.Compression;
        b.Masks = c.Masks;
        b.Width = 3;
        b.Height = 2;
        b.Values.assign(6, c.Value);
        TBitmap expected(3, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) expected.ScanLine(y)[x] = c.Expected;
        const std::vector<uint8_t> file = b.File();
        EXPECT_EQ(ReadBmp(file.data(), file.size()), expected) << c.Name;
        // Adds the alpha to the same blended colours, so keeping the alpha does not mean getting
        // the unblended ones: a clear pixel still reads as white, with 0 in its fourth byte.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) expected.ScanLine(y)[x] |= c.Alpha << 24;
        EXPECT_EQ(ReadBmp(file.data(), file.size(), true), expected) << c.Name << ", alpha kept";
    }
}

// The table takes 256 * 3 = 768 bytes, so the rows start at 14 + 12 + 768 = 794. Reading four
// bytes per colour would shift each entry after the first and misplace the rows.
TEST(Bmp, CoreHeaderWithThreeByteColourTable)
{
    TDibBuilder b;
    b.HeaderSize = 12;
    b.Bits = 8;
    b.Width = 5;
    b.Height = 2;
    TBitmap expected(5, 2);
    PaletteFill(256, 0)(b, expected);
    const std::vector<uint8_t> file = b.File();
    EXPECT_EQ(ReadBmp(file.data(), file.size()), expected);
}

// The table has two entries, so index 1 is the last good one. Index 2, just past the end, and 255,
// the largest possible, must give black and not bytes from beyond the table.
TEST(Bmp, PaletteIndexBeyondTheColourCountIsBlack)
{
    TDibBuilder b;
    b.Bits = 8;
    b.ColoursUsed = 2;
    b.Palette = {0x112233, 0x445566};
    b.Width = 3;
    b.Height = 1;
    b.Values = {1, 2, 255};
    const std::vector<uint8_t> dib = b.PackedDib();
    const TBitmap bitmap = ReadPackedDib(dib.data(), dib.size());
    EXPECT_EQ(bitmap.Pixel(0, 0), 0x445566u);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0u);
    EXPECT_EQ(bitmap.Pixel(2, 0), 0u);
}

// A valid uncompressed 24-bit picture as the base for tests that change a few bytes. With the
// default size its file has 14 + 40 + 24 = 78 bytes and the rows start at 54.
TDibBuilder Small24(int32_t width = 3, int32_t height = 2)
{
    TDibBuilder b;
    b.Width = width;
    b.Height = height;
    // The fill needs a picture of the right size to write to, but callers of this function use
    // only the bytes.
    TBitmap ignored(width, height);
    Rgb24Fill()(b, ignored);
    return b;
}

TEST(Bmp, FileHeaderOffsetIsHonouredWhenPlausible)
{
    const TDibBuilder b = Small24();
    const std::vector<uint8_t> plain = b.File();
    const TBitmap expected = ReadBmp(plain.data(), plain.size());

    // Junk between the header and the rows, skipped through bfOffBits.
    const std::vector<uint8_t> gapped = b.File(20);
    // Makes sure that the gap really reached the header; otherwise the read below could pass
    // without testing the offset.
    EXPECT_EQ(Get32(gapped, 10), 14u + 40 + 20);
    EXPECT_EQ(ReadBmp(gapped.data(), gapped.size()), expected);

    // An offset into the header is implausible: the rows follow the header.
    for (uint32_t offset : {0u, 14u, 53u}) {
        std::vector<uint8_t> wrong = plain;
        Put32(wrong, 10, offset);
        EXPECT_EQ(ReadBmp(wrong.data(), wrong.size()), expected) << offset;
    }
}

TEST(Bmp, LastRowWithoutPaddingStillReads)
{
    const TDibBuilder b = Small24(3, 2);  // rows of 9 bytes padded to 12
    std::vector<uint8_t> file = b.File();
    const TBitmap expected = ReadBmp(file.data(), file.size());
    // Removes just the three padding bytes of the last stored row, so 75 of 78 bytes remain and no
    // pixel is lost. One byte more is an error, which the truncated_bits case covers.
    file.resize(file.size() - 3);
    EXPECT_EQ(ReadBmp(file.data(), file.size()), expected);
}

TEST(Bmp, WriterRoundTrip)
{
    // The widths give rows of 3, 9, 15 and 192 bytes, so padding of 1, 3, 1 and 0 bytes is
    // covered, along with a single pixel.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{5, 7}, std::pair{64, 3}}) {
        const TBitmap picture = test::NoisePicture(w, h, uint32_t(w + h));
        TBitmap colours = picture;
        // The writer stores 24 bits per pixel, so the fourth byte cannot come back and is cleared
        // in the picture to compare with.
        for (std::size_t i = 0; i < colours.PixelCount(); ++i) colours.Bits()[i] &= 0x00FFFFFF;

        const std::vector<uint8_t> file = WriteBmp(picture);
        EXPECT_EQ(ReadBmp(file.data(), file.size()), colours);
        const std::vector<uint8_t> dib = WritePackedDib(picture);
        EXPECT_EQ(ReadPackedDib(dib.data(), dib.size()), colours);
        // A file is the packed DIB behind a 14-byte file header, so the two writers must agree
        // from byte 14 on.
        EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
    }
}

TEST(Bmp, WriterLayout)
{
    TBitmap picture(3, 2);
    picture.ScanLine(0)[0] = 0xFF010203;  // top-left
    picture.ScanLine(1)[0] = 0x00A0B0C0;  // bottom-left
    const std::vector<uint8_t> file = WriteBmp(picture);
    const std::size_t stride = 12;
    // ASSERT stops the test here on a wrong size, since the checks below index into the file: 14 +
    // 40 + 2 * 12 = 78 bytes.
    ASSERT_EQ(file.size(), 14u + 40 + 2 * stride);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Get32(file, 2), file.size());
    EXPECT_EQ(Get32(file, 10), 54u);
    EXPECT_EQ(Get32(file, 14), 40u);
    EXPECT_EQ(Get32(file, 18), 3u);
    EXPECT_EQ(Get32(file, 22), 2u);  // positive height: bottom-up
    EXPECT_EQ(file[28] | file[29] << 8, 24);
    EXPECT_EQ(Get32(file, 30), 0u);  // BI_RGB
    EXPECT_EQ(Get32(file, 34), 2 * stride);
    EXPECT_EQ(Get32(file, 38), 2835u);
    EXPECT_EQ(Get32(file, 42), 2835u);
    // The bottom row comes first, as B, G, R.
    EXPECT_EQ(file[54], 0xC0);
    EXPECT_EQ(file[55], 0xB0);
    EXPECT_EQ(file[56], 0xA0);
    // The second stored row is the top one. Its first pixel 0xFF010203 is stored as 03 02 01, and
    // the 0xFF on top is not written.
    EXPECT_EQ(file[54 + stride], 0x03);
    EXPECT_EQ(file[54 + stride + 2], 0x01);

    // A picture without pixels is refused by the writer, in keeping with the reader, which refuses
    // a width or height of zero.
    EXPECT_THROW(WriteBmp(TBitmap()), EFormatError);
}

TEST(Bmp, ReadsAFile)
{
    test::TempDir dir;
    const TBitmap picture = test::GradientPicture(17, 9);
    test::WriteBytes(dir.File("a.bmp"), WriteBmp(picture));
    TBitmap colours = picture;
    for (std::size_t i = 0; i < colours.PixelCount(); ++i) colours.Bits()[i] &= 0x00FFFFFF;
    EXPECT_EQ(ReadBmpFile(dir.File("a.bmp")), colours);
    // A file that cannot be opened raises another error type than bad contents do, so callers can
    // tell the two apart.
    EXPECT_THROW(ReadBmpFile(dir.File("missing.bmp")), EFileError);
}

// Hostile and broken headers: each is refused with a format error naming the problem.
struct HostileCase {
    const char* Name;
    // A function, so the bytes are built when the test runs and not while the table is set up.
    std::function<std::vector<uint8_t>()> Make;  // a whole file
    const char* MessagePart;
    bool FaultInDib = true;  // false: only the file header is wrong
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.Name; }

// A valid file with one field overwritten. at is counted from the start of the file, not of the
// DIB, and must lie inside it. A bytes value other than 4 writes two bytes, as planes and bit
// depth need; a four-byte write there would spill into the next field.
std::vector<uint8_t> Patched(std::size_t at, uint32_t value, int bytes = 4, TDibBuilder b = Small24())
{
    std::vector<uint8_t> file = b.File();
    if (bytes == 4)
        Put32(file, at, value);
    else
        Put16(file, at, value);
    return file;
}

// Each case aims at one check, and its message part shows that this check, and not a later one,
// refused the bytes. The height 0x80000000 is included because its positive counterpart does not
// fit in 32 signed bits, so a plain negation would overflow. The two offset cases leave the DIB
// intact and therefore turn FaultInDib off.
std::vector<HostileCase> HostileCases()
{
    // File offsets: 14 header size, 18 width, 22 height, 26 planes, 28 bits, 30 compression, 46 colours used.
    return {
        {"huge",
         [] {
             std::vector<uint8_t> f = Patched(18, 100000);
             Put32(f, 22, 100000);
             return f;
         },
         "too large"},
        {"too_many_pixels",
         [] {
             std::vector<uint8_t> f = Patched(18, 60000);
             Put32(f, 22, 60000);
             return f;
         },
         "too large"},
        // Within the size limits, but the rows are not in the data: refused before allocating 1 GiB.
        {"large_without_data",
         [] {
             // The rows would take 16000 * 48000 = 768,000,000 bytes, while the file still has the
             // 24 bytes of the small picture.
             std::vector<uint8_t> f = Patched(18, 16000);
             Put32(f, 22, 16000);
             return f;
         },
         "truncated"},
        {"zero_width", [] { return Patched(18, 0); }, "width"},
        {"negative_width", [] { return Patched(18, uint32_t(-3)); }, "width"},
        {"zero_height", [] { return Patched(22, 0); }, "height"},
        {"most_negative_height", [] { return Patched(22, 0x80000000u); }, "too large"},
        {"planes", [] { return Patched(26, 2, 2); }, "plane"},
        {"bit_depth", [] { return Patched(28, 7, 2); }, "bit depth"},
        {"bit_depth_zero", [] { return Patched(28, 0, 2); }, "bit depth"},
        {"rle8_on_24_bits", [] { return Patched(30, 1); }, "RLE8 compression must have 8 bits per pixel"},
        {"rle4_on_24_bits", [] { return Patched(30, 2); }, "RLE4 compression must have 4 bits per pixel"},
        {"jpeg", [] { return Patched(30, 4); }, "JPEG"},
        {"unknown_compression", [] { return Patched(30, 77); }, "compression"},
        {"bitfields_on_24_bits", [] { return Patched(30, 3); }, "16 or 32"},
        {"palette_larger_than_file", [] { return Patched(46, 0x40000000); }, "colour table"},
        {"palette_larger_than_file_8bit",
         [] {
             TDibBuilder b;
             b.Bits = 8;
             b.Width = b.Height = 2;
             TBitmap ignored(2, 2);
             PaletteFill(256, 0)(b, ignored);
             std::vector<uint8_t> f = b.File();
             f.resize(14 + 40 + 100);  // the 1024-byte table is cut
             return f;
         },
         "colour table"},
        {"zero_mask",
         [] {
             TDibBuilder b;
             b.Bits = 32;
             b.Compression = 3;
             // Only the middle mask is zero, so the message must name the right channel and not
             // just the first.
             b.Masks = {0x00FF0000, 0, 0x000000FF};
             b.Width = b.Height = 2;
             b.Values.assign(4, 0x123456);
             return b.File();
         },
         "mask for green is zero"},
        {"zero_mask_in_v5_header",
         [] {
             TDibBuilder b;
             b.HeaderSize = 124;
             b.Bits = 16;
             b.Compression = 3;
             // Same fault with the masks inside the header. All of them are zero, and red is the
             // one reported.
             b.Masks = {0, 0, 0, 0};
             b.Width = b.Height = 2;
             b.Values.assign(4, 0x1234);
             return b.File();
         },
         "mask for red is zero"},
        {"mask_beyond_16_bits",
         [] {
             TDibBuilder b;
             b.Bits = 16;
             b.Compression = 3;
             // Red lies wholly above bit 15, where a 16-bit pixel has nothing.
             b.Masks = {0x00FF0000, 0x07E0, 0x001F};
             b.Width = b.Height = 2;
             b.Values.assign(4, 0x1234);
             return b.File();
         },
         "16-bit"},
        {"masks_cut_off",
         [] {
             TDibBuilder b;
             b.Bits = 32;
             b.Compression = 3;
             b.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
             b.Width = b.Height = 2;
             b.Values.assign(4, 0x123456);
             std::vector<uint8_t> f = b.File();
             // Leaves 8 of the 12 mask bytes, so blue is missing.
             f.resize(14 + 40 + 8);
             return f;
         },
         "masks"},
        {"header_larger_than_data",
         [] {
             std::vector<uint8_t> f = Patched(14, 124);
             // This lengthens the 78-byte file with zeros. The DIB then has 100 bytes, enough for
             // a 40-byte header but not for the 124 now claimed.
             f.resize(14 + 100);
             return f;
         },
         "larger than the data"},
        {"unknown_header_size", [] { return Patched(14, 41); }, "header size"},
        {"header_size_huge", [] { return Patched(14, 0xFFFFFFF0u); }, "header size"},
        {"offset_past_the_end", [] { return Patched(10, 100000); }, "beyond the end", false},
        {"offset_leaves_too_little",
         [] {
             std::vector<uint8_t> f = Small24().File();
             // The offset lies inside the file but leaves two bytes, where the rows need 24.
             Put32(f, 10, uint32_t(f.size() - 2));
             return f;
         },
         "truncated", false},
        {"truncated_bits",
         [] {
             std::vector<uint8_t> f = Small24().File();
             // One byte more than the last row's padding, so a pixel byte is lost.
             f.resize(f.size() - 4);
             return f;
         },
         "truncated"},
        {"no_bits_at_all",
         [] {
             std::vector<uint8_t> f = Small24().File();
             f.resize(54);
             return f;
         },
         "truncated"},
        {"no_signature",
         [] {
             std::vector<uint8_t> f = Small24().File();
             f[0] = 'X';
             return f;
         },
         "BM"},
        {"file_header_only",
         [] {
             std::vector<uint8_t> f = Small24().File();
             f.resize(14);
             return f;
         },
         "too short"},
        {"shorter_than_file_header",
         [] {
             return std::vector<uint8_t>{'B', 'M', 0};
         },
         "not a BMP"},
    };
}

class BmpHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(BmpHostile, IsRefusedWithAFormatError)
{
    const std::vector<uint8_t> file = GetParam().Make();
    try {
        ReadBmp(file.data(), file.size());
        // FAIL returns from the test at once. It throws nothing, so the handler below does not see
        // it; an exception of another type escapes and is reported by GoogleTest as a failure.
        FAIL() << "accepted";
    } catch (const EFormatError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().MessagePart), std::string::npos) << error.what();
    }
    // The same bytes without the file header, as clipboard data.
    if (GetParam().FaultInDib && file.size() > 14 && file[0] == 'B') {
        EXPECT_THROW(ReadPackedDib(file.data() + 14, file.size() - 14), EFormatError);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpHostile, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Bmp, PackedDibTooShortForAHeader)
{
    // Two bytes cannot hold even the four-byte size field, although the first looks like the start
    // of a 40-byte header.
    const uint8_t bytes[] = {40, 0};
    EXPECT_THROW(ReadPackedDib(bytes, sizeof bytes), EFormatError);
    EXPECT_THROW(ReadPackedDib(bytes, 0), EFormatError);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A run-length coded DIB: header, colour table of PaletteColour(0..15), then the coded bytes.
std::vector<uint8_t> RleDib(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& coded)
{
    TDibBuilder b;
    b.Width = width;
    b.Height = height;
    b.Bits = bits;
    // Compression 1 is RLE8 and 2 is RLE4. Any depth other than 8 is thus marked as RLE4, so
    // callers pass 8 or 4.
    b.Compression = bits == 8 ? 1 : 2;
    // States 16 colours for both depths. At 8 bits this keeps the table at 64 bytes, not 1024, so
    // the coded data starts at 40 + 64 = 104.
    b.ColoursUsed = 16;
    std::vector<uint8_t> out = b.Header();
    Put32(out, 8, uint32_t(height));
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t colour = PaletteColour(i);
        out.insert(out.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0});
    }
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

TBitmap PictureOf(int32_t width, const std::vector<int>& indices)  // -1: black
{
    // The height follows from the number of indices, which must be a multiple of the width: 12
    // indices at width 4 make 3 rows, top row first.
    TBitmap out(width, int32_t(indices.size()) / width);
    for (std::size_t i = 0; i < indices.size(); ++i)
        out.Bits()[i] = indices[i] < 0 ? 0 : PaletteColour(uint32_t(indices[i]));
    return out;
}

// Runs, literal runs with their padding, a move, a run that ends exactly at
// the right edge, skipped pixels black; rows bottom-up. Worked by hand.
TEST(BmpRle, Rle8RunsLiteralsMovesAndEdges)
{
    // A pair with a first byte above 0 is a run of that many pixels. After a 0, the second byte is
    // a command: 0 ends the row, 1 ends the picture, 2 moves by the next two bytes, and 3 or more
    // starts a literal run, filled up to an even number of bytes.
    const std::vector<uint8_t> coded = {
        0x03, 0x01, 0x01, 0x02, 0x00, 0x00,              // bottom row: 1 1 1 2
        0x00, 0x03, 0x04, 0x03, 0x02, 0x00, 0x00, 0x00,  // literal 4 3 2 (padded), x = 3 left black
        0x00, 0x02, 0x01, 0x00, 0x03, 0x04, 0x00, 0x01,  // move right 1, run of 3 to the edge, end
    };
    const TBitmap want = PictureOf(4, {-1, 4, 4, 4, /**/ 4, 3, 2, -1, /**/ 1, 1, 1, 2});
    const std::vector<uint8_t> dib = RleDib(4, 3, 8, coded);
    EXPECT_TRUE(ReadPackedDib(dib.data(), dib.size()) == want);
    // The offset field stays 0, which is implausible, so the reader has to find the coded data
    // itself, right behind the colour table.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), dib.begin(), dib.end());
    EXPECT_TRUE(ReadBmp(file.data(), file.size()) == want);
}

TEST(BmpRle, Rle4NibblesAlternate)
{
    // A run takes its two nibbles in turn, high one first, so 04 12 gives 1 2 1 2. Three literal
    // pixels need two bytes, 34 50, with the last nibble unused; that is already an even count, so
    // no padding byte follows.
    const std::vector<uint8_t> coded = {
        0x04, 0x12, 0x00, 0x00,                          // bottom row: 1 2 1 2
        0x00, 0x03, 0x34, 0x50, 0x01, 0x60, 0x00, 0x01,  // literal 3 4 5, run of one 6, end
    };
    const std::vector<uint8_t> dib = RleDib(4, 2, 4, coded);
    EXPECT_TRUE(ReadPackedDib(dib.data(), dib.size()) == PictureOf(4, {3, 4, 5, 6, /**/ 1, 2, 1, 2}));
}

// Every row ended: a missing end-of-picture mark is forgiven. Moves past the
// bottom end the picture.
TEST(BmpRle, EndMarkMayBeMissingOnceEveryRowIsDone)
{
    const std::vector<uint8_t> coded = {0x02, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x00};
    const std::vector<uint8_t> dib = RleDib(2, 2, 8, coded);
    EXPECT_TRUE(ReadPackedDib(dib.data(), dib.size()) == PictureOf(2, {6, 6, 5, 5}));
    // After the bottom row's two pixels, the command moves 0 right and 9 up in a picture of two
    // rows. The reader stops there without an error, and the top row stays black. A move past the
    // right edge is refused instead, as tested below.
    const std::vector<uint8_t> moved = RleDib(2, 2, 8, {0x02, 0x05, 0x00, 0x02, 0x00, 0x09});
    EXPECT_TRUE(ReadPackedDib(moved.data(), moved.size()) == PictureOf(2, {-1, -1, 5, 5}));
}

TEST(BmpRle, DamagedDataIsRefused)
{
    struct Case {
        const char* Name;
        std::vector<uint8_t> Dib;
        const char* Message;
    };
    std::vector<uint8_t> topDown = RleDib(2, 2, 8, {0x00, 0x01});
    // RleDib writes a positive height, so the top-down case is made by patching the height at
    // offset 8 to -2.
    Put32(topDown, 8, uint32_t(-2));
    // Rows in the messages count from the bottom, in the order of the data, so the overrun in the
    // second stored row is reported as row 1. The literal cut short also claims 5 pixels in a row
    // of 4, but the missing data is what must be reported. In the second-run case, 3 pixels are
    // placed and 2 more would end at 5, past the width of 4.
    const Case cases[] = {
        {"ends_in_a_row", RleDib(4, 2, 8, {0x03, 0x01}), "truncated before its end-of-picture mark"},
        {"ends_in_a_literal", RleDib(4, 2, 8, {0x00, 0x05, 0x01, 0x02}), "truncated inside a literal run"},
        {"ends_in_a_move", RleDib(4, 2, 8, {0x00, 0x02, 0x01}), "truncated inside a move"},
        {"no_data", RleDib(4, 2, 4, {}), "truncated"},
        // Runs that spill past their row's end (bmptopnm: "Too many pixels in
        // encoded mode" / "in absolute mode").
        {"rle8_run_overruns", RleDib(4, 2, 8, {0x05, 0x01, 0x00, 0x00, 0x00, 0x01}),
         "a run of 5 pixels at x 0 overruns row 0"},
        {"rle8_second_run_overruns", RleDib(4, 2, 8, {0x03, 0x01, 0x02, 0x02, 0x00, 0x01}),
         "a run of 2 pixels at x 3 overruns row 0"},
        {"rle8_run_after_a_full_row", RleDib(4, 2, 8, {0x04, 0x01, 0x01, 0x02, 0x00, 0x01}),
         "a run of 1 pixels at x 4 overruns"},
        {"rle8_upper_row_overruns", RleDib(4, 2, 8, {0x04, 0x01, 0x00, 0x00, 0x02, 0x02, 0x03, 0x03, 0x00, 0x01}),
         "a run of 3 pixels at x 2 overruns row 1"},
        {"rle8_literal_overruns", RleDib(4, 2, 8, {0x00, 0x05, 1, 2, 3, 4, 5, 0, 0x00, 0x01}),
         "a literal run of 5 pixels at x 0"},
        {"rle8_move_past_the_edge", RleDib(4, 2, 8, {0x01, 0x01, 0x00, 0x02, 0x04, 0x00, 0x00, 0x01}),
         "a move of 4 pixels at x 1"},
        {"rle4_run_overruns", RleDib(4, 2, 4, {0x05, 0x12, 0x00, 0x00, 0x00, 0x01}),
         "a run of 5 pixels at x 0 overruns row 0"},
        {"rle4_literal_overruns", RleDib(4, 2, 4, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x01}),
         "a literal run of 5 pixels"},
        {"top_down", topDown, "cannot be top-down"},
    };
    for (const Case& c : cases) {
        try {
            ReadPackedDib(c.Dib.data(), c.Dib.size());
            // ADD_FAILURE lets the loop go on, so one accepted case does not hide the results of
            // the rest.
            ADD_FAILURE() << c.Name << " was read";
        } catch (const EFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << c.Name << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora
