// Internal to the masked kernel: one stretch of a walk summed with the mask,
// the plain loop and the AVX-512 one that gives the same sums.
#pragma once

#include <cstdint>

namespace velmora {

// Samples Begin .. End-1 of the walk from pixel (X, Y): sample i lies at
// column (256 X + i StepX) >> 8, row (256 Y + i StepY) >> 8, inside the
// picture. Weights w_c(i) = Steps - (Falloff_c i) >> 10 times u = 255 - mask.
struct TMaskedSpan {
    const uint32_t* Bits = nullptr;
    const uint8_t* Mask = nullptr;
    // For the vector path: per channel the drops (F_c j) >> 10 for j < 1040,
    // so that 16 samples from any i read theirs as F_c (i >> 10) +
    // Drops[c][(i & 1023) + lane]; and the picture column after column
    // (index x Height + y) with u = 255 - mask in each word's fourth byte, so
    // that a walk down or up reads 16 samples of one column with one load, as
    // a walk across reads them from one row of Bits and Mask.
    const int32_t* Drops[3] = {};
    const uint32_t* WordsByColumn = nullptr;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t X = 0, Y = 0;
    int32_t StepX = 0, StepY = 0;
    int64_t Steps = 0;
    int32_t Falloff[3] = {};
    int32_t Begin = 0, End = 0;
    // No sample of the stretch is protected at all (u = 255 throughout): the
    // vector path then sums 255 w s without reading the mask.
    bool Clear = false;
    // Every index x Height + y of WordsByColumn fits an int32 (a gather's index).
    bool GatherColumns = false;
};

constexpr int32_t kMaskedDropTable = 1024 + 16;

// The vector path takes walks of at most this many steps: a weight times u
// then stays below 2^23 and its product with a sample below 2^31.
constexpr int64_t kMaskedVectorMaxSteps = 32767;

// Adds W_c = sum w_c u and S_c = sum w_c u s_c (red, green, blue) to weights and sums.
void MaskedSpanSumsScalar(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3]);
// The same with AVX-512 (F), for Steps <= kMaskedVectorMaxSteps.
void MaskedSpanSumsAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3]);

}  // namespace velmora
