#include "SaveJpeg.h"

#include <limits>

#include "Error.h"
#include "JpegCodec.h"
#include "JpegSegment.h"
#include "MemExif.h"
#include "SafeFile.h"
#include "ViewFilter.h"

namespace velmora {

namespace {

constexpr uint8_t kApp1 = 0xE1;

// The picture as the result view shows it: through the look, on a copy.
std::vector<uint8_t> EncodeThroughLook(const TBitmap& result, const TSaveJpegOptions& options)
{
    if (options.ViewMode == 0) return EncodeJpeg(result, options.Quality);
    TBitmap look(result);
    MakeViewBitmap(&look, options.ViewMode, options.Colour);
    return EncodeJpeg(look, options.Quality);
}

}  // namespace

std::vector<uint8_t> AssembleResultJpeg(const TBitmap& result, const TMemoryStream& segmentStore,
                                        const TSaveJpegOptions& options)
{
    Enforce<EFormatError>(!result.Empty(), "no output bitmap");
    std::vector<uint8_t> encoded = EncodeThroughLook(result, options);
    if (segmentStore.SizeBytes() == 0) return encoded;

    // The store is never changed: the patch goes into a copy.
    TMemoryStream payload;
    payload.Assign(segmentStore.Memory(), segmentStore.SizeBytes());
    if (options.SourceWidth != result.Width() || options.SourceHeight != result.Height())
        TExifInfo().PatchDimensions(payload, result.Width(), result.Height());
    Enforce<EFormatError>(payload.SizeBytes() <= std::numeric_limits<uint32_t>::max(),
                          "the Exif block is too large to save");

    TMemoryStream source;
    source.Assign(encoded.data(), encoded.size());
    encoded = {};
    TMemoryStream file;
    const bool complete = WriteJpegWithSegment(file, source, payload.Memory(), uint32_t(payload.SizeBytes()),
                                               kApp1, true);
    // The encoder's own output always parses; anything else is a fault here,
    // not something to write to the disk.
    Enforce<EFormatError>(complete, "cannot assemble the JPEG file");
    return file.Bytes();
}

void SaveResultJpeg(const std::string& fileName, const TBitmap& result, const TMemoryStream& segmentStore,
                    const TSaveJpegOptions& options)
{
    WriteFileAtomically(fileName, AssembleResultJpeg(result, segmentStore, options));
}

}  // namespace velmora
