// The segment store over arbitrary files, and Save with whatever store they
// give: many, oversized and odd segments, damaged Exif blocks.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/ResultWriter.h"
#include "metadata/SegmentStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    TMemoryStream source;
    source.Assign(data, size);
    TSegmentStore store;
    try {
        store = ReadSegmentStore(source);
    } catch (const EReadError&) {
        return 0;
    } catch (const EFormatError&) {
        return 0;
    }
    std::size_t taken = 0;
    for (const TJpegSegment& segment : store.Segments()) {
        FUZZ_CHECK(segment.Payload.size() <= kMaxSegmentPayload);
        taken += segment.Payload.size() + 4;
    }
    FUZZ_CHECK(taken <= size);

    TBitmap result(8, 6);
    result.Fill(0x00336699);
    TResultFileOptions options;
    options.SourceWidth = 16;
    options.SourceHeight = 12;
    std::vector<uint8_t> file;
    try {
        file = EncodeResultFile(result, store, options);
    } catch (const EReadError&) {
        return 0;  // a damaged Exif block: a clear error, nothing written
    }
    // Saved: the Exif block first, then every other carried segment unchanged
    // and in order; read back, the store is the same apart from the Exif block.
    TMemoryStream saved;
    saved.Assign(file.data(), file.size());
    const TSegmentStore again = ReadSegmentStore(saved);
    const TJpegSegment* exif = store.Exif();
    FUZZ_CHECK(again.Segments().size() == store.Segments().size());
    std::size_t at = 0;
    if (exif) {
        FUZZ_CHECK(file.size() > 4 && file[2] == 0xFF && file[3] == 0xE1);
        FUZZ_CHECK(again.Exif() == &again.Segments()[0]);
        at = 1;
    }
    for (const TJpegSegment& segment : store.Segments()) {
        if (&segment == exif) continue;
        FUZZ_CHECK(again.Segments()[at++] == segment);
    }
    return 0;
}
