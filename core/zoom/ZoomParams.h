// Everything the zoom kernel reads for a run: the source rows and the
// settings in their fixed-point form (KernelSettings, MakeZooming.h).
#pragma once

#include <cstdint>

#include "base/Bitmap.h"

namespace velmora {

// The source rows are Bits + y * Width.
struct TZoomParams {
    const uint32_t* Bits = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    TPoint Spot;
    int32_t SpotRadiusPixels = 0;
    int32_t Length = 0;
    int32_t Density = 0;
    int32_t FalloffR = 0;
    int32_t FalloffG = 0;
    int32_t FalloffB = 0;
    int32_t Twist = 0;
};

}  // namespace velmora
