#include "PictureLoader.h"

#include "Bmp.h"
#include "Error.h"
#include "HeifCodec.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "SafeFile.h"
#include "TiffCodec.h"
#include "WebpCodec.h"

namespace velmora {

namespace {

constexpr const char* kReadable = "JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or BMP";

TPictureFormat ChooseFormat(const uint8_t* data, std::size_t size, const std::string& name)
{
    if (const auto sniffed = SniffPictureFormat(data, size)) return *sniffed;
    const std::string foreign = DescribeForeignFile(data, size);
    if (!foreign.empty())
        throw EFormatError(name + " is " + foreign + ", which Velmora cannot open (it reads " + kReadable + ")");
    if (const auto byName = PictureFormatOfExtension(FileExtensionLower(name))) return *byName;
    throw EFormatError(name + " is not a picture Velmora can open: its first bytes match no " + kReadable +
                       " file");
}

}  // namespace

TLoadedPicture DecodePicture(const uint8_t* data, std::size_t size, const std::string& name)
{
    TLoadedPicture picture;
    picture.Format = ChooseFormat(data, size, name);
    switch (picture.Format) {
    case TPictureFormat::Jpeg:
        picture.Bitmap = DecodeJpeg(data, size);
        break;
    case TPictureFormat::Bmp:
        picture.Bitmap = ReadBmp(data, size);
        break;
    case TPictureFormat::Png:
        picture.Bitmap = DecodePng(data, size, &picture.Metadata);
        break;
    case TPictureFormat::Tiff:
        picture.Bitmap = DecodeTiff(data, size, &picture.Metadata);
        break;
    case TPictureFormat::Webp:
        picture.Bitmap = DecodeWebp(data, size, &picture.Metadata);
        break;
    case TPictureFormat::Heif:
        picture.Bitmap = DecodeHeif(data, size, &picture.Metadata);
        break;
    }
    return picture;
}

TLoadedPicture LoadPicture(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return DecodePicture(bytes.data(), bytes.size(), path);
}

TBitmap LoadPictureFile(const std::string& path) { return LoadPicture(path).Bitmap; }

}  // namespace velmora
