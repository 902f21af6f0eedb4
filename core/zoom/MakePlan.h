// The arithmetic of a make between the window and the engine: output size,
// crop window, spot mapping, slider values, and the working bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "base/Bitmap.h"

namespace velmora {

// An aspect crop is in force when both parts lie in 1..999.
bool AspectInForce(TPoint aspect);

// The crop window in source pixels (the whole picture without an aspect).
TRect GetCropRect(int32_t width, int32_t height, TPoint aspect, int32_t cropShift);

// Output size for make size S > 0 (the longer side), without or with an aspect.
TPoint OutputSizeForMake(int32_t width, int32_t height, int32_t size, TPoint aspect);
// The output size of a make of size S: S <= 0 asks for full size, the crop
// window's (or the picture's) own pixel size; so does S equal to the crop
// window's longer side, which the aspect's truncated formula would miss by a
// pixel (4:3 on 1999 x 1333: 1777 x 1333, not 1777 x 1332). Any other S > 0
// is OutputSizeForMake's.
TPoint OutputSizeForRequest(int32_t width, int32_t height, int32_t size, TPoint aspect, int32_t cropShift);
// Output size for S <= 0 in the window: the size at which the Src panel shows the picture.
TPoint OutputSizeForPanel(int32_t width, int32_t height, const TRect& panelClient, TPoint aspect);
// The rectangle in which the Src view shows the picture or the crop window.
TRect DisplayRectForMake(int32_t width, int32_t height, const TRect& panelClient, TPoint aspect);
// The marker's centre (panel coordinates) in output pixels; display must not be empty.
TPoint MapSpotToOutput(TPoint markerCentre, const TRect& display, TPoint outputSize);

// The source scaled (and cropped) into a bitmap of exactly outputSize.
// Without an aspect the whole picture is stretched onto it (1:1 copies). With
// one, the crop window and only the crop window lands on the whole bitmap:
// copied pixel for pixel at its own size, stretched by area averaging at any
// other, never leaving an uncovered strip.
void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift);
// The same with the rows shared out between workers threads (the same bytes:
// every pixel's average depends only on its own place).
void MakeWorkingBitmap(TBitmap& working, const TBitmap& source, TPoint outputSize, TPoint aspect, int32_t cropShift,
                       int32_t workers);
// Whether that working bitmap would be the source as it stands (no crop, its
// own size), so that a make can read the source instead.
bool WorkingBitmapIsSource(const TBitmap& source, TPoint outputSize, TPoint aspect);

// Linear slider value, in extended precision: top at the upper (vertical) end.
long double TrackBarValue(int32_t position, int32_t minimum, int32_t maximum, long double top, long double bottom,
                          bool vertical = true);
// The twist slider's end value E from its range (maximum - minimum).
int32_t TwistEndValue(int32_t range);
// Round to nearest, ties to even (the rounding of every real-to-integer conversion).
int32_t RoundHalfEven(long double value);

// The five engine values the sliders give, as a make hands them to the setters.
struct TZoomSettings {
    long double Length = 0;
    long double Density = 0;
    long double SpotRadius = 0;
    long double Chromatic = 0;
    int32_t Twist = 0;
    friend bool operator==(const TZoomSettings&, const TZoomSettings&) = default;
};

struct TSliderPosition {
    int32_t Position = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 2;
};

// The settings the sliders give, one position per row of ZoomParameters()
// in its order; a parameter without a position keeps its zero.
TZoomSettings SettingsFromSliders(std::span<const TSliderPosition> positions);
// The same for today's five sliders.
TZoomSettings SettingsFromSliders(TSliderPosition length, TSliderPosition density, TSliderPosition spotRadius,
                                  TSliderPosition chromatic, TSliderPosition twist);
// JPEG quality from the quality slider (90 at the top, 50 at the bottom).
int32_t JpegQualityFromSlider(TSliderPosition quality);

}  // namespace velmora
