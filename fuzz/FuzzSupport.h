// Shared by the fuzz targets: each one feeds its input to one parser, lets
// only our own errors through, and checks what must hold for every input.
#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise is a crash the fuzzer keeps, with the input that caused it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// The size a BMP file or packed DIB declares, in pixels (0 when it has no
// information header): run-length coded pictures need no bytes per pixel, so
// a few bytes can declare a large picture that decodes correctly but slowly.
inline long long DeclaredDibPixels(const unsigned char* dib, unsigned long size)
{
    if (size < 12) return 0;
    const unsigned long header = dib[0] | (dib[1] << 8) | (dib[2] << 16) | ((unsigned long)dib[3] << 24);
    if (header == 12) return (long long)(dib[4] | (dib[5] << 8)) * (dib[6] | (dib[7] << 8));
    const int width = int(dib[4] | (dib[5] << 8) | (dib[6] << 16) | ((unsigned)dib[7] << 24));
    const int height = int(dib[8] | (dib[9] << 8) | (dib[10] << 16) | ((unsigned)dib[11] << 24));
    return (long long)(width < 0 ? -(long long)width : width) * (height < 0 ? -(long long)height : height);
}
