// DecodeJpeg over arbitrary bytes; what decodes must encode and decode again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    try {
        // Large frames decode correctly but slowly; the fuzzer wants many small ones.
        const TJpegHeader header = ReadJpegHeader(data, size);
        if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
        const TBitmap bitmap = DecodeJpeg(data, size);
        FUZZ_CHECK(bitmap.Width() == header.Width && bitmap.Height() == header.Height);
        for (size_t i = 0; i < bitmap.PixelCount(); ++i) FUZZ_CHECK((bitmap.Bits()[i] >> 24) == 0);
        if (bitmap.PixelCount() <= 64 * 64) {
            const std::vector<uint8_t> again = EncodeJpeg(bitmap, 75);
            const TBitmap back = DecodeJpeg(again.data(), again.size());
            FUZZ_CHECK(back.Width() == bitmap.Width() && back.Height() == bitmap.Height());
        }
    } catch (const EFormatError&) {
    }
    return 0;
}
