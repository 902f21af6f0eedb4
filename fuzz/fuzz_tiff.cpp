// DecodeTiff over arbitrary bytes (with its metadata, the Exif rebuild
// included); what decodes must encode and decode again to the same pixels,
// at 8 bits and at 16.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/TiffCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    // The Exif rebuild reads any bytes, bounded, without throwing.
    const std::string exif = ExtractTiffExif(data, size);
    FUZZ_CHECK(exif.empty() || exif.size() >= 8);
    try {
        const TTiffHeader header = ReadTiffHeader(data, size);
        if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
        TPictureMetadata metadata;
        const TBitmap bitmap = DecodeTiff(data, size, &metadata);
        // The reader turns the picture upright: orientations 5-8 swap its sides.
        const bool transposed = header.Orientation >= 5;
        FUZZ_CHECK(header.Orientation >= 1 && header.Orientation <= 8);
        FUZZ_CHECK(bitmap.Width() == (transposed ? header.Height : header.Width) &&
                   bitmap.Height() == (transposed ? header.Width : header.Height));
        for (size_t i = 0; i < bitmap.PixelCount(); ++i) FUZZ_CHECK((bitmap.Bits()[i] >> 24) == 0);
        if (bitmap.PixelCount() <= 64 * 64) {
            const std::vector<uint8_t> again = EncodeTiff(bitmap, &metadata);
            FUZZ_CHECK(DecodeTiff(again.data(), again.size()) == bitmap);
        }
        // The 16-bit reading of the same page has the same upright size and writes back whole.
        const TDeepBitmap deep = DecodeTiffDeep(data, size);
        FUZZ_CHECK(deep.Empty() || (deep.Width() == bitmap.Width() && deep.Height() == bitmap.Height()));
        if (!deep.Empty() && deep.Width() * deep.Height() <= 64 * 64) {
            const std::vector<uint8_t> again = EncodeTiffDeep(deep);
            FUZZ_CHECK(DecodeTiffDeep(again.data(), again.size()) == deep);
        }
    } catch (const EFormatError&) {
    }
    return 0;
}
