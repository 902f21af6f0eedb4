// Rewrites the pixel dimensions, the orientation and the thumbnail inside an
// Exif block held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Streams.h"

namespace velmora {

class TExifInfo {
public:
    // False for a block that is not Exif; True once the directories were walked.
    // A directory or entry outside the block, or a SHORT or LONG size tag
    // whose count is not 1 (its value field is then an offset or holds more
    // values), throws EReadError and writes nothing there.
    bool PatchDimensions(TMemoryStream& stream, int32_t width, int32_t height);
    // IFD0's Orientation (when SHORT) set to 1, top-left: the picture is saved
    // upright. Results and errors as for PatchDimensions, the count too.
    bool PatchOrientation(TMemoryStream& stream);
    // Whether IFD0 links a next directory (IFD1, the thumbnail's). False for
    // a block that is not Exif; a damaged IFD0 throws EReadError.
    bool HasThumbnail(const TMemoryStream& stream);
    // Puts jpeg in place of the thumbnail IFD1 describes, or, where the block's
    // layout cannot take it safely (the old one is not JPEG data or shares a
    // byte with a directory, a link or a value) or the block would grow past
    // maxSize, unlinks IFD1. Directories or entries outside the block, and an
    // IFD1 offset, length or orientation of a count other than 1, throw
    // EReadError and leave the stream as it was.
    enum class TThumbnailChange { None, Replaced, Removed };
    TThumbnailChange ReplaceThumbnail(TMemoryStream& stream, const std::vector<uint8_t>& jpeg, std::size_t maxSize);
    // The same with the thumbnail made on demand: make(room) gives a JPEG of at
    // most room bytes, or an empty one when it cannot; it is called only where
    // a thumbnail may go.
    TThumbnailChange ReplaceThumbnail(TMemoryStream& stream,
                                      const std::function<std::vector<uint8_t>(std::size_t room)>& make,
                                      std::size_t maxSize);
};

// IFD0's Orientation (1 to 8) of a TIFF structure (from its "II"/"MM"
// header on). 1 when there is no such tag, its value is out of range, or
// the structure is damaged before the tag: reading never fails.
int ReadExifOrientation(const uint8_t* tiff, std::size_t size);

}  // namespace velmora
