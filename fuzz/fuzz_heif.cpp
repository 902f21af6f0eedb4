// DecodeHeif over arbitrary bytes: box structure, transforms and metadata items.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/HeifCodec.h"

// Sizes the picture from its header, then decodes it with metadata; EFormatError is an accepted
// outcome, while other exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    try {
        const THeifHeader header = ReadHeifHeader(data, size);
        // Widened before multiplying, so large sides cannot overflow 32 bits; exactly 1,048,576
        // pixels still goes on to decoding.
        if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
        TPictureMetadata metadata;
        const TBitmap bitmap = DecodeHeif(data, size, &metadata);
        FUZZ_CHECK(!bitmap.Empty());
        for (size_t i = 0; i < bitmap.PixelCount(); ++i) FUZZ_CHECK((bitmap.Bits()[i] >> 24) == 0);
    } catch (const EFormatError&) {
    }
    return 0;
}
