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
