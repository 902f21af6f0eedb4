// TExifInfo::PatchDimensions over arbitrary blocks.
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
    TMemoryStream stream;
    stream.Assign(data, size);
    bool walked = false;
    bool failed = false;
    try {
        walked = TExifInfo().PatchDimensions(stream, 1600, 1067);
    } catch (const EReadError&) {
        failed = true;
    }
    // The block keeps its length; a refused or broken block is left exactly as it was.
    FUZZ_CHECK(stream.SizeBytes() == size);
    if (failed || !walked) FUZZ_CHECK(size == 0 || std::memcmp(stream.Memory(), data, size) == 0);
    return 0;
}
