// ReadPackedDib (the clipboard's bitmap) and ReadBmp (BMP files) over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    // Large pictures decode correctly but slowly; the fuzzer wants many small ones.
    if (DeclaredDibPixels(data, size) > 1024 * 1024) return 0;
    if (size > 14 && DeclaredDibPixels(data + 14, size - 14) > 1024 * 1024) return 0;
    for (int which = 0; which < 2; ++which) {
        try {
            const TBitmap bitmap = which == 0 ? ReadPackedDib(data, size) : ReadBmp(data, size);
            FUZZ_CHECK(!bitmap.Empty());
            FUZZ_CHECK(int64_t(bitmap.Width()) * bitmap.Height() <= kMaxBitmapPixels);
        } catch (const EVelmoraError&) {
        }
    }
    return 0;
}
