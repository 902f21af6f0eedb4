// libpng reports errors by calling our error function, which keeps the
// message and jumps back to the setjmp of the read (ReadPng) or write under
// way, which then throws. Everything a jump may skip is held outside the
// frames it leaves (the TPngRead/TPngWrite objects, the decoders' buffers),
// so no destructor is bypassed.
#include "codec/PngCodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "base/ByteView.h"
#include "base/Error.h"

namespace velmora {

// Paeth on every row and zlib's run-length matching: on a 6000 x 4000 result
// (bench/bench_png.cpp) 0.52-0.66 s and 7.78 MB, against libpng's default
// (level 6, filtered, every filter tried a row, as pnmtopng writes) 3.4 s and
// 8.00 MB. Level 1 with the default strategy was 0.67 s but 10.9 MB; every
// filter tried with run-length matching 1.03 s for 7.77 MB. With Z_RLE the
// level does not change the output.
const TPngDeflate kPngDeflate{1, Z_RLE, PNG_FILTER_PAETH};

namespace {

// A chunk larger than this (an iCCP or text block inflated by a bomb) is refused.
constexpr png_alloc_size_t kMaxChunkBytes = 32u << 20;

struct TPngErrorState {
    std::jmp_buf Jump;
    std::string Message;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<TPngErrorState*>(png_get_error_ptr(png));
    state->Message = std::string("PNG: ") + (message ? message : "unknown error");
    std::longjmp(state->Jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct TMemoryInput {
    const uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<TMemoryInput*>(png_get_io_ptr(png));
    if (length > input->Size - input->At) png_error(png, "the file is truncated");
    std::memcpy(out, input->Data + input->At, length);
    input->At += length;
}

struct TPngRead {
    TPngErrorState Error;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TMemoryInput Input;

    TPngRead(const uint8_t* data, std::size_t size) : Input{data, size}
    {
        Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Error, OnPngError, OnPngWarning);
        if (!Png) throw EFormatError("PNG: cannot start the decoder");
        Info = png_create_info_struct(Png);
        if (!Info) {
            png_destroy_read_struct(&Png, nullptr, nullptr);
            throw EFormatError("PNG: cannot start the decoder");
        }
        png_set_read_fn(Png, &Input, ReadFromMemory);
        png_set_user_limits(Png, kMaxBitmapSide, kMaxBitmapSide);
        png_set_chunk_malloc_max(Png, kMaxChunkBytes);
        png_set_chunk_cache_max(Png, 1000);
        // The CRCs of ancillary chunks are checked like the critical ones: a
        // damaged iCCP is an error, never a wrong profile.
        png_set_crc_action(Png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
    }
    ~TPngRead() { png_destroy_read_struct(&Png, &Info, nullptr); }
    TPngRead(const TPngRead&) = delete;
    TPngRead& operator=(const TPngRead&) = delete;
};

// The signature, then every chunk up to IEND must lie inside the data.
// libpng allocates some chunks (eXIf) at their declared length before
// reading them, so a 200-byte file could otherwise ask for a gigabyte.
void CheckSignatureAndChunks(const uint8_t* data, std::size_t size)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) throw EFormatError("not a PNG file (no PNG signature)");
    const TByteView bytes(data, size, TByteOrder::Big, "PNG file");
    std::size_t at = 8;
    while (size - at >= 8) {
        const uint32_t length = bytes.U32(at);
        if (uint64_t(length) + 12 > size - at) throw EFormatError("PNG: the file is truncated");
        if (bytes.Is(at + 4, "IEND")) return;
        at += std::size_t(length) + 12;
    }
    throw EFormatError("PNG: the file is truncated");
}

// A read of the PNG in data: the checks, libpng's reader and the jump back
// for its errors, then body(png, info) once the header is read; its result
// is returned. An error inside body jumps back here and is thrown, past
// body's frame: body holds nothing with a destructor (its caller does).
template <class TBody>
auto ReadPng(const uint8_t* data, std::size_t size, TBody body)
{
    CheckSignatureAndChunks(data, size);
    TPngRead png(data, size);
    if (setjmp(png.Error.Jump)) throw EFormatError(png.Error.Message);
    png_read_info(png.Png, png.Info);
    return body(png.Png, png.Info);
}

// Reads the metadata blocks libpng has collected by now.
void CollectMetadata(png_structp png, png_infop info, TPictureMetadata& metadata)
{
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif && exifSize > 0)
        metadata.Exif = ExifFromTiffHeader(std::string(reinterpret_cast<const char*>(exif), exifSize));
#endif
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile && profileSize > 0)
        metadata.Icc.assign(reinterpret_cast<const char*>(profile), profileSize);
    png_textp texts = nullptr;
    int count = 0;
    if (png_get_text(png, info, &texts, &count) > 0) {
        for (int i = 0; i < count; ++i) {
            if (texts[i].key && std::strcmp(texts[i].key, "XML:com.adobe.xmp") == 0 && texts[i].text) {
                const std::size_t length = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length
                                                                                             : texts[i].text_length;
                metadata.Xmp.assign(texts[i].text, length);
            }
        }
    }
}

struct TPngWrite {
    TPngErrorState Error;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::vector<uint8_t> Out;
    std::vector<uint8_t> Row;

    TPngWrite()
    {
        Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Error, OnPngError, OnPngWarning);
        if (!Png) throw EFormatError("PNG: cannot start the encoder");
        Info = png_create_info_struct(Png);
        if (!Info) {
            png_destroy_write_struct(&Png, nullptr);
            throw EFormatError("PNG: cannot start the encoder");
        }
    }
    ~TPngWrite() { png_destroy_write_struct(&Png, &Info); }
    TPngWrite(const TPngWrite&) = delete;
    TPngWrite& operator=(const TPngWrite&) = delete;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

}  // namespace

TPngHeader ReadPngHeader(const uint8_t* data, std::size_t size)
{
    return ReadPng(data, size, [](png_structp p, png_infop info) {
        return TPngHeader{int32_t(png_get_image_width(p, info)), int32_t(png_get_image_height(p, info))};
    });
}

TBitmap DecodePng(const uint8_t* data, std::size_t size, TPictureMetadata* metadata, bool keepAlpha)
{
    TBitmap bitmap;
    std::vector<png_bytep> rows;
    ReadPng(data, size, [&](png_structp p, png_infop info) {
        const png_uint_32 width = png_get_image_width(p, info);
        const png_uint_32 height = png_get_image_height(p, info);
        CheckBitmapSize(width, height);

        // Every picture becomes 8-bit R, G, B, A: exactly one of our words per
        // pixel, so libpng writes straight into the bitmap (interlaced ones too).
        png_set_expand(p);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
        png_set_scale_16(p);  // 16 to 8 bits, rounded: v / 257 to nearest
        png_set_gray_to_rgb(p);
        png_set_add_alpha(p, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(p);
        png_read_update_info(p, info);
        if (png_get_rowbytes(p, info) != png_size_t(width) * 4) png_error(p, "unexpected row layout");

        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(bitmap.ScanLine(int32_t(y)));
        png_read_image(p, rows.data());
        png_read_end(p, info);
        if (metadata) CollectMetadata(p, info, *metadata);
    });
    RgbaBytesToWords(bitmap.Bits(), bitmap.PixelCount(), keepAlpha);
    return bitmap;
}

namespace {

// Header and metadata of a PNG of RGB samples of `depth` bits; the rows follow.
void StartPng(TPngWrite& png, int32_t width, int32_t height, int depth, const TPictureMetadata* metadata,
              const TPngDeflate& deflate, png_text& xmp)
{
    png_structp p = png.Png;
    png_infop info = png.Info;
    png_set_write_fn(p, &png.Out, WriteToMemory, FlushNothing);
    // A profile libpng finds fault with (a bad tag table) is left out with a
    // warning rather than failing the whole save.
    png_set_benign_errors(p, 1);
    png_set_IHDR(p, info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(p, deflate.Level);
    png_set_compression_strategy(p, deflate.Strategy);
    png_set_filter(p, PNG_FILTER_TYPE_BASE, deflate.Filters);
    // The picture is RGB: a grey or CMYK profile would describe colours it does not hold.
    if (metadata && IsRgbIccProfile(reinterpret_cast<const uint8_t*>(metadata->Icc.data()), metadata->Icc.size())) {
        png_set_iCCP(p, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata->Icc.data()), png_uint_32(metadata->Icc.size()));
    }
#ifdef PNG_eXIf_SUPPORTED
    if (metadata && !metadata->Exif.empty()) {
        png_set_eXIf_1(p, info, png_uint_32(metadata->Exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(metadata->Exif.data())));
    }
#endif
    if (metadata && !metadata->Xmp.empty()) {
        xmp.compression = PNG_ITXT_COMPRESSION_NONE;
        xmp.key = const_cast<char*>("XML:com.adobe.xmp");
        xmp.text = const_cast<char*>(metadata->Xmp.c_str());
        xmp.itxt_length = metadata->Xmp.size();
        xmp.lang = const_cast<char*>("");
        xmp.lang_key = const_cast<char*>("");
        png_set_text(p, info, &xmp, 1);
    }
    png_write_info(p, info);
}

}  // namespace

TDeepBitmap DecodePngDeep(const uint8_t* data, std::size_t size)
{
    TDeepBitmap bitmap;
    std::vector<uint16_t> samples;
    std::vector<png_bytep> rows;
    ReadPng(data, size, [&](png_structp p, png_infop info) {
        if (png_get_bit_depth(p, info) != 16) return;
        const png_uint_32 width = png_get_image_width(p, info);
        const png_uint_32 height = png_get_image_height(p, info);
        CheckBitmapSize(width, height);

        // 16-bit R, G, B, A in the machine's order, every colour type alike.
        png_set_expand(p);  // tRNS to alpha
        png_set_gray_to_rgb(p);
        png_set_add_alpha(p, 0xFFFF, PNG_FILLER_AFTER);
        png_set_swap(p);
        const int passes = png_set_interlace_handling(p);
        png_read_update_info(p, info);
        if (png_get_rowbytes(p, info) != png_size_t(width) * 8) png_error(p, "unexpected row layout");

        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        const std::size_t rowSamples = std::size_t(width) * 4;
        // An interlaced picture's passes each visit every row: it is read whole.
        samples.resize(passes > 1 ? rowSamples * height : rowSamples);
        auto put = [&](const uint16_t* in, int32_t y) {
            uint32_t* high = bitmap.High.ScanLine(y);
            uint32_t* low = bitmap.Low.ScanLine(y);
            for (png_uint_32 x = 0; x < width; ++x, in += 4) {
                uint32_t rgb[3];
                for (int c = 0; c < 3; ++c) rgb[c] = FlattenOverWhite16(in[c], in[3]);
                SplitDeepPixel(rgb[0], rgb[1], rgb[2], high[x], low[x]);
            }
        };
        if (passes > 1) {
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = reinterpret_cast<png_bytep>(samples.data() + std::size_t(y) * rowSamples);
            png_read_image(p, rows.data());
            for (png_uint_32 y = 0; y < height; ++y) put(samples.data() + std::size_t(y) * rowSamples, int32_t(y));
        } else {
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(p, reinterpret_cast<png_bytep>(samples.data()), nullptr);
                put(samples.data(), int32_t(y));
            }
        }
        png_read_end(p, nullptr);
    });
    return bitmap;
}

namespace {

// The PNG of a picture's RGB samples at `depth` bits: fillRow(y, bytes)
// puts row y's samples (big-endian, depth / 8 bytes each) into bytes.
template <class TPicture, class TFillRow>
std::vector<uint8_t> WritePng(const TPicture& picture, int depth, const TPictureMetadata* metadata,
                              const TEncodeWatch& watch, const TPngDeflate& deflate, TFillRow fillRow)
{
    Enforce<EFormatError>(!picture.Empty(), "cannot encode an empty picture as PNG");
    TPngWrite png;
    png_text xmp{};
    if (setjmp(png.Error.Jump)) throw EFormatError(png.Error.Message);
    StartPng(png, picture.Width(), picture.Height(), depth, metadata, deflate, xmp);
    png.Row.resize(std::size_t(picture.Width()) * 3 * std::size_t(depth / 8));
    for (int32_t y = 0; y < picture.Height(); ++y) {
        fillRow(y, png.Row.data());
        png_write_row(png.Png, png.Row.data());
        watch.Rows(y + 1, picture.Height());
    }
    // No info here: libpng would write the eXIf chunk a second time after the data.
    png_write_end(png.Png, nullptr);
    return std::move(png.Out);
}

}  // namespace

std::vector<uint8_t> EncodePng(const TBitmap& bitmap, const TPictureMetadata* metadata, const TEncodeWatch& watch,
                               const TPngDeflate& deflate)
{
    return WritePng(bitmap, 8, metadata, watch, deflate, [&](int32_t y, uint8_t* out) {
        WordsToRgbBytes(bitmap.ScanLine(y), std::size_t(bitmap.Width()), out);
    });
}

std::vector<uint8_t> EncodePngDeep(const TDeepBitmap& bitmap, const TPictureMetadata* metadata,
                                   const TEncodeWatch& watch, const TPngDeflate& deflate)
{
    return WritePng(bitmap, 16, metadata, watch, deflate, [&](int32_t y, uint8_t* out) {
        const uint32_t* high = bitmap.High.ScanLine(y);
        const uint32_t* low = bitmap.Low.ScanLine(y);
        // PNG's samples are big-endian: the high byte first.
        for (int32_t x = 0; x < bitmap.Width(); ++x, out += 6) {
            out[0] = uint8_t(high[x] >> 16), out[1] = uint8_t(low[x] >> 16);
            out[2] = uint8_t(high[x] >> 8), out[3] = uint8_t(low[x] >> 8);
            out[4] = uint8_t(high[x]), out[5] = uint8_t(low[x]);
        }
    });
}

}  // namespace velmora
