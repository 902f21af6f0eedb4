#include "zoom/DeepMake.h"

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "base/ScopeExit.h"
#include "codec/ResultWriter.h"
#include "geometry/FitGeometry.h"
#include "look/TransferCurve.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/MakePlan.h"

namespace velmora {

namespace {

class TDeepBands : public IZoomBandJob {
public:
    TDeepBands(const TDeepZoomRowKernel& kernel, TDeepBitmap& result) : FKernel(kernel), FResult(result) {}
    void Band(int32_t yBegin, int32_t yEnd) override { FKernel.Band(yBegin, yEnd, FResult, kDefaultTileWidth); }

private:
    const TDeepZoomRowKernel& FKernel;
    TDeepBitmap& FResult;
};

}  // namespace

bool DeepMakeKeepsDepth(int32_t width, int32_t height, const TMakeRequest& request)
{
    const TRect crop = GetCropRect(width, height, request.Aspect, request.CropShift);
    return !crop.IsEmpty() && request.OutputSize == TPoint{crop.Width(), crop.Height()};
}

bool DeepSaveKeepsDepth(TPictureFormat format, int32_t viewMode, int32_t width, int32_t height,
                        const TMakeRequest& request)
{
    const bool protects = request.Protect && !request.Protect->AllZero();
    return FormatKeepsDeep(format) && viewMode == 0 && !protects && DeepMakeKeepsDepth(width, height, request);
}

TZoomParams ZoomParamsForMake(const TZoomSettings& settings, TPoint spot, int32_t width, int32_t height)
{
    TZoomParams params = KernelSettings(settings);
    params.Width = width;
    params.Height = height;
    params.Spot = spot;
    params.SpotRadiusPixels = SpotRadiusPixelsOf(settings.SpotRadius, width, height);
    return params;
}

namespace {

// The 16-bit kernel over a working picture on the engine's workers.
TDeepBitmap RunDeepMake(const TDeepBitmap& working, TPoint spot, const TZoomSettings& settings, IZoomRunHost* host,
                        int32_t workers)
{
    const int32_t width = working.Width(), height = working.Height();
    TDeepBitmap result;
    result.SetSizeUninitialized(width, height);
    const TDeepZoomRowKernel kernel(DeepZoomParams(ZoomParamsForMake(settings, spot, width, height), working));
    TDeepBands bands(kernel, result);
    TMakeZooming engine(result.High, working.High, spot, settings, workers);
    engine.SetBandJob(&bands);
    if (host) host->EngineChanged(&engine);
    TScopeExit forgetEngine([host] {
        if (host) host->EngineChanged(nullptr);
    });
    // The high plane's unclaimed rows the engine keeps itself; the low plane's follow.
    TScopeExit keepUnclaimedRows([&] {
        const std::size_t rowBytes = std::size_t(width) * sizeof(uint32_t);
        for (int32_t y = std::max(engine.NextRow(), 0); y < height; ++y)
            std::memcpy(result.Low.ScanLine(y), working.Low.ScanLine(y), rowBytes);
    });
    engine.Execute(host);
    return result;
}

// The 16-bit kernel has no masked form yet: a mask is refused rather than a
// burst that quietly smears the subject.
void RefuseProtectMask(const TMakeRequest& request, const TZoomSettings& settings)
{
    if (!request.Protect || request.Protect->AllZero()) return;
    throw EFormatError(settings.LinearLight ? "a protect mask cannot go with linear light yet"
                                            : "a protect mask cannot go with a 16-bit make yet");
}

}  // namespace

TDeepBitmap ZoomMakeDeep(const TDeepBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                         IZoomRunHost* host, int32_t workers)
{
    if (source.Empty()) throw EFormatError("no input bitmap");
    if (!DeepMakeKeepsDepth(source.Width(), source.Height(), request))
        throw EFormatError("a 16-bit make cannot change the picture's size");
    RefuseProtectMask(request, settings);
    TDeepBitmap window;
    const bool direct = WorkingBitmapIsSource(source.High, request.OutputSize, request.Aspect);
    if (!direct) {
        // The crop window at its own size: copied word for word, plane by plane.
        MakeWorkingBitmap(window.High, source.High, request.OutputSize, request.Aspect, request.CropShift);
        MakeWorkingBitmap(window.Low, source.Low, request.OutputSize, request.Aspect, request.CropShift);
    }
    const TDeepBitmap& working = direct ? source : window;
    if (!settings.LinearLight) return RunDeepMake(working, request.Spot, settings, host, workers);
    const TTransferCurves curves(request.Profile);
    const int32_t threads = std::clamp(workers, 1, kMaxWorkers);
    TDeepBitmap linear = ToLinearLight(working, curves, threads);
    window.Clear();
    const TDeepBitmap made = RunDeepMake(linear, request.Spot, settings, host, workers);
    // The linear picture is done with: its memory takes the encoded result.
    EncodeLinearLightTo16(made, curves, linear, threads);
    return linear;
}

TBitmap ZoomMakeLinear(const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                       IZoomRunHost* host, int32_t workers)
{
    if (source.Empty()) throw EFormatError("no input bitmap");
    RefuseProtectMask(request, settings);
    const TTransferCurves curves(request.Profile);
    const int32_t threads = std::clamp(workers, 1, kMaxWorkers);
    TDeepBitmap linear;
    if (WorkingBitmapIsSource(source, request.OutputSize, request.Aspect)) {
        linear = ToLinearLight(source, curves, threads);
    } else {
        TBitmap working;
        MakeWorkingBitmap(working, source, request.OutputSize, request.Aspect, request.CropShift);
        linear = ToLinearLight(working, curves, threads);
    }
    const TDeepBitmap made = RunDeepMake(linear, request.Spot, settings, host, workers);
    // The linear picture is done with: its high plane's memory takes the result.
    TBitmap out = std::move(linear.High);
    linear.Low.Clear();
    EncodeLinearLightTo8(made, curves, out, threads);
    return out;
}

}  // namespace velmora
