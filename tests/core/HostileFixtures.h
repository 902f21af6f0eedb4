// Hostile and damaged picture files, in one table shared by the core tests
// (loader, segment copier, clipboard reader, Save assembly) and the
// command-line tests. Each row is a file as a user might open it, with what
// opening it must say and what saving a smaller result made from it must say.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <webp/encode.h>
#include <zlib.h>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"

namespace velmora::test {

enum class THostileKind {
    Bytes,
    Folder,
    Unreadable,  // chmod 000
    Fifo,        // a named pipe that no one writes to: opening it must not wait
    ZeroDevice,  // a link to /dev/zero: endless bytes
};

struct THostileFile {
    const char* Name;      // row name (a gtest parameter name)
    const char* FileName;  // the extension chooses the decoder
    THostileKind Kind;
    std::function<TBytes()> Make;
    // Part of the loader's message; nullptr: the picture loads.
    const char* OpenError;
    // Part of the message when a smaller result is saved with the file's
    // segment store; nullptr: the save succeeds.
    const char* SaveError = nullptr;
    // A BMP whose bytes after the 14-byte file header also go to the
    // clipboard's packed-DIB reader, which must say the same.
    bool Dib = false;
};

// The size of the made pictures below; a result of another size makes the
// Save assembly patch the Exif block.
constexpr int32_t kHostileWidth = 16, kHostileHeight = 12;

// ---- builders -------------------------------------------------------------------

inline void PutLe(TBytes& out, std::size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// A BMP file: 14-byte file header, 40-byte information header, `extra` (masks
// or colour table), then `bits`. bfOffBits points right after `extra`.
inline TBytes HostileBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = 0,
                         uint32_t coloursUsed = 0, const TBytes& extra = {}, const TBytes& bits = {})
{
    TBytes out(14 + 40, 0);
    out[0] = 'B', out[1] = 'M';
    PutLe(out, 2, uint32_t(out.size() + extra.size() + bits.size()), 4);
    PutLe(out, 10, uint32_t(out.size() + extra.size()), 4);
    PutLe(out, 14, 40, 4);
    PutLe(out, 18, uint32_t(width), 4);
    PutLe(out, 22, uint32_t(height), 4);
    PutLe(out, 26, 1, 2);
    PutLe(out, 28, bitCount, 2);
    PutLe(out, 30, compression, 4);
    PutLe(out, 46, coloursUsed, 4);
    return Join({out, extra, bits});
}

// A camera photo of the repository (Exif APP1 in big-endian order).
inline TBytes CameraPhoto() { return ReadBytes(PhotoPath("Kodak_DC240.jpg")); }

// A made Exif block: sizes in IFD0 (SHORT), an Exif IFD with the pixel sizes (LONG).
inline TExifBuilder HostileExifBuilder() { return TExifBuilder(false); }
inline TBytes HostileExifBlock()
{
    TExifBuilder builder = HostileExifBuilder();
    return builder.Build({{256, kShort, 1, kHostileWidth}, {257, kShort, 1, kHostileHeight}, {34665, kLong}},
                         {{40962, kLong, 1, kHostileWidth}, {40963, kLong, 1, kHostileHeight}});
}

// Our encoder's small JPEG with the block as its APP1 in place of the APP0.
inline TBytes JpegWithApp1(const TBytes& block)
{
    const TBytes jpeg = SmallJpeg(kHostileWidth, kHostileHeight);
    return Join({kSoi, Segment(0xE1, block), Tail(jpeg, AfterApp0(jpeg))});
}

// The made block with a little-endian 16- or 32-bit field overwritten.
inline TBytes HostileExifJpeg(std::size_t at, uint32_t value, int bytes)
{
    TBytes block = HostileExifBlock();
    PutLe(block, at, value, bytes);
    return JpegWithApp1(block);
}

// The made block with IFD1 and a thumbnail after it, whose length field is set.
inline TBytes HostileThumbnailJpeg(uint32_t thumbnailLength)
{
    TExifBuilder builder = HostileExifBuilder();
    TBytes block = builder.Build({{256, kShort, 1, kHostileWidth}, {274, kShort, 1, 1}, {34665, kLong}},
                                 {{40962, kLong, 1, kHostileWidth}}, {{513, kLong}, {514, kLong}}, SmallJpeg(8, 6));
    PutLe(block, builder.Ifd1Value(1), thumbnailLength, 4);
    return JpegWithApp1(block);
}

// Segments a reader meets in phones' and editors' files, and odd ones: empty
// payloads, fill bytes, a restart marker, MPF, a CMYK profile, an ICC chunk
// cut before its header, Photoshop resources that are not IPTC.
inline TBytes HostileSegmentMix()
{
    const TBytes jpeg = SmallJpeg(kHostileWidth, kHostileHeight);
    TBytes cmyk = Filler(200, 5);
    cmyk[16] = 'C', cmyk[17] = 'M', cmyk[18] = 'Y', cmyk[19] = 'K';
    const TBytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    TBytes out = kSoi;
    for (int i = 0; i < 300; ++i) {
        out = Join({out,
                    {0xFF, 0xFF},
                    Segment(0xE1, Filler(std::size_t(i) * 7 % 500, uint8_t(i))),
                    {0xFF, 0xD5},
                    Segment(0xE2, Join({icc, {1, 1}, cmyk})),
                    Segment(0xE2, Join({icc, {1, 1}, Filler(3)})),
                    Segment(0xE2, {'M', 'P', 'F', 0, 1, 2}),
                    Segment(0xED, {'P', 'h', 'o', 't', 'o'}),
                    Segment(0xE1, {}),
                    Segment(0xED, {})});
    }
    return Join({out, Segment(0xE1, HostileExifBlock()), Tail(jpeg, AfterApp0(jpeg))});
}

inline std::size_t SegmentStart(const TBytes& jpeg, std::initializer_list<uint8_t> codes)
{
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        for (uint8_t code : codes)
            if (jpeg[at + 1] == code) return at;
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return std::string::npos;
}

// ---- PNG, TIFF, WebP and HEIF builders -----------------------------------------------

inline void PutBe(TBytes& out, uint32_t value)
{
    out.insert(out.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

// One PNG chunk: length, type, data, CRC over type and data.
inline TBytes PngChunk(const char* type, const TBytes& data)
{
    TBytes out;
    PutBe(out, uint32_t(data.size()));
    TBytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    return out;
}

inline TBytes HostilePng() { return EncodePng(NoisePicture(kHostileWidth, kHostileHeight, 21)); }

// Our PNG with IHDR's width and height replaced (CRC kept right).
inline TBytes PngWithSize(uint32_t width, uint32_t height)
{
    const TBytes png = HostilePng();
    TBytes ihdr(png.begin() + 16, png.begin() + 29);
    for (int i = 0; i < 4; ++i) {
        ihdr[std::size_t(i)] = uint8_t(width >> (24 - 8 * i));
        ihdr[std::size_t(4 + i)] = uint8_t(height >> (24 - 8 * i));
    }
    return Join({Slice(png, 0, 8), PngChunk("IHDR", ihdr), Tail(png, 33)});
}

// zlib data that inflates to `megabytes` MiB of zeros from about a thousandth of that.
inline TBytes ZlibBomb(std::size_t megabytes)
{
    z_stream z{};
    deflateInit(&z, 9);
    const TBytes zeros(std::size_t(1) << 20, 0);
    TBytes out(megabytes * 1100 + 4096);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    for (std::size_t i = 0; i < megabytes; ++i) {
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(zeros.size());
        deflate(&z, i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Our PNG with an iCCP chunk that inflates to 64 MiB, twice the chunk limit
// we give libpng: it stops there and leaves the profile out; the picture loads.
inline TBytes PngWithIccBomb()
{
    const TBytes png = HostilePng();
    TBytes iccp = {'b', 'o', 'm', 'b', 0, 0};
    const TBytes bomb = ZlibBomb(64);
    iccp.insert(iccp.end(), bomb.begin(), bomb.end());
    return Join({Slice(png, 0, 33), PngChunk("iCCP", iccp), Tail(png, 33)});
}

inline TBytes HostileTiff() { return EncodeTiff(NoisePicture(kHostileWidth, kHostileHeight, 22)); }

// A little-endian TIFF header and one directory of (tag, type, count, value) entries at offset 8.
inline TBytes TiffWithEntries(const std::vector<std::array<uint32_t, 4>>& entries, const TBytes& tail = {})
{
    TBytes out = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(entries.size()), 0};
    for (const auto& e : entries) {
        TBytes entry(12, 0);
        PutLe(entry, 0, e[0], 2), PutLe(entry, 2, e[1], 2), PutLe(entry, 4, e[2], 4), PutLe(entry, 8, e[3], 4);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Grey 8-bit, one strip, with the given size and strip table.
inline TBytes TiffDeclaring(uint32_t width, uint32_t height, uint32_t stripCount)
{
    return TiffWithEntries({{256, 4, 1, width},
                            {257, 4, 1, height},
                            {258, 3, 1, 8},
                            {259, 3, 1, 1},
                            {262, 3, 1, 1},
                            {273, 4, stripCount, 200},
                            {277, 3, 1, 1},
                            {278, 4, 1, height},
                            {279, 4, stripCount, 200}},
                           TBytes(200, 0x55));
}

inline TBytes HostileWebp()
{
    const TBitmap picture = NoisePicture(kHostileWidth, kHostileHeight, 23);
    TBytes rgba;
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
        const uint32_t w = picture.Bits()[i];
        rgba.insert(rgba.end(), {uint8_t(RedOf(w)), uint8_t(GreenOf(w)), uint8_t(BlueOf(w)), 255});
    }
    uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), kHostileWidth, kHostileHeight, kHostileWidth * 4,
                                                    &encoded);
    TBytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// An extended WebP whose VP8X canvas claims width x height over our small picture.
inline TBytes WebpWithCanvas(uint32_t width, uint32_t height)
{
    const TBytes simple = HostileWebp();
    TBytes vp8x = {'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t w = width - 1, h = height - 1;
    vp8x.insert(vp8x.end(),
                {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)});
    TBytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    out.insert(out.end(), vp8x.begin(), vp8x.end());
    out.insert(out.end(), simple.begin() + 12, simple.end());
    PutLe(out, 4, uint32_t(out.size() - 8), 4);
    return out;
}

// ISO base media boxes for a hand-made HEIF: size, type, payload.
inline TBytes Box(const char* type, const TBytes& payload)
{
    TBytes out;
    PutBe(out, uint32_t(8 + payload.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
inline TBytes FullBox(const char* type, uint8_t version, const TBytes& payload)
{
    return Box(type, Join({{version, 0, 0, 0}, payload}));
}

inline TBytes HeifFtyp()
{
    return Box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
}

// A HEIC whose one image item (hvc1, 16 bytes of nothing) declares width x height in its ispe.
inline TBytes HeifDeclaring(uint32_t width, uint32_t height)
{
    TBytes ispe = {0, 0, 0, 0};
    PutBe(ispe, width);
    PutBe(ispe, height);
    const TBytes hdlr = FullBox("hdlr", 0, Join({{0, 0, 0, 0, 'p', 'i', 'c', 't'}, TBytes(13, 0)}));
    const TBytes pitm = FullBox("pitm", 0, {0, 1});
    const TBytes infe = FullBox("infe", 2, {0, 1, 0, 0, 'h', 'v', 'c', '1', 0});
    const TBytes iinf = FullBox("iinf", 0, Join({{0, 1}, infe}));
    const TBytes ipco = Box("ipco", FullBox("ispe", 0, Slice(ispe, 4, 8)));
    const TBytes ipma = FullBox("ipma", 0, {0, 0, 0, 1, 0, 1, 1, 0x81});
    const TBytes iprp = Box("iprp", Join({ipco, ipma}));
    // iloc version 0: offset size 4, length size 4, base offset size 0; one extent, patched below.
    const TBytes iloc = FullBox("iloc", 0, {0x44, 0x00, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16});
    const TBytes meta = FullBox("meta", 0, Join({hdlr, pitm, iinf, iprp, iloc}));
    TBytes out = Join({HeifFtyp(), meta});
    const std::size_t extent = out.size() - 8;  // the iloc's extent offset field
    const uint32_t mdat = uint32_t(out.size() + 8);
    out[extent] = uint8_t(mdat >> 24), out[extent + 1] = uint8_t(mdat >> 16), out[extent + 2] = uint8_t(mdat >> 8),
    out[extent + 3] = uint8_t(mdat);
    return Join({out, Box("mdat", TBytes(16, 0))});
}

// ---- the table -------------------------------------------------------------------

inline std::vector<THostileFile> HostileFiles()
{
    using K = THostileKind;
    const TBytes noBits;
    return {
        {"jpeg_header_only", "header_only.jpg", K::Bytes,
         [] {
             const TBytes photo = CameraPhoto();
             return Slice(photo, 0, FindStartOfScan(photo));
         },
         "Premature end of JPEG file"},
        {"jpeg_cut_in_the_scan", "cut.jpg", K::Bytes,
         [] {
             const TBytes photo = CameraPhoto();
             const std::size_t scan = FindStartOfScan(photo);
             return Slice(photo, 0, scan + (photo.size() - scan) / 2);
         },
         "Premature end of JPEG file"},
        // The frame claims 65500 x 4000 (within the pixel limit) over a 640 x 480 scan.
        {"jpeg_frame_larger_than_its_data", "huge_frame.jpg", K::Bytes,
         [] {
             TBytes photo = CameraPhoto();
             const std::size_t frame = SegmentStart(photo, {0xC0, 0xC1, 0xC2});
             photo[frame + 5] = 4000 >> 8, photo[frame + 6] = 4000 & 0xFF;
             photo[frame + 7] = 0xFF, photo[frame + 8] = 0xDC;
             return photo;
         },
         "Corrupt JPEG data"},
        // The pixels are sound; the Exif block breaks only when its sizes are patched.
        {"exif_ifd0_offset_past_the_block", "bad_ifd0_offset.jpg", K::Bytes,
         [] { return HostileExifJpeg(10, 0x00FFFFF0, 4); }, nullptr, "IFD0"},
        {"exif_ifd0_count_past_the_block", "bad_ifd0_count.jpg", K::Bytes, [] { return HostileExifJpeg(14, 500, 2); },
         nullptr, "IFD0 entry"},
        {"exif_entry_pointing_past_the_block", "bad_exif_pointer.jpg", K::Bytes,
         [] { return HostileExifJpeg(HostileExifBuilder().Ifd0Value(2), 0x7FFFFFF0, 4); }, nullptr, "Exif directory"},
        {"exif_ifd1_past_the_block", "bad_ifd1_offset.jpg", K::Bytes,
         [] { return HostileExifJpeg(HostileExifBuilder().Ifd0Value(3) - 8, 0x00FFFFF0, 4); }, nullptr, "IFD1"},
        // A thumbnail longer than the block around it is removed, not read.
        {"exif_thumbnail_past_the_block", "bad_thumbnail.jpg", K::Bytes,
         [] { return HostileThumbnailJpeg(0x7FFFFFF0); }, nullptr},
        {"exif_thumbnail_at_the_blocks_end", "thumbnail.jpg", K::Bytes,
         [] { return HostileThumbnailJpeg(uint32_t(SmallJpeg(8, 6).size())); }, nullptr},
        {"many_odd_segments", "segments.jpg", K::Bytes, [] { return HostileSegmentMix(); }, nullptr},
        // An APP1 whose length (1) is below the two bytes it counts itself:
        // libjpeg skips it, the segment copier stops there, so the picture
        // loads and is saved without an Exif block.
        {"app1_length_below_two", "short_app1.jpg", K::Bytes,
         [] {
             const TBytes jpeg = JpegWithApp1(HostileExifBlock());
             return Join({kSoi, {0xFF, 0xE1, 0x00, 0x01}, Tail(jpeg, 2)});
         },
         nullptr},
        {"bmp_100000_by_100000", "huge.bmp", K::Bytes, [] { return HostileBmp(100000, 100000, 24); }, "too large",
         nullptr, true},
        {"bmp_negative_width", "negative_width.bmp", K::Bytes,
         [] { return HostileBmp(-5, 5, 24, 0, 0, {}, TBytes(100)); }, "width", nullptr, true},
        {"bmp_zero_height", "zero_height.bmp", K::Bytes, [] { return HostileBmp(5, 0, 24, 0, 0, {}, TBytes(100)); },
         "height", nullptr, true},
        {"bmp_palette_larger_than_the_file", "palette.bmp", K::Bytes,
         [] { return HostileBmp(2, 2, 8, 0, 0x40000000, {}, TBytes(16)); }, "colour table", nullptr, true},
        {"dib_with_zero_bit_field_masks", "masks.bmp", K::Bytes,
         [] { return HostileBmp(2, 2, 32, 3, 0, TBytes(12), TBytes(16)); }, "mask for red is zero", nullptr, true},
        {"folder_named_like_a_picture", "folder.jpg", K::Folder, nullptr, "folder"},
        {"fifo_named_like_a_picture", "pipe.jpg", K::Fifo, nullptr, "not a regular file"},
        {"link_to_dev_zero", "zero.bmp", K::ZeroDevice, nullptr, "not a regular file"},
        {"unreadable_file", "unreadable.jpg", K::Unreadable, [] { return SmallJpeg(); }, "Permission denied"},
        {"empty_jpeg", "empty.jpg", K::Bytes, [] { return TBytes(); }, "empty.jpg is empty"},
        {"empty_bmp", "empty.bmp", K::Bytes, [] { return TBytes(); }, "empty.bmp is empty"},
        {"random_bytes_named_jpg", "random.jpg", K::Bytes,
         [] {
             std::mt19937 random(5);
             TBytes bytes(4096);
             for (uint8_t& b : bytes) b = uint8_t(random());
             bytes[0] = 0x82;  // never FF D8
             return bytes;
         },
         "not a JPEG file, nor any other picture"},
        // PNG, TIFF, WebP and HEIF: cut, wrong signature, a size beyond the limits, a bomb.
        {"png_cut_in_half", "cut.png", K::Bytes,
         [] {
             const TBytes png = HostilePng();
             return Slice(png, 0, png.size() / 2);
         },
         "PNG: the file is truncated"},
        {"png_wrong_signature", "wrong.png", K::Bytes,
         [] {
             TBytes png = HostilePng();
             png[1] = 'Q';
             return png;
         },
         "wrong.png is not a PNG file"},
        {"png_60000_by_60000", "huge.png", K::Bytes, [] { return PngWithSize(60000, 60000); }, "too large"},
        {"png_100000_wide", "wide.png", K::Bytes, [] { return PngWithSize(100000, 10); }, "PNG:"},
        // libpng would allocate the declared length before reading a byte of it.
        {"png_exif_chunk_declaring_a_gigabyte", "exif.png", K::Bytes,
         [] {
             const TBytes png = HostilePng();
             TBytes chunk = PngChunk("eXIf", {'M', 'M', 0, 42});
             chunk[0] = 0x40, chunk[1] = 0, chunk[2] = 0, chunk[3] = 0;
             return Join({Slice(png, 0, 33), chunk, Tail(png, 33)});
         },
         "PNG: the file is truncated"},
        {"png_icc_profile_bomb", "bomb.png", K::Bytes, [] { return PngWithIccBomb(); }, nullptr},
        {"tiff_cut_in_half", "cut.tif", K::Bytes,
         [] {
             const TBytes tiff = HostileTiff();
             return Slice(tiff, 0, tiff.size() / 2);
         },
         "TIFF:"},
        {"tiff_wrong_signature", "wrong.tif", K::Bytes,
         [] {
             TBytes tiff = HostileTiff();
             tiff[2] = 43, tiff[3] = 1;
             return tiff;
         },
         "wrong.tif is not a TIFF file"},
        {"tiff_60000_by_60000", "huge.tif", K::Bytes, [] { return TiffDeclaring(60000, 60000, 1); }, "too large"},
        // A strip table of 2^28 entries in a 400-byte file.
        {"tiff_strip_table_bomb", "strips.tif", K::Bytes, [] { return TiffDeclaring(16, 12, 1u << 28); }, "TIFF:"},
        {"tiff_strip_beyond_the_file", "strip.tif", K::Bytes,
         [] {
             TBytes tiff = TiffDeclaring(kHostileWidth, kHostileHeight, 1);
             PutLe(tiff, 10 + 5 * 12 + 8, 0x7FFFFF00, 4);  // StripOffsets
             return tiff;
         },
         "TIFF:"},
        {"webp_cut_in_half", "cut.webp", K::Bytes,
         [] {
             const TBytes webp = HostileWebp();
             return Slice(webp, 0, webp.size() / 2);
         },
         "WebP: the file is truncated"},
        {"webp_wrong_signature", "wrong.webp", K::Bytes,
         [] {
             TBytes webp = HostileWebp();
             webp[11] = 'Q';
             return webp;
         },
         "is a RIFF file (not WebP)"},
        {"webp_canvas_16000000_by_16000000", "huge.webp", K::Bytes, [] { return WebpWithCanvas(16000000, 16000000); },
         "WebP"},
        {"webp_canvas_60000_by_60000", "canvas.webp", K::Bytes, [] { return WebpWithCanvas(60000, 60000); }, "WebP"},
        {"heif_cut_after_ftyp", "cut.heic", K::Bytes, [] { return HeifFtyp(); }, "HEIF:"},
        {"heif_wrong_brand", "wrong.heic", K::Bytes,
         [] {
             TBytes heif = HeifDeclaring(16, 12);
             heif[8] = 'x', heif[16] = 'x', heif[20] = 'x';
             return heif;
         },
         "is an ISO media file (not HEIF or AVIF)"},
        {"heif_100000_by_100000", "huge.heic", K::Bytes, [] { return HeifDeclaring(100000, 100000); },
         "exceeds the maximum image size"},
        {"heif_item_without_picture_data", "empty_item.heic", K::Bytes, [] { return HeifDeclaring(16, 12); }, "HEIF:"},
        {"bmp_rle8_cut", "cut_rle.bmp", K::Bytes,
         [] {
             return HostileBmp(16, 12, 8, 1, 0, TBytes(1024, 0), {0x10, 0x01, 0x00, 0x00, 0x10});
         },
         "truncated", nullptr, true},
    };
}

inline void PrintTo(const THostileFile& row, std::ostream* os) { *os << row.Name; }

// chmod 000 does not stop root from reading.
inline bool RunningAsRoot() { return geteuid() == 0; }

// Creates the row's file in dir and gives its path.
inline std::string MakeHostileFile(const TempDir& dir, const THostileFile& row)
{
    const std::string path = dir.File(row.FileName);
    switch (row.Kind) {
    case THostileKind::Folder: std::filesystem::create_directory(path); break;
    case THostileKind::Fifo: mkfifo(path.c_str(), 0600); break;
    case THostileKind::ZeroDevice: std::filesystem::create_symlink("/dev/zero", path); break;
    case THostileKind::Unreadable:
        WriteBytes(path, row.Make());
        chmod(path.c_str(), 0);
        break;
    case THostileKind::Bytes: WriteBytes(path, row.Make()); break;
    }
    return path;
}

// A message a user can act on: something is said, and no library jargon.
inline std::string UnclearMessageReason(const std::string& message)
{
    if (message.empty()) return "empty message";
    for (const char* jargon : {"std::", "basic_string", "vector::", "_M_", "bad_alloc", "what()"})
        if (message.find(jargon) != std::string::npos) return std::string("library jargon '") + jargon + "'";
    return "";
}

// The names in a folder, sorted: a failed write leaves no temporary behind.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small RAM file system mounted on a folder, so that a write runs out of
// space for real; unmounted on destruction. Needs root (or CAP_SYS_ADMIN):
// Mounted() says whether it worked.
class TSmallTmpfs {
public:
    TSmallTmpfs(const std::string& folder, const char* size) : FFolder(folder)
    {
        std::filesystem::create_directory(folder);
        FMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~TSmallTmpfs()
    {
        if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
    }
    TSmallTmpfs(const TSmallTmpfs&) = delete;
    TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted = false;
};

}  // namespace velmora::test
