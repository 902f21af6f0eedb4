// The window's JPEG save until it calls WriteResultFile itself.
#pragma once

#include "ResultWriter.h"

namespace velmora {

inline void SaveResultJpeg(const std::string& fileName, const TBitmap& result, const TSegmentStore& segmentStore,
                           TResultFileOptions options)
{
    options.Format = TPictureFormat::Jpeg;
    WriteResultFile(fileName, result, segmentStore, options);
}

}  // namespace velmora
