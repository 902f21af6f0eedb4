/*
 * Converts between 8-bit pictures and high/low plane pairs, one pixel word at a time.
 */
#include "base/DeepBitmap.h"

namespace velmora {

TBitmap RoundDeepTo8(const TDeepBitmap& deep)
{
    TBitmap out;
    out.SetSizeUninitialized(deep.Width(), deep.Height());
    const uint32_t* high = deep.High.Bits();
    const uint32_t* low = deep.Low.Bits();
    uint32_t* words = out.Bits();
    for (std::size_t i = 0, n = out.PixelCount(); i < n; ++i) {
        uint32_t word = 0;
        // Adding 32767 rounds to nearest: 128 gives 0, 129 gives 1, 65535 gives 255. The largest
        // sum, 16744192, fits 32 bits.
        for (int c = 0; c < 3; ++c) word |= ((DeepChannel(high[i], low[i], c) * 255 + 32767) / 65535) << (16 - 8 * c);
        words[i] = word;
    }
    return out;
}

TDeepBitmap WidenTo16(const TBitmap& bitmap)
{
    // v x 257 is v in both bytes.
    TDeepBitmap deep;
    deep.High = bitmap;
    // Masked before the copy, so the fourth byte is zero in both planes.
    for (std::size_t i = 0, n = deep.High.PixelCount(); i < n; ++i) deep.High.Bits()[i] &= 0x00FFFFFFu;
    deep.Low = deep.High;
    return deep;
}

}  // namespace velmora
