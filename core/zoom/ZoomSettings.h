// The values a make's zoom is made with, as the window's sliders or the
// command-line options give them. ZoomParameters() describes each field;
// the engine turns them into its kernel's fixed-point values.
#pragma once

#include <cstdint>

namespace velmora {

struct TZoomSettings {
    long double Length = 0;
    long double Density = 0;
    long double SpotRadius = 0;
    long double Chromatic = 0;
    int32_t Twist = 0;
    // Sum the light rather than the picture's numbers: the burst decodes the
    // transfer curve to 16-bit linear values and encodes the result back.
    bool LinearLight = false;
    friend bool operator==(const TZoomSettings&, const TZoomSettings&) = default;
};

}  // namespace velmora
