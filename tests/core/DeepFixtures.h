// Fixtures for the 16-bit tests: a channel of a 16-bit pixel read and set,
// and a noise picture whose values use both bytes fully.
#pragma once

#include <cstdint>

#include "TestSupport.h"
#include "base/DeepBitmap.h"

namespace velmora::test {

inline uint32_t ChannelAt(const TDeepBitmap& deep, int32_t x, int32_t y, int c)
{
    return DeepChannel(deep.High.Pixel(x, y), deep.Low.Pixel(x, y), c);
}

inline void SetPixel(TDeepBitmap& deep, int32_t x, int32_t y, uint32_t r, uint32_t g, uint32_t b)
{
    SplitDeepPixel(r, g, b, deep.High.ScanLine(y)[x], deep.Low.ScanLine(y)[x]);
}

inline TDeepBitmap DeepNoise(int32_t width, int32_t height, uint32_t seed)
{
    TDeepBitmap deep;
    deep.High = NoisePicture(width, height, seed);
    deep.Low = NoisePicture(width, height, seed + 101);
    for (std::size_t i = 0; i < deep.High.PixelCount(); ++i) {
        deep.High.Bits()[i] &= 0xFFFFFF;
        deep.Low.Bits()[i] &= 0xFFFFFF;
    }
    return deep;
}

}  // namespace velmora::test
