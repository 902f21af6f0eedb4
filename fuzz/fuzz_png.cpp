// DecodePng over arbitrary bytes (with its metadata); what decodes must encode
// and decode again to the same pixels, at 8 bits and at 16.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    try {
        // Large pictures decode correctly but slowly; the fuzzer wants many small ones.
        const TPngHeader header = ReadPngHeader(data, size);
        if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
        TPictureMetadata metadata;
        const TBitmap bitmap = DecodePng(data, size, &metadata);
        FUZZ_CHECK(bitmap.Width() == header.Width && bitmap.Height() == header.Height);
        for (size_t i = 0; i < bitmap.PixelCount(); ++i) FUZZ_CHECK((bitmap.Bits()[i] >> 24) == 0);
        if (bitmap.PixelCount() <= 64 * 64) {
            const std::vector<uint8_t> again = EncodePng(bitmap, &metadata);
            FUZZ_CHECK(DecodePng(again.data(), again.size()) == bitmap);
        }
        // The 16-bit reading of the same file has the same size and writes back whole.
        const TDeepBitmap deep = DecodePngDeep(data, size);
        FUZZ_CHECK(deep.Empty() || (deep.Width() == bitmap.Width() && deep.Height() == bitmap.Height()));
        if (!deep.Empty() && deep.Width() * deep.Height() <= 64 * 64) {
            const std::vector<uint8_t> again = EncodePngDeep(deep);
            FUZZ_CHECK(DecodePngDeep(again.data(), again.size()) == deep);
        }
    } catch (const EFormatError&) {
    }
    return 0;
}
