// Picks the decoder by the file's extension, ignoring case:
// .jpg/.jpeg -> JPEG, .bmp -> BMP, anything else -> EFormatError naming it.
#pragma once

#include <string>

#include "Bitmap.h"

namespace velmora {

TBitmap LoadPictureFile(const std::string& path);

}  // namespace velmora
