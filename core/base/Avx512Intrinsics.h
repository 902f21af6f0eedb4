// The opening of every file built for AVX-512: the intrinsics, and GCC 12's
// false alarms on them turned off for the rest of the file. Its AVX-512
// intrinsics start from _mm512_undefined_* values and trip -Wuninitialized
// or -Wmaybe-uninitialized wherever they are inlined (GCC bug 105593). Only
// those files include this header: the pragmas outlast it.
#pragma once

#include "base/CpuFeatures.h"

#if VELMORA_X86_KERNELS
#include <immintrin.h>
#endif

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
