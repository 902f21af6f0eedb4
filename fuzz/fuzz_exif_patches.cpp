// The orientation reader, the size and orientation patches and the
// thumbnail replacement over arbitrary Exif APP1 payloads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "base/Error.h"
#include "metadata/MemExif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmora;
    if (size >= 6) {
        const int orientation = ReadExifOrientation(data + 6, size - 6);
        FUZZ_CHECK(orientation >= 1 && orientation <= 8);
    }
    auto unchanged = [&](const TMemoryStream& stream) {
        return stream.SizeBytes() == size && (size == 0 || std::memcmp(stream.Memory(), data, size) == 0);
    };

    // The patches keep the block's length; a refused block is left as it was.
    TMemoryStream oriented, sized;
    oriented.Assign(data, size);
    sized.Assign(data, size);
    try {
        TExifInfo().PatchOrientation(oriented);
        FUZZ_CHECK(oriented.SizeBytes() == size);
    } catch (const EReadError&) {
        FUZZ_CHECK(unchanged(oriented));
    }
    try {
        TExifInfo().PatchDimensions(sized, 1600, 1067);
        FUZZ_CHECK(sized.SizeBytes() == size);
    } catch (const EReadError&) {
        FUZZ_CHECK(unchanged(sized));
    }

    // A thumbnail (JPEG data, as the maker gives) that may land at the end,
    // in place, or not at all.
    static const std::vector<uint8_t> kThumbnail = [] {
        std::vector<uint8_t> jpeg(40, 0xA5);
        jpeg[0] = 0xFF, jpeg[1] = 0xD8;
        return jpeg;
    }();
    const std::size_t maxSize = size + 16;
    TMemoryStream stream;
    stream.Assign(data, size);
    using TChange = TExifInfo::TThumbnailChange;
    TChange change = TChange::None;
    try {
        change = TExifInfo().ReplaceThumbnail(stream, kThumbnail, maxSize);
    } catch (const EReadError&) {
        FUZZ_CHECK(unchanged(stream));
        return 0;
    }
    if (change == TChange::None) FUZZ_CHECK(unchanged(stream));
    // The block never grows past the limit, and what it links afterwards is
    // exactly what was done.
    FUZZ_CHECK(stream.SizeBytes() <= maxSize);
    if (change == TChange::Replaced) FUZZ_CHECK(TExifInfo().HasThumbnail(stream));
    if (change == TChange::Removed) FUZZ_CHECK(!TExifInfo().HasThumbnail(stream));
    // The new thumbnail took no byte of a directory, link or value: the
    // block walks again as it did, and again the thumbnail can be replaced.
    if (change == TChange::Replaced) {
        TMemoryStream again;
        again.Assign(stream.Memory(), stream.SizeBytes());
        try {
            FUZZ_CHECK(TExifInfo().ReplaceThumbnail(again, kThumbnail, maxSize) == TChange::Replaced);
        } catch (const EReadError&) {
            FUZZ_CHECK(false);
        }
    }
    return 0;
}
