// Writes the small seed corpus of the fuzz targets (fuzz/seeds/<target>/)
// from our own encoder and writers, hand-made headers and the first
// kilobytes of the camera photos. Run from the repository's top folder:
//   build-fuzz/velmora_fuzz_seeds
// The files are kept in the repository; rerun only when a format changes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Bitmap.h"
#include "Bmp.h"
#include "JpegCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velmora::RgbWord;
using velmora::TBitmap;

void Save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path folder = std::filesystem::path("fuzz/seeds") / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
        std::exit(1);
    }
}

Bytes Head(const std::string& photo, std::size_t n)
{
    std::ifstream in("tests/photos/" + photo, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > n) bytes.resize(n);
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Segment(uint8_t marker, const Bytes& payload)
{
    const std::size_t length = payload.size() + 2;
    return Join({{0xFF, marker, uint8_t(length >> 8), uint8_t(length)}, payload});
}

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
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    auto p16 = [&](uint32_t v) {
        if (bigEndian) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    auto p32 = [&](uint32_t v) {
        if (bigEndian) out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    const uint8_t order = bigEndian ? 'M' : 'I';
    out.insert(out.end(), {order, order});
    p16(42);
    p32(8);
    p16(3);                                  // IFD0: 3 entries
    p16(256), p16(3), p32(1), p16(640), p16(0);
    p16(257), p16(3), p32(1), p16(480), p16(0);
    p16(34665), p16(4), p32(1), p32(8 + 2 + 36 + 4);
    p32(0);
    p16(3);                                  // Exif IFD
    p16(40962), p16(4), p32(1), p32(640);
    p16(40963), p16(4), p32(1), p32(480);
    p16(33434), p16(5), p32(1), p32(8);      // a RATIONAL pointing back at IFD0
    p32(0);
    return out;
}

// A JPEG straight from libjpeg with settings our encoder never uses.
Bytes RawJpeg(int w, int h, int components, J_COLOR_SPACE space, bool progressive, int restart)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = restart;
    jpeg_start_compress(&info, TRUE);
    Bytes row(std::size_t(w) * components);
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 11 + info.next_scanline * 7);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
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
    auto p32 = [&](Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    p32(info, 40), p32(info, uint32_t(w)), p32(info, uint32_t(h)), p16(info, 1), p16(info, uint32_t(bits));
    p32(info, compression), p32(info, uint32_t(rows.size())), p32(info, 2835), p32(info, 2835), p32(info, 0), p32(info, 0);
    Bytes file = {'B', 'M'};
    const uint32_t offset = uint32_t(14 + info.size() + tableOrMasks.size());
    p32(file, uint32_t(offset + rows.size())), p32(file, 0), p32(file, offset);
    return Join({file, info, tableOrMasks, rows});
}

}  // namespace

int main()
{
    const Bytes small = velmora::EncodeJpeg(Picture(16, 12), 75);
    const std::size_t app0End = 4 + ((std::size_t(small[4]) << 8) | small[5]);
    const Bytes afterApp0(small.begin() + long(app0End), small.end());
    const Bytes exifII = ExifBlock(false), exifMM = ExifBlock(true);
    const Bytes camera = Join({Bytes(small.begin(), small.begin() + long(app0End)), Segment(0xE1, exifII),
                               Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'x', 0}), afterApp0});
    const Bytes oddMarkers = Join({{0xFF, 0xD8, 0xFF, 0xFF}, Segment(0xE1, exifMM), {0xFF, 0xD0, 0xFF, 0x01},
                                   Segment(0xE1, {}), Segment(0xFE, {'c'}), afterApp0});

    Save("fuzz_segment_read", "small.jpg", small);
    Save("fuzz_segment_read", "camera.jpg", camera);
    Save("fuzz_segment_read", "odd_markers.jpg", oddMarkers);
    Save("fuzz_segment_read", "kodak_head.bin", Head("Kodak_DC240.jpg", 2048));
    Save("fuzz_segment_read", "fuji_head.bin", Head("FujiFilm_FinePixS2Pro.jpg", 3072));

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
        Bytes samsung = Head("Samsung_GT-I9000_Galaxy_S.jpg", 1024 + 6);
        Save("fuzz_exif", "samsung_app1_head.bin", Bytes(samsung.begin() + 6, samsung.end()));
    }

    // Orientation and thumbnail: the made blocks with IFD0 linking an IFD1
    // whose JPEG thumbnail ends the block, and a phone's whole Exif payload.
    {
        const Bytes thumbnail = velmora::EncodeJpeg(Picture(8, 6), 60);
        for (bool bigEndian : {false, true}) {
            Bytes block = ExifBlock(bigEndian);
            auto put = [&](std::size_t at, uint32_t v, int n) {
                for (int i = 0; i < n; ++i) block[at + std::size_t(bigEndian ? n - 1 - i : i)] = uint8_t(v >> (8 * i));
            };
            const uint32_t ifd1 = uint32_t(block.size() - 6);
            put(6 + 8 + 2 + 36, ifd1, 4);  // IFD0's link
            const std::size_t at = block.size();
            block.resize(at + 2 + 3 * 12 + 4, 0);
            put(at, 3, 2);
            const uint32_t entries[3][3] = {{274, 3, 6}, {513, 4, ifd1 + 2 + 36 + 4}, {514, 4, uint32_t(thumbnail.size())}};
            for (int i = 0; i < 3; ++i) {
                put(at + 2 + 12 * std::size_t(i), entries[i][0], 2);
                put(at + 4 + 12 * std::size_t(i), entries[i][1], 2);
                put(at + 6 + 12 * std::size_t(i), 1, 4);
                put(at + 10 + 12 * std::size_t(i), entries[i][2], entries[i][1] == 3 ? 2 : 4);
            }
            block.insert(block.end(), thumbnail.begin(), thumbnail.end());
            Save("fuzz_exif_patches", bigEndian ? "thumbnail_mm.bin" : "thumbnail_ii.bin", block);
            if (!bigEndian) {
                const Bytes phone = Join({{0xFF, 0xD8}, Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a',
                                                                        'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/', 'x', 'a',
                                                                        'p', '/', '1', '.', '0', '/', 0, '<', 'x', '/', '>'}),
                                          Segment(0xE1, block),
                                          Segment(0xE2, Join({{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1},
                                                              Bytes(16, 0), {'R', 'G', 'B', ' '}, Bytes(20, 0)})),
                                          Segment(0xE2, {'M', 'P', 'F', 0, 'M', 'M', 0, 42}),
                                          Segment(0xED, {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                                         '8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 0}),
                                          Segment(0xE1, {}), {0xFF, 0xFF, 0xD2}, afterApp0});
                Save("fuzz_segment_store", "phone.jpg", phone);
            }
        }
        Save("fuzz_exif_patches", "ii.bin", exifII);
        const Bytes samsung = Head("Samsung_GT-I9000_Galaxy_S.jpg", 16384);
        const std::size_t length = (std::size_t(samsung[4]) << 8) | samsung[5];
        Save("fuzz_exif_patches", "samsung_app1.bin", Bytes(samsung.begin() + 6, samsung.begin() + long(4 + length)));
        Save("fuzz_segment_store", "camera.jpg", camera);
        Save("fuzz_segment_store", "odd_markers.jpg", oddMarkers);
        Save("fuzz_segment_store", "fuji_head.bin", Head("FujiFilm_FinePixS2Pro.jpg", 8192));
    }

    const Bytes bmp24 = velmora::WriteBmp(Picture(5, 3));
    Save("fuzz_dib", "rgb24.bmp", bmp24);
    Save("fuzz_dib", "rgb24.dib", velmora::WritePackedDib(Picture(3, 2)));
    Save("fuzz_dib", "palette8.bmp",
         HandBmp(3, 2, 8, 0, {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0}, {0, 1, 2, 0, 2, 1, 0, 0}));
    Save("fuzz_dib", "mono1_topdown.bmp",
         HandBmp(9, -2, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0}));
    Save("fuzz_dib", "bitfields16.bmp",
         HandBmp(2, 2, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8}));

    Save("fuzz_jpeg_decode", "small.jpg", small);
    Save("fuzz_jpeg_decode", "grey.jpg", RawJpeg(13, 9, 1, JCS_GRAYSCALE, false, 0));
    Save("fuzz_jpeg_decode", "progressive.jpg", RawJpeg(20, 14, 3, JCS_RGB, true, 0));
    Save("fuzz_jpeg_decode", "cmyk.jpg", RawJpeg(8, 8, 4, JCS_CMYK, false, 0));
    Save("fuzz_jpeg_decode", "restart.jpg", RawJpeg(24, 24, 3, JCS_RGB, false, 1));
    Save("fuzz_jpeg_decode", "nikon_head.bin", Head("Nikon_D1X.jpg", 4096));
    std::printf("seeds written under fuzz/seeds\n");
    return 0;
}
