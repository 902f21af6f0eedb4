// Opens a picture file: chooses the decoder, decodes to our 32-bit bitmap and
// collects the metadata blocks the file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // A picture with an alpha channel (PNG, WebP, TIFF, HEIF, AVIF, BMP) also
    // carries it in each word's fourth byte, 255 where opaque, and says so in
    // HasAlpha; the colours are flattened over white all the same.
    bool KeepAlpha = false;
};
TLoadedPicture LoadPicture(const std::string& path, TLoadOptions options = {});
// The pixels only.
TBitmap LoadPictureFile(const std::string& path);

// A look at the picture before it is decoded whole: a JPEG decoded reduced
// (DecodeJpegReduced), turned upright as the picture will be, with the whole
// picture's upright size. Only for showing.
struct TFirstView {
    TBitmap Bitmap;
    int32_t Width = 0;
    int32_t Height = 0;
};
// LoadPicture that also hands firstView such a look, from a thread of its own
// while the whole picture decodes (it may come after the whole picture is
// decoded, never after this returns), when the file is a JPEG whose reduced
// decode reaches minimumLongerSide
// (none for other formats, or when the look would be the whole picture or
// cannot be made; the full decode then says what is wrong). What it returns
// is LoadPicture's, always from the full decode.
TLoadedPicture LoadPicture(const std::string& path, const std::function<void(TFirstView)>& firstView,
                           int32_t minimumLongerSide, TLoadOptions options = {});

// The format of the regular file at path by its first bytes, without decoding
// it; nullopt for anything else (not ours, unreadable, a folder, a pipe).
std::optional<TPictureFormat> SniffPictureFile(const std::string& path);

// The same over bytes already in memory; name is for messages and the extension fallback.
TLoadedPicture DecodePicture(const uint8_t* data, std::size_t size, const std::string& name, TLoadOptions options = {});

}  // namespace velmora
