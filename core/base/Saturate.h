// A 64-bit intermediate brought back into 32 bits: values beyond the range
// become its nearest end instead of wrapping.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora {

constexpr int32_t SaturateToInt32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace velmora
