// The protect mask: one byte per pixel of the picture it belongs to, 255
// keeps the pixel as it is, 0 lets the burst take it fully, values between
// blend (ZoomKernelMasked.h has the rule). It is scaled and cropped with its
// picture by the same area-average stretch, and turned with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Bitmap.h"

namespace velmora {

class TProtectMask {
public:
    TProtectMask() = default;
    TProtectMask(int32_t width, int32_t height, uint8_t value = 0);  // checks the bitmap limits

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
    TPoint Size() const { return TPoint{FWidth, FHeight}; }

    uint8_t* Row(int32_t y) { return FBytes.data() + std::size_t(y) * std::size_t(FWidth); }
    const uint8_t* Row(int32_t y) const { return FBytes.data() + std::size_t(y) * std::size_t(FWidth); }
    uint8_t At(int32_t x, int32_t y) const { return Row(y)[x]; }
    // Width x Height bytes, row after row; a few bytes of padding follow, so
    // that a load of four bytes at the last pixel stays in bounds.
    const uint8_t* Bytes() const { return FBytes.data(); }
    uint8_t* Bytes() { return FBytes.data(); }
    std::size_t PixelCount() const { return std::size_t(FWidth) * std::size_t(FHeight); }

    // No pixel protected at all (an empty mask too): a make is the maskless one.
    bool AllZero() const;
    // Every pixel fully protected: a make gives the picture back.
    bool AllFull() const;

    friend bool operator==(const TProtectMask& a, const TProtectMask& b);

private:
    static constexpr std::size_t kPadding = 4;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FBytes;
};

// The mask as a grey picture (the value in all three channels) and back
// from any channel of one: the stretch and the turn work on pictures.
TBitmap MaskToBitmap(const TProtectMask& mask);
enum class TMaskChannel { Blue, Alpha };
TProtectMask MaskFromBitmap(const TBitmap& bitmap, TMaskChannel channel = TMaskChannel::Blue);

// The mask a picture gives: its alpha when it has some transparency
// (hasAlpha: the fourth bytes hold it), else its grey, (299 R + 587 G +
// 114 B + 500) div 1000, which is the value itself for a grey picture.
TProtectMask MaskFromPicture(const TBitmap& picture, bool hasAlpha);
// Whether the fourth bytes hold any alpha below 255.
bool HasTransparency(const TBitmap& picture);

// The mask scaled to width x height with the area-average stretch (a copy at its own size).
TProtectMask StretchMask(const TProtectMask& mask, int32_t width, int32_t height);
// The mask of a make's working bitmap: the source's mask scaled (and
// cropped) exactly as MakeWorkingBitmap scales the source.
TProtectMask MakeWorkingMask(const TProtectMask& mask, TPoint outputSize, TPoint aspect, int32_t cropShift);
// A quarter turn, as RotateBitmap turns the picture.
void RotateMask(TProtectMask& mask, bool clockwise);

// Whether a mask of maskSize may stand for a picture of pictureSize after
// scaling: the same shape within one pixel (the mask's other side, scaled
// to the picture's, lands within one pixel of it either way round).
bool MaskShapeMatches(TPoint maskSize, TPoint pictureSize);

}  // namespace velmora
