// Quarter turns. Clockwise, source pixel (x, y) of a W x H picture lands at
// (H - 1 - y, x); counter-clockwise at (y, W - 1 - x). The words move whole,
// fourth byte included. The copy runs over square tiles so that both the rows
// read and the rows written stay in cache: a naive loop writes one word per
// row of the target and misses on every word of a large picture.
#include "geometry/RotateBitmap.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace velmora {

namespace {

// 32 x 32 words = 4 KiB per side of the copy: a source tile and its target
// tile sit in L1 together, and the tile's rows stay within the TLB's reach.
constexpr int32_t kTile = 32;

}  // namespace

void RotateBitmap(TBitmap& bitmap, bool clockwise)
{
    const int32_t w = bitmap.Width();
    const int32_t h = bitmap.Height();
    if (bitmap.Empty()) return;

    TBitmap turned;
    turned.SetSizeUninitialized(h, w);
    const uint32_t* source = bitmap.Bits();
    uint32_t* target = turned.Bits();
    const std::size_t sourceStride = std::size_t(w);
    const std::size_t targetStride = std::size_t(h);
    for (int32_t y0 = 0; y0 < h; y0 += kTile) {
        const int32_t y1 = std::min(y0 + kTile, h);
        for (int32_t x0 = 0; x0 < w; x0 += kTile) {
            const int32_t x1 = std::min(x0 + kTile, w);
            // Target row by target row: each gathers part of a source column.
            for (int32_t x = x0; x < x1; ++x) {
                const uint32_t* in = source + x;
                if (clockwise) {
                    uint32_t* out = target + std::size_t(x) * targetStride + (h - 1);
                    for (int32_t y = y0; y < y1; ++y) out[-y] = in[std::size_t(y) * sourceStride];
                } else {
                    uint32_t* out = target + std::size_t(w - 1 - x) * targetStride;
                    for (int32_t y = y0; y < y1; ++y) out[y] = in[std::size_t(y) * sourceStride];
                }
            }
        }
    }
    bitmap = std::move(turned);
}

void RotateBitmap(TDeepBitmap& bitmap, bool clockwise)
{
    RotateBitmap(bitmap.High, clockwise);
    RotateBitmap(bitmap.Low, clockwise);
}

void TurnBitmap(TDeepBitmap& bitmap, int32_t clockwiseTurns)
{
    // 0..3 whatever the sign.
    const int32_t turns = ((clockwiseTurns % 4) + 4) % 4;
    if (turns == 3) {
        RotateBitmap(bitmap, false);
        return;
    }
    for (int32_t turn = 0; turn < turns; ++turn) RotateBitmap(bitmap, true);
}

}  // namespace velmora
