// WriteJpegWithSegment over arbitrary sources and payloads.
// Input: flags byte, payload length (2 bytes, big-endian, cut to what
// remains), the payload, then the source stream.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "metadata/JpegSegment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const bool insertFirst = flags & 1;
    static constexpr uint8_t kMarkers[8] = {0xE1, 0xE1, 0xFE, 0xDB, 0xE0, 0x01, 0xD0, 0xDA};
    const uint8_t marker = kMarkers[(flags >> 1) & 7];
    size_t payloadSize = (size_t(data[1]) << 8) | data[2];
    data += 3, size -= 3;
    if (payloadSize > size) payloadSize = size;
    const uint8_t* payload = data;
    TMemoryStream source;
    source.Assign(data + payloadSize, size - payloadSize);

    TMemoryStream dest;
    bool complete = false;
    try {
        complete = WriteJpegWithSegment(dest, source, payload, uint32_t(payloadSize), marker, insertFirst);
    } catch (const EReadError&) {
        return 0;
    }
    // Whatever the writer completes, the reader must take apart again into
    // exactly the payload (APP1 is neither standalone, APP0 nor the scan).
    if (complete && marker == 0xE1) {
        TMemoryStream written;
        written.Assign(dest.Memory(), dest.SizeBytes());
        TMemoryStream store;
        FUZZ_CHECK(ReadJpegSegmentFromStream(store, written, 0xE1));
        FUZZ_CHECK(store.SizeBytes() == payloadSize);
        for (size_t i = 0; i < payloadSize; ++i) FUZZ_CHECK(store.Memory()[i] == payload[i]);
    }
    return 0;
}
