/*
 * Turns WebP bytes into a TBitmap and back, leaving the pixel coding to libwebp. Reading first
 * parses the whole container with the demuxer, which supplies the canvas size, the flags and the
 * metadata chunks; the pixels then come from the animation or the still decoder, and one shared
 * last step converts them to bitmap words. Writing imports the bitmap into a libwebp picture,
 * encodes it into a memory writer and goes through the mux only when there is metadata to add. The
 * libwebp objects sit in scope owners, so an exception thrown midway still releases them.
 */
#include "codec/WebpCodec.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "base/Error.h"

namespace velmora {

namespace {

// A libwebp object from its New to its Delete, for a scope; a null one (the
// New failed) is thrown as `failure`.
template <class T, void (*Delete)(T*)>
class TWebpOwned {
public:
    TWebpOwned(T* object, const char* failure) : FObject(object)
    {
        // A throw here means the destructor never runs, so Delete is not called on a null object.
        if (!FObject) throw EFormatError(failure);
    }
    ~TWebpOwned() { Delete(FObject); }
    // A copy would delete the same object twice. ParseWhole and OpenAnimation can still return an
    // owner by value, because the returned temporary is built directly in the caller's variable.
    TWebpOwned(const TWebpOwned&) = delete;
    TWebpOwned& operator=(const TWebpOwned&) = delete;
    T* Get() const { return FObject; }

private:
    T* FObject;
};

using TDemux = TWebpOwned<WebPDemuxer, WebPDemuxDelete>;
using TAnimDecoder = TWebpOwned<WebPAnimDecoder, WebPAnimDecoderDelete>;
using TWebpMux = TWebpOwned<WebPMux, WebPMuxDelete>;

// The demuxer of the whole file; for a file that does not parse whole it is
// freed and the reason thrown.
TDemux ParseWhole(const uint8_t* data, std::size_t size)
{
    // Only a view of the caller's bytes: the demuxer keeps pointing into them, so data must
    // outlive the returned object.
    const WebPData webp{data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxer* demux = WebPDemuxPartial(&webp, &state);
    if (demux && state == WEBP_DEMUX_DONE) return TDemux(demux, "");  // not null: no message
    // demux may be null here, which WebPDemuxDelete accepts. It has to be freed by hand because no
    // owner has taken it yet.
    WebPDemuxDelete(demux);
    if (state == WEBP_DEMUX_PARSED_HEADER || state == WEBP_DEMUX_PARSING_HEADER)
        throw EFormatError("WebP: the file is truncated");
    throw EFormatError("WebP: the file is damaged or not a WebP file");
}

// Copies the payload of the first chunk with this four-character name (a space counts, as in "XMP
// "); an absent chunk gives an empty string. The copy is made before the iterator is released and
// does not depend on the demuxer afterwards.
std::string Chunk(WebPDemuxer* demux, const char* fourcc)
{
    WebPChunkIterator chunk;
    std::string out;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk)) {
        out.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    return out;
}

const char* StatusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "the picture data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "the file uses a feature this decoder lacks";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is truncated";
    default: return "cannot decode the picture";
    }
}

// The colour mode matches the still path of DecodeWebp, so both hand the same byte order to
// RgbaBytesToWords. The decoder reads from data while it runs, so the bytes must stay alive as
// long as it does.
TAnimDecoder OpenAnimation(const uint8_t* data, std::size_t size)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw EFormatError("WebP: cannot start the decoder");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp{data, size};
    return TAnimDecoder(WebPAnimDecoderNew(&webp, &options), "WebP: the animation is damaged");
}

// ---- encoding ----

// A libwebp struct between its init and its clear, for a scope. A struct
// whose init can fail (the picture) is cleared from its zeroed state, which
// frees nothing.
template <class T, auto Init, auto Clear>
class TWebpScoped {
public:
    TWebpScoped()
    {
        // Some libwebp init functions return nothing and others return 0 on failure; the choice is
        // made at compile time from Init's return type, as testing a void result would not
        // compile.
        if constexpr (std::is_void_v<decltype(Init(&Value))>)
            Init(&Value);
        else if (!Init(&Value))
            throw EFormatError("WebP: cannot start the encoder");
    }
    ~TWebpScoped() { Clear(&Value); }
    TWebpScoped(const TWebpScoped&) = delete;
    TWebpScoped& operator=(const TWebpScoped&) = delete;
    T Value{};
};

int InitPicture(WebPPicture* picture) { return WebPPictureInit(picture); }
void InitData(WebPData* data) { WebPDataInit(data); }
void ClearData(WebPData* data) { WebPDataClear(data); }

using TWebpPicture = TWebpScoped<WebPPicture, InitPicture, WebPPictureFree>;
using TWebpMemory = TWebpScoped<WebPMemoryWriter, WebPMemoryWriterInit, WebPMemoryWriterClear>;
using TWebpData = TWebpScoped<WebPData, InitData, ClearData>;

// libwebp's progress hook is C: nothing may be thrown through it. What the
// watch throws is kept and rethrown once the encoder has returned.
struct TWebpProgress {
    const TEncodeWatch* Watch;
    // The picture's height, used to turn libwebp's percentage into a row count.
    int32_t Rows;
    // Stays null unless the hook caught something; EncodeWebp reads it to tell a stop by the watch
    // from an encoder error.
    std::exception_ptr Failure;
};

// Returning 0 makes libwebp abandon the encoding, so WebPEncode fails and EncodeWebp rethrows
// Failure. A report of 50 percent on 333 rows is passed on as row 166 of 333.
int OnWebpProgress(int percent, const WebPPicture* picture)
{
    auto* progress = static_cast<TWebpProgress*>(picture->user_data);
    try {
        if (progress->Watch->Cancelled()) throw ECancelled();
        if (progress->Watch->Progress)
            progress->Watch->Progress(int32_t(int64_t(progress->Rows) * percent / 100), progress->Rows);
        return 1;
    } catch (...) {
        progress->Failure = std::current_exception();
        return 0;
    }
}

const char* EncodeErrorText(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "the picture is too large for WebP";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "the picture's data is too large for WebP";
    default: return "cannot encode the picture";
    }
}

// The final 0 tells the mux not to copy: it keeps a pointer into bytes, which must therefore stay
// unchanged until WebPMuxAssemble has run.
void SetChunk(WebPMux* mux, const char* fourcc, const std::string& bytes)
{
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    if (WebPMuxSetChunk(mux, fourcc, &data, 0) != WEBP_MUX_OK)
        throw EFormatError(std::string("WebP: cannot add the ") + fourcc + " chunk");
}

// The encoded picture in a file with the metadata chunks (VP8X is made by the mux).
std::vector<uint8_t> WithMetadata(const WebPMemoryWriter& picture, const TPictureMetadata& metadata)
{
    // A profile that fails this test is left out without an error; the Exif and XMP blocks are
    // still written.
    const bool icc = IsRgbIccProfile(reinterpret_cast<const uint8_t*>(metadata.Icc.data()), metadata.Icc.size());
    // With nothing to add, the encoder's output is already a complete file and is returned as it
    // is.
    if (!icc && metadata.Exif.empty() && metadata.Xmp.empty())
        return std::vector<uint8_t>(picture.mem, picture.mem + picture.size);
    const TWebpMux mux(WebPMuxNew(), "WebP: cannot start the file writer");
    const WebPData image{picture.mem, picture.size};
    if (WebPMuxSetImage(mux.Get(), &image, 0) != WEBP_MUX_OK) throw EFormatError("WebP: cannot assemble the file");
    if (icc) SetChunk(mux.Get(), "ICCP", metadata.Icc);
    if (!metadata.Exif.empty()) SetChunk(mux.Get(), "EXIF", metadata.Exif);
    if (!metadata.Xmp.empty()) SetChunk(mux.Get(), "XMP ", metadata.Xmp);
    // WebPMuxAssemble allocates this buffer; it is copied into the result, then freed when the
    // scope ends.
    TWebpData file;
    if (WebPMuxAssemble(mux.Get(), &file.Value) != WEBP_MUX_OK) throw EFormatError("WebP: cannot assemble the file");
    return std::vector<uint8_t>(file.Value.bytes, file.Value.bytes + file.Value.size);
}

}  // namespace

// The order matters: the arguments are checked first, then the picture is imported, then the
// writer and the progress hook are attached, and only then does encoding start. Both hook targets
// are locals that must live until WebPEncode returns.
std::vector<uint8_t> EncodeWebp(const TBitmap& bitmap, int quality, bool lossless, const TPictureMetadata* metadata,
                                const TEncodeWatch& watch)
{
    Enforce<EFormatError>(!bitmap.Empty(), "cannot encode an empty picture as WebP");
    Enforce<EFormatError>(bitmap.Width() <= WEBP_MAX_DIMENSION && bitmap.Height() <= WEBP_MAX_DIMENSION,
                          "WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) +
                              " pixels a side; the picture is " + std::to_string(bitmap.Width()) + " x " +
                              std::to_string(bitmap.Height()));
    // Applies to lossless too, although the value is not used there: a lossless call with quality
    // 0 throws.
    Enforce<EFormatError>(quality >= 1 && quality <= 100, "WebP: the quality must be from 1 to 100");
    if (watch.Cancelled()) throw ECancelled();

    WebPConfig config;
    if (!WebPConfigInit(&config)) throw EFormatError("WebP: cannot start the encoder");
    // Lossless: quality is the effort, libwebp's default; lossy: the quality asked for.
    config.lossless = lossless ? 1 : 0;
    if (!lossless) config.quality = float(quality);
    if (!WebPValidateConfig(&config)) throw EFormatError("WebP: cannot start the encoder");

    TWebpPicture picture;
    WebPPicture& pic = picture.Value;
    pic.width = bitmap.Width();
    pic.height = bitmap.Height();
    // Must be set before the import, which reads it to decide whether to store the pixels as ARGB
    // or convert them to YUV.
    pic.use_argb = lossless ? 1 : 0;
    // Our words are B, G, R, unused in memory order: libwebp's BGRX.
    if (!WebPPictureImportBGRX(&pic, reinterpret_cast<const uint8_t*>(bitmap.Bits()), bitmap.Width() * 4))
        throw EFormatError("WebP: out of memory");
    TWebpMemory memory;
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &memory.Value;
    TWebpProgress progress{&watch, bitmap.Height(), nullptr};
    pic.progress_hook = OnWebpProgress;
    pic.user_data = &progress;
    // Failure is looked at first: a stop asked for by the hook also makes WebPEncode fail, and
    // would otherwise be reported as an encoding error instead of ECancelled or the watch's own
    // exception.
    if (!WebPEncode(&config, &pic)) {
        if (progress.Failure) std::rethrow_exception(progress.Failure);
        throw EFormatError(std::string("WebP: ") + EncodeErrorText(pic.error_code));
    }
    // libwebp's last report may fall short of 100 percent.
    watch.Rows(bitmap.Height(), bitmap.Height());
    // Either way the bytes are copied out before memory releases the encoder's buffer.
    return metadata ? WithMetadata(memory.Value, *metadata)
                    : std::vector<uint8_t>(memory.Value.mem, memory.Value.mem + memory.Value.size);
}

// Decodes no pixels, yet still needs the whole file: one cut short throws, even if its header is
// intact.
TWebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size)
{
    const TDemux demux = ParseWhole(data, size);
    const uint32_t flags = WebPDemuxGetI(demux.Get(), WEBP_FF_FORMAT_FLAGS);
    return TWebpHeader{int32_t(WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_WIDTH)),
                       int32_t(WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_HEIGHT)), (flags & ANIMATION_FLAG) != 0};
}

TBitmap DecodeWebp(const uint8_t* data, std::size_t size, TPictureMetadata* metadata, bool keepAlpha)
{
    // The size test comes first so that neither comparison reads past the end: the second one
    // covers bytes 8 to 11, hence the minimum of 12.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        throw EFormatError("not a WebP file (no RIFF WEBP signature)");
    const TDemux demux = ParseWhole(data, size);
    const uint32_t width = WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux.Get(), WEBP_FF_FORMAT_FLAGS);
    // The dimensions come from the file, so they are checked before any pixel memory is requested
    // for them.
    CheckBitmapSize(width, height);
    if (width == 0 || height == 0) throw EFormatError("WebP: the picture is empty");

    TBitmap bitmap;
    if (flags & ANIMATION_FLAG) {
        if (WebPDemuxGetI(demux.Get(), WEBP_FF_FRAME_COUNT) == 0)
            throw EFormatError("WebP: the animation has no frame");
        const TAnimDecoder decoder = OpenAnimation(data, size);
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // canvas points to memory owned by the decoder and is valid only while the decoder lives,
        // so the frame is copied out below, still inside this scope.
        if (!WebPAnimDecoderGetNext(decoder.Get(), &canvas, &timestamp) || !canvas)
            throw EFormatError("WebP: the first frame of the animation cannot be decoded");
        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        std::memcpy(bitmap.Bits(), canvas, bitmap.PixelCount() * 4);
    } else {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw EFormatError("WebP: cannot start the decoder");
        VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
        if (status != VP8_STATUS_OK) throw EFormatError(std::string("WebP: ") + StatusText(status));
        // The buffer below is sized from the canvas, while WebPDecode writes the picture's own
        // size; the two must agree for the rows to fit exactly.
        if (uint32_t(config.input.width) != width || uint32_t(config.input.height) != height)
            throw EFormatError("WebP: the picture's size differs from its canvas");
        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        // libwebp writes R, G, B, A bytes straight into the bitmap's words.
        config.output.colorspace = MODE_RGBA;
        // libwebp then neither allocates nor frees the pixels; the bitmap keeps ownership. For a
        // width of 100, the stride is 400 bytes.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(bitmap.Bits());
        config.output.u.RGBA.stride = int(width) * 4;
        config.output.u.RGBA.size = bitmap.PixelCount() * 4;
        status = WebPDecode(data, size, &config);
        // Done before the status is tested, so that it happens on success and failure alike; the
        // external pixels are left untouched.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) throw EFormatError(std::string("WebP: ") + StatusText(status));
    }
    // Up to here the words hold raw R, G, B, A bytes from either branch; they are converted in
    // place, and the bitmap must not be used as ordinary pixels before this.
    RgbaBytesToWords(bitmap.Bits(), bitmap.PixelCount(), keepAlpha);

    if (metadata) {
        // Each field is overwritten, so a chunk missing from the file clears whatever the caller
        // had there. This happens only after the pixels have decoded; on a decoding error metadata
        // stays as it was.
        metadata->Icc = Chunk(demux.Get(), "ICCP");
        metadata->Exif = ExifFromTiffHeader(Chunk(demux.Get(), "EXIF"));
        metadata->Xmp = Chunk(demux.Get(), "XMP ");
    }
    return bitmap;
}

}  // namespace velmora
