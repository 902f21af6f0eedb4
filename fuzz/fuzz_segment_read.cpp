// ReadJpegSegmentFromStream over arbitrary bytes: APP1 (as on loading) and a
// marker taken from the input's last byte.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "metadata/JpegSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    const uint8_t markers[2] = {0xE1, size ? data[size - 1] : uint8_t(0xE1)};
    for (uint8_t marker : markers) {
        TMemoryStream source;
        source.Assign(data, size);
        TMemoryStream dest;
        try {
            ReadJpegSegmentFromStream(dest, source, marker);
        } catch (const EReadError&) {
            // a segment running past the end
        }
        // Payloads are parts of the input, never more.
        FUZZ_CHECK(dest.SizeBytes() <= size);
    }
    return 0;
}
