/*
 * Turns slider positions into zoom settings through one constant table, with a row per parameter.
 * ParameterValue reads a row and maps a position linearly between two end values, and
 * StoreParameter puts the result in the settings field the row points to. DefaultZoomSettings runs
 * this path over the normal-mode starting positions, and SettingsFromSliders begins from those
 * defaults and overwrites them row by row. JpegQualityFromSlider uses the same scale without a
 * row.
 */
#include "zoom/ZoomParameters.h"

#include <stdexcept>
#include <string>

#include "base/Saturate.h"

namespace velmora {

namespace {

constexpr TSliderRange kThreeSteps{0, 2, 1, 1};
constexpr TSliderRange kElevenSteps{0, 10, 5, 1};

// A row needs exactly one of its last two pointers: StoreParameter and ParameterOf test Real and
// otherwise go through Integer unchecked.
const TZoomParameter kZoomParameters[] = {
    {"length", "--length", "L", "smear length", 0, 1, "", "", false, 0.7L, 0.1L, false, kThreeSteps, kElevenSteps, true,
     &TZoomSettings::Length, nullptr},
    {"density", "--density", "D", "share of the smear", 0, 1, "", "", false, 1.0L, 0.6L, false, kThreeSteps,
     kElevenSteps, true, &TZoomSettings::Density, nullptr},
    {"radius", "--radius", "R", "sharp radius, fraction of the longer side", 0, 1, "", "", false, 0.12L, 0.01L, false,
     kThreeSteps, kElevenSteps, true, &TZoomSettings::SpotRadius, nullptr},
    {"chromatic", "--chromatic", "C", "colour split", -1, 1, "reverse", "forward", false, 1.0L, -1.0L, false,
     kThreeSteps, TSliderRange{-5, 5, 0, 1}, false, &TZoomSettings::Chromatic, nullptr},
    {"twist", "--twist", "T", "curve round the spot, whole number", -7, 7, "", "", true, 0, 0, true,
     TSliderRange{-2, 2, 0, 1}, TSliderRange{-7, 7, 0, 2}, false, nullptr, &TZoomSettings::Twist},
};

}  // namespace

std::span<const TZoomParameter> ZoomParameters() { return kZoomParameters; }

const TZoomParameter& ZoomParameterNamed(std::string_view name)
{
    for (const TZoomParameter& p : kZoomParameters)
        if (name == p.Name) return p;
    throw std::out_of_range("no zoom parameter named " + std::string(name));
}

long double ScaleValue(int32_t position, int32_t minimum, int32_t maximum, long double atMinimum, long double atMaximum)
{
    // The two distances are the weights and sum to the range, so minimum and maximum must differ.
    // Length at position 1 of 0..2 gives (0.7 x 1 + 0.1 x 1) / 2 = 0.4.
    const long double fromMinimum = position - minimum;
    const long double toMaximum = maximum - position;
    return (atMinimum * toMaximum + atMaximum * fromMinimum) / (toMaximum + fromMinimum);
}

int32_t TwistEndValue(int32_t range)
{
    if (range <= 2) return 4;
    if (range <= 4) return 6;
    return 7;
}

long double ParameterValue(const TZoomParameter& parameter, TScalePosition slider)
{
    long double top = parameter.Top, bottom = parameter.Bottom;
    if (parameter.EndsFromRange) {
        // Twist at position -1 of -2..2 has range 4 and so ends at +-6: (6 x 3 - 6 x 1) / 4 = 3.
        // On -7..7 the end is 7 and the value is minus the position.
        top = TwistEndValue(slider.Maximum - slider.Minimum);
        bottom = -top;
    }
    const long double value = ScaleValue(slider.Position, slider.Minimum, slider.Maximum, top, bottom);
    return parameter.Whole ? RoundHalfEven(value) : value;
}

void StoreParameter(const TZoomParameter& parameter, TZoomSettings& settings, long double value)
{
    if (parameter.Real)
        settings.*parameter.Real = value;
    else
        settings.*parameter.Integer = RoundHalfEven(value);
}

long double ParameterOf(const TZoomParameter& parameter, const TZoomSettings& settings)
{
    return parameter.Real ? settings.*parameter.Real : settings.*parameter.Integer;
}

TZoomSettings DefaultZoomSettings()
{
    TZoomSettings settings;
    for (const TZoomParameter& p : kZoomParameters)
        StoreParameter(p, settings, ParameterValue(p, {p.Normal.Position, p.Normal.Minimum, p.Normal.Maximum}));
    return settings;
}

TZoomSettings SettingsFromSliders(std::span<const TScalePosition> positions)
{
    TZoomSettings settings = DefaultZoomSettings();
    // Stops at the shorter of the two lists, so surplus positions are ignored.
    for (std::size_t i = 0; i < std::size(kZoomParameters) && i < positions.size(); ++i)
        StoreParameter(kZoomParameters[i], settings, ParameterValue(kZoomParameters[i], positions[i]));
    return settings;
}

int32_t JpegQualityFromSlider(TScalePosition quality)
{
    // Position 3 of 0..10 gives (90 x 7 + 50 x 3) / 10 = 78.
    return RoundHalfEven(ScaleValue(quality.Position, quality.Minimum, quality.Maximum, 90.0L, 50.0L));
}

}  // namespace velmora
