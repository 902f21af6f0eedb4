// A 64-bit intermediate brought back into 32 bits: values beyond the range
// become its nearest end instead of wrapping. And the one rounding of a real
// value to a whole number.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

constexpr int32_t SaturateToInt32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Round to nearest, ties to even, whatever the thread's rounding mode: the
// rounding of every real-to-integer conversion. A NaN gives 0 and a value
// beyond the 32-bit range its nearest end.
inline int32_t RoundHalfEven(long double value)
{
    if (std::isnan(value)) return 0;
    const long double rounded = roundevenl(value);
    if (rounded >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

}  // namespace velmora
