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
    // The crop window keeps at least one pixel, as GetCropRect's does.

    if (bw * ay > bh * ax) {
        // The bitmap is relatively wider than the crop: the crop cuts left and right.
        const int64_t shownW = (bw * fitH) / bh;
        const int64_t cropW = std::max<int64_t>((bh * ax) / ay, 1);
        int64_t d = (bw - cropW) / 2 - shift;
        if (d < 0) d = 0;
        if (bw < cropW + d) d = bw - cropW;
        const int64_t left = fit.Left - (d * fitH) / bh;
        result.Left = SaturateToInt32(left);
        result.Right = SaturateToInt32(left + shownW);
    } else {
        const int64_t shownH = (bh * fitW) / bw;
        const int64_t cropH = std::max<int64_t>((bw * ay) / ax, 1);
        int64_t d = (bh - cropH) / 2 - shift;
        if (d < 0) d = 0;
        if (bh < cropH + d) d = bh - cropH;
        const int64_t top = fit.Top - (d * fitW) / bw;
        result.Top = SaturateToInt32(top);
        result.Bottom = SaturateToInt32(top + shownH);
    }
    return result;
}

}  // namespace velmora
