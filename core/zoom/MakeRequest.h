// What a make is asked for: the output's size, crop and spot, and what the
// picture brings along (its protect mask, its colour profile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Bitmap.h"
#include "zoom/ProtectMask.h"

namespace velmora {

// What a make is asked for, in output pixels.
struct TMakeRequest {
    TPoint OutputSize;      // from OutputSizeForRequest, or the view's size for a preview
    TPoint Aspect{0, 0};    // (0, 0): no crop
    int32_t CropShift = 0;  // source pixels toward the left (top) edge
    TPoint Spot;            // may lie outside the output
    // A protect mask of the source's size, scaled and cropped with it; none
    // or an all-zero one makes the maskless burst.
    std::shared_ptr<const TProtectMask> Protect = nullptr;
    // The picture's ICC profile, whose tone curves linear light decodes ("" sRGB).
    std::string Profile = {};
    friend bool operator==(const TMakeRequest&, const TMakeRequest&) = default;
};

}  // namespace velmora
