/*
 * Turns encoded pixel values into 16-bit linear light and back by table lookup. The
 * TTransferCurves constructor does all the curve arithmetic once, from an ICC profile or from
 * sRGB's formula; the conversions afterwards only read its tables, which lets several threads
 * share one object. Each conversion unpacks a pixel's channels, looks each up in its own channel's
 * table and packs the results, for deep pictures into a high and a low word.
 */
#include "look/TransferCurve.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base/ParallelParts.h"

namespace velmora {

namespace {

// Both directions work on 0..1. The two limits belong together: 0.04045 / 12.92 is about
// 0.0031308, so the straight piece and the power piece meet at the same point either way.
double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

// Little CMS profile handles are plain void pointers, hence the void parameter and the
// unique_ptr<void> below.
struct TFreeProfile {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TFreeCurve {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using TCurve = std::unique_ptr<cmsToneCurve, TFreeCurve>;

// The profile's three tone curves, or false when it has none to use.
bool ReadToneCurves(std::string_view bytes, TCurve (&curves)[3])
{
    // Little CMS takes the size as a 32-bit number, so a larger one would be cut short by the cast
    // below.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return false;
    const std::unique_ptr<void, TFreeProfile> profile(
        cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    // The RGB test is needed beside the matrix-shaper test, which also accepts grey profiles with
    // a single curve.
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData || !cmsIsMatrixShaper(profile.get())) return false;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.get(), tags[c]));
        if (!curve) return false;
        // Copied: the tag belongs to the profile, which closes here.
        curves[c].reset(cmsDupToneCurve(curve));
        // A failure here may leave earlier entries filled. The caller then uses none of them,
        // since false selects sRGB for all channels.
        if (!curves[c]) return false;
    }
    return true;
}

// 0 for anything not above 0 (a NaN of a strange curve included), 1 from 1 up.
double Unit(double v) { return !(v > 0) ? 0 : std::min(v, 1.0); }
// Unit comes first so that the cast cannot wrap. Halves round up: 0.5 gives 32767.5, stored as
// 32768.
uint16_t Round16(double v) { return uint16_t(std::lround(Unit(v) * 65535)); }
uint8_t Round8(double v) { return uint8_t(std::lround(Unit(v) * 255)); }

}  // namespace

TTransferCurves::TTransferCurves(std::string_view iccProfile)
{
    TCurve curves[3];
    TCurve inverses[3];
    FSrgb = !ReadToneCurves(iccProfile, curves);
    // One curve that cannot be reversed switches all three channels to sRGB, so a picture never
    // mixes profile curves with sRGB's. This must finish before the tables are filled, because the
    // lambdas below read FSrgb at each call.
    for (int c = 0; c < 3 && !FSrgb; ++c) {
        inverses[c].reset(cmsReverseToneCurve(curves[c].get()));
        FSrgb = !inverses[c];
    }
    auto linear = [&](int c, double v) {
        return FSrgb ? SrgbToLinear(v) : double(cmsEvalToneCurveFloat(curves[c].get(), cmsFloat32Number(v)));
    };
    auto encode = [&](int c, double l) {
        return FSrgb ? LinearToSrgb(l) : double(cmsEvalToneCurveFloat(inverses[c].get(), cmsFloat32Number(l)));
    };
    for (int c = 0; c < 3; ++c) {
        // sRGB's three channels share one curve: the tables are computed once.
        if (FSrgb && c > 0) {
            FLinear8[c] = FLinear8[0], FLinear16[c] = FLinear16[0];
            FEncode8[c] = FEncode8[0], FEncode16[c] = FEncode16[0];
            continue;
        }
        // The table sizes cover every 8-bit or 16-bit index, which matters because the accessors
        // do not check their argument.
        FLinear8[c].resize(256);
        for (uint32_t v = 0; v < 256; ++v) FLinear8[c][v] = Round16(linear(c, v / 255.0));
        FLinear16[c].resize(65536);
        FEncode8[c].resize(65536);
        FEncode16[c].resize(65536);
        // The index v plays two parts here: an encoded 16-bit value for FLinear16 and a linear one
        // for the two encode tables.
        for (uint32_t v = 0; v < 65536; ++v) {
            FLinear16[c][v] = Round16(linear(c, v / 65535.0));
            // Both depths round from the same double, so the 8-bit value is not rounded twice by
            // way of the 16-bit one.
            const double e = encode(c, v / 65535.0);
            FEncode8[c][v] = Round8(e);
            FEncode16[c][v] = Round16(e);
        }
    }
}

namespace {

// Fills out from value(i, c), the 16-bit result for channel c of pixel i. value is called from
// several threads at once and so must only read shared data. count must be width * height, because
// the planes start uninitialized.
template <class Value>
void ConvertInto(TDeepBitmap& out, int32_t width, int32_t height, std::size_t count, int32_t threads, Value value)
{
    out.SetSizeUninitialized(width, height);
    // Taken after the sizing, which may give the planes other memory.
    uint32_t* high = out.High.Bits();
    uint32_t* low = out.Low.Bits();
    ForEachPart(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            SplitDeepPixel(value(i, 0), value(i, 1), value(i, 2), high[i], low[i]);
    });
}

template <class Value>
TDeepBitmap Convert(int32_t width, int32_t height, std::size_t count, int32_t threads, Value value)
{
    TDeepBitmap out;
    ConvertInto(out, width, height, count, threads, value);
    return out;
}

}  // namespace

TDeepBitmap ToLinearLight(const TBitmap& picture, const TTransferCurves& curves, int32_t threads)
{
    const uint32_t* words = picture.Bits();
    // The shift is 16, 8 or 0 for red, green and blue; the mask drops the neighbouring channels
    // and the fourth byte.
    return Convert(picture.Width(), picture.Height(), picture.PixelCount(), threads,
                   [&](std::size_t i, int c) { return curves.Linear8(c, (words[i] >> (16 - 8 * c)) & 0xFF); });
}

TDeepBitmap ToLinearLight(const TDeepBitmap& picture, const TTransferCurves& curves, int32_t threads)
{
    const uint32_t *high = picture.High.Bits(), *low = picture.Low.Bits();
    return Convert(picture.Width(), picture.Height(), picture.High.PixelCount(), threads,
                   [&](std::size_t i, int c) { return curves.Linear16(c, DeepChannel(high[i], low[i], c)); });
}

void EncodeLinearLightTo8(const uint32_t* high, const uint32_t* low, std::size_t count, const TTransferCurves& curves,
                          uint32_t* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t word = 0;
        // Each encoded value fits in 8 bits, so the parts cannot overlap: 255, 128 and 0 give
        // 0x00FF8000. The fourth byte stays zero.
        for (int c = 0; c < 3; ++c) word |= curves.Encode8(c, DeepChannel(high[i], low[i], c)) << (16 - 8 * c);
        out[i] = word;
    }
}

void EncodeLinearLightTo8(const TDeepBitmap& linear, const TTransferCurves& curves, TBitmap& out, int32_t threads)
{
    out.SetSizeUninitialized(linear.Width(), linear.Height());
    const uint32_t *high = linear.High.Bits(), *low = linear.Low.Bits();
    uint32_t* words = out.Bits();
    ForEachPart(out.PixelCount(), threads, [&](std::size_t begin, std::size_t end) {
        // Calls the pointer overload, whose indices start at 0, so every plane is moved on by
        // begin.
        EncodeLinearLightTo8(high + begin, low + begin, end - begin, curves, words + begin);
    });
}

void EncodeLinearLightTo16(const uint32_t* high, const uint32_t* low, std::size_t count, const TTransferCurves& curves,
                           uint32_t* outHigh, uint32_t* outLow)
{
    // All three lookups are done before the call writes outHigh[i] and outLow[i], so the output
    // planes may be the input planes themselves.
    for (std::size_t i = 0; i < count; ++i)
        SplitDeepPixel(curves.Encode16(0, DeepChannel(high[i], low[i], 0)),
                       curves.Encode16(1, DeepChannel(high[i], low[i], 1)),
                       curves.Encode16(2, DeepChannel(high[i], low[i], 2)), outHigh[i], outLow[i]);
}

void EncodeLinearLightTo16(const TDeepBitmap& linear, const TTransferCurves& curves, TDeepBitmap& out, int32_t threads)
{
    const uint32_t *high = linear.High.Bits(), *low = linear.Low.Bits();
    ConvertInto(out, linear.Width(), linear.Height(), linear.High.PixelCount(), threads,
                [&](std::size_t i, int c) { return curves.Encode16(c, DeepChannel(high[i], low[i], c)); });
}

}  // namespace velmora
