// The view's colour management: converts 8-bit RGB pixel words from the
// picture's ICC profile to the display's, through Little CMS 2. Only what is
// shown goes through it; pictures, makes and saved files keep their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/Bitmap.h"

namespace velmora {

class TColourTransform {
public:
    // Identity.
    TColourTransform() = default;
    // From the picture's profile to the display's; empty bytes stand for
    // sRGB. Both sRGB, the same bytes, or a profile that does not parse or
    // does not describe RGB: identity (a view never fails over a profile).
    TColourTransform(std::string_view sourceProfile, std::string_view displayProfile);
    TColourTransform(TColourTransform&&) noexcept = default;
    TColourTransform& operator=(TColourTransform&&) noexcept = default;

    // Nothing to do: Apply copies and ApplyRect returns at once.
    bool IsIdentity() const { return !FTransform; }

    // count words 0x00RRGGBB from in to out (which may be in itself); the
    // fourth byte is carried. Safe to call from several threads at once.
    void Apply(const uint32_t* in, uint32_t* out, std::size_t count) const;
    // In place, over rect clipped to the bitmap.
    void ApplyRect(TBitmap& bitmap, const TRect& rect) const;

private:
    struct TFreeTransform {
        void operator()(void* transform) const;
    };
    std::unique_ptr<void, TFreeTransform> FTransform;
};

}  // namespace velmora
