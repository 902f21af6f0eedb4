// The orientation reader and patch and the thumbnail replacement over
// arbitrary Exif APP1 payloads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Error.h"
#include "FuzzSupport.h"
#include "MemExif.h"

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

    TMemoryStream oriented;
    oriented.Assign(data, size);
    try {
        TExifInfo().PatchOrientation(oriented);
        FUZZ_CHECK(oriented.SizeBytes() == size);
    } catch (const EReadError&) {
        FUZZ_CHECK(unchanged(oriented));
    }

    // A thumbnail that may land at the end, in place, or not at all.
    static const std::vector<uint8_t> kThumbnail(40, 0xA5);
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
    return 0;
}
