// ReadPackedDib (the clipboard's bitmap) and ReadBmp (BMP files, with and
// without the alpha kept) over arbitrary bytes.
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
            if (which == 1) {
                // Keeping the alpha changes only the fourth bytes.
                TBitmap kept = ReadBmp(data, size, true);
                FUZZ_CHECK(kept.Width() == bitmap.Width() && kept.Height() == bitmap.Height());
                for (std::size_t i = 0, n = kept.PixelCount(); i < n; ++i) kept.Bits()[i] &= 0x00FFFFFFu;
                FUZZ_CHECK(kept == bitmap);
            }
        } catch (const EVelmoraError&) {
        }
    }
    return 0;
}
