// Pictures made at test time with the field's own command-line tools
// (netpbm, libtiff-tools, webp, libheif-examples), and their decoders'
// output read back as the expected pixels. A missing tool skips the test
// that needs it; scripts/deps.sh installs them all.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Bitmap.h"
#include "codec/PictureFormat.h"

namespace velmora::test {

// Runs a shell command quietly; true when it exited 0.
inline bool RunTool(const std::string& command)
{
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// A PNM (P5, P6) or PAM (P7) picture: samples as stored, maxval up to 65535.
struct TPnm {
    int32_t Width = 0, Height = 0, Depth = 0;
    uint32_t MaxVal = 0;
    std::vector<uint32_t> Samples;
    uint32_t At(int32_t x, int32_t y, int c) const
    {
        return Samples[(std::size_t(y) * std::size_t(Width) + std::size_t(x)) * std::size_t(Depth) + std::size_t(c)];
    }
};

inline TPnm ReadPnm(const std::string& path)
{
    const std::vector<uint8_t> b = ReadBytes(path);
    TPnm p;
    std::size_t at = 2;
    auto token = [&]() {
        for (;;) {
            while (at < b.size() && std::isspace(b[at])) ++at;
            if (at < b.size() && b[at] == '#') {
                while (at < b.size() && b[at] != '\n') ++at;
                continue;
            }
            break;
        }
        std::string t;
        while (at < b.size() && !std::isspace(b[at])) t += char(b[at++]);
        return t;
    };
    if (b.size() < 3) return p;
    if (b[1] == '4') {  // packed bits, 1 is black
        p.Depth = 1;
        p.MaxVal = 1;
        p.Width = std::stoi(token());
        p.Height = std::stoi(token());
        ++at;
        const std::size_t stride = (std::size_t(p.Width) + 7) / 8;
        if (at > b.size() || stride * std::size_t(p.Height) > b.size() - at) return TPnm{};
        for (int32_t y = 0; y < p.Height; ++y)
            for (int32_t x = 0; x < p.Width; ++x) {
                const uint8_t byte = b[at + std::size_t(y) * stride + std::size_t(x) / 8];
                p.Samples.push_back(((byte >> (7 - x % 8)) & 1) ? 0 : 1);
            }
        return p;
    }
    if (b[1] == '7') {
        for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
            if (t == "WIDTH")
                p.Width = std::stoi(token());
            else if (t == "HEIGHT")
                p.Height = std::stoi(token());
            else if (t == "DEPTH")
                p.Depth = std::stoi(token());
            else if (t == "MAXVAL")
                p.MaxVal = uint32_t(std::stoul(token()));
            else if (t == "TUPLTYPE")
                token();
        }
    } else {
        p.Depth = b[1] == '6' ? 3 : 1;
        p.Width = std::stoi(token());
        p.Height = std::stoi(token());
        p.MaxVal = uint32_t(std::stoul(token()));
    }
    ++at;  // the one white space after the header
    const std::size_t count = std::size_t(p.Width) * std::size_t(p.Height) * std::size_t(p.Depth);
    const std::size_t bytes = p.MaxVal > 255 ? 2 : 1;
    if (at > b.size() || count * bytes > b.size() - at) return TPnm{};
    p.Samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        p.Samples[i] = bytes == 2 ? (uint32_t(b[at + 2 * i]) << 8) | b[at + 2 * i + 1] : b[at + i];
    return p;
}

// A small RGB display profile libpng accepts: a 132-byte header (version
// 2.1, 'mntr', 'RGB ', PCS 'XYZ ', D50 illuminant), the white point and a
// copyright text (libpng's reader skips an iCCP chunk under 92 bytes, so
// the profile must not compress to almost nothing).
inline std::string MinimalRgbProfile()
{
    std::string icc(288, '\0');
    auto put = [&](std::size_t at, const char* text) { icc.replace(at, 4, text, 4); };
    put(0, "\0\0\x01\x20");  // 288 bytes
    put(8, "\x02\x10\0\0");
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    put(68, "\0\0\xF6\xD6");
    put(72, "\0\x01\0\0");
    put(76, "\0\0\xD3\x2D");
    put(128, "\0\0\0\x02");
    put(132, "wtpt"), put(136, "\0\0\0\xB4"), put(140, "\0\0\0\x14");  // at 180, 20 bytes
    put(144, "cprt"), put(148, "\0\0\0\xC8"), put(152, "\0\0\0\x58");  // at 200, 88 bytes
    put(180, "XYZ ");
    put(188, "\0\0\xF6\xD6"), put(192, "\0\x01\0\0"), put(196, "\0\0\xD3\x2D");
    put(200, "text");
    const char* text = "Velmora test profile: 7f3a91c2 e04b55d8 19c6a7f0 3b2e8d41 a5c907e6 64f1b23d";
    icc.replace(208, std::strlen(text), text);
    return icc;
}

// A sample at any maxval as 8 bits: 16-bit by the rounding rule, 8-bit as
// it is, lower depths (1, 3, 15) scaled exactly.
inline uint32_t To8(uint32_t v, uint32_t maxVal)
{
    if (maxVal == 255) return v;
    if (maxVal == 65535) return (v * 255 + 32767) / 65535;
    return (v * 255 + maxVal / 2) / maxVal;
}

// The words a reference decoder's output stands for: grey or RGB, with alpha
// from the fourth (or second) channel or from a separate alpha picture,
// flattened over white by out = (c * a + 255 * (255 - a) + 127) div 255.
inline TBitmap ExpectedFromPnm(const TPnm& colour, const TPnm* alpha = nullptr)
{
    TBitmap out(colour.Width, colour.Height);
    const bool grey = colour.Depth <= 2;
    const bool ownAlpha = colour.Depth == 2 || colour.Depth == 4;
    for (int32_t y = 0; y < colour.Height; ++y)
        for (int32_t x = 0; x < colour.Width; ++x) {
            uint32_t c[3];
            for (int i = 0; i < 3; ++i) c[i] = To8(colour.At(x, y, grey ? 0 : i), colour.MaxVal);
            uint32_t a = 255;
            if (alpha)
                a = To8(alpha->At(x, y, 0), alpha->MaxVal);
            else if (ownAlpha)
                a = To8(colour.At(x, y, colour.Depth - 1), colour.MaxVal);
            for (uint32_t& v : c) v = (v * a + 255 * (255 - a) + 127) / 255;
            out.ScanLine(y)[x] = RgbWord(int(c[0]), int(c[1]), int(c[2]));
        }
    return out;
}

// A picture as 8-bit P6 (or P7 RGB_ALPHA with alpha) for the encoders to take.
inline std::vector<uint8_t> PpmOf(const TBitmap& bitmap)
{
    const std::string header = "P6\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) +
                               "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            const uint32_t w = bitmap.Pixel(x, y);
            out.insert(out.end(), {uint8_t(RedOf(w)), uint8_t(GreenOf(w)), uint8_t(BlueOf(w))});
        }
    return out;
}

// Samples written big-endian at maxval (255 or 65535), depth 3 (RGB) or 4 (RGBA).
inline std::vector<uint8_t> PamOf(int32_t width, int32_t height, int depth, uint32_t maxVal,
                                  uint32_t (*sample)(int32_t x, int32_t y, int c))
{
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxVal) +
                               "\nTUPLTYPE " + (depth == 4 ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c) {
                const uint32_t v = sample(x, y, c) % (maxVal + 1);
                if (maxVal > 255) out.push_back(uint8_t(v >> 8));
                out.push_back(uint8_t(v));
            }
    return out;
}

// 16-bit samples for PamOf: every 16-bit step is visited somewhere,
// including the round-half cases; Rgba16 adds an alpha ramp.
inline uint32_t Rgb16(int32_t x, int32_t y, int c)
{
    const uint32_t v[3] = {uint32_t(x * 257 + y * 131 + 128), uint32_t(x * 977 + y * 3 + 127),
                           uint32_t((x ^ y) * 4099)};
    return v[c];
}
inline uint32_t Rgba16(int32_t x, int32_t y, int c) { return c < 3 ? Rgb16(x, y, c) : uint32_t(x * 811 + y * 1013); }
inline uint32_t Rgba8(int32_t x, int32_t y, int c)
{
    const uint32_t v[4] = {uint32_t(x * 5 + y), uint32_t(y * 7 + 3), uint32_t(x * y), uint32_t(x * 3 + y * 5)};
    return v[c];
}

// Source pictures in the folder for the cases' commands: src8.ppm, src16.ppm
// (16-bit), rgba8.pam, rgba16.pam, other8.ppm.
inline void WriteSources(const TempDir& dir)
{
    WriteBytes(dir.File("src8.ppm"), PpmOf(GradientPicture(67, 45)));
    WriteBytes(dir.File("other8.ppm"), PpmOf(NoisePicture(67, 45, 3)));
    WriteBytes(dir.File("src16.pam"), PamOf(83, 61, 3, 65535, Rgb16));
    WriteBytes(dir.File("rgba16.pam"), PamOf(83, 61, 4, 65535, Rgba16));
    WriteBytes(dir.File("rgba8.pam"), PamOf(64, 40, 4, 255, Rgba8));
    ASSERT_TRUE(RunTool("cd " + dir.Path().string() + " && pamtopnm src16.pam > src16.ppm"));
}

// A picture file made by one tool from the sources and decoded by another,
// whose output is what our reader must give.
struct TReferenceCase {
    const char* Name;
    std::vector<const char*> Tools;
    const char* Make;       // shell, in the folder: writes the input file
    const char* Input;      // its name
    const char* Reference;  // shell: writes ref.pnm (or ref.pam), and alpha.pgm when Alpha
    bool Alpha = false;
};

inline void PrintTo(const TReferenceCase& c, std::ostream* os) { *os << c.Name; }

// Runs the case's commands in dir (the sources written) and gives the
// reference tool's pixels as our words.
inline void ReferencePixels(const TempDir& dir, const TReferenceCase& c, TBitmap& expected)
{
    const std::string cd = "cd " + dir.Path().string() + " && ";
    ASSERT_TRUE(RunTool(cd + c.Make)) << c.Make;
    ASSERT_TRUE(RunTool(cd + c.Reference)) << c.Reference;
    const std::string reference = std::filesystem::exists(dir.File("ref.pam")) ? dir.File("ref.pam")
                                                                               : dir.File("ref.pnm");
    const TPnm colour = ReadPnm(reference);
    ASSERT_GT(colour.Width, 0) << "cannot read " << reference;
    TPnm alpha;
    if (c.Alpha) {
        alpha = ReadPnm(dir.File("alpha.pgm"));
        ASSERT_EQ(alpha.Width, colour.Width);
    }
    expected = ExpectedFromPnm(colour, c.Alpha ? &alpha : nullptr);
}

// A TIFF layout for WriteTiff: any of libtiff's sample layouts, uncompressed.
struct TTiffLayout {
    int Bits = 8;
    int Samples = 3;
    int Photometric = PHOTOMETRIC_RGB;
    bool Separate = false;   // one plane per sample
    bool Tiled = false;      // 16 x 16 tiles, else strips of 4 rows
    bool BigEndian = false;  // "MM"
    int Extra = -1;          // EXTRASAMPLE_* of the last sample, or none
};

// Writes a picture through libtiff itself, sample(x, y, c) giving each
// sample at the layout's depth (8 or 16 bits).
inline void WriteTiff(const std::string& path, int32_t width, int32_t height, const TTiffLayout& layout,
                      const std::function<uint32_t(int32_t x, int32_t y, int c)>& sample)
{
    TIFF* tiff = TIFFOpen(path.c_str(), layout.BigEndian ? "wb" : "wl");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.Samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.Bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.Photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (layout.Extra >= 0) {
        const uint16_t extra = uint16_t(layout.Extra);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int32_t blockWidth = layout.Tiled ? 16 : width, blockHeight = layout.Tiled ? 16 : 4;
    if (layout.Tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
    }
    const int planes = layout.Separate ? layout.Samples : 1;
    const int perPixel = layout.Separate ? 1 : layout.Samples;
    const std::size_t bytes = layout.Bits / 8;
    std::vector<uint8_t> block(std::size_t(blockWidth) * blockHeight * perPixel * bytes);
    for (int plane = 0; plane < planes; ++plane)
        for (int32_t y0 = 0; y0 < height; y0 += blockHeight)
            for (int32_t x0 = 0; x0 < width; x0 += blockWidth) {
                std::fill(block.begin(), block.end(), 0);
                const int32_t rows = layout.Tiled ? blockHeight : std::min(blockHeight, height - y0);
                for (int32_t y = 0; y < rows && y0 + y < height; ++y)
                    for (int32_t x = 0; x < blockWidth && x0 + x < width; ++x)
                        for (int c = 0; c < perPixel; ++c) {
                            const uint32_t v = sample(x0 + x, y0 + y, plane + c);
                            const std::size_t at = (std::size_t(y) * blockWidth + x) * perPixel + c;
                            const uint16_t v16 = uint16_t(v);  // in the machine's order: libtiff swaps it
                            if (bytes == 2)
                                std::memcpy(&block[at * 2], &v16, 2);
                            else
                                block[at] = uint8_t(v);
                        }
                const tmsize_t size = tmsize_t(std::size_t(rows) * blockWidth * perPixel * bytes);
                const bool written = layout.Tiled
                                         ? TIFFWriteEncodedTile(
                                               tiff,
                                               TIFFComputeTile(tiff, uint32_t(x0), uint32_t(y0), 0, uint16_t(plane)),
                                               block.data(), size) == size
                                         : TIFFWriteEncodedStrip(tiff,
                                                                 TIFFComputeStrip(tiff, uint32_t(y0), uint16_t(plane)),
                                                                 block.data(), size) == size;
                if (!written) {
                    TIFFClose(tiff);
                    FAIL() << "cannot write " << path;
                }
            }
    TIFFClose(tiff);
}

// Where two pictures first differ, for a failure message; "" when equal.
inline std::string FirstDifference(const TBitmap& got, const TBitmap& want)
{
    if (got.Width() != want.Width() || got.Height() != want.Height())
        return "size " + std::to_string(got.Width()) + "x" + std::to_string(got.Height()) + ", wanted " +
               std::to_string(want.Width()) + "x" + std::to_string(want.Height());
    for (int32_t y = 0; y < got.Height(); ++y)
        for (int32_t x = 0; x < got.Width(); ++x)
            if ((got.Pixel(x, y) & 0xFFFFFF) != (want.Pixel(x, y) & 0xFFFFFF)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d): %06X, wanted %06X", x, y, got.Pixel(x, y) & 0xFFFFFF,
                              want.Pixel(x, y) & 0xFFFFFF);
                return text;
            }
    return "";
}

}  // namespace velmora::test
