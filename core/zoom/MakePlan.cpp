// Integer arithmetic of a make, done in 64 bits where a product of two sides
// could pass 32 bits; every quotient truncates toward zero, as 32-bit
// arithmetic would for the sizes it can hold.
#include "zoom/MakePlan.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Saturate.h"
#include "geometry/Resample.h"

namespace velmora {

TPoint OutputSizeForMake(int32_t width, int32_t height, int32_t size, TPoint aspect)
{
    const int64_t s = size;
    int64_t w, h;
    if (AspectInForce(aspect)) {
        if (aspect.X > aspect.Y) {
            w = s;
            h = s * aspect.Y / aspect.X;
        } else {
            h = s;
            w = s * aspect.X / aspect.Y;
        }
    } else if (width > height) {
        w = s;
        h = (int64_t(height) * s + width / 2) / width;
    } else {
        h = s;
        w = height > 0 ? (int64_t(width) * s + height / 2) / height : 0;
    }
    // A very long, thin picture would otherwise round its short side to an
    // empty output; one pixel keeps every make a real picture.
    return TPoint{int32_t(std::max<int64_t>(w, 1)), int32_t(std::max<int64_t>(h, 1))};
}

TPoint OutputSizeForRequest(int32_t width, int32_t height, int32_t size, TPoint aspect, int32_t cropShift)
{
    const TRect crop = GetCropRect(width, height, aspect, cropShift);
    if (size <= 0 || size == std::max(crop.Width(), crop.Height())) return TPoint{crop.Width(), crop.Height()};
    return OutputSizeForMake(width, height, size, aspect);
}

TRect DisplayRectForMake(int32_t width, int32_t height, const TRect& view, TPoint aspect)
{
    if (AspectInForce(aspect)) return FitRect(view, aspect.X, aspect.Y);
    return FitRect(view, width, height);
}

TPoint OutputSizeForPanel(int32_t width, int32_t height, const TRect& view, TPoint aspect)
{
    const TRect shown = DisplayRectForMake(width, height, view, aspect);
    TPoint size{shown.Width(), shown.Height()};
    if (!AspectInForce(aspect) && (size.X > width || size.Y > height)) size = TPoint{width, height};
    return size;
}

TPoint MapSpotToOutput(TPoint markerCentre, const TRect& display, TPoint outputSize)
{
    const int64_t dw = display.Width(), dh = display.Height();
    if (dw <= 0 || dh <= 0) return TPoint{outputSize.X / 2, outputSize.Y / 2};
    const int64_t x = (int64_t(markerCentre.X) - display.Left) * outputSize.X / dw;
    const int64_t y = (int64_t(markerCentre.Y) - display.Top) * outputSize.Y / dh;
    return TPoint{SaturateToInt32(x), SaturateToInt32(y)};
}

bool WorkingBitmapIsSource(const TBitmap& source, TPoint outputSize, TPoint aspect)
{
    return !AspectInForce(aspect) && outputSize == TPoint{source.Width(), source.Height()};
}

void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift)
{
    MakeWorkingBitmap(working, source, outputSize, aspect, cropShift, 1);
}

void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift,
                       int32_t workers)
{
    CheckBitmapSize(outputSize.X, outputSize.Y);
    const TRect whole{0, 0, outputSize.X, outputSize.Y};
    const bool cropped = AspectInForce(aspect);
    const TRect crop = cropped ? GetCropRect(source.Width(), source.Height(), aspect, cropShift)
                               : TRect{0, 0, source.Width(), source.Height()};
    if (crop.IsEmpty()) {  // a picture too thin for the aspect has no crop window to show
        working.SetSize(outputSize.X, outputSize.Y);
        return;
    }
    // At the crop's own size the stretch copies the window pixel for pixel.
    working.SetSizeUninitialized(outputSize.X, outputSize.Y);
    const auto band = [&](int32_t top, int32_t bottom) {
        const TRect clip{0, top, outputSize.X, bottom};
        if (cropped)
            StretchDrawWindow(working, whole, source, crop, clip);
        else
            StretchDraw(working, whole, source, clip);
    };
    const int32_t count = std::clamp(workers, 1, std::max(1, outputSize.Y / 16));
    std::vector<std::thread> helpers;
    std::exception_ptr failed;
    std::mutex failedMutex;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t top = int32_t(int64_t(outputSize.Y) * i / count);
        const int32_t bottom = int32_t(int64_t(outputSize.Y) * (i + 1) / count);
        try {
            helpers.emplace_back([&, top, bottom] {
                try {
                    band(top, bottom);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(failedMutex);
                    failed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            band(top, bottom);  // no thread to spare: this one draws the band
        }
    }
    try {
        band(0, int32_t(int64_t(outputSize.Y) / count));
    } catch (...) {
        for (std::thread& helper : helpers) helper.join();
        throw;
    }
    for (std::thread& helper : helpers) helper.join();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace velmora
