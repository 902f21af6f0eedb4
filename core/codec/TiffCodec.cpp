#include "codec/TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ByteView.h"
#include "base/Error.h"
#include "metadata/Orientation.h"
#include "metadata/TiffDirectory.h"

namespace velmora {

namespace {

// libtiff's own buffers (a strip, a tile, a tag's array) stay below this.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(256) << 20;

// The file in memory as libtiff's client I/O sees it: reads from Data, writes to Out.
struct TTiffStream {
    TTiffStream() = default;
    TTiffStream(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    const uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::vector<uint8_t>* Out = nullptr;
    uint64_t At = 0;
    std::string FirstError;
};

std::size_t StreamSize(const TTiffStream& s) { return s.Out ? s.Out->size() : s.Size; }

tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t length)
{
    auto& s = *static_cast<TTiffStream*>(handle);
    const uint8_t* data = s.Out ? s.Out->data() : s.Data;
    const std::size_t size = StreamSize(s);
    if (length <= 0 || s.At >= size) return 0;
    const std::size_t n = std::min<uint64_t>(uint64_t(length), size - s.At);
    std::memcpy(buffer, data + s.At, n);
    s.At += n;
    return tmsize_t(n);
}

tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t length)
{
    auto& s = *static_cast<TTiffStream*>(handle);
    if (!s.Out || length < 0) return -1;
    const std::size_t n = std::size_t(length);
    if (s.At > s.Out->size()) s.Out->resize(std::size_t(s.At), 0);
    if (s.At + n > s.Out->size()) s.Out->resize(std::size_t(s.At + n));
    std::memcpy(s.Out->data() + s.At, buffer, n);
    s.At += n;
    return length;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence)
{
    auto& s = *static_cast<TTiffStream*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s.At;
    else if (whence == SEEK_END)
        base = StreamSize(s);
    // Offsets come from the file; an absurd one is refused rather than wrapped.
    if (offset > (uint64_t(1) << 62) || base > (uint64_t(1) << 62)) return toff_t(-1);
    s.At = base + offset;
    return s.At;
}

int StreamClose(thandle_t) { return 0; }
toff_t StreamSizeProc(thandle_t handle) { return StreamSize(*static_cast<TTiffStream*>(handle)); }
// A file being read is already in memory: libtiff reads it in place, as it
// would a mapped file. libtiff's own reads of unmapped uncompressed tiles
// refuse any tile whose size is not a multiple of 1024 bytes (its buffer is
// rounded up, then compared with the tile size), so mapping is also what
// lets such tiles be read.
int MapInput(thandle_t handle, void** base, toff_t* size)
{
    auto& s = *static_cast<TTiffStream*>(handle);
    if (s.Out || !s.Data) return 0;
    *base = const_cast<uint8_t*>(s.Data);  // libtiff never writes to a file opened for reading
    *size = s.Size;
    return 1;
}
void UnmapNothing(thandle_t, void*, toff_t) {}

int KeepFirstError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto& s = *static_cast<TTiffStream*>(user);
    if (s.FirstError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        s.FirstError = text;
        for (char& c : s.FirstError)
            if (c == '\n' || c == '\r') c = ' ';
        // Messages that name the file start with its (empty) name and a colon.
        if (s.FirstError.rfind(": ", 0) == 0) s.FirstError.erase(0, 2);
    }
    return 1;  // handled: libtiff's global handler (stderr) is not called
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// An open TIFF, closed on every path.
class TTiffFile {
public:
    TTiffFile(TTiffStream& stream, const char* mode)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) throw EFormatError("TIFF: cannot start the codec");
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &stream);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        FTiff = TIFFClientOpenExt("", mode, &stream, StreamRead, StreamWrite, StreamSeek, StreamClose, StreamSizeProc,
                                  MapInput, UnmapNothing, options);
        TIFFOpenOptionsFree(options);
        if (!FTiff)
            throw EFormatError("TIFF: " +
                               (stream.FirstError.empty() ? std::string("cannot read the file") : stream.FirstError));
    }
    ~TTiffFile()
    {
        if (FTiff) TIFFClose(FTiff);
    }
    TTiffFile(const TTiffFile&) = delete;
    TTiffFile& operator=(const TTiffFile&) = delete;
    TIFF* Get() const { return FTiff; }
    // Closes now (a write's last flush). TIFFClose reports nothing; a failed
    // flush reaches the stream's FirstError, which the writer checks after.
    void Close()
    {
        TIFFClose(FTiff);
        FTiff = nullptr;
    }

private:
    TIFF* FTiff = nullptr;
};

std::string TiffError(const TTiffStream& stream, const std::string& fallback)
{
    return "TIFF: " + (stream.FirstError.empty() ? fallback : stream.FirstError);
}

void PutBe16(std::string& out, uint32_t v)
{
    out.push_back(char(v >> 8));
    out.push_back(char(v));
}
void PutBe32(std::string& out, uint32_t v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v);
}

// One Photoshop image resource (IPTC-NAA, 0x0404) around raw IPTC records.
std::string IptcAsImageResource(const uint8_t* records, std::size_t size)
{
    std::string out = "8BIM";
    PutBe16(out, 0x0404);
    PutBe16(out, 0);  // empty name, padded to even
    PutBe32(out, uint32_t(size));
    out.append(reinterpret_cast<const char*>(records), size);
    if (size % 2) out.push_back('\0');
    return out;
}

std::string RichTiffIptc(const uint8_t* data, std::size_t size);

void CollectMetadata(TIFF* tiff, const uint8_t* data, std::size_t size, TPictureMetadata& metadata)
{
    uint32_t count = 0;
    void* block = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &block) && block && count > 0)
        metadata.Icc.assign(static_cast<const char*>(block), count);
    count = 0, block = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &count, &block) && block && count > 0)
        metadata.Xmp.assign(static_cast<const char*>(block), count);
    count = 0, block = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOSHOP, &count, &block) && block && count > 0) {
        metadata.Iptc.assign(static_cast<const char*>(block), count);
    } else {
        // RichTIFFIPTC is taken from the file, not from libtiff: writers store
        // it as LONG or UNDEFINED, and libtiff byte-swaps the LONG ones of a
        // big-endian file (and counted them in words before 4.4).
        const std::string records = RichTiffIptc(data, size);
        if (!records.empty())
            metadata.Iptc = IptcAsImageResource(reinterpret_cast<const uint8_t*>(records.data()), records.size());
    }
    metadata.Exif = ExtractTiffExif(data, size);
}

// ---- 16-bit CMYK and grey ------------------------------------------------------------
//
// libtiff's RGBA reader has no 16-bit separated path, and its 16-bit grey
// path keeps the high byte (0x00FF becomes 0, 0xFF00 255) and drops alpha,
// so these pictures are read here: each sample rounded to 8 bits as libtiff
// rounds its 16-bit RGB (Sample16To8), then CMYK turned to RGB exactly as its
// 8-bit CMYK path does (no ink is 0; r = (255 - k) * (255 - c) div 255), so
// a 16-bit picture gives the pixels of its 8-bit twin. CMYK's extra samples
// are left out, as that path leaves them. The raster comes out as libtiff's
// does: R in the low byte, alpha in the high one, rows as stored.

// A strip or tile buffer; sizes libtiff cannot compute (0) or absurd ones are refused.
std::vector<uint16_t> SampleBuffer(tmsize_t bytes)
{
    if (bytes <= 0 || bytes > kMaxSingleAllocation) throw EFormatError("TIFF: a strip or tile has an unusable size");
    return std::vector<uint16_t>(std::size_t(bytes + 1) / 2);
}

// Copies samples of each pixel of a block (rows of pitch samples, step
// samples from one pixel to the next) into the bytes of the raster's words:
// byte c of a word holds sample c, rounded to 8 bits.
struct TSampleBlock {
    const uint16_t* Samples;
    std::size_t Pitch, Step;
    uint32_t X, Y, Columns, Rows;
};
// With low given, the samples are kept whole: the upper byte goes to raster,
// the lower to low.
void PutSamples(const TSampleBlock& block, int first, int count, TBitmap& raster, TBitmap* low)
{
    for (uint32_t row = 0; row < block.Rows; ++row) {
        uint32_t* out = raster.ScanLine(int32_t(block.Y + row)) + block.X;
        uint32_t* lowOut = low ? low->ScanLine(int32_t(block.Y + row)) + block.X : nullptr;
        const uint16_t* in = block.Samples + std::size_t(row) * block.Pitch;
        for (uint32_t x = 0; x < block.Columns; ++x, in += block.Step)
            for (int i = 0; i < count; ++i) {
                const int shift = 8 * (first + i);
                if (lowOut) {
                    out[x] |= uint32_t(in[i] >> 8) << shift;
                    lowOut[x] |= uint32_t(in[i] & 0xFF) << shift;
                } else {
                    out[x] |= uint32_t(Sample16To8(in[i])) << shift;
                }
            }
    }
}

// The first used (1 to 4) samples of every pixel of a 16-bit picture, from
// strips or tiles, contiguous or one plane per sample; rounded to 8 bits, or
// whole with low given (PutSamples).
void ReadSixteenBitSamples(TIFF* tiff, const TTiffStream& stream, TBitmap& raster, int used, TBitmap* low = nullptr)
{
    uint16_t samples = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (samples < used) throw EFormatError("TIFF: a picture with " + std::to_string(samples) + " samples per pixel");
    const bool contig = planar == PLANARCONFIG_CONTIG;
    const int planes = contig ? 1 : used;
    const std::size_t step = contig ? samples : 1;
    const int perPlane = contig ? used : 1;
    const uint32_t width = uint32_t(raster.Width()), height = uint32_t(raster.Height());
    std::fill(raster.Bits(), raster.Bits() + raster.PixelCount(), 0u);
    if (low) std::fill(low->Bits(), low->Bits() + low->PixelCount(), 0u);
    auto fail = [&]() { return EFormatError(TiffError(stream, "the picture data cannot be read")); };

    if (TIFFIsTiled(tiff)) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        if (tileWidth == 0 || tileHeight == 0) throw EFormatError("TIFF: the tiles are empty");
        std::vector<uint16_t> tile = SampleBuffer(TIFFTileSize(tiff));
        const uint64_t need = uint64_t(tileWidth) * tileHeight * step * 2;
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < height; y += tileHeight)
                for (uint32_t x = 0; x < width; x += tileWidth) {
                    const tmsize_t got = TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, uint16_t(plane)),
                                                             tile.data(), tmsize_t(tile.size() * 2));
                    if (got < 0 || uint64_t(got) < need) throw fail();
                    PutSamples({tile.data(), tileWidth * step, step, x, y, std::min(tileWidth, width - x),
                                std::min(tileHeight, height - y)},
                               plane, perPlane, raster, low);
                }
    } else {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
        std::vector<uint16_t> strip = SampleBuffer(TIFFStripSize(tiff));
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < height; y += rowsPerStrip) {
                const uint32_t rows = std::min(rowsPerStrip, height - y);
                const tmsize_t got = TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, uint16_t(plane)),
                                                          strip.data(), tmsize_t(strip.size() * 2));
                if (got < 0 || uint64_t(got) < uint64_t(rows) * width * step * 2) throw fail();
                PutSamples({strip.data(), width * step, step, 0, y, width, rows}, plane, perPlane, raster, low);
            }
    }
}

// C, M, Y, K bytes to R, G, B as libtiff's 8-bit CMYK path: the division truncates.
void CmykToRgba(TBitmap& raster)
{
    for (std::size_t i = 0, n = raster.PixelCount(); i < n; ++i) {
        const uint32_t inks = raster.Bits()[i];
        const uint32_t k = 255 - (inks >> 24);
        const uint32_t r = k * (255 - (inks & 0xFF)) / 255;
        const uint32_t g = k * (255 - ((inks >> 8) & 0xFF)) / 255;
        const uint32_t b = k * (255 - ((inks >> 16) & 0xFF)) / 255;
        raster.Bits()[i] = 0xFF000000u | (b << 16) | (g << 8) | r;
    }
}

// What the first extra sample is, by libtiff's rule: alpha only when said so.
uint16_t AlphaKind(TIFF* tiff)
{
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds);
    if (count == 0 || !kinds) return EXTRASAMPLE_UNSPECIFIED;
    return kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA ? kinds[0]
                                                                                    : EXTRASAMPLE_UNSPECIFIED;
}

// Grey in byte 0 (alpha in byte 1 when given) to grey R, G, B with
// associated alpha; unassociated alpha is premultiplied as libtiff
// premultiplies RGB: (c * a + 127) div 255.
void GreyToRgba(TBitmap& raster, bool whiteIsZero, uint16_t alpha)
{
    for (std::size_t i = 0, n = raster.PixelCount(); i < n; ++i) {
        const uint32_t word = raster.Bits()[i];
        const uint32_t a = alpha == EXTRASAMPLE_UNSPECIFIED ? 255 : (word >> 8) & 0xFF;
        uint32_t grey = whiteIsZero ? 255 - (word & 0xFF) : word & 0xFF;
        if (alpha == EXTRASAMPLE_UNASSALPHA) grey = (grey * a + 127) / 255;
        raster.Bits()[i] = (a << 24) | (grey << 16) | (grey << 8) | grey;
    }
}

// The Orientation tag, 1 when absent or outside 1-8.
int StoredOrientation(TIFF* tiff)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT ? ORIENTATION_TOPLEFT : orientation;
}

}  // namespace

TTiffHeader ReadTiffHeader(const uint8_t* data, std::size_t size)
{
    TTiffStream stream(data, size);
    TTiffFile file(stream, "r");
    uint32_t width = 0, height = 0;
    TIFFGetField(file.Get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file.Get(), TIFFTAG_IMAGELENGTH, &height);
    return TTiffHeader{int32_t(std::min<uint32_t>(width, INT32_MAX)), int32_t(std::min<uint32_t>(height, INT32_MAX)),
                       StoredOrientation(file.Get())};
}

TBitmap DecodeTiff(const uint8_t* data, std::size_t size, TPictureMetadata* metadata, bool keepAlpha)
{
    TTiffStream stream(data, size);
    TTiffFile file(stream, "r");
    TIFF* tiff = file.Get();
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        throw EFormatError(TiffError(stream, "the picture has no width or height"));
    if (width == 0 || height == 0)
        throw EFormatError("TIFF: the picture is empty (" + std::to_string(width) + " x " + std::to_string(height) +
                           ")");
    CheckBitmapSize(width, height);

    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tiff, reason)) throw EFormatError(std::string("TIFF: ") + reason);

    TBitmap bitmap(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // libtiff writes one uint32 per pixel, R in the low byte: the same bytes
    // in memory as R, G, B, A.
    // The raster is read as stored (asking for the file's own orientation
    // makes libtiff flip nothing) and turned upright here: libtiff's own
    // turning only flips, so it would leave the transposed orientations 5-8
    // sideways.
    const int orientation = StoredOrientation(tiff);
    // Errors libtiff recovered from while reading the directory (a tag with
    // a bad value, such as Orientation 0 or 9, is left out) do not stop the
    // picture; errors while decoding the pixels do.
    stream.FirstError.clear();
    uint16_t photometric = 0, bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const uint16_t alpha = samples >= 2 ? AlphaKind(tiff) : EXTRASAMPLE_UNSPECIFIED;
    if (photometric == PHOTOMETRIC_SEPARATED && bits == 16) {
        ReadSixteenBitSamples(tiff, stream, bitmap, 4);
        CmykToRgba(bitmap);
    } else if (grey && bits == 16) {
        ReadSixteenBitSamples(tiff, stream, bitmap, alpha == EXTRASAMPLE_UNSPECIFIED ? 1 : 2);
        GreyToRgba(bitmap, photometric == PHOTOMETRIC_MINISWHITE, alpha);
    } else if (!TIFFReadRGBAImageOriented(tiff, width, height, bitmap.Bits(), orientation, 1)) {
        throw EFormatError(TiffError(stream, "the picture data cannot be read"));
    }
    if (!stream.FirstError.empty()) throw EFormatError(TiffError(stream, ""));
    // Associated alpha, as libtiff hands it over (it premultiplies unassociated
    // alpha itself): over white each channel becomes c + (255 - a). Its 8-bit
    // contiguous grey path is the exception: it hands unassociated grey over
    // unpremultiplied, so that is premultiplied here.
    const bool straightGrey = grey && bits == 8 && samples == 2 && planar == PLANARCONFIG_CONTIG &&
                              alpha == EXTRASAMPLE_UNASSALPHA;
    uint32_t* words = bitmap.Bits();
    for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
        uint32_t abgr = words[i];
        const uint32_t a = abgr >> 24;
        if (straightGrey) {
            const uint32_t value = ((abgr & 0xFF) * a + 127) / 255;
            abgr = (a << 24) | (value << 16) | (value << 8) | value;
        }
        const uint32_t lift = 255 - a;
        const uint32_t r = std::min<uint32_t>(255, (abgr & 0xFF) + lift);
        const uint32_t g = std::min<uint32_t>(255, ((abgr >> 8) & 0xFF) + lift);
        const uint32_t b = std::min<uint32_t>(255, ((abgr >> 16) & 0xFF) + lift);
        words[i] = (keepAlpha ? a << 24 : 0) | (r << 16) | (g << 8) | b;
    }
    ApplyExifOrientation(bitmap, orientation);
    if (metadata) CollectMetadata(tiff, data, size, *metadata);
    return bitmap;
}

namespace {

// An RGB TIFF of `depth`-bit samples, deflate with the horizontal predictor;
// fill(y, row) writes row y's samples.
template <class Sample, class Fill>
std::vector<uint8_t> EncodeTiffRows(int32_t width, int32_t height, const TPictureMetadata* metadata,
                                    const TEncodeWatch& watch, Fill fill)
{
    std::vector<uint8_t> out;
    TTiffStream stream;
    stream.Out = &out;
    {
        TTiffFile file(stream, "w");
        TIFF* tiff = file.Get();
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, int(8 * sizeof(Sample)));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, uint32_t(-1)));
        // The picture is RGB: a grey or CMYK profile would describe colours it does not hold.
        if (metadata && IsRgbIccProfile(reinterpret_cast<const uint8_t*>(metadata->Icc.data()), metadata->Icc.size()))
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(metadata->Icc.size()), metadata->Icc.data());
        if (metadata && !metadata->Xmp.empty())
            TIFFSetField(tiff, TIFFTAG_XMLPACKET, uint32_t(metadata->Xmp.size()), metadata->Xmp.data());
        std::vector<Sample> row(std::size_t(width) * 3);
        for (int32_t y = 0; y < height; ++y) {
            fill(y, row.data());
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0)
                throw EFormatError(TiffError(stream, "cannot encode the picture"));
            watch.Rows(y + 1, height);
        }
        if (!TIFFWriteDirectory(tiff)) throw EFormatError(TiffError(stream, "cannot finish the file"));
        file.Close();
    }
    if (!stream.FirstError.empty()) throw EFormatError(TiffError(stream, ""));
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeTiff(const TBitmap& bitmap, const TPictureMetadata* metadata, const TEncodeWatch& watch)
{
    Enforce<EFormatError>(!bitmap.Empty(), "cannot encode an empty picture as TIFF");
    return EncodeTiffRows<uint8_t>(bitmap.Width(), bitmap.Height(), metadata, watch, [&](int32_t y, uint8_t* row) {
        WordsToRgbBytes(bitmap.ScanLine(y), std::size_t(bitmap.Width()), row);
    });
}

std::vector<uint8_t> EncodeTiffDeep(const TDeepBitmap& bitmap, const TPictureMetadata* metadata,
                                    const TEncodeWatch& watch)
{
    Enforce<EFormatError>(!bitmap.Empty(), "cannot encode an empty picture as TIFF");
    return EncodeTiffRows<uint16_t>(bitmap.Width(), bitmap.Height(), metadata, watch, [&](int32_t y, uint16_t* row) {
        const uint32_t* high = bitmap.High.ScanLine(y);
        const uint32_t* low = bitmap.Low.ScanLine(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x, row += 3)
            for (int c = 0; c < 3; ++c) row[c] = uint16_t(DeepChannel(high[x], low[x], c));
    });
}

TDeepBitmap DecodeTiffDeep(const uint8_t* data, std::size_t size)
{
    TTiffStream stream(data, size);
    TTiffFile file(stream, "r");
    TIFF* tiff = file.Get();
    TDeepBitmap deep;
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, bits = 0, samples = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
    // Only what DecodeTiff reads as the same colours: 16-bit RGB and grey.
    if (bits != 16 || format != SAMPLEFORMAT_UINT || !(grey || rgb) || width == 0 || height == 0) return deep;
    CheckBitmapSize(width, height);
    const uint16_t alpha = samples >= (rgb ? 4 : 2) ? AlphaKind(tiff) : EXTRASAMPLE_UNSPECIFIED;
    const int used = (rgb ? 3 : 1) + (alpha == EXTRASAMPLE_UNSPECIFIED ? 0 : 1);
    deep.SetSizeUninitialized(int32_t(width), int32_t(height));
    stream.FirstError.clear();
    ReadSixteenBitSamples(tiff, stream, deep.High, used, &deep.Low);
    if (!stream.FirstError.empty()) throw EFormatError(TiffError(stream, ""));
    // Byte c of the planes' words now holds sample c: R, G, B (or grey), then alpha.
    for (std::size_t i = 0, n = deep.High.PixelCount(); i < n; ++i) {
        const uint32_t high = deep.High.Bits()[i], low = deep.Low.Bits()[i];
        auto sample = [&](int s) { return (((high >> (8 * s)) & 0xFF) << 8) | ((low >> (8 * s)) & 0xFF); };
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = sample(rgb ? k : 0);
        if (photometric == PHOTOMETRIC_MINISWHITE) c[0] = c[1] = c[2] = 65535 - c[0];
        if (alpha != EXTRASAMPLE_UNSPECIFIED) {
            const uint32_t a = sample(used - 1);
            for (uint32_t& v : c)
                v = alpha == EXTRASAMPLE_ASSOCALPHA ? std::min<uint32_t>(65535, v + (65535 - a))
                                                    : FlattenOverWhite16(v, a);
        }
        SplitDeepPixel(c[0], c[1], c[2], deep.High.Bits()[i], deep.Low.Bits()[i]);
    }
    const int orientation = StoredOrientation(tiff);
    ApplyExifOrientation(deep.High, orientation);
    ApplyExifOrientation(deep.Low, orientation);
    return deep;
}

// ---- Exif of a TIFF file ---------------------------------------------------------

namespace {

// The view of a classic TIFF's bytes in the order its header names.
TByteView TiffView(const uint8_t* data, std::size_t size)
{
    return TByteView(data, size, size >= 2 && data[0] == 'I' ? TByteOrder::Little : TByteOrder::Big, "TIFF file");
}

uint32_t TypeSize(uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11:
    case 13: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
    }
}

struct TExifEntry {
    uint32_t Tag, Type, Count;
    std::string Value;  // count * size bytes, in the file's byte order
};

// The entries of the directory at offset whose tags pass the filter; values
// that do not fit the file, or of unknown types, are left out. A directory
// that does not fit the file gives no entries: what it holds is not carried.
template <class Filter>
std::vector<TExifEntry> ReadDirectory(const TByteView& bytes, uint64_t offset, Filter keep)
{
    std::vector<TExifEntry> entries;
    uint16_t count = 0;
    uint64_t walked = 0;
    try {
        WalkIfd(bytes, offset, "a directory", "a directory entry", count, walked, [&](uint64_t at, uint16_t tag) {
            TExifEntry entry{tag, bytes.U16(at + 2), bytes.U32(at + 4), {}};
            if (!keep(entry.Tag)) return true;
            const uint64_t length = uint64_t(TypeSize(entry.Type)) * entry.Count;
            if (length == 0 || length > (1u << 20)) return true;
            const uint64_t valueAt = length <= 4 ? at + 8 : bytes.U32(at + 8);
            if (!bytes.Has(valueAt, length)) return true;
            entry.Value.assign(reinterpret_cast<const char*>(bytes.Span(valueAt, length)), std::size_t(length));
            entries.push_back(std::move(entry));
            return true;
        });
    } catch (const EReadError&) {
        return {};
    }
    return entries;
}

// The IPTC records of IPTC-NAA (RichTIFFIPTC) in IFD0, in file order whatever
// type the entry says; "" when absent, or when the file is a BigTIFF.
std::string RichTiffIptc(const uint8_t* data, std::size_t size)
{
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return "";
    const TByteView bytes = TiffView(data, size);
    if (bytes.U16(2) != 42) return "";
    constexpr uint32_t kRichTiffIptc = 33723;
    const std::vector<TExifEntry> entries = ReadDirectory(bytes, bytes.U32(4),
                                                          [](uint32_t tag) { return tag == kRichTiffIptc; });
    return entries.empty() ? "" : entries.front().Value;
}

}  // namespace

std::string ExtractTiffExif(const uint8_t* data, std::size_t size)
{
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))) return "";
    const TByteView bytes = TiffView(data, size);
    if (bytes.U16(2) != 42) return "";  // BigTIFF and others: not carried
    constexpr uint32_t kExifPointer = 34665;
    // Orientation (274) stays behind: the reader has turned the picture upright already.
    static const uint32_t kIfd0Tags[] = {271, 272, 282, 283, 296, 305, 306, 315, 33432};
    std::vector<TExifEntry> ifd0 = ReadDirectory(bytes, bytes.U32(4), [&](uint32_t tag) {
        return tag == kExifPointer || std::find(std::begin(kIfd0Tags), std::end(kIfd0Tags), tag) != std::end(kIfd0Tags);
    });
    auto pointer = std::find_if(ifd0.begin(), ifd0.end(), [](const TExifEntry& e) { return e.Tag == kExifPointer; });
    if (pointer == ifd0.end() || pointer->Value.size() != 4) return "";
    const uint64_t exifAt = TByteView(reinterpret_cast<const uint8_t*>(pointer->Value.data()), 4, bytes.Order()).U32(0);
    ifd0.erase(pointer);
    // Sub-directories inside the Exif directory (interoperability) are not followed.
    const std::vector<TExifEntry> exif = ReadDirectory(bytes, exifAt, [](uint32_t tag) { return tag != 40965; });

    // Lay out: header, IFD0 (its entries plus the Exif pointer), Exif IFD, then all long values.
    std::string out(data, data + 4);  // byte order and 42
    auto put16 = [&](uint32_t v) {
        uint8_t field[2];
        StoreU16(field, v, bytes.Order());
        out.append(reinterpret_cast<const char*>(field), 2);
    };
    auto put32 = [&](uint32_t v) {
        uint8_t field[4];
        StoreU32(field, v, bytes.Order());
        out.append(reinterpret_cast<const char*>(field), 4);
    };
    const uint32_t ifd0At = 8;
    const uint32_t ifd0Size = 2 + 12 * uint32_t(ifd0.size() + 1) + 4;
    const uint32_t exifIfdAt = ifd0At + ifd0Size;
    const uint32_t exifIfdSize = 2 + 12 * uint32_t(exif.size()) + 4;
    uint32_t valuesAt = exifIfdAt + exifIfdSize;
    std::string values;
    auto putEntry = [&](const TExifEntry& e) {
        put16(e.Tag), put16(e.Type), put32(e.Count);
        if (e.Value.size() <= 4) {
            std::string inline4 = e.Value;
            inline4.resize(4, '\0');
            out += inline4;
        } else {
            put32(valuesAt + uint32_t(values.size()));
            values += e.Value;
            if (values.size() % 2) values.push_back('\0');
        }
    };
    put32(ifd0At);
    // IFD0 entries stay in ascending tag order with the pointer among them.
    std::vector<TExifEntry> first = ifd0;
    first.push_back(TExifEntry{kExifPointer, 4, 1, {}});
    std::sort(first.begin(), first.end(), [](const TExifEntry& a, const TExifEntry& b) { return a.Tag < b.Tag; });
    put16(uint32_t(first.size()));
    for (const TExifEntry& e : first) {
        if (e.Tag == kExifPointer) {
            put16(e.Tag), put16(4), put32(1), put32(exifIfdAt);
        } else {
            putEntry(e);
        }
    }
    put32(0);
    put16(uint32_t(exif.size()));
    for (const TExifEntry& e : exif) putEntry(e);
    put32(0);
    return out + values;
}

}  // namespace velmora
