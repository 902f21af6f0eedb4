// Fit and crop geometry. Division truncates toward zero as everywhere in the
// pixel arithmetic. Products are formed in 64 bits: a side may be 65535 and
// an aspect part as large as a picture side, so W x B can pass 2^31; the
// quotients are the values the formulas give without overflow. A quotient that
// still leaves the 32-bit range (only for absurd aspect combinations) is
// saturated rather than wrapped.
#include "geometry/FitGeometry.h"

#include <algorithm>
#include <cstdint>

#include "base/Saturate.h"

namespace velmora {

namespace {

// The start of a window of size window on a side of size length: centred,
// moved shift toward the start, kept inside.
int64_t PlaceWindow(int64_t length, int64_t window, int64_t shift)
{
    const int64_t start = std::max<int64_t>((length - window) / 2 - shift, 0);
    return start + window > length ? length - window : start;
}

}  // namespace

bool AspectInForce(TPoint aspect) { return aspect.X >= 1 && aspect.X <= 999 && aspect.Y >= 1 && aspect.Y <= 999; }

TRect CropWindow(int32_t width, int32_t height, TPoint aspect, int32_t shift)
{
    TRect crop{0, 0, width, height};
    const int64_t ax = aspect.X, ay = aspect.Y;
    // A side truncated to nothing (a picture one pixel thin) keeps one pixel:
    // an empty window would leave no output at all.
    const int64_t cropHeight = std::max<int64_t>(int64_t(width) * ay / ax, 1);
    if (cropHeight < height) {
        crop.Top = int32_t(PlaceWindow(height, cropHeight, shift));
        crop.Bottom = int32_t(crop.Top + cropHeight);
    } else {
        const int64_t cropWidth = std::max<int64_t>(int64_t(height) * ax / ay, 1);
        crop.Left = int32_t(PlaceWindow(width, cropWidth, shift));
        crop.Right = int32_t(crop.Left + cropWidth);
    }
    return crop;
}

TRect GetCropRect(int32_t width, int32_t height, TPoint aspect, int32_t cropShift)
{
    if (!AspectInForce(aspect)) return TRect{0, 0, width, height};
    return CropWindow(width, height, aspect, cropShift);
}

TRect FitRect(const TRect& rect, int32_t aspectX, int32_t aspectY)
{
    if (aspectX <= 0 || aspectY <= 0 || rect.Left >= rect.Right || rect.Top >= rect.Bottom) return TRect{};
    const int64_t a = aspectX;
    const int64_t b = aspectY;
    const int64_t w = int64_t(rect.Right) - rect.Left;
    const int64_t h = int64_t(rect.Bottom) - rect.Top;

    int64_t fitW;
    int64_t fitH;
    if (a * h > b * w) {
        // The rectangle is relatively taller than the aspect: the width fills.
        fitW = w;
        fitH = (w * b + a / 2) / a;
    } else {
        fitW = (h * a + b / 2) / b;
        fitH = h;
    }
    // An odd leftover pixel goes to the right or bottom side.
    const int64_t left = (w - fitW) / 2;
    const int64_t top = (h - fitH) / 2;
    return TRect{SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(left + fitW),
                 SaturateToInt32(top + fitH)};
}

TRect FitAspectRect(const TRect& rect, TPoint aspect) { return FitRect(rect, aspect.X, aspect.Y); }

TRect FitBitmapRect(const TRect& rect, const TBitmap& bitmap) { return FitRect(rect, bitmap.Width(), bitmap.Height()); }

TRect CropFitRect(const TRect& rect, const TBitmap* bitmap, TPoint aspect, int32_t shift)
{
    if (aspect.X <= 0 || aspect.Y <= 0 || bitmap == nullptr || bitmap->Empty() || rect.Right <= rect.Left ||
        rect.Bottom <= rect.Top)
        return TRect{};
    const int64_t ax = aspect.X;
    const int64_t ay = aspect.Y;
    const int64_t bw = bitmap->Width();
    const int64_t bh = bitmap->Height();

    const TRect fit = FitRect(rect, aspect.X, aspect.Y);
    const int64_t fitW = fit.Width();
    const int64_t fitH = fit.Height();
    TRect result = fit;
    // The bitmap is scaled so that the side the crop keeps whole fills the
    // fitted rectangle, and moved so that the crop window lands on it.
    const TRect crop = CropWindow(bitmap->Width(), bitmap->Height(), aspect, shift);
    if (bw * ay > bh * ax) {
        // The bitmap is relatively wider than the crop: the crop cuts left and right.
        const int64_t left = fit.Left - (int64_t(crop.Left) * fitH) / bh;
        result.Left = SaturateToInt32(left);
        result.Right = SaturateToInt32(left + (bw * fitH) / bh);
    } else {
        const int64_t top = fit.Top - (int64_t(crop.Top) * fitW) / bw;
        result.Top = SaturateToInt32(top);
        result.Bottom = SaturateToInt32(top + (bh * fitW) / bw);
    }
    return result;
}

}  // namespace velmora
