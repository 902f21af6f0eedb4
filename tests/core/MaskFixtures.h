// Fixtures for the protect mask's tests: random masks of several kinds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "zoom/ProtectMask.h"

namespace velmora::test {

// Noise, a hard or soft disc, sparse specks, stripes or everything protected.
inline TProtectMask RandomProtectMask(std::mt19937& random, int32_t w, int32_t h)
{
    TProtectMask mask(w, h);
    const int style = int(random() % 6);
    const int32_t cx = int32_t(random() % uint32_t(w)), cy = int32_t(random() % uint32_t(h));
    const int32_t radius = 1 + int32_t(random() % uint32_t(std::max(w, h)));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            uint8_t v = 0;
            switch (style) {
            case 0: v = uint8_t(random()); break;                                              // noise
            case 1: v = d <= radius ? 255 : 0; break;                                          // a hard disc
            case 2: v = uint8_t(std::clamp(255.0 * (radius + 3 - d) / 6, 0.0, 255.0)); break;  // a soft disc
            case 3: v = random() % 50 == 0 ? uint8_t(1 + random() % 255) : 0; break;           // sparse
            case 4: v = (x / 3 + y / 5) % 2 ? 255 : uint8_t(random() % 3 ? 0 : 128); break;    // stripes
            default: v = 255; break;                                                           // everything
            }
            mask.Row(y)[x] = v;
        }
    return mask;
}

}  // namespace velmora::test
