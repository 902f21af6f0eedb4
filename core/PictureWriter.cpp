#include "PictureWriter.h"

#include "Bmp.h"
#include "Error.h"
#include "MemExif.h"
#include "PngCodec.h"
#include "SafeFile.h"
#include "Streams.h"
#include "TiffCodec.h"

namespace velmora {

std::optional<TPictureFormat> WritableFormatOfExtension(const std::string& extension)
{
    if (extension == ".jpg" || extension == ".jpeg") return TPictureFormat::Jpeg;
    if (extension == ".png") return TPictureFormat::Png;
    if (extension == ".tif" || extension == ".tiff") return TPictureFormat::Tiff;
    if (extension == ".bmp") return TPictureFormat::Bmp;
    return std::nullopt;
}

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

TPictureMetadata MetadataForResult(const TPictureMetadata& source, int32_t width, int32_t height)
{
    TPictureMetadata result;
    result.Icc = source.Icc;
    if (source.Exif.empty()) return result;
    // The patcher works on an APP1 payload: "Exif\0\0" and the TIFF structure.
    const std::string payload = std::string("Exif\0\0", 6) + source.Exif;
    TMemoryStream stream;
    stream.Assign(payload.data(), payload.size());
    if (TExifInfo().PatchDimensions(stream, width, height)) {
        const std::vector<uint8_t> patched = stream.Bytes();
        result.Exif.assign(patched.begin() + 6, patched.end());
    }
    return result;
}

}  // namespace velmora
