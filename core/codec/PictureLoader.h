// Opens a picture file: chooses the decoder, decodes to our 32-bit bitmap and
// collects the metadata blocks the file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Bitmap.h"
#include "codec/LoadedPicture.h"
#include "codec/PictureFormat.h"

namespace velmora {

// The format is told by the file's first bytes, whatever the name says. A
// file of a format we do not read, or no picture at all, is refused with one
// message saying what it is (the extension only names what it was meant to be).
// A JPEG's Metadata holds only its Exif block; its segments are JpegSegments.
// The picture is turned upright by its Exif Orientation.
// What a load keeps beyond the 8-bit picture.
struct TLoadOptions {
    // A 16-bit PNG or TIFF is also decoded at 16 bits (TLoadedPicture::Deep).
    bool KeepDeep = false;
    // A picture with an alpha channel (PNG, WebP, TIFF, HEIF, AVIF) also
    // carries it in each word's fourth byte, 255 where opaque, and says so in
    // HasAlpha; the colours are flattened over white all the same.
    bool KeepAlpha = false;
};
TLoadedPicture LoadPicture(const std::string& path, TLoadOptions options = {});
// The pixels only.
TBitmap LoadPictureFile(const std::string& path);

// The format of the regular file at path by its first bytes, without decoding
// it; nullopt for anything else (not ours, unreadable, a folder, a pipe).
std::optional<TPictureFormat> SniffPictureFile(const std::string& path);

// The same over bytes already in memory; name is for messages and the extension fallback.
TLoadedPicture DecodePicture(const uint8_t* data, std::size_t size, const std::string& name, TLoadOptions options = {});

}  // namespace velmora
