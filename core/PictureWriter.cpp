/*
 * Encodes a bitmap in a lossless format and, for a finished result, gathers the metadata that goes
 * with it. EncodeResultPicture first gets the result as its view shows it, then gives that same
 * bitmap to MetadataForResult and EncodePicture, so the Exif block is patched for the pixels being
 * written. Formats other than PNG, TIFF and BMP throw EFormatError.
 */
#include "PictureWriter.h"

#include "Bmp.h"
#include "Error.h"
#include "PngCodec.h"
#include "SafeFile.h"
#include "TiffCodec.h"

namespace velmora {

std::vector<uint8_t> EncodePicture(const TBitmap& bitmap, TPictureFormat format, const TPictureMetadata* metadata)
{
    switch (format) {
    case TPictureFormat::Png: return EncodePng(bitmap, metadata);
    case TPictureFormat::Tiff: return EncodeTiff(bitmap, metadata);
    case TPictureFormat::Bmp: return WriteBmp(bitmap);
    default: throw EFormatError(std::string("cannot write ") + PictureFormatName(format) + " files here");
    }
}

void SavePictureFile(const std::string& path, const TBitmap& bitmap, TPictureFormat format,
                     const TPictureMetadata* metadata)
{
    // Encoding finishes before the write starts, so an encoder error leaves the target file
    // untouched.
    WriteFileAtomically(path, EncodePicture(bitmap, format, metadata));
}

std::vector<uint8_t> EncodeResultPicture(const TBitmap& result, TPictureFormat format,
                                         const TSegmentStore& segmentStore, const TSaveJpegOptions& options)
{
    // Declared at this level because shown may refer to it until the encoding is done.
    TBitmap look;
    const TBitmap& shown = ResultAsShown(result, options, look);
    // A BMP holds no metadata: a damaged Exif block does not stop it.
    if (format == TPictureFormat::Bmp) return EncodePicture(shown, format);
    const TPictureMetadata metadata = MetadataForResult(shown, segmentStore, options);
    return EncodePicture(shown, format, &metadata);
}

TPictureMetadata MetadataForResult(const TBitmap& picture, const TSegmentStore& segmentStore,
                                   const TSaveJpegOptions& options)
{
    TPictureMetadata result;
    result.Icc = segmentStore.IccProfile();
    // A store without Exif leaves result.Exif empty.
    if (const TJpegSegment* exif = segmentStore.Exif()) {
        const std::vector<uint8_t> block = PatchExifForResult(*exif, picture, segmentStore, options);
        // The segment's Exif prefix is dropped, as TPictureMetadata holds the block from its TIFF
        // header on.
        result.Exif.assign(block.begin() + kExifHeaderSize, block.end());
    }
    return result;
}

}  // namespace velmora
