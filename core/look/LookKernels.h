// Internal to the view filter: a look prepared once per call for the fast
// kernels, and the kernels themselves.
#pragma once

#include <cstdint>

#include "look/PixelTransforms.h"

namespace velmora::looks {

// Exact n / divisor for 0 <= n <= max as (n * Mul) >> Shift, with n * Mul
// kept below 2^32. Mul = ceil(2^Shift / divisor) leaves an excess
// e = Mul * divisor - 2^Shift < divisor, and n * Mul / 2^Shift =
// n / divisor + n * e / (divisor * 2^Shift); the floor is unchanged while
// n * e < 2^Shift, because n / divisor sits at least 1 / divisor below the
// next integer. Valid is false when no shift meets both bounds.
struct TDivider {
    uint32_t Mul = 1;
    uint32_t Shift = 0;
    bool Valid = false;
};

constexpr TDivider MakeDivider(uint32_t divisor, uint32_t max)
{
    if (divisor == 0) return {};
    for (uint32_t shift = 0; shift < 32; ++shift) {
        const uint64_t power = uint64_t(1) << shift;
        const uint64_t mul = (power + divisor - 1) / divisor;
        const uint64_t excess = mul * divisor - power;
        if (uint64_t(max) * mul >= (uint64_t(1) << 32)) return {};
        if (uint64_t(max) * excess < power) return {uint32_t(mul), shift, true};
    }
    return {};
}

constexpr uint32_t Divide(uint32_t n, TDivider divider) { return (n * divider.Mul) >> divider.Shift; }

// The constant divisions of the looks, with the largest dividend each meets.
inline constexpr TDivider kByThree = MakeDivider(3, 3 * 255);             // pixel mean
inline constexpr TDivider kLumaDivider = MakeDivider(43, 43 * 255 + 42);  // grey value
inline constexpr TDivider kByNine = MakeDivider(9, 9 * 255);              // deep three colours
inline constexpr TDivider kByTen = MakeDivider(10, 10 * 255 + 9);         // level blends
static_assert(kByThree.Valid && kLumaDivider.Valid && kByNine.Valid && kByTen.Valid);

// n / 255 as the high half of n * ceil(2^32 / 255): the excess is 254, so it
// is exact for n * 254 < 2^32; mattari's dividends stay below 64 * 255 * 255.
inline constexpr uint32_t kBy255 = uint32_t(((uint64_t(1) << 32) + 254) / 255);
static_assert(uint64_t(64 * 255 * 255) * 254 < (uint64_t(1) << 32));

// Everything a fast kernel needs, decided once per call.
struct TLookPlan {
    TLook Look;
    // Curves of one channel each, index 0 red, 1 green, 2 blue: colorish's
    // per-call curves, or the tone curves sepia and uguisu apply last.
    // Used[i] false: that channel passes unchanged.
    bool Used[3] = {};
    uint32_t CurveWord[3][256] = {};  // the value already shifted into its channel's bits
    uint8_t CurveByte[3][256] = {};   // the same values as bytes
    TDivider Tone;                    // / (S + 6) for sepia and uguisu
    // Deep looks, indexed by the dominant channel (0 red, 1 green, 2 blue):
    // each other channel y becomes (y * Keep + t * Pull) / DeepDivisor.
    int32_t Keep[3] = {};
    int32_t Pull[3] = {};
    TDivider DeepDivisor;
};

// Fills the plan; false when the fast kernels do not cover the look's
// parameters (the caller then runs the plain loop).
bool PrepareLookPlan(const TLook& look, TLookPlan& plan);

// Apply the planned look to count words (count may be anything >= 0). The
// caller has checked LookKernelSupported(); builds without the x86 kernels
// run the scalar transform here.
void RunLookAvx2(const TLookPlan& plan, uint32_t* words, int32_t count);
void RunLookAvx512(const TLookPlan& plan, uint32_t* words, int32_t count);

}  // namespace velmora::looks
