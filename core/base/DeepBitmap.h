// A picture of 16 bits a channel, kept as two planes of our 32-bit words:
// High holds the upper byte of each channel, Low the lower byte, so channel c
// of a pixel is 256 x high + low (0..65535). Everything that moves whole
// words (turning, mirroring, copying a window at its own size) applies to
// both planes alike, and the fast zoom paths read each plane as they read an
// 8-bit picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Bitmap.h"

namespace velmora {

struct TDeepBitmap {
    TBitmap High;
    TBitmap Low;

    int32_t Width() const { return High.Width(); }
    int32_t Height() const { return High.Height(); }
    bool Empty() const { return High.Empty(); }
    void SetSizeUninitialized(int32_t width, int32_t height)
    {
        High.SetSizeUninitialized(width, height);
        Low.SetSizeUninitialized(width, height);
    }
    void Clear()
    {
        High.Clear();
        Low.Clear();
    }
    friend bool operator==(const TDeepBitmap& a, const TDeepBitmap& b) = default;
};

// Channel c (0 red, 1 green, 2 blue) of the words of the two planes.
inline uint32_t DeepChannel(uint32_t high, uint32_t low, int c)
{
    const int shift = 16 - 8 * c;
    return (((high >> shift) & 0xFF) << 8) | ((low >> shift) & 0xFF);
}
// The two words of red, green and blue values 0..65535.
inline void SplitDeepPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t& high, uint32_t& low)
{
    high = ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
    low = ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Every channel rounded to 8 bits as the decoders round 16-bit samples
// (v x 255 / 65535, to nearest): the picture an 8-bit view shows.
TBitmap RoundDeepTo8(const TDeepBitmap& deep);
// Every channel widened exactly (v x 257): 0 stays 0, 255 becomes 65535.
TDeepBitmap WidenTo16(const TBitmap& bitmap);

}  // namespace velmora
