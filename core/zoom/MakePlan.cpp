// Integer arithmetic of a make, done in 64 bits where a product of two sides
// could pass 32 bits; every quotient truncates toward zero as the window's
// 32-bit arithmetic does for the sizes it handles.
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
#include "geometry/FitGeometry.h"
#include "geometry/Resample.h"
#include "zoom/ZoomParameters.h"

namespace velmora {

bool AspectInForce(TPoint aspect) { return aspect.X >= 1 && aspect.X <= 999 && aspect.Y >= 1 && aspect.Y <= 999; }

TRect GetCropRect(int32_t width, int32_t height, TPoint aspect, int32_t cropShift)
{
    TRect crop{0, 0, width, height};
    if (!AspectInForce(aspect)) return crop;
    const int64_t ax = aspect.X, ay = aspect.Y, shift = cropShift;
    // A side truncated to nothing (a picture one pixel thin) keeps one pixel:
    // an empty window would leave no output at all.
    const int64_t cropHeight = std::max<int64_t>(int64_t(width) * ay / ax, 1);
    if (cropHeight < height) {
        int64_t top = std::max<int64_t>((height - cropHeight) / 2 - shift, 0);
        int64_t bottom = top + cropHeight;
        if (bottom > height) {
            bottom = height;
            top = height - cropHeight;
        }
        crop.Top = int32_t(top);
        crop.Bottom = int32_t(bottom);
    } else {
        const int64_t cropWidth = std::max<int64_t>(int64_t(height) * ax / ay, 1);
        int64_t left = std::max<int64_t>((width - cropWidth) / 2 - shift, 0);
        int64_t right = left + cropWidth;
        if (right > width) {
            right = width;
            left = width - cropWidth;
        }
        crop.Left = int32_t(left);
        crop.Right = int32_t(right);
    }
    return crop;
}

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

TRect DisplayRectForMake(int32_t width, int32_t height, const TRect& panelClient, TPoint aspect)
{
    if (AspectInForce(aspect)) return FitRect(panelClient, aspect.X, aspect.Y);
    return FitRect(panelClient, width, height);
}

TPoint OutputSizeForPanel(int32_t width, int32_t height, const TRect& panelClient, TPoint aspect)
{
    const TRect shown = DisplayRectForMake(width, height, panelClient, aspect);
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

long double TrackBarValue(int32_t position, int32_t minimum, int32_t maximum, long double top, long double bottom,
                          bool vertical)
{
    const long double up = vertical ? maximum - position : position - minimum;
    const long double down = vertical ? position - minimum : maximum - position;
    return (top * up + bottom * down) / (up + down);
}

int32_t TwistEndValue(int32_t range)
{
    if (range <= 2) return 4;
    if (range <= 4) return 6;
    return 7;
}

int32_t RoundHalfEven(long double value)
{
    // nearbyintl rounds in the current mode, which we never change from
    // round-to-nearest-even; the clamp keeps a NaN or huge value defined.
    if (std::isnan(value)) return 0;
    const long double rounded = std::nearbyintl(value);
    if (rounded >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

TZoomSettings SettingsFromSliders(std::span<const TSliderPosition> positions)
{
    const auto parameters = ZoomParameters();
    TZoomSettings settings;
    for (std::size_t i = 0; i < parameters.size() && i < positions.size(); ++i)
        StoreParameter(parameters[i], settings, ParameterValue(parameters[i], positions[i]));
    return settings;
}

TZoomSettings SettingsFromSliders(TSliderPosition length, TSliderPosition density, TSliderPosition spotRadius,
                                  TSliderPosition chromatic, TSliderPosition twist)
{
    const TSliderPosition positions[] = {length, density, spotRadius, chromatic, twist};
    return SettingsFromSliders(positions);
}

int32_t JpegQualityFromSlider(TSliderPosition quality)
{
    return RoundHalfEven(TrackBarValue(quality.Position, quality.Minimum, quality.Maximum, 90.0L, 50.0L));
}

}  // namespace velmora
