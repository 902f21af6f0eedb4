// Rewrites the pixel dimensions inside an Exif block held in memory.
#pragma once

#include <cstdint>

#include "Streams.h"

namespace velmora {

class TExifInfo {
public:
    // False for a block that is not Exif; True once the directories were walked.
    // A directory or entry outside the block throws EReadError and writes nothing there.
    bool PatchDimensions(TMemoryStream& stream, int32_t width, int32_t height);
};

}  // namespace velmora
