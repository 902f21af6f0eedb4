// Every zoom parameter described once: its name, the CLI's flag and range,
// and the slider that sets it in each mode of the window. The window's
// sliders, the CLI's parser, --help and the manual page are all read from
// this table; a new parameter is a row here plus its use in the kernel.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "zoom/ZoomSettings.h"

namespace velmora {

// A slider's range and starting position in one mode; Step is its tick
// frequency and page size.
struct TSliderRange {
    int32_t Minimum = 0;
    int32_t Maximum = 2;
    int32_t Position = 1;
    int32_t Step = 1;
};

// A position on a scale of whole steps from Minimum to Maximum (a slider's).
struct TScalePosition {
    int32_t Position = 0;
    int32_t Minimum = 0;
    int32_t Maximum = 2;
};

// The value at a position of a linear scale, in extended precision: atMinimum
// at the Minimum end, atMaximum at the other.
long double ScaleValue(int32_t position, int32_t minimum, int32_t maximum, long double atMinimum,
                       long double atMaximum);
// The twist scale's end value E from its range (maximum - minimum).
int32_t TwistEndValue(int32_t range);

struct TZoomParameter {
    const char* Name;       // "length"
    const char* Flag;       // "--length"
    const char* ValueName;  // "L", as --help shows the value
    const char* Summary;    // "smear length", what --help says first
    // The values the CLI takes, with words that say what each end means ("reverse").
    long double Lowest, Highest;
    const char* LowestWord;
    const char* HighestWord;
    bool Whole;  // a whole number: the slider's value rounds half to even
    // The value at the slider's top (its minimum position) and bottom end;
    // with EndsFromRange the ends are +-TwistEndValue(range) instead.
    long double Top, Bottom;
    bool EndsFromRange;
    TSliderRange Normal, Extended;
    bool ShownInNormalMode;            // the others are hidden or greyed until extended mode
    long double TZoomSettings::*Real;  // where the value goes; null for Twist
    int32_t TZoomSettings::*Integer;
};

std::span<const TZoomParameter> ZoomParameters();
// The row of a name ("twist"); throws std::out_of_range for a name not in the table.
const TZoomParameter& ZoomParameterNamed(std::string_view name);

// The value a slider position gives the parameter.
long double ParameterValue(const TZoomParameter& parameter, TScalePosition slider);
// The value stored in, or read from, the settings.
void StoreParameter(const TZoomParameter& parameter, TZoomSettings& settings, long double value);
long double ParameterOf(const TZoomParameter& parameter, const TZoomSettings& settings);

// Each parameter at its normal-mode slider's starting position: the window's
// first make, and the CLI's defaults.
TZoomSettings DefaultZoomSettings();

// The settings the sliders give, one position per row of ZoomParameters()
// in its order; a parameter without a position (a row the caller has no
// slider for) takes its default, as the CLI does.
TZoomSettings SettingsFromSliders(std::span<const TScalePosition> positions);
inline TZoomSettings SettingsFromSliders(std::initializer_list<TScalePosition> positions)
{
    return SettingsFromSliders(std::span<const TScalePosition>(positions.begin(), positions.size()));
}

// The quality slider of the save options, beside the zoom's: 90 at the top, 50 at the bottom.
constexpr TSliderRange kQualitySliderNormal{0, 2, 1, 1};
constexpr TSliderRange kQualitySliderExtended{0, 10, 5, 1};
// JPEG quality from the quality slider.
int32_t JpegQualityFromSlider(TScalePosition quality);

}  // namespace velmora
