// Writes the small seed corpus of the fuzz targets (fuzz/seeds/<target>/)
// from our own encoder and writers, hand-made headers and the first
// kilobytes of the camera photos. Run from the repository's top folder:
//   build-fuzz/velmora_fuzz_seeds
// The files are kept in the repository; rerun only when a format changes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "base/Bitmap.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velmora::RgbWord;
using velmora::TBitmap;

// Writes one seed, creating its folder when needed and replacing a file of the same name. The path
// is relative, so the working directory decides where the corpus lands.
void Save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path folder = std::filesystem::path("fuzz/seeds") / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open shows up here too, since writing to a stream that did not open leaves it
    // failed. Stopping at once keeps a run from going on with a seed missing.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

// The first n bytes of a test photo. A shorter photo comes back whole, and one that cannot be
// opened gives an empty result without a message, so callers that skip a header by offset need the
// photo to be present.
Bytes Head(const std::string& photo, std::size_t n)
{
    std::ifstream in("tests/photos/" + photo, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > n) bytes.resize(n);
    return bytes;
}

// Concatenates the parts in order; an empty part adds nothing. The braces at the call sites let
// literal bytes and built blocks mix in one list.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One JPEG marker segment: FF, the marker, a big-endian length, the payload. The payload may hold
// at most 65533 bytes, as the length field has 16 bits.
Bytes Segment(uint8_t marker, const Bytes& payload)
{
    // The length counts its own two bytes but not the marker: 8 payload bytes give 00 0A, and an
    // empty payload gives 00 02.
    const std::size_t length = payload.size() + 2;
    return Join({{0xFF, marker, uint8_t(length >> 8), uint8_t(length)}, payload});
}

// A test picture that depends on nothing but its size, so a rerun feeds the encoders the same
// pixels. Pixel (3, 2) is red 48, green 40, blue (3 ^ 2) x 8 = 8; the masks wrap larger values, so
// red starts again at 0 in column 16.
TBitmap Picture(int w, int h)
{
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = RgbWord(x * 16 & 0xFF, y * 20 & 0xFF, (x ^ y) * 8 & 0xFF);
    return b;
}

// Exif block: IFD0 with SHORT sizes and an Exif pointer, Exif IFD with LONG sizes.
Bytes ExifBlock(bool bigEndian)
{
    // The six identifier bytes come before the TIFF header, so each offset written below counts
    // from byte 6 of the block. The whole block takes 6 + 8 + 42 + 42 = 98 bytes, a size the
    // thumbnail seeds in main build on.
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    auto p16 = [&](uint32_t v) {
        if (bigEndian)
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto p32 = [&](uint32_t v) {
        if (bigEndian)
            out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // Both order bytes are the same letter, so they can go in before any byte order applies: II
    // for little-endian, MM for big-endian.
    const uint8_t order = bigEndian ? 'M' : 'I';
    out.insert(out.end(), {order, order});
    p16(42);
    // IFD0 follows directly on the 8-byte header.
    p32(8);
    p16(3);  // IFD0: 3 entries
    // A SHORT sits in the first two bytes of the four-byte value field, followed by padding.
    // Writing 640 with p32 would put it in the wrong half for MM: 00 00 02 80 instead of 02 80 00
    // 00.
    p16(256), p16(3), p32(1), p16(640), p16(0);
    p16(257), p16(3), p32(1), p16(480), p16(0);
    // The Exif IFD starts behind IFD0: 8 header bytes, 2 for the count, 3 x 12 for the entries and
    // 4 for the link make offset 50.
    p16(34665), p16(4), p32(1), p32(8 + 2 + 36 + 4);
    p32(0);
    p16(3);  // Exif IFD
    p16(40962), p16(4), p32(1), p32(640);
    p16(40963), p16(4), p32(1), p32(480);
    p16(33434), p16(5), p32(1), p32(8);  // a RATIONAL pointing back at IFD0
    p32(0);
    return out;
}

// An Exif block laid out by hand as a camera does: IFD0 (Orientation, Exif
// and GPS pointers), the Exif IFD (a user comment, an interoperability
// pointer), the interoperability and GPS directories, IFD1 with a RATIONAL
// resolution, their values, then the thumbnail. Variants break it as a
// hostile file would.
enum class TCrafted { Camera, ThumbnailOverGps, NotJpeg, WidthLongTimesTwo, OrientationShortTimesThree };
// Fills a block of fixed size by absolute offsets, which count from the TIFF header: IFD0 at 8,
// Exif IFD at 50, interoperability at 92, GPS at 110, IFD1 at 140, user comment at 194, rationals
// at 210, thumbnail at 242 up to 342. Each directory takes 2 + 12 x entries + 4 bytes, so adding
// an entry shifts everything behind it and the offsets must be changed by hand.
Bytes CraftedExif(bool bigEndian, TCrafted variant)
{
    Bytes out(6 + 342, 0);
    std::copy_n("Exif\0\0", 6, out.begin());
    // Writes the low n bytes of v at a TIFF offset in the block's byte order. Byte i counts from
    // the least significant, so big-endian stores it at n - 1 - i: the 8 of put(4, 8, 4) lands at
    // offset 7 for MM and at 4 for II.
    auto put = [&](uint32_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out[6 + at + uint32_t(bigEndian ? n - 1 - i : i)] = uint8_t(v >> (8 * i));
    };
    out[6] = out[7] = bigEndian ? 'M' : 'I';
    put(2, 42, 2), put(4, 8, 4);
    auto directory = [&](uint32_t at, std::initializer_list<std::array<uint32_t, 4>> entries, uint32_t link) {
        put(at, uint32_t(entries.size()), 2);
        for (const auto& [tag, type, count, value] : entries) {
            put(at + 2, tag, 2), put(at + 4, type, 2), put(at + 6, count, 4);
            // A single SHORT fills the first two bytes of the value field and leaves the others
            // zero. Any other entry writes all four, which is an offset when the values need more
            // than four bytes.
            put(at + 10, value, type == 3 && count == 1 ? 2 : 4);
            // The by-value parameter moves along with the entries, so after the loop at + 2 is the
            // place of the link to the next directory.
            at += 12;
        }
        put(at + 2, link, 4);
    };
    // Offset 280 lies inside the thumbnail's range 242..341, so in that variant the 30-byte GPS
    // directory and the thumbnail share bytes.
    const uint32_t gps = variant == TCrafted::ThumbnailOverGps ? 280 : 110;
    // The thumbnail has to be filled before the directories are written; in the overlapping
    // variant this loop would otherwise wipe out the GPS directory.
    for (uint32_t i = 242; i < 342; ++i) out[6 + i] = uint8_t(i * 7);
    // Without these two bytes the range starts with 242 x 7 and 243 x 7 cut to a byte, 9E A5,
    // which is not a JPEG start marker.
    if (variant != TCrafted::NotJpeg) out[6 + 242] = 0xFF, out[6 + 243] = 0xD8;
    // Two LONGs take 8 bytes and no longer fit the value field, so the 64 written as the width
    // then reads as an offset, one that points into the Exif IFD itself.
    const uint32_t width = variant == TCrafted::WidthLongTimesTwo ? 2 : 1;
    // Three SHORTs take 6 bytes, so the orientation value 6 likewise becomes an offset, into the
    // TIFF header.
    const uint32_t orientation = variant == TCrafted::OrientationShortTimesThree ? 3 : 1;
    directory(8, {{274, 3, orientation, 6}, {34665, 4, 1, 50}, {34853, 4, 1, gps}}, 140);
    directory(50, {{40962, 4, width, 64}, {37510, 7, 16, 194}, {40965, 4, 1, 92}}, 0);
    directory(92, {{1, 2, 4, 0x52393800}}, 0);
    directory(gps, {{1, 2, 2, 0x4E000000}, {2, 5, 3, 210}}, 0);
    // IFD1 describes the thumbnail: tag 513 holds its offset 242 and tag 514 its length 100, which
    // together end exactly at the block's end. Changing the block's size means changing these as
    // well.
    directory(140, {{259, 3, 1, 6}, {282, 5, 1, 234}, {513, 4, 1, 242}, {514, 4, 1, 100}}, 0);
    const uint32_t rationals[4] = {48, 51, 30, 72};  // the latitude 48 51 30, then IFD1's resolution
    // Each rational is a numerator and a denominator of 1, eight bytes together. The first three
    // fill 210..233 for the GPS entry, and the fourth lands at 234, where IFD1's resolution entry
    // points.
    for (uint32_t i = 0; i < 4; ++i) put(210 + 8 * i, rationals[i], 4), put(214 + 8 * i, 1, 4);
    return out;
}

// A JPEG straight from libjpeg with settings our encoder never uses.
Bytes RawJpeg(int w, int h, int components, J_COLOR_SPACE space, bool progressive, int restart)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the program on an error, so no call below checks a result.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; this
    // function has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults are derived from in_color_space, so the colour space is set before this call
    // and the quality, progression and restart settings after it, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    // Counted in rows of coding blocks: 0 writes no restart markers, 1 puts one between each two
    // neighbouring rows.
    info.restart_in_rows = restart;
    jpeg_start_compress(&info, TRUE);
    Bytes row(std::size_t(w) * components);
    // libjpeg advances next_scanline with each row written, which both ends the loop and varies
    // the pattern from row to row.
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 11 + info.next_scanline * 7);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    // Finishing flushes the last bytes and sets buffer and size to their final values, so the copy
    // must come after it.
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A BMP file of the given depth with a little-endian info header.
Bytes HandBmp(int w, int h, int bits, uint32_t compression, const Bytes& tableOrMasks, const Bytes& rows)
{
    Bytes info;
    auto p16 = [&](Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto p32 = [&](Bytes& b, uint32_t v) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    // A negative height passes through the cast as two's complement, so -2 is stored as FE FF FF
    // FF, the mark of a top-down picture.
    p32(info, 40), p32(info, uint32_t(w)), p32(info, uint32_t(h)), p16(info, 1), p16(info, uint32_t(bits));
    p32(info, compression), p32(info, uint32_t(rows.size())), p32(info, 2835), p32(info, 2835), p32(info, 0),
        p32(info, 0);
    Bytes file = {'B', 'M'};
    // Pixels start behind the 14-byte file header, the 40-byte info header and the table or masks.
    // With a 12-byte table that is 66, and 8 bytes of rows make a file of 74. The rows are taken
    // as given: a caller pads each uncompressed one to a multiple of 4 bytes.
    const uint32_t offset = uint32_t(14 + info.size() + tableOrMasks.size());
    p32(file, uint32_t(offset + rows.size())), p32(file, 0), p32(file, offset);
    return Join({file, info, tableOrMasks, rows});
}

// A PNG straight from libpng: any colour type, depth and interlacing, with a
// tRNS chunk for palette and grey pictures.
Bytes RawPng(int w, int h, int colourType, int depth, bool interlaced)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // libpng hands over its output piece by piece; the callback appends each piece to out, which
    // it gets back through the io pointer. A lambda without captures is needed to convert to the C
    // function pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; ++i) palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 5)};
        // A depth of 4 gives 16 entries, and the minimum keeps a depth of 8 from asking for more
        // than the array holds.
        png_set_PLTE(png, info, palette, 1 << std::min(depth, 4));
        // Covers the first two palette entries, one fully transparent and one half; entries
        // without a tRNS value count as opaque.
        png_byte alpha[2] = {0, 128};
        png_set_tRNS(png, info, alpha, 2, nullptr);
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        png_color_16 grey{};
        // Grey pictures name one transparent level instead of a table: samples equal to 1.
        grey.gray = 1;
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Two bytes per channel suffice for 16-bit samples, and smaller depths read less: 17 palette
    // pixels at 4 bits need 9 of the 42 bytes. The row must never be shorter than what libpng
    // reads from it.
    Bytes row(std::size_t(w) * channels * 2 + 8);
    // Gives 7 passes for Adam7 and 1 otherwise. Each pass has to be handed all h rows, and libpng
    // picks the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            // The pattern depends on i and y but not on the pass, so all passes see the same
            // picture.
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 29 + y * 13);
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What RawTiff adds to a plain layout.
struct TTiffExtras {
    int Orientation = 0;  // 0: no tag
    bool BigEndian = false;
    bool Separate = false;  // one plane per sample
    int Extra = -1;         // EXTRASAMPLE_* of the last sample; RGBA is unassociated unless said
    // An empty string means that the tag is not written.
    std::string Iptc, Xmp, Icc;
};

// A TIFF straight from libtiff with the given layout, in a temporary file.
Bytes RawTiff(int w, int h, int samples, int bits, int photometric, int compression, bool tiled,
              const TTiffExtras& extras = {})
{
    // A fixed name, so calls must not overlap. TIFFOpen does not create folders: fuzz/seeds has to
    // exist already, which the earlier Save calls in main see to.
    const std::string path = "fuzz/seeds/.raw.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), extras.BigEndian ? "wb" : "wl");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, extras.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (extras.Orientation) TIFFSetField(tiff, TIFFTAG_ORIENTATION, extras.Orientation);
    if (!extras.Iptc.empty())
        TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(extras.Iptc.size()), extras.Iptc.data());
    if (!extras.Xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(extras.Xmp.size()), extras.Xmp.data());
    if (!extras.Icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(extras.Icc.size()), extras.Icc.data());
    if (photometric == PHOTOMETRIC_PALETTE) {
        static uint16_t map[3][256];
        for (int i = 0; i < 256; ++i) {
            // Colour map entries have 16 bits; multiplying by 257 stretches 0..255 to the full
            // range, 255 x 257 = 65535.
            map[0][i] = uint16_t(i * 257);
            map[1][i] = uint16_t((255 - i) * 257);
            map[2][i] = 0;
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    }
    // RGB accounts for three samples, so a fourth has to be declared as an extra one. CMYK uses
    // all four itself and gets the tag just when the caller sets Extra.
    if (extras.Extra >= 0 || (samples == 4 && photometric == PHOTOMETRIC_RGB)) {
        const uint16_t extra = uint16_t(extras.Extra >= 0 ? extras.Extra : EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const int planes = extras.Separate ? samples : 1;
    // Bytes of one pixel within one plane: four interleaved 16-bit samples take 8, a separate
    // 16-bit plane takes 2. The division expects whole bytes, so bits should be 8 or 16.
    const std::size_t pixelBytes = std::size_t(extras.Separate ? 1 : samples) * bits / 8;
    if (tiled) {
        // TIFF requires tile sides to be multiples of 16.
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        Bytes tile(16 * 16 * pixelBytes);
        for (int plane = 0; plane < planes; ++plane) {
            for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = uint8_t(i * 7 + plane * 50);
            // Tiles are written whole even where they reach past the picture. A 17 x 9 picture
            // takes two tiles, the second with a single column inside.
            for (int y = 0; y < h; y += 16)
                for (int x = 0; x < w; x += 16)
                    TIFFWriteTile(tiff, tile.data(), uint32_t(x), uint32_t(y), 0, uint16_t(plane));
        }
    } else {
        // Strips of four rows give most pictures here more than one, and often a short last one: 9
        // rows make strips of 4, 4 and 1.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        Bytes row(std::size_t(w) * pixelBytes);
        // Planes go outermost because each separate plane has its own strips; finishing one before
        // the next lets compressed strips be written in sequence.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < h; ++y) {
                for (std::size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 3 + y + plane * 50);
                TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane));
            }
    }
    // Closing writes the directory and the data still buffered, so the file can be read back only
    // after it.
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Unpacks the picture's words, red in bits 16..23 down to blue in the low byte, into four bytes
// per pixel. With alpha the fourth byte is i x 17 cut to a byte, 255 at pixel 15 and 16 at pixel
// 16; without it the picture is opaque.
Bytes RgbaOf(const TBitmap& b, bool alpha)
{
    Bytes out;
    for (std::size_t i = 0; i < b.PixelCount(); ++i) {
        const uint32_t w = b.Bits()[i];
        out.insert(out.end(), {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(alpha ? i * 17 : 255)});
    }
    return out;
}

Bytes Webp(const TBitmap& b, bool lossless, bool alpha)
{
    const Bytes rgba = RgbaOf(b, alpha);
    uint8_t* encoded = nullptr;
    const int stride = b.Width() * 4;
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), b.Width(), b.Height(), stride, &encoded)
                                      : WebPEncodeRGBA(rgba.data(), b.Width(), b.Height(), stride, 70, &encoded);
    // On failure the encoder returns size 0, and the result is then empty. The encoder's own
    // buffer goes back through WebPFree once copied.
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// A HEIF file from libheif's own encoder (x265 for HEIC, aom for AVIF); empty
// when it has none. Deep: 10-bit samples; exif: an Exif and an XMP item too.
Bytes Heif(const TBitmap& b, heif_compression_format compression, bool alpha, bool deep = false, const Bytes& exif = {})
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Bytes out;
    // Without an encoder for the format everything inside is skipped and out stays empty, which
    // main takes as the sign to leave the seed out.
    if (heif_context_get_encoder_for_format(ctx, compression, &encoder).code == heif_error_Ok) {
        heif_image* image = nullptr;
        // Deep samples take two bytes each, low byte first, hence the _LE layouts; the writes into
        // the plane below must match this choice.
        const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                                 : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image_create(b.Width(), b.Height(), heif_colorspace_RGB, chroma, &image);
        heif_image_add_plane(image, heif_channel_interleaved, b.Width(), b.Height(), deep ? 10 : 8);
        int stride = 0;
        // The stride is libheif's and may be larger than the bytes of a row, so rows are addressed
        // through it and not through the width.
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const Bytes rgba = RgbaOf(b, alpha);
        const int channels = alpha ? 4 : 3;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                for (int c = 0; c < channels; ++c) {
                    // The source holds four bytes per pixel in either case, while the plane holds
                    // three or four; without alpha the fourth is simply not visited.
                    const uint8_t v = rgba[(std::size_t(y) * b.Width() + x) * 4 + c];
                    if (deep) {
                        // Widens 8 bits to 10 and fills the two new low bits from the column, so
                        // that they are not all zero. Value 48 in column 3 gives 195, stored as C3
                        // 00; the largest, 255 x 4 + 3 = 1023, still fits.
                        const uint32_t v10 = uint32_t(v) * 4 + uint32_t(x & 3);
                        plane[y * stride + (x * channels + c) * 2] = uint8_t(v10);
                        plane[y * stride + (x * channels + c) * 2 + 1] = uint8_t(v10 >> 8);
                    } else {
                        plane[y * stride + x * channels + c] = v;
                    }
                }
        heif_encoder_set_lossy_quality(encoder, 50);
        heif_image_handle* handle = nullptr;
        heif_context_encode_image(ctx, image, encoder, nullptr, &handle);
        // The metadata items attach to the encoded image, so they need the handle from the
        // encoding and have to be added before the context is written.
        if (handle && !exif.empty()) {
            heif_context_add_exif_metadata(ctx, handle, exif.data(), int(exif.size()));
            const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
            heif_context_add_XMP_metadata(ctx, handle, xmp.data(), int(xmp.size()));
        }
        if (handle) heif_image_handle_release(handle);
        heif_writer writer{};
        writer.writer_api_version = 1;
        // Receives the finished file and appends it to the vector passed as user data, out in the
        // call below.
        writer.write = [](heif_context*, const void* data, size_t size, void* user) {
            auto* o = static_cast<Bytes*>(user);
            o->insert(o->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        heif_context_write(ctx, &writer, &out);
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

}  // namespace

// Builds a few shared blocks first and then writes the seeds target by target. small, camera,
// oddMarkers and the Exif blocks go to several targets, so a change to one of them changes seeds
// in several folders.
int main()
{
    const Bytes small = velmora::EncodeJpeg(Picture(16, 12), 75);
    // Bytes 4 and 5 hold the first segment's length, which counts from byte 4 on, so the segment
    // ends at 4 + length; a length of 16 gives 20. This relies on the encoder's stream opening
    // with the start marker and one segment directly behind it.
    const std::size_t app0End = 4 + ((std::size_t(small[4]) << 8) | small[5]);
    const Bytes afterApp0(small.begin() + long(app0End), small.end());
    const Bytes exifII = ExifBlock(false), exifMM = ExifBlock(true);
    // The Exif segment goes right behind the first one, followed by a second APP1 that does not
    // carry the Exif identifier, so a reader has to look past the marker to tell them apart.
    const Bytes camera = Join({Bytes(small.begin(), small.begin() + long(app0End)), Segment(0xE1, exifII),
                               Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'x', 0}), afterApp0});
    // Legal but unusual structure: two FF fill bytes before the first APP1, the markers D0 and 01
    // that stand alone without a length, an empty APP1 and a one-byte comment. The first segment
    // of small is left out.
    const Bytes oddMarkers = Join({{0xFF, 0xD8, 0xFF, 0xFF},
                                   Segment(0xE1, exifMM),
                                   {0xFF, 0xD0, 0xFF, 0x01},
                                   Segment(0xE1, {}),
                                   Segment(0xFE, {'c'}),
                                   afterApp0});

    Save("fuzz_segment_read", "small.jpg", small);
    Save("fuzz_segment_read", "camera.jpg", camera);
    Save("fuzz_segment_read", "odd_markers.jpg", oddMarkers);
    Save("fuzz_segment_read", "kodak_head.bin", Head("Kodak_DC240.jpg", 2048));
    Save("fuzz_segment_read", "fuji_head.bin", Head("FujiFilm_FinePixS2Pro.jpg", 3072));

    // Lays out one input as a flags byte, the payload's length in two big-endian bytes, the
    // payload, then the JPEG. The 98-byte Exif block is announced as 00 62. The parser on the
    // target's side has to split it the same way.
    auto writeInput = [](uint8_t flags, const Bytes& payload, const Bytes& source) {
        return Join({{flags, uint8_t(payload.size() >> 8), uint8_t(payload.size())}, payload, source});
    };
    Save("fuzz_segment_write", "exif_into_small.bin", writeInput(0x01, exifII, small));
    Save("fuzz_segment_write", "replace_in_camera.bin", writeInput(0x00, exifMM, camera));
    Save("fuzz_segment_write", "comment.bin", writeInput(0x04, {'n', 'e', 'w'}, oddMarkers));
    Save("fuzz_segment_write", "empty_payload.bin", writeInput(0x01, {}, camera));

    Save("fuzz_exif", "ii.bin", exifII);
    Save("fuzz_exif", "mm.bin", exifMM);
    {
        Bytes kodak = Head("Kodak_DC240.jpg", 2048);
        Save("fuzz_exif", "kodak_app1_head.bin", Bytes(kodak.begin() + 6, kodak.end()));  // after FF D8 FF E1 length
        // The 6 extra bytes make up for the ones dropped below, which leaves 1024 of payload.
        Bytes samsung = Head("Samsung_GT-I9000_Galaxy_S.jpg", 1024 + 6);
        Save("fuzz_exif", "samsung_app1_head.bin", Bytes(samsung.begin() + 6, samsung.end()));
    }

    // Orientation and thumbnail: the made blocks with IFD0 linking an IFD1
    // whose JPEG thumbnail ends the block, and a phone's whole Exif payload.
    {
        const Bytes thumbnail = velmora::EncodeJpeg(Picture(8, 6), 60);
        for (bool bigEndian : {false, true}) {
            Bytes block = ExifBlock(bigEndian);
            // Like the helper in CraftedExif, but at counts from the start of the block,
            // identifier included. Hence the 6 added when IFD0's link is addressed.
            auto put = [&](std::size_t at, uint32_t v, int n) {
                for (int i = 0; i < n; ++i) block[at + std::size_t(bigEndian ? n - 1 - i : i)] = uint8_t(v >> (8 * i));
            };
            // The new directory goes at the end of the block: 98 bytes less the identifier make
            // TIFF offset 92.
            const uint32_t ifd1 = uint32_t(block.size() - 6);
            put(6 + 8 + 2 + 36, ifd1, 4);  // IFD0's link
            const std::size_t at = block.size();
            // Room for a count, three entries and a link. The zeros from resize already end the
            // chain of directories, so the link needs no write.
            block.resize(at + 2 + 3 * 12 + 4, 0);
            put(at, 3, 2);
            // Tag, type and value of each entry; the count is 1 for all three. The thumbnail
            // follows the 42-byte directory directly, at TIFF offset 92 + 42 = 134, and has to be
            // appended right there for this offset to hold.
            const uint32_t entries[3][3] = {{274, 3, 6},
                                            {513, 4, ifd1 + 2 + 36 + 4},
                                            {514, 4, uint32_t(thumbnail.size())}};
            for (int i = 0; i < 3; ++i) {
                put(at + 2 + 12 * std::size_t(i), entries[i][0], 2);
                put(at + 4 + 12 * std::size_t(i), entries[i][1], 2);
                put(at + 6 + 12 * std::size_t(i), 1, 4);
                put(at + 10 + 12 * std::size_t(i), entries[i][2], entries[i][1] == 3 ? 2 : 4);
            }
            block.insert(block.end(), thumbnail.begin(), thumbnail.end());
            Save("fuzz_exif_patches", bigEndian ? "thumbnail_mm.bin" : "thumbnail_ii.bin", block);
            if (!bigEndian) {
                // A stream with the mix of segments a phone writes: XMP and Exif both under APP1,
                // an ICC chunk numbered 1 of 1, MPF under the same APP2 marker, and a Photoshop
                // block. An empty APP1 and a restart marker behind a fill byte come last before
                // the picture. One byte order is enough here, so it is built in the little-endian
                // round.
                const Bytes phone = Join(
                    {{0xFF, 0xD8},
                     Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c',
                                    'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0,   '<', 'x', '/', '>'}),
                     Segment(0xE1, block),
                     Segment(0xE2, Join({{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1},
                                         Bytes(16, 0),
                                         {'R', 'G', 'B', ' '},
                                         Bytes(20, 0)})),
                     Segment(0xE2, {'M', 'P', 'F', 0, 'M', 'M', 0, 42}),
                     Segment(0xED, {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0',
                                    0,   '8', 'B', 'I', 'M', 4,   4,   0,   0,   0,   0,   0,   0}),
                     Segment(0xE1, {}),
                     {0xFF, 0xFF, 0xD2},
                     afterApp0});
                Save("fuzz_segment_store", "phone.jpg", phone);
            }
        }
        Save("fuzz_exif_patches", "ii.bin", exifII);
        const std::pair<TCrafted, const char*> crafted[] = {
            {TCrafted::Camera, "crafted_camera"},
            {TCrafted::ThumbnailOverGps, "crafted_thumbnail_over_gps"},
            {TCrafted::NotJpeg, "crafted_not_jpeg"},
            {TCrafted::WidthLongTimesTwo, "crafted_width_long_x2"},
            {TCrafted::OrientationShortTimesThree, "crafted_orientation_short_x3"},
        };
        // Five variants in two byte orders make ten files.
        for (const auto& [variant, name] : crafted)
            for (bool bigEndian : {false, true})
                Save("fuzz_exif_patches", std::string(name) + (bigEndian ? "_mm.bin" : "_ii.bin"),
                     CraftedExif(bigEndian, variant));
        const Bytes samsung = Head("Samsung_GT-I9000_Galaxy_S.jpg", 16384);
        // Takes the segment's length from the photo itself, so that the payload from byte 6 to
        // byte 4 + length is complete. The head of 16384 bytes must reach that far.
        const std::size_t length = (std::size_t(samsung[4]) << 8) | samsung[5];
        Save("fuzz_exif_patches", "samsung_app1.bin", Bytes(samsung.begin() + 6, samsung.begin() + long(4 + length)));
        Save("fuzz_segment_store", "camera.jpg", camera);
        Save("fuzz_segment_store", "odd_markers.jpg", oddMarkers);
        Save("fuzz_segment_store", "fuji_head.bin", Head("FujiFilm_FinePixS2Pro.jpg", 8192));
    }

    const Bytes bmp24 = velmora::WriteBmp(Picture(5, 3));
    Save("fuzz_dib", "rgb24.bmp", bmp24);
    Save("fuzz_dib", "rgb24.dib", velmora::WritePackedDib(Picture(3, 2)));
    // Three pixels a row plus one padding byte; the table entries are blue, green, red, zero, so
    // index 2 is red.
    Save("fuzz_dib", "palette8.bmp",
         HandBmp(3, 2, 8, 0, {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0}, {0, 1, 2, 0, 2, 1, 0, 0}));
    // Nine pixels need a second byte, of which one bit counts, and two more bytes pad the row to
    // four. The negative height puts the first row on top.
    Save("fuzz_dib", "mono1_topdown.bmp",
         HandBmp(9, -2, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0}));
    // The masks F800, 07E0 and 001F split a pixel 5-6-5, and the four pixels are white, blue,
    // green and red. Two 16-bit pixels fill four bytes, so no padding is needed.
    Save("fuzz_dib", "bitfields16.bmp",
         HandBmp(2, 2, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
                 {0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8}));
    // Alpha masks (laid over white), 32-bit and 4444; RLE8 and RLE4 runs, one overrunning its row.
    Save("fuzz_dib", "alpha32.bmp",
         HandBmp(2, 1, 32, 6, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF},
                 {0x00, 0x0A, 0xC8, 0x80, 1, 2, 3, 0xFF}));
    // Little-endian words again: 04 8F is 8F04, with alpha 8, red 15, green 0 and blue 4 under
    // these masks, and BC 0A is 0ABC with alpha 0.
    Save("fuzz_dib", "alpha4444.bmp",
         HandBmp(2, 1, 16, 6, {0, 0x0F, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0xF0, 0, 0}, {0x04, 0x8F, 0xBC, 0x0A}));
    const Bytes table256(256 * 4, 0x60), table16(16 * 4, 0xA0);  // a whole colour table each
    // The stream goes through each kind of code: a run of two, a jump one pixel right (0 2 1 0),
    // an end of line (0 0), three literal pixels with a padding byte, and the end of the picture
    // (0 1).
    Save("fuzz_dib", "rle8.bmp", HandBmp(4, 2, 8, 1, table256, {2, 1, 0, 2, 1, 0, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}));
    // The same at four bits: the run of 4 with 0x10 alternates indexes 1 and 0, and three literal
    // pixels take two bytes, an even count that needs no padding.
    Save("fuzz_dib", "rle4.bmp", HandBmp(4, 2, 4, 2, table16, {4, 0x10, 0, 0, 0, 3, 0x10, 0x10, 0, 1}));
    Save("fuzz_dib", "rle8_overrun.bmp", HandBmp(4, 2, 8, 1, table256, {5, 1, 0, 0, 0, 1}));

    Save("fuzz_jpeg_decode", "small.jpg", small);
    Save("fuzz_jpeg_decode", "grey.jpg", RawJpeg(13, 9, 1, JCS_GRAYSCALE, false, 0));
    Save("fuzz_jpeg_decode", "progressive.jpg", RawJpeg(20, 14, 3, JCS_RGB, true, 0));
    Save("fuzz_jpeg_decode", "cmyk.jpg", RawJpeg(8, 8, 4, JCS_CMYK, false, 0));
    // Restart markers need more than one row of coding blocks to appear, hence a picture higher
    // than the others of this group.
    Save("fuzz_jpeg_decode", "restart.jpg", RawJpeg(24, 24, 3, JCS_RGB, false, 1));
    Save("fuzz_jpeg_decode", "nikon_head.bin", Head("Nikon_D1X.jpg", 4096));
    velmora::TPictureMetadata metadata;
    const Bytes kodakHead = Head("Kodak_DC240.jpg", 600);
    // Bytes 12 to 599 of the photo go in as the profile, 588 bytes copied without regard to the
    // ICC layout.
    metadata.Icc = std::string(kodakHead.begin() + 12, kodakHead.end());
    // Drops the six identifier bytes, so this field starts at the TIFF header.
    metadata.Exif = std::string(exifMM.begin() + 6, exifMM.end());
    const TBitmap picture = Picture(19, 13);
    Save("fuzz_png", "rgb.png", velmora::EncodePng(picture));
    Save("fuzz_png", "exif.png", velmora::EncodePng(picture, &metadata));
    // At four bits a row of 17 pixels ends in the middle of a byte, and interlacing splits it into
    // still shorter rows.
    Save("fuzz_png", "palette_trns_interlaced.png", RawPng(17, 11, PNG_COLOR_TYPE_PALETTE, 4, true));
    Save("fuzz_png", "grey2_trns.png", RawPng(13, 7, PNG_COLOR_TYPE_GRAY, 2, false));
    Save("fuzz_png", "grey16.png", RawPng(9, 9, PNG_COLOR_TYPE_GRAY, 16, false));
    Save("fuzz_png", "grey_alpha8.png", RawPng(9, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true));
    Save("fuzz_png", "rgba16.png", RawPng(8, 6, PNG_COLOR_TYPE_RGB_ALPHA, 16, false));

    Save("fuzz_tiff", "rgb_deflate.tif", velmora::EncodeTiff(picture, &metadata));
    // 20 x 20 needs four tiles of 16 x 16, three of them partly outside the picture.
    Save("fuzz_tiff", "grey16_lzw_tiles.tif", RawTiff(20, 20, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true));
    Save("fuzz_tiff", "palette_packbits.tif", RawTiff(12, 9, 1, 8, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, false));
    Save("fuzz_tiff", "cmyk.tif", RawTiff(8, 8, 4, 8, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, false));
    Save("fuzz_tiff", "rgba16_deflate.tif", RawTiff(7, 5, 4, 16, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false));
    Save("fuzz_tiff", "rgb_jpeg_tiles.tif", RawTiff(32, 16, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG, true));
    // Every orientation, on a picture wider than high (5-8 swap its sides).
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Declared inside the loop, so each file starts from plain extras and gets one tag more.
        TTiffExtras turned;
        turned.Orientation = orientation;
        Save("fuzz_tiff", "orientation" + std::to_string(orientation) + ".tif",
             RawTiff(6, 3, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, turned));
    }
    // One keyword as IPTC records, in both byte orders; XMP and a profile.
    for (const bool bigEndian : {false, true}) {
        TTiffExtras iptc;
        iptc.BigEndian = bigEndian;
        // The length 18 is passed because the data contains zero bytes, at which a plain literal
        // would end. The literal is split before alpha because its first letter is a hex digit and
        // would be read as part of \x05. The first record carries these five letters, as its
        // length bytes 00 05 say.
        iptc.Iptc = std::string(
            "\x1c\x02\x19\x00\x05"
            "alpha\x1c\x02\x00\x00\x02\x00\x04\x00",
            18);
        Save("fuzz_tiff", bigEndian ? "iptc_mm.tif" : "iptc_ii.tif",
             RawTiff(4, 4, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, iptc));
    }
    TTiffExtras described;
    described.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    described.Icc = std::string(kodakHead.begin() + 18, kodakHead.begin() + 18 + 128);
    Save("fuzz_tiff", "xmp_icc.tif", RawTiff(4, 4, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, described));
    // Planes one after another; uncompressed tiles of 768 bytes (not a multiple of 1024).
    TTiffExtras separate;
    // Reused below for the 16-bit pictures, so a change here reaches all seeds with separate
    // planes.
    separate.Separate = true;
    Save("fuzz_tiff", "rgb_separate.tif", RawTiff(5, 6, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, separate));
    Save("fuzz_tiff", "rgb_tiles_768.tif", RawTiff(17, 9, 3, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, true));
    Save("fuzz_tiff", "rgb16_separate_lzw.tif",
         RawTiff(5, 6, 3, 16, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, separate));
    Save("fuzz_tiff", "grey16.tif", RawTiff(5, 3, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false));
    // 16-bit CMYK, read by our own strip and tile code.
    TTiffExtras bigEndian;
    bigEndian.BigEndian = true;
    Save("fuzz_tiff", "cmyk16_mm.tif", RawTiff(5, 6, 4, 16, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, false, bigEndian));
    // 17 columns take two tiles in each of the four planes, eight tiles in all.
    Save("fuzz_tiff", "cmyk16_separate_tiles.tif",
         RawTiff(17, 3, 4, 16, PHOTOMETRIC_SEPARATED, COMPRESSION_ADOBE_DEFLATE, true, separate));
    // Copies the separate layout and adds alpha as a fifth sample. Setting Extra is what makes
    // RawTiff write the tag, since its default covers RGB with four samples alone.
    TTiffExtras cmykAlpha = separate;
    cmykAlpha.Extra = EXTRASAMPLE_UNASSALPHA;
    Save("fuzz_tiff", "cmyka16_separate.tif",
         RawTiff(3, 5, 5, 16, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, false, cmykAlpha));
    // Alpha: associated, and unassociated grey (premultiplied by our code).
    TTiffExtras associated;
    associated.Extra = EXTRASAMPLE_ASSOCALPHA;
    Save("fuzz_tiff", "rgba_associated.tif", RawTiff(4, 3, 4, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, false, associated));
    TTiffExtras unassociated;
    unassociated.Extra = EXTRASAMPLE_UNASSALPHA;
    // Two samples in two planes: the grey values first, the alpha after them.
    TTiffExtras greyAlphaPlanes = unassociated;
    greyAlphaPlanes.Separate = true;
    Save("fuzz_tiff", "grey16_alpha_separate.tif",
         RawTiff(5, 3, 2, 16, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, false, greyAlphaPlanes));
    Save("fuzz_tiff", "grey_alpha.tif",
         RawTiff(4, 3, 2, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, unassociated));

    Save("fuzz_webp", "lossless.webp", Webp(picture, true, false));
    Save("fuzz_webp", "lossless_alpha.webp", Webp(picture, true, true));
    Save("fuzz_webp", "lossy.webp", Webp(picture, false, false));
    Save("fuzz_webp", "lossy_alpha.webp", Webp(picture, false, true));

    const TBitmap heifPicture = Picture(24, 16);
    // The array's initialiser encodes all the pictures before the first is saved, so a missing
    // encoder shows up as an empty entry in the loop below.
    const std::pair<const char*, Bytes> heifSeeds[] = {
        {"small.heic", Heif(heifPicture, heif_compression_HEVC, false)},
        {"alpha.heic", Heif(heifPicture, heif_compression_HEVC, true)},
        {"small.avif", Heif(heifPicture, heif_compression_AV1, false)},
        {"deep10.heic", Heif(Picture(16, 8), heif_compression_HEVC, false, true)},
        {"deep10_alpha.heic", Heif(Picture(8, 8), heif_compression_HEVC, true, true)},
        {"exif_xmp.heic", Heif(Picture(8, 8), heif_compression_HEVC, false, false, exifMM)},
    };
    for (const auto& [name, bytes] : heifSeeds) {
        // A missing encoder is reported but does not fail the run. Nothing is written for that
        // name, so a seed already in the folder stays as it is.
        if (bytes.empty()) {
            std::fprintf(stderr, "no libheif encoder for %s: seed left out\n", name);
            continue;
        }
        Save("fuzz_heif", name, bytes);
    }

    // The loader's door: one of each, and files that are no picture.
    Save("fuzz_picture_loader", "small.jpg", small);
    Save("fuzz_picture_loader", "rgb.png", velmora::EncodePng(picture));
    Save("fuzz_picture_loader", "rgb.tif", velmora::EncodeTiff(picture));
    Save("fuzz_picture_loader", "lossy.webp", Webp(picture, false, true));
    Save("fuzz_picture_loader", "rgb24.bmp", bmp24);
    Save("fuzz_picture_loader", "rle8.bmp",
         HandBmp(4, 2, 8, 1, {0, 0, 0, 0, 255, 255, 255, 0}, {2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1}));
    // The GIF signature followed by a size of 1 x 1, cut off before the rest of the header.
    Save("fuzz_picture_loader", "gif.bin", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    std::printf("seeds written under fuzz/seeds\n");
    return 0;
}
