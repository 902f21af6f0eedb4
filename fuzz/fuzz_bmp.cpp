// BMP files and packed DIBs from arbitrary bytes: any outcome but a clean
// picture or an EVelmoraError is a fault. Built with -fsanitize=fuzzer; with
// VELMORA_FUZZ_MAIN it reads the files named on the command line instead.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Bmp.h"
#include "Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        velmora::ReadBmp(data, size);
    } catch (const velmora::EVelmoraError&) {
    }
    try {
        velmora::ReadPackedDib(data, size);
    } catch (const velmora::EVelmoraError&) {
    }
    return 0;
}

#ifdef VELMORA_FUZZ_MAIN
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
}
#endif
