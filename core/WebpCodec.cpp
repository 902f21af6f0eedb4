/*
 * Decodes a WebP file held in memory into a bitmap, or reads just its canvas size and animation
 * flag. The container is parsed first, which gives the size, the flags and the metadata chunks;
 * the flags then choose between the animation decoder and the still decoder. Both deliver R, G, B,
 * A bytes, so one conversion to the bitmap's words serves both paths. The libwebp handles sit in
 * small owner classes, so they are released when an exception leaves a function. They refer to the
 * caller's bytes without copying them, so those must stay valid throughout.
 */
#include "WebpCodec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>

#include "Error.h"

namespace velmora {

namespace {

// Owns a demuxer for a completely parsed file. Copying is disabled because two owners would delete
// the same handle.
class TDemux {
public:
    TDemux(const uint8_t* data, std::size_t size)
    {
        const WebPData webp{data, size};
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        // The partial variant reports how far parsing got, which lets a truncated file be told
        // from a damaged one. It can also return a demuxer for an incomplete file, hence the check
        // for the done state.
        FDemux = WebPDemuxPartial(&webp, &state);
        if (!FDemux || state != WEBP_DEMUX_DONE) {
            // The destructor does not run when the constructor throws, so the handle is released
            // here. Deleting null is allowed.
            WebPDemuxDelete(FDemux);
            FDemux = nullptr;
            if (state == WEBP_DEMUX_PARSED_HEADER || state == WEBP_DEMUX_PARSING_HEADER)
                throw EFormatError("WebP: the file is truncated");
            throw EFormatError("WebP: the file is damaged or not a WebP file");
        }
    }
    ~TDemux() { WebPDemuxDelete(FDemux); }
    TDemux(const TDemux&) = delete;
    TDemux& operator=(const TDemux&) = delete;
    WebPDemuxer* Get() const { return FDemux; }

private:
    WebPDemuxer* FDemux = nullptr;
};

// Returns a copy of the first chunk with this four-character code, so the result does not depend
// on the demuxer's lifetime. An absent chunk gives an empty string.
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

// Owns an animation decoder, together with the canvas memory it hands out.
class TAnimDecoder {
public:
    TAnimDecoder(const uint8_t* data, std::size_t size)
    {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) throw EFormatError("WebP: cannot start the decoder");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        const WebPData webp{data, size};
        FDecoder = WebPAnimDecoderNew(&webp, &options);
        if (!FDecoder) throw EFormatError("WebP: the animation is damaged");
    }
    ~TAnimDecoder() { WebPAnimDecoderDelete(FDecoder); }
    TAnimDecoder(const TAnimDecoder&) = delete;
    TAnimDecoder& operator=(const TAnimDecoder&) = delete;
    WebPAnimDecoder* Get() const { return FDecoder; }

private:
    WebPAnimDecoder* FDecoder = nullptr;
};

}  // namespace

// Decodes no pixels, yet needs the whole file, since TDemux rejects one that is cut short.
TWebpHeader ReadWebpHeader(const uint8_t* data, std::size_t size)
{
    const TDemux demux(data, size);
    const uint32_t flags = WebPDemuxGetI(demux.Get(), WEBP_FF_FORMAT_FLAGS);
    return TWebpHeader{int32_t(WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_WIDTH)),
                       int32_t(WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_HEIGHT)), (flags & ANIMATION_FLAG) != 0};
}

TBitmap DecodeWebp(const uint8_t* data, std::size_t size, TPictureMetadata* metadata)
{
    // The signature is RIFF, four bytes of length, then WEBP: 12 bytes. The size test comes first
    // so that the comparisons stay inside the data.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        throw EFormatError("not a WebP file (no RIFF WEBP signature)");
    const TDemux demux(data, size);
    const uint32_t width = WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t height = WebPDemuxGetI(demux.Get(), WEBP_FF_CANVAS_HEIGHT);
    const uint32_t flags = WebPDemuxGetI(demux.Get(), WEBP_FF_FORMAT_FLAGS);
    CheckBitmapSize(width, height);
    if (width == 0 || height == 0) throw EFormatError("WebP: the picture is empty");

    TBitmap bitmap;
    if (flags & ANIMATION_FLAG) {
        if (WebPDemuxGetI(demux.Get(), WEBP_FF_FRAME_COUNT) == 0)
            throw EFormatError("WebP: the animation has no frame");
        TAnimDecoder decoder(data, size);
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // The canvas is the full composed picture, not just the frame's own rectangle. It belongs
        // to the decoder, so it is copied before the decoder goes out of scope.
        if (!WebPAnimDecoderGetNext(decoder.Get(), &canvas, &timestamp) || !canvas)
            throw EFormatError("WebP: the first frame of the animation cannot be decoded");
        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        std::memcpy(bitmap.Bits(), canvas, bitmap.PixelCount() * 4);
    } else {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw EFormatError("WebP: cannot start the decoder");
        VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
        if (status != VP8_STATUS_OK) throw EFormatError(std::string("WebP: ") + StatusText(status));
        // The bitmap is sized from the container's canvas but filled from the picture stream, so
        // the two must agree.
        if (uint32_t(config.input.width) != width || uint32_t(config.input.height) != height)
            throw EFormatError("WebP: the picture's size differs from its canvas");
        bitmap.SetSizeUninitialized(int32_t(width), int32_t(height));
        // libwebp writes R, G, B, A bytes straight into the bitmap's words.
        config.output.colorspace = MODE_RGBA;
        // With external memory libwebp allocates no pixel buffer and writes within the given
        // stride and size. Rows have no padding: a width of 100 gives a stride of 400 bytes.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(bitmap.Bits());
        config.output.u.RGBA.stride = int(width) * 4;
        config.output.u.RGBA.size = bitmap.PixelCount() * 4;
        status = WebPDecode(data, size, &config);
        // Runs before the status check so that a failed decode is cleaned up too. It leaves
        // external memory alone, so the bitmap keeps its pixels.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) throw EFormatError(std::string("WebP: ") + StatusText(status));
    }
    RgbaBytesToWords(bitmap.Bits(), bitmap.PixelCount());

    // Filled only after the pixels have decoded, so a decoding error leaves the caller's metadata
    // untouched.
    if (metadata) {
        metadata->Icc = Chunk(demux.Get(), "ICCP");
        metadata->Exif = ExifFromTiffHeader(Chunk(demux.Get(), "EXIF"));
        metadata->Xmp = Chunk(demux.Get(), "XMP ");
    }
    return bitmap;
}

}  // namespace velmora
