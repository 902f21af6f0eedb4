/*
 * Turns a picture in memory into the bytes of one file format by passing it to that format's
 * encoder. Saving runs from SavePictureFile through the format-only overload, which fills in
 * options, to the switch in the options overload. Pictures of 16 bits a channel go their own way,
 * to PNG or TIFF alone.
 */
#include "codec/PictureWriter.h"

#include "base/Error.h"
#include "base/SafeFile.h"
#include "codec/Bmp.h"
#include "codec/HeifCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "codec/WebpCodec.h"

namespace velmora {

std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, const TResultFileOptions& options,
                                   const TPictureMetadata* metadata)
{
    EnforceWritable(options.Format);
    const TEncodeWatch watch{options.Cancel, options.Progress};
    switch (options.Format) {
    case TPictureFormat::Jpeg: return EncodeJpeg(bitmap, options.Quality, watch);
    case TPictureFormat::Png: return EncodePng(bitmap, metadata, watch);
    case TPictureFormat::Tiff: return EncodeTiff(bitmap, metadata, watch);
    case TPictureFormat::Webp: return EncodeWebp(bitmap, options.Quality, options.Lossless, metadata, watch);
    // BMP, like JPEG above, is encoded without the metadata, so a caller's profile, Exif and XMP
    // are dropped here.
    case TPictureFormat::Bmp: return WriteBmp(bitmap, watch);
    case TPictureFormat::Avif: return EncodeAvif(bitmap, options.Quality, metadata, watch);
    case TPictureFormat::Heif: break;
    }
    throw EFormatError("cannot write this format");  // not reached: refused above
}

std::vector<uint8_t> EncodeDeepPicture(const TDeepBitmap& bitmap, const TResultFileOptions& options,
                                       const TPictureMetadata* metadata)
{
    const TEncodeWatch watch{options.Cancel, options.Progress};
    if (options.Format == TPictureFormat::Png) return EncodePngDeep(bitmap, metadata, watch);
    if (options.Format == TPictureFormat::Tiff) return EncodeTiffDeep(bitmap, metadata, watch);
    throw EFormatError("only PNG and TIFF hold 16 bits a channel");
}

std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, TPictureFormat format, const TPictureMetadata* metadata)
{
    // Must come before the delegation: the switch would accept JPEG and encode it at the default
    // Quality of 70.
    if (format == TPictureFormat::Jpeg) throw EFormatError("cannot write JPEG files losslessly");
    TResultFileOptions options;
    options.Format = format;
    // Only the WebP case reads this; left false, WebP would come out lossy at Quality 70.
    options.Lossless = true;
    return EncodePicture(bitmap, options, metadata);
}

void SavePictureFile(const std::string& path, const TBitmap& bitmap, TPictureFormat format,
                     const TPictureMetadata* metadata)
{
    // The encoding finishes in memory before the write begins, so an encoder that throws leaves
    // path untouched.
    WriteFileAtomically(path, EncodePicture(bitmap, format, metadata));
}

}  // namespace velmora
