#include "PictureWriter.h"

#include "Bmp.h"
#include "Error.h"
#include "MemExif.h"
#include "PngCodec.h"
#include "SafeFile.h"
#include "Streams.h"
#include "TiffCodec.h"
#include "ViewFilter.h"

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
    WriteFileAtomically(path, EncodePicture(bitmap, format, metadata));
}

std::vector<uint8_t> EncodeResultPicture(const TBitmap& result, TPictureFormat format, int32_t look, uint32_t colour,
                                         const TPictureMetadata* metadata)
{
    if (look == 0) return EncodePicture(result, format, metadata);
    TBitmap viewed(result);
    MakeViewBitmap(&viewed, look, colour);
    return EncodePicture(viewed, format, metadata);
}

std::vector<uint8_t> EncodeResultPicture(const TBitmap& result, TPictureFormat format,
                                         const TSegmentStore& segmentStore, const TSaveJpegOptions& options)
{
    TBitmap look;
    if (options.ViewMode != 0) {
        look = result;
        MakeViewBitmap(&look, options.ViewMode, options.Colour);
    }
    const TBitmap& shown = options.ViewMode != 0 ? look : result;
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
    if (const TJpegSegment* exif = segmentStore.Exif()) {
        const std::vector<uint8_t> block = PatchExifForResult(*exif, picture, segmentStore, options);
        result.Exif.assign(block.begin() + kExifHeaderSize, block.end());
    }
    return result;
}

TPictureMetadata MetadataForResult(const TPictureMetadata& source, int32_t width, int32_t height)
{
    TPictureMetadata result;
    result.Icc = source.Icc;
    if (source.Exif.empty()) return result;
    // The patcher works on an APP1 payload: "Exif\0\0" and the TIFF structure.
    const std::string payload = std::string("Exif\0\0", 6) + source.Exif;
    TMemoryStream stream;
    stream.Assign(payload.data(), payload.size());
    // The pixels are upright whatever the source's Orientation said (the
    // loader turned them), so the result says so, as a JPEG save does.
    TExifInfo info;
    if (info.PatchDimensions(stream, width, height) && info.PatchOrientation(stream)) {
        info.ReplaceThumbnail(
            stream, [](std::size_t) { return std::vector<uint8_t>(); }, payload.size());
        const std::vector<uint8_t> patched = stream.Bytes();
        result.Exif.assign(patched.begin() + 6, patched.end());
    }
    return result;
}

}  // namespace velmora
