// JPEG decode and encode over libjpeg-turbo's IJG API.
//
// libjpeg reports errors by calling error_exit, which must not return; ours
// formats the message and longjmps back to the function that set up the
// codec, which then throws EFormatError. For that jump to be sound, every
// libjpeg call of one decode or encode is made from one function whose frame
// holds no C++ object created after its setjmp, and our callbacks hold none
// either. Everything libjpeg allocates is released by the owner object's
// destructor (jpeg_destroy_*), which also runs when an exception passes.
//
// Pixels: the fast route lets libjpeg convert colour straight into our
// 32-bit rows (JCS_EXT_BGRX on a little-endian machine; libjpeg writes 0xFF
// into the fourth byte, which we then clear). The plain route goes through
// 3-byte RGB rows and packs the words itself. Both give the same bytes; the
// route is chosen once, and VELMORA_FORCE_SCALAR=1 forces the plain one.
#include "codec/JpegCodec.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

// jpeglib.h first: jerror.h's list depends on its configuration.
#include <jpeglib.h>
// clang-format off
#include <jerror.h>
// clang-format on

#include "base/CpuFeatures.h"
#include "base/Error.h"
#include "base/SafeFile.h"

namespace velmora {

namespace {

constexpr J_COLOR_SPACE kWordColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// A hostile progressive file can ask for thousands of scans, each of which
// touches the whole coefficient buffer; real files have about ten.
constexpr int kMaxScans = 1000;

struct TJpegErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpWithMessage(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->Message);
    std::longjmp(manager->Jump, 1);
}

void ErrorExit(j_common_ptr cinfo) { JumpWithMessage(cinfo); }

// Warnings that mean pixels are missing or garbled (a truncated file, a cut
// scan, broken entropy data) end the decode: a half-grey picture is not a
// picture. Harmless ones (stray bytes between markers, an odd JFIF version,
// a bad ICC marker) are counted and ignored, as libjpeg does.
bool IsDataLossWarning(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: return true;
    default: return false;
    }
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;  // trace messages
    if (IsDataLossWarning(cinfo->err->msg_code)) JumpWithMessage(cinfo);
    ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}  // never print to stderr

void LimitScans(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxScans) return;
    auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    std::snprintf(manager->Message, sizeof manager->Message, "JPEG file has more than %d scans", kMaxScans);
    std::longjmp(manager->Jump, 1);
}

void InstallErrorManager(jpeg_common_struct& info, TJpegErrorManager& manager)
{
    info.err = jpeg_std_error(&manager.Pub);
    manager.Pub.error_exit = ErrorExit;
    manager.Pub.emit_message = EmitMessage;
    manager.Pub.output_message = OutputMessage;
    manager.Message[0] = '\0';
}

// Owns one decompressor. The struct starts zeroed, so destroying it is safe
// even when jpeg_create_decompress failed or was never reached.
struct TDecompressor {
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};
    jpeg_progress_mgr Progress{};

    TDecompressor()
    {
        InstallErrorManager(*reinterpret_cast<jpeg_common_struct*>(&Info), Error);
        Progress.progress_monitor = LimitScans;
    }
    ~TDecompressor() { jpeg_destroy_decompress(&Info); }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;

    // Only after setjmp: these calls may jump.
    void Start(const uint8_t* data, std::size_t size)
    {
        jpeg_create_decompress(&Info);
        Info.progress = &Progress;
        jpeg_mem_src(&Info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&Info, TRUE);
    }
};

// Our own growing output buffer: libjpeg's memory destination can leave a
// dangling pointer behind when an error strikes after it has grown.
struct TMemoryDestination {
    jpeg_destination_mgr Pub{};
    JOCTET* Buffer = nullptr;
    std::size_t Capacity = 0;
    std::size_t Used = 0;
};

TMemoryDestination& DestinationOf(j_compress_ptr cinfo) { return *reinterpret_cast<TMemoryDestination*>(cinfo->dest); }

void InitDestination(j_compress_ptr cinfo)
{
    TMemoryDestination& dest = DestinationOf(cinfo);
    constexpr std::size_t kFirst = 64 * 1024;
    dest.Buffer = static_cast<JOCTET*>(std::malloc(kFirst));
    if (!dest.Buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest.Capacity = kFirst;
    dest.Pub.next_output_byte = dest.Buffer;
    dest.Pub.free_in_buffer = kFirst;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    TMemoryDestination& dest = DestinationOf(cinfo);
    const std::size_t used = dest.Capacity;  // called only when the buffer is full
    auto* grown = static_cast<JOCTET*>(std::realloc(dest.Buffer, used * 2));
    if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest.Buffer = grown;
    dest.Capacity = used * 2;
    dest.Pub.next_output_byte = dest.Buffer + used;
    dest.Pub.free_in_buffer = dest.Capacity - used;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    TMemoryDestination& dest = DestinationOf(cinfo);
    dest.Used = dest.Capacity - dest.Pub.free_in_buffer;
}

struct TCompressor {
    jpeg_compress_struct Info{};
    TJpegErrorManager Error{};
    TMemoryDestination Destination;

    TCompressor()
    {
        InstallErrorManager(*reinterpret_cast<jpeg_common_struct*>(&Info), Error);
        Destination.Pub.init_destination = InitDestination;
        Destination.Pub.empty_output_buffer = EmptyOutputBuffer;
        Destination.Pub.term_destination = TermDestination;
    }
    ~TCompressor()
    {
        jpeg_destroy_compress(&Info);
        std::free(Destination.Buffer);
    }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;
};

inline uint8_t CmykChannel(unsigned ink, unsigned black) { return uint8_t((ink * black + 127) / 255); }

// Packs libjpeg's output row into our words (plain route and CMYK).
void PackRow(const JSAMPLE* in, uint32_t* out, JDIMENSION width, J_COLOR_SPACE space)
{
    if (space == JCS_CMYK) {
        // Adobe-style CMYK as libjpeg hands it over (inverted inks): each
        // channel times black, as djpeg converts it.
        for (JDIMENSION x = 0; x < width; ++x, in += 4) {
            const unsigned k = in[3];
            out[x] = RgbWord(CmykChannel(in[0], k), CmykChannel(in[1], k), CmykChannel(in[2], k));
        }
        return;
    }
    for (JDIMENSION x = 0; x < width; ++x, in += 3) out[x] = RgbWord(in[0], in[1], in[2]);
}

}  // namespace

TJpegKernelKind SelectedJpegKernel()
{
    static const TJpegKernelKind kind = CpuFeatures().ForceScalar ? TJpegKernelKind::Rgb : TJpegKernelKind::Words;
    return kind;
}

const char* JpegKernelName(TJpegKernelKind kind) { return kind == TJpegKernelKind::Words ? "words" : "rgb"; }

const char* JpegKernelName() { return JpegKernelName(SelectedJpegKernel()); }

bool JpegKernelSupported(TJpegKernelKind) { return true; }

TJpegHeader ReadJpegHeader(const uint8_t* data, std::size_t size)
{
    TDecompressor jpeg;
    if (setjmp(jpeg.Error.Jump)) throw EFormatError(jpeg.Error.Message);
    jpeg.Start(data, size);
    return TJpegHeader{int32_t(jpeg.Info.image_width), int32_t(jpeg.Info.image_height), jpeg.Info.num_components};
}

int JpegReductionFor(int32_t width, int32_t height, int32_t minimumLongerSide)
{
    const int64_t longer = std::max(width, height);
    for (const int denominator : {8, 4, 2})
        if ((longer + denominator - 1) / denominator >= minimumLongerSide) return denominator;
    return 1;
}

namespace {

// denominator 1: the whole picture; 2, 4, 8: libjpeg's reduced decode.
TBitmap DecodeJpegAt(const uint8_t* data, std::size_t size, TJpegKernelKind kind, int32_t minimumLongerSide)
{
    TBitmap bitmap;
    std::optional<TPageMapper> mapper;  // before the jump point, so an error stops it too
    TDecompressor jpeg;
    if (setjmp(jpeg.Error.Jump)) throw EFormatError(jpeg.Error.Message);
    jpeg_decompress_struct& info = jpeg.Info;
    jpeg.Start(data, size);
    CheckBitmapSize(info.image_width, info.image_height);
    if (minimumLongerSide > 0) {
        info.scale_num = 1;
        info.scale_denom = unsigned(
            JpegReductionFor(int32_t(info.image_width), int32_t(info.image_height), minimumLongerSide));
    }

    switch (info.jpeg_color_space) {
    case JCS_CMYK:
    case JCS_YCCK: info.out_color_space = JCS_CMYK; break;
    default:
        // Greyscale, YCbCr and RGB all convert to RGB in libjpeg.
        info.out_color_space = kind == TJpegKernelKind::Words ? kWordColourSpace : JCS_RGB;
        break;
    }
    jpeg_start_decompress(&info);
    CheckBitmapSize(info.output_width, info.output_height);
    bitmap.SetSizeUninitialized(int32_t(info.output_width), int32_t(info.output_height));
    mapper.emplace(bitmap);

    const JDIMENSION width = info.output_width;
    if (info.out_color_space == kWordColourSpace) {
        while (info.output_scanline < info.output_height) {
            const JDIMENSION y = info.output_scanline;
            JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.ScanLine(int32_t(y)));
            if (jpeg_read_scanlines(&info, &row, 1) != 1) ERREXIT(&info, JERR_INPUT_EMPTY);
            uint32_t* words = bitmap.ScanLine(int32_t(y));
            for (JDIMENSION x = 0; x < width; ++x) words[x] &= 0x00FFFFFFu;
            mapper->Filled(int32_t(info.output_scanline));
        }
    } else {
        JSAMPARRAY buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                      width * JDIMENSION(info.output_components), 1);
        while (info.output_scanline < info.output_height) {
            const JDIMENSION y = info.output_scanline;
            if (jpeg_read_scanlines(&info, buffer, 1) != 1) ERREXIT(&info, JERR_INPUT_EMPTY);
            PackRow(buffer[0], bitmap.ScanLine(int32_t(y)), width, info.out_color_space);
            mapper->Filled(int32_t(info.output_scanline));
        }
    }
    mapper.reset();
    jpeg_finish_decompress(&info);
    return bitmap;
}

}  // namespace

TBitmap DecodeJpeg(const uint8_t* data, std::size_t size, TJpegKernelKind kind)
{
    return DecodeJpegAt(data, size, kind, 0);
}

TBitmap DecodeJpeg(const uint8_t* data, std::size_t size) { return DecodeJpeg(data, size, SelectedJpegKernel()); }

TBitmap DecodeJpegReduced(const uint8_t* data, std::size_t size, int32_t minimumLongerSide)
{
    return DecodeJpegAt(data, size, SelectedJpegKernel(), std::max(minimumLongerSide, 1));
}

TBitmap DecodeJpegFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return DecodeJpeg(bytes.data(), bytes.size());
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, TJpegKernelKind kind, const TEncodeWatch& watch)
{
    Enforce<EFormatError>(!bitmap.Empty(), "cannot encode an empty picture as JPEG");
    TCompressor jpeg;
    if (setjmp(jpeg.Error.Jump)) throw EFormatError(jpeg.Error.Message);
    jpeg_compress_struct& info = jpeg.Info;
    jpeg_create_compress(&info);
    info.dest = &jpeg.Destination.Pub;

    const bool words = kind == TJpegKernelKind::Words;
    info.image_width = JDIMENSION(bitmap.Width());
    info.image_height = JDIMENSION(bitmap.Height());
    info.input_components = words ? 4 : 3;
    info.in_color_space = words ? kWordColourSpace : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Huffman tables fitted to this picture: the same coefficients, so the
    // same pixels decoded, in a few per cent fewer bytes.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);

    if (words) {
        // libjpeg only reads the rows; the fourth byte is ignored.
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(
                const_cast<uint32_t*>(bitmap.ScanLine(int32_t(info.next_scanline))));
            jpeg_write_scanlines(&info, &row, 1);
            watch.Rows(int32_t(info.next_scanline), bitmap.Height());
        }
    } else {
        JSAMPARRAY buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                      info.image_width * 3, 1);
        while (info.next_scanline < info.image_height) {
            WordsToRgbBytes(bitmap.ScanLine(int32_t(info.next_scanline)), info.image_width, buffer[0]);
            jpeg_write_scanlines(&info, buffer, 1);
            watch.Rows(int32_t(info.next_scanline), bitmap.Height());
        }
    }
    jpeg_finish_compress(&info);
    return std::vector<uint8_t>(jpeg.Destination.Buffer, jpeg.Destination.Buffer + jpeg.Destination.Used);
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality)
{
    return EncodeJpeg(bitmap, quality, SelectedJpegKernel());
}

std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, const TEncodeWatch& watch)
{
    return EncodeJpeg(bitmap, quality, SelectedJpegKernel(), watch);
}

}  // namespace velmora
