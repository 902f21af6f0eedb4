/*
 * Loads a picture in two steps: the lower-cased extension picks the JPEG or BMP decoder, then
 * UprightByExif gets the decoded picture together with its path. LoadPictureFile runs the same
 * steps and keeps only the bitmap.
 */
#include "PictureLoader.h"

#include "Bmp.h"
#include "Error.h"
#include "JpegCodec.h"
#include "Orientation.h"
#include "SafeFile.h"

namespace velmora {

static TLoadedPicture DecodePicture(const std::string& path)
{
    const std::string extension = FileExtensionLower(path);
    TLoadedPicture picture;
    if (extension == ".jpg" || extension == ".jpeg") {
        picture.Bitmap = DecodeJpegFile(path);
        picture.Format = TPictureFormat::Jpeg;
        return picture;
    }
    if (extension == ".bmp") {
        picture.Bitmap = ReadBmpFile(path);
        picture.Format = TPictureFormat::Bmp;
        return picture;
    }
    // An empty extension gets its own message, since the general one would end in nothing after
    // the colon.
    if (extension.empty()) throw EFormatError("unsupported picture format (no file extension): " + path);
    throw EFormatError("unsupported picture format: " + extension);
}

TLoadedPicture LoadPicture(const std::string& path)
{
    TLoadedPicture picture = DecodePicture(path);
    UprightByExif(picture, path);
    return picture;
}

TBitmap LoadPictureFile(const std::string& path) { return LoadPicture(path).Bitmap; }

}  // namespace velmora
