#include "PictureLoader.h"

#include "Bmp.h"
#include "Error.h"
#include "JpegCodec.h"
#include "SafeFile.h"

namespace velmora {

TBitmap LoadPictureFile(const std::string& path)
{
    const std::string extension = FileExtensionLower(path);
    if (extension == ".jpg" || extension == ".jpeg") return DecodeJpegFile(path);
    if (extension == ".bmp") return ReadBmpFile(path);
    if (extension.empty()) throw EFormatError("unsupported picture format (no file extension): " + path);
    throw EFormatError("unsupported picture format: " + extension);
}

}  // namespace velmora
