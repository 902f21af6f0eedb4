// What the processor offers the fast paths, read once per process, and the
// switch that turns every fast path off (VELMORA_FORCE_SCALAR=1, for checking
// them against the scalar code). Every chooser asks here and nowhere else:
//
//     enum class T<Area>KernelKind { Scalar, ... };
//     T<Area>KernelKind Selected<Area>Kernel();    // the best supported, chosen once
//     bool <Area>KernelSupported(T<Area>KernelKind kind);
//     const char* <Area>KernelName(T<Area>KernelKind kind);
//
// for the zoom (ZoomKernel.h), the looks (ViewFilter.h), the stretch
// (Resample.h) and the JPEG pixel transfer (JpegCodec.h).
#pragma once

// 1 where the x86 vector units (AVX2, AVX-512) are compiled in; elsewhere
// only the scalar kernels are built and every fast kind is unsupported.
#if defined(__x86_64__) || defined(__i386__)
#define VELMORA_X86_KERNELS 1
#else
#define VELMORA_X86_KERNELS 0
#endif

namespace velmora {

struct TCpuFeatures {
    bool Avx2 = false;
    bool Avx512F = false;
    bool Avx512BW = false;
    bool Avx512VL = false;
    bool Avx512Vbmi = false;
    bool Avx512Vnni = false;
    // VELMORA_FORCE_SCALAR=1: every chooser picks its scalar reference.
    bool ForceScalar = false;
};

// Read on the first call; the same answer for the rest of the process.
const TCpuFeatures& CpuFeatures();

}  // namespace velmora
