// DecodePicture over arbitrary bytes: the format chosen by content, then any
// of the readers, with the messages for files that are no picture.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "codec/HeifCodec.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"
#include "codec/PngCodec.h"
#include "codec/TiffCodec.h"
#include "codec/WebpCodec.h"

// Sniffs the format, asks the matching header reader for the declared size, and drops inputs
// declaring more than 1,048,576 pixels before DecodePicture sees them. The sniffed format must
// also be the one DecodePicture reports. An EVelmoraError, from a header reader or from the
// loader, is an accepted refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    try {
        // Only small pictures, whatever the format says they are.
        const auto format = SniffPictureFormat(data, size);
        if (format == TPictureFormat::Jpeg) {
            const TJpegHeader h = ReadJpegHeader(data, size);
            if (int64_t(h.Width) * h.Height > 1024 * 1024) return 0;
        } else if (format == TPictureFormat::Png) {
            const TPngHeader h = ReadPngHeader(data, size);
            if (int64_t(h.Width) * h.Height > 1024 * 1024) return 0;
        } else if (format == TPictureFormat::Tiff) {
            const TTiffHeader h = ReadTiffHeader(data, size);
            if (int64_t(h.Width) * h.Height > 1024 * 1024) return 0;
        } else if (format == TPictureFormat::Webp) {
            const TWebpHeader h = ReadWebpHeader(data, size);
            if (int64_t(h.Width) * h.Height > 1024 * 1024) return 0;
        } else if (format == TPictureFormat::Bmp) {
            // The DIB header follows the 14-byte BMP file header; with 14 bytes or fewer there is
            // nothing to measure, and the loader gets the input as it is.
            if (size > 14 && DeclaredDibPixels(data + 14, size - 14) > 1024 * 1024) return 0;
        } else if (format == TPictureFormat::Heif) {
            const THeifHeader h = ReadHeifHeader(data, size);
            if (int64_t(h.Width) * h.Height > 1024 * 1024) return 0;
        }
        const TLoadedPicture picture = DecodePicture(data, size, "fuzz.bin");
        FUZZ_CHECK(!picture.Bitmap.Empty());
        // Content with no sniffed format must make DecodePicture throw; returning a picture for it
        // fails here.
        FUZZ_CHECK(format.has_value() && *format == picture.Format);
    } catch (const EVelmoraError&) {
    }
    return 0;
}
