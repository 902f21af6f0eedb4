// DecodeWebp over arbitrary bytes: stills, animations and their metadata chunks.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/WebpCodec.h"

// Checks the declared size, then decodes with metadata and compares the bitmap with that header;
// EFormatError is an accepted refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    try {
        const TWebpHeader header = ReadWebpHeader(data, size);
        if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
        TPictureMetadata metadata;
        const TBitmap bitmap = DecodeWebp(data, size, &metadata);
        FUZZ_CHECK(bitmap.Width() == header.Width && bitmap.Height() == header.Height);
        // Pixels are 32-bit words whose top byte must be zero: 0x00336699 passes, 0xFF336699
        // fails.
        for (size_t i = 0; i < bitmap.PixelCount(); ++i) FUZZ_CHECK((bitmap.Bits()[i] >> 24) == 0);
    } catch (const EFormatError&) {
    }
    return 0;
}
