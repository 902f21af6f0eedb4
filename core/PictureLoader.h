// Opens a picture file: chooses the decoder, decodes to our 32-bit bitmap and
// collects the metadata blocks the file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "JpegSegment.h"
#include "PictureFormat.h"

namespace velmora {

struct TLoadedPicture {
    TBitmap Bitmap;
    TPictureFormat Format = TPictureFormat::Jpeg;
    TPictureMetadata Metadata;
    // A JPEG file's APP1, APP2 and APP13 segments, read with its pixels (up to
    // where the walk stopped), and why that read failed when it did: the
    // pixels stand on their own, the segment store reports the failure.
    std::vector<TJpegSegment> JpegSegments;
    std::exception_ptr JpegSegmentsFailure;
};

// The format is told by the file's first bytes, whatever the name says. A
// file of a format we do not read, or no picture at all, is refused with one
// message saying what it is (the extension only names what it was meant to be).
// A JPEG's Metadata holds only its Exif block; its segments are JpegSegments.
// The picture is turned upright by its Exif Orientation.
TLoadedPicture LoadPicture(const std::string& path);
// The pixels only.
TBitmap LoadPictureFile(const std::string& path);

// The format of the regular file at path by its first bytes, without decoding
// it; nullopt for anything else (not ours, unreadable, a folder, a pipe).
std::optional<TPictureFormat> SniffPictureFile(const std::string& path);

// The same over bytes already in memory; name is for messages and the extension fallback.
TLoadedPicture DecodePicture(const uint8_t* data, std::size_t size, const std::string& name);

}  // namespace velmora
