// Writes a result as the Save command does: encoded at a quality through a
// look, with the source's APP1 store carried over (its dimensions patched when
// the size changed), and the file replaced only once it is complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Streams.h"

namespace velmora {

struct TSaveJpegOptions {
    int Quality = 70;
    int32_t ViewMode = 0;       // view mode code of the look
    uint32_t Colour = 0;        // 0x00BBGGRR, the tint of code 1
    int32_t SourceWidth = 0;    // the size of the picture the store came from
    int32_t SourceHeight = 0;
};

// The file's bytes. The store is read, never changed.
std::vector<uint8_t> AssembleResultJpeg(const TBitmap& result, const TMemoryStream& segmentStore,
                                        const TSaveJpegOptions& options);
void SaveResultJpeg(const std::string& fileName, const TBitmap& result, const TMemoryStream& segmentStore,
                    const TSaveJpegOptions& options);

}  // namespace velmora
