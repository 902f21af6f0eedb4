// Writes a result as the Save command does: encoded at a quality through a
// look, with the source's metadata segments carried over, and the file
// replaced only once it is complete. The Exif block goes first, patched: its
// sizes when they no longer describe the result, Orientation 1 (the result is
// upright), and a thumbnail of the result in place of the source's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "SegmentStore.h"

namespace velmora {

struct TSaveJpegOptions {
    int Quality = 70;
    int32_t ViewMode = 0;     // view mode code of the look
    uint32_t Colour = 0;      // 0x00BBGGRR, the tint of code 1
    int32_t SourceWidth = 0;  // the size of the picture the store came from
    int32_t SourceHeight = 0;
};

// The result as its view shows it: result itself without a look, else the
// look applied to a copy kept in lookCopy.
const TBitmap& ResultAsShown(const TBitmap& result, const TSaveJpegOptions& options, TBitmap& lookCopy);

// The file's bytes. The store is read, never changed.
std::vector<uint8_t> AssembleResultJpeg(const TBitmap& result, const TSegmentStore& segmentStore,
                                        const TSaveJpegOptions& options);
void SaveResultJpeg(const std::string& fileName, const TBitmap& result, const TSegmentStore& segmentStore,
                    const TSaveJpegOptions& options);

// The store's Exif payload as it goes into a file holding picture (the
// result as saved, through its look). Throws EReadError for a damaged block.
std::vector<uint8_t> PatchExifForResult(const TJpegSegment& exif, const TBitmap& picture,
                                        const TSegmentStore& segmentStore, const TSaveJpegOptions& options);

}  // namespace velmora
