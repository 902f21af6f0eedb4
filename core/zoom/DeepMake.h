// A make at 16 bits a channel: a 16-bit PNG or TIFF made into a 16-bit
// result with the 16-bit kernel (DeepZoomKernel.h), on the engine's workers.
#pragma once

#include <cstdint>

#include "base/DeepBitmap.h"
#include "codec/PictureFormat.h"
#include "zoom/MakeRequest.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomSettings.h"

namespace velmora {

// Whether a make of a width x height picture keeps 16 bits: its working
// picture is the picture itself or the crop window at its own size. A make
// that stretches is made from the 8-bit picture.
bool DeepMakeKeepsDepth(int32_t width, int32_t height, const TMakeRequest& request);

// Whether the result of a make of a width x height picture held at 16 bits,
// saved as format through the look viewMode, is written at 16 bits: a PNG or
// TIFF (FormatKeepsDeep) without a look, of a make ZoomMakeDeep takes (one
// that keeps the size, DeepMakeKeepsDepth; a protect mask goes with it).
// Any other save writes the 8-bit result. The window and
// velmora-cli both decide by it.
bool DeepSaveKeepsDepth(TPictureFormat format, int32_t viewMode, int32_t width, int32_t height,
                        const TMakeRequest& request);

// The kernel's settings for a make: the engine's setters applied to the
// settings, the sharp radius in pixels of a width x height working picture.
TZoomParams ZoomParamsForMake(const TZoomSettings& settings, TPoint spot, int32_t width, int32_t height);

// ZoomMake at 16 bits, in linear light with settings.LinearLight, with the
// request's protect mask (cropped as the picture; DeepZoomKernelMasked.h).
// Throws EFormatError for an empty source, one whose make would stretch
// (DeepMakeKeepsDepth), or a mask of another size than the source's. A
// cancelled run returns the partial result, the rows not done being the
// working picture's (in linear light, its linear values encoded back).
TDeepBitmap ZoomMakeDeep(const TDeepBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                         IZoomRunHost* host = nullptr, int32_t workers = kDefaultWorkers);

// The 8-bit make in linear light (settings.LinearLight): the working
// picture decoded by the request's profile's transfer curves to 16-bit
// linear values, made by the 16-bit kernel (the masked one with the
// request's protect mask, scaled and cropped as the picture) and encoded
// back to 8 bits, band by band. A cancelled run returns the partial result,
// the rows not done being the working picture's colours decoded and encoded
// back (fourth byte 0).
TBitmap ZoomMakeLinear(const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                       IZoomRunHost* host = nullptr, int32_t workers = kDefaultWorkers);

}  // namespace velmora
