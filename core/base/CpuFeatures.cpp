// Reads the processor's features and the scalar switch once, as the first
// chooser asks.
#include "base/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

TCpuFeatures ReadCpuFeatures()
{
    TCpuFeatures features;
#if VELMORA_X86_KERNELS
    // Covers a first call made from a static initializer, before the runtime has filled in its
    // feature data; repeating it is harmless.
    __builtin_cpu_init();
    features.Avx2 = __builtin_cpu_supports("avx2");
    features.Avx512F = __builtin_cpu_supports("avx512f");
    features.Avx512BW = __builtin_cpu_supports("avx512bw");
    features.Avx512VL = __builtin_cpu_supports("avx512vl");
    features.Avx512Vbmi = __builtin_cpu_supports("avx512vbmi");
    features.Avx512Vnni = __builtin_cpu_supports("avx512vnni");
#endif
    const char* force = std::getenv("VELMORA_FORCE_SCALAR");
    // Just the exact text "1" counts: unset, empty or "true" leaves the fast paths on.
    features.ForceScalar = force && std::strcmp(force, "1") == 0;
    return features;
}

}  // namespace

const TCpuFeatures& CpuFeatures()
{
    // Threads arriving together wait for one initialisation; later changes to the environment have
    // no effect.
    static const TCpuFeatures features = ReadCpuFeatures();
    return features;
}

}  // namespace velmora
