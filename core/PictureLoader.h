// Opens a picture file: chooses the decoder, decodes to our 32-bit bitmap and
// collects the metadata blocks the file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Bitmap.h"

namespace velmora {

enum class TPictureFormat { Jpeg, Bmp, Png, Tiff, Webp, Heif };

// Metadata blocks as the file holds them; each is empty when absent.
struct TPictureMetadata {
    std::string Exif;  // the TIFF structure, from its header ("II*\0" or "MM\0*") on
    std::string Icc;   // the whole ICC profile
    std::string Xmp;   // the XMP packet
    std::string Iptc;  // IPTC records as Photoshop image resources
};

struct TLoadedPicture {
    TBitmap Bitmap;
    TPictureFormat Format = TPictureFormat::Jpeg;
    TPictureMetadata Metadata;
};

TLoadedPicture LoadPicture(const std::string& path);
// The pixels only.
TBitmap LoadPictureFile(const std::string& path);

}  // namespace velmora
