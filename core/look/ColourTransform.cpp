#include "look/ColourTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {

namespace {

// A pixel word 0x00RRGGBB is B, G, R, fourth byte in memory on a
// little-endian machine, the reverse on a big-endian one.
constexpr cmsUInt32Number kWordFormat = std::endian::native == std::endian::little ? TYPE_BGRA_8 : TYPE_ARGB_8;

struct TFreeProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, TFreeProfile>;

// The profile the bytes hold, the built-in sRGB for none; nullptr when they
// do not parse or describe no RGB device.
TProfile OpenRgbProfile(std::string_view bytes)
{
    TProfile profile(bytes.empty() ? cmsCreate_sRGBProfile()
                                   : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (profile && cmsGetColorSpace(profile.get()) != cmsSigRgbData) profile.reset();
    return profile;
}

}  // namespace

void TColourTransform::TFreeTransform::operator()(void* transform) const { cmsDeleteTransform(transform); }

TColourTransform::TColourTransform(std::string_view sourceProfile, std::string_view displayProfile)
{
    if (sourceProfile == displayProfile) return;
    // The length field of a profile is 32 bits; anything longer is not one.
    if (sourceProfile.size() > UINT32_MAX || displayProfile.size() > UINT32_MAX) return;
    const TProfile source = OpenRgbProfile(sourceProfile);
    const TProfile display = OpenRgbProfile(displayProfile);
    if (!source || !display) return;
    // Perceptual, as colour-managed viewers and tificc do by default; for
    // matrix-shaper profiles it is the same as relative colorimetric.
    FTransform.reset(cmsCreateTransform(source.get(), kWordFormat, display.get(), kWordFormat, INTENT_PERCEPTUAL,
                                        cmsFLAGS_COPY_ALPHA));
}

void TColourTransform::Apply(const uint32_t* in, uint32_t* out, std::size_t count) const
{
    if (!FTransform) {
        if (in != out) std::memmove(out, in, count * sizeof(uint32_t));
        return;
    }
    // cmsDoTransform counts pixels in 32 bits.
    constexpr std::size_t kChunk = std::size_t(1) << 30;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        cmsDoTransform(FTransform.get(), in + done, out + done, cmsUInt32Number(n));
        done += n;
    }
}

void TColourTransform::ApplyRect(TBitmap& bitmap, const TRect& rect) const
{
    if (!FTransform) return;
    const TRect area = IntersectRect(rect, TRect{0, 0, bitmap.Width(), bitmap.Height()});
    if (area.IsEmpty()) return;
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint32_t* row = bitmap.ScanLine(y) + area.Left;
        Apply(row, row, std::size_t(area.Width()));
    }
}

}  // namespace velmora
