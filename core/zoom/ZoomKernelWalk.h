// Internal to the zoom kernel: the walk of one pixel reduced to a start, two
// strides and a sample count, and the vector walks that sum it.
#pragma once

#include <cstdint>

#include "zoom/ZoomParams.h"

namespace velmora {

// Sample i of the walk is Origin[i * MajorStride + MinorStride * floor(i * MinorStep / 256)];
// all samples i < Count lie inside the picture. Steps is the walk's nominal
// length (>= Count), which sets the weights.
struct TZoomWalk {
    const uint32_t* Origin = nullptr;
    int64_t Steps = 0;
    int32_t Count = 0;
    int32_t MajorStride = 0;  // +-1 or +-width
    int32_t MinorStep = 0;    // -256..256, in 256ths of a pixel per sample
    int32_t MinorStride = 0;  // width or 1
    bool YMajor = false;      // the major axis is Y (rows advance by one per sample)
    bool Forward = false;     // the major coordinate grows
};

// The walk of pixel (x, y) clipped to the picture; false when the pixel keeps
// its value (the spot pixel, no steps, or no sample besides the pixel itself).
bool PrepareZoomWalk(const TZoomParams& params, int32_t x, int32_t y, TZoomWalk& walk);
// The result word from the walk's value sums (red, green, blue).
uint32_t BlendZoomWalk(const TZoomParams& params, const struct TZoomTables& tables, uint32_t pixel,
                       const TZoomWalk& walk, const int64_t sums[3]);
void ZoomWalkSumsScalar(const TZoomWalk& walk, const struct TZoomTables& tables, int64_t sums[3]);
// The turn of a twist index: u = (ux dx + uy dy) x inverse, v likewise, with
// the inverse of the divisor in double; false when the index does not turn.
bool ZoomTwistCoefficients(int32_t twist, double& ux, double& uy, double& vx, double& vy, double& inverse);

// Walks of at most this many steps go through the vector paths: the weights
// then fit signed 16-bit words and each 32-bit lane sum of one 1024-sample
// block stays below 2^31.
constexpr int64_t kZoomVectorMaxSteps = 32767;
// The weights repeat their fractional pattern every 1024 samples:
// (F (1024 k + j)) div 1024 = F k + (F j) div 1024.
constexpr int32_t kZoomBlock = 1024;

// The weight drops q(j) = (F j) div 1024, j < 1024, arranged in the order in
// which a vector walk consumes its samples. Channels: 0 red, 1 green, 2 blue.
struct TZoomTables {
    int32_t Falloff[3] = {};
    // Every falloff is 1024 (no chromatic split): each weight is steps - i.
    bool Linear = false;
    // Prefix[c][j] = sum of q_c(i) for i < j, j <= 1024.
    int64_t Prefix[3][kZoomBlock + 1] = {};
    // Per group of 2 x lanes samples (a and b, lanes each; 128-bit lane L of a
    // vector holds samples 4L..4L+3 of its half), three vectors of words:
    //   BG of a: per 128-bit lane [qB of 4 samples, qG of 4 samples]
    //   BG of b: the same for the b half
    //   R:       per 128-bit lane [qR of 4 samples of a, qR of the same 4 of b]
    alignas(64) int16_t Layout[3 * kZoomBlock] = {};
    // q_c(j) for the bundles, red shifted into the high 16 bits.
    alignas(64) int32_t Drop[3][kZoomBlock] = {};
    // Prefix as doubles (exact: below 2^20), for the vector blend.
    alignas(64) double PrefixReal[3][kZoomBlock + 1] = {};
};

void BuildZoomLayout(TZoomTables& tables, int32_t lanes);
// Every table for the params' falloffs, the layout for vectors of `lanes`
// 32-bit lanes; false when a falloff lies outside 0..1024 (the fast paths
// then do not apply).
bool BuildZoomTables(TZoomTables& tables, const TZoomParams& params, int32_t lanes);

// Sums S_c = sum over i < Count of (Steps - (F_c i) div 1024) * s_c(i), for
// Steps <= kZoomVectorMaxSteps. sums: red, green, blue.
void ZoomWalkSumsAvx2(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3]);
void ZoomWalkSumsAvx512(const TZoomWalk& walk, const TZoomTables& tables, int64_t sums[3]);

// Columns xBegin..xEnd-1 of row y with AVX-512 (out is the row's start): runs
// of 16 neighbouring pixels walk side by side.
void ZoomRowAvx512(const TZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin, int32_t xEnd,
                   uint32_t* out);
// The same with the multiply-adds fused (AVX512-VNNI).
void ZoomRowAvx512Vnni(const TZoomParams& params, const TZoomTables& tables, int32_t y, int32_t xBegin, int32_t xEnd,
                       uint32_t* out);

}  // namespace velmora
