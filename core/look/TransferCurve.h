// A picture's transfer curves for linear light: per channel, from its
// encoded values to 16-bit linear light (0..65535, proportional to the
// light) and back. From the ICC profile's tone curves (rTRC, gTRC, bTRC of a
// matrix-shaper profile) through Little CMS 2; sRGB's curve without a
// profile, or for one that has no such curves or is no RGB profile.
//
//     linear = round(65535 f(v / vmax))   v the 8-bit (vmax 255) or 16-bit (65535) value
//     v      = round(vmax f^-1(linear / 65535))
//
// sRGB's f is the standard's: v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055)^2.4, computed in double. Every 8-bit value comes back
// from its linear value unchanged; near black a 16-bit value may not (the
// curve is flat there: 16-bit linear holds fewer dark steps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Bitmap.h"
#include "base/DeepBitmap.h"

namespace velmora {

class TTransferCurves {
public:
    explicit TTransferCurves(std::string_view iccProfile = {});

    // Channel c: 0 red, 1 green, 2 blue.
    uint32_t Linear8(int c, uint32_t v) const { return FLinear8[c][v]; }
    uint32_t Linear16(int c, uint32_t v) const { return FLinear16[c][v]; }
    uint32_t Encode8(int c, uint32_t linear) const { return FEncode8[c][linear]; }
    uint32_t Encode16(int c, uint32_t linear) const { return FEncode16[c][linear]; }
    // Whether the curves are sRGB's (no usable curves in the profile).
    bool IsSrgb() const { return FSrgb; }

private:
    bool FSrgb = true;
    std::vector<uint16_t> FLinear8[3], FLinear16[3], FEncode16[3];
    std::vector<uint8_t> FEncode8[3];
};

// The picture's values as linear light, and back; a big picture is shared
// out to up to `threads` threads.
TDeepBitmap ToLinearLight(const TBitmap& picture, const TTransferCurves& curves, int32_t threads = 1);
TDeepBitmap ToLinearLight(const TDeepBitmap& picture, const TTransferCurves& curves, int32_t threads = 1);
// The encoding goes into out, whose memory is reused when it holds as many
// pixels (a make hands over its linear picture, which it no longer needs).
void EncodeLinearLightTo8(const TDeepBitmap& linear, const TTransferCurves& curves, TBitmap& out, int32_t threads = 1);
// count pixels of linear planes' words (high, low) encoded into 8-bit words.
void EncodeLinearLightTo8(const uint32_t* high, const uint32_t* low, std::size_t count, const TTransferCurves& curves,
                          uint32_t* out);
void EncodeLinearLightTo16(const TDeepBitmap& linear, const TTransferCurves& curves, TDeepBitmap& out,
                           int32_t threads = 1);
// The same into 16-bit planes' words (outHigh, outLow).
void EncodeLinearLightTo16(const uint32_t* high, const uint32_t* low, std::size_t count, const TTransferCurves& curves,
                           uint32_t* outHigh, uint32_t* outLow);

}  // namespace velmora
