#include "zoom/DeepMake.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Error.h"
#include "base/ScopeExit.h"
#include "codec/ResultWriter.h"
#include "geometry/FitGeometry.h"
#include "look/TransferCurve.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/DeepZoomKernelMasked.h"
#include "zoom/MakePlan.h"

namespace velmora {

namespace {

template <class TKernel>
class TDeepBands : public IZoomBandJob {
public:
    TDeepBands(const TKernel& kernel, TDeepBitmap& result) : FKernel(kernel), FResult(result) {}
    void Band(int32_t yBegin, int32_t yEnd) override { FKernel.Band(yBegin, yEnd, FResult, kDefaultTileWidth); }

private:
    const TKernel& FKernel;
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
    return FormatKeepsDeep(format) && viewMode == 0 && DeepMakeKeepsDepth(width, height, request);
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

// The 16-bit kernel over a working picture on the engine's workers; the
// masked one with a mask (the working picture's).
TDeepBitmap RunDeepMake(const TDeepBitmap& working, TPoint spot, const TZoomSettings& settings, IZoomRunHost* host,
                        int32_t workers, const TProtectMask* mask)
{
    const int32_t width = working.Width(), height = working.Height();
    TDeepBitmap result;
    result.SetSizeUninitialized(width, height);
    const TDeepZoomParams params = DeepZoomParams(ZoomParamsForMake(settings, spot, width, height), working);
    std::optional<TDeepZoomRowKernel> kernel;
    std::optional<TDeepZoomMaskedRowKernel> maskedKernel;
    std::optional<TDeepBands<TDeepZoomRowKernel>> bands;
    std::optional<TDeepBands<TDeepZoomMaskedRowKernel>> maskedBands;
    IZoomBandJob* job;
    if (mask) {
        maskedKernel.emplace(params, *mask, SelectedDeepMaskedKernel(), SelectedDeepZoomKernel(),
                             std::clamp(workers, 1, kMaxWorkers));
        job = &maskedBands.emplace(*maskedKernel, result);
    } else {
        job = &bands.emplace(kernel.emplace(params), result);
    }
    TMakeZooming engine(result.High, working.High, spot, settings, workers);
    engine.SetBandJob(job);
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

// The request's mask for the working picture: nullptr when it protects
// nothing, else the mask itself at 1:1 or its copy scaled and cropped as the
// picture (into copy).
const TProtectMask* WorkingMask(const TMakeRequest& request, TPoint sourceSize, bool direct, TProtectMask& copy)
{
    if (!request.Protect || request.Protect->AllZero()) return nullptr;
    Enforce<EFormatError>(request.Protect->Size() == sourceSize, "the protect mask's size differs from the picture's");
    if (direct) return request.Protect.get();
    copy = MakeWorkingMask(*request.Protect, request.OutputSize, request.Aspect, request.CropShift);
    return &copy;
}

// In linear light the fully protected pixels take the working picture's own
// words: the kernel gives them their linear values back, but encode(decode(v))
// is not v for every 16-bit value (nor every 8-bit one under a pure gamma).
void KeepFullyProtected(TBitmap& out, const TBitmap& working, const TProtectMask& mask)
{
    for (int32_t y = 0; y < out.Height(); ++y) {
        const uint8_t* protect = mask.Row(y);
        uint32_t* row = out.ScanLine(y);
        const uint32_t* own = working.ScanLine(y);
        for (int32_t x = 0; x < out.Width(); ++x)
            if (protect[x] == 255) row[x] = own[x];
    }
}

}  // namespace

TDeepBitmap ZoomMakeDeep(const TDeepBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                         IZoomRunHost* host, int32_t workers)
{
    if (source.Empty()) throw EFormatError("no input bitmap");
    if (!DeepMakeKeepsDepth(source.Width(), source.Height(), request))
        throw EFormatError("a 16-bit make cannot change the picture's size");
    TDeepBitmap window;
    const bool direct = WorkingBitmapIsSource(source.High, request.OutputSize, request.Aspect);
    TProtectMask maskCopy;
    const TProtectMask* mask = WorkingMask(request, {source.Width(), source.Height()}, direct, maskCopy);
    if (!direct) {
        // The crop window at its own size: copied word for word, plane by plane.
        MakeWorkingBitmap(window.High, source.High, request.OutputSize, request.Aspect, request.CropShift);
        MakeWorkingBitmap(window.Low, source.Low, request.OutputSize, request.Aspect, request.CropShift);
    }
    const TDeepBitmap& working = direct ? source : window;
    if (!settings.LinearLight) return RunDeepMake(working, request.Spot, settings, host, workers, mask);
    const TTransferCurves curves(request.Profile);
    const int32_t threads = std::clamp(workers, 1, kMaxWorkers);
    TDeepBitmap linear = ToLinearLight(working, curves, threads);
    if (!mask) window.Clear();
    const TDeepBitmap made = RunDeepMake(linear, request.Spot, settings, host, workers, mask);
    // The linear picture is done with: its memory takes the encoded result.
    EncodeLinearLightTo16(made, curves, linear, threads);
    if (mask) {
        KeepFullyProtected(linear.High, working.High, *mask);
        KeepFullyProtected(linear.Low, working.Low, *mask);
    }
    return linear;
}

TBitmap ZoomMakeLinear(const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                       IZoomRunHost* host, int32_t workers)
{
    if (source.Empty()) throw EFormatError("no input bitmap");
    const TTransferCurves curves(request.Profile);
    const int32_t threads = std::clamp(workers, 1, kMaxWorkers);
    const bool direct = WorkingBitmapIsSource(source, request.OutputSize, request.Aspect);
    TProtectMask maskCopy;
    const TProtectMask* mask = WorkingMask(request, {source.Width(), source.Height()}, direct, maskCopy);
    TDeepBitmap linear;
    TBitmap working;  // kept while a mask needs it
    if (direct) {
        linear = ToLinearLight(source, curves, threads);
    } else {
        MakeWorkingBitmap(working, source, request.OutputSize, request.Aspect, request.CropShift);
        linear = ToLinearLight(working, curves, threads);
        if (!mask) working.Clear();
    }
    const TDeepBitmap made = RunDeepMake(linear, request.Spot, settings, host, workers, mask);
    // The linear picture is done with: its high plane's memory takes the result.
    TBitmap out = std::move(linear.High);
    linear.Low.Clear();
    EncodeLinearLightTo8(made, curves, out, threads);
    if (mask) KeepFullyProtected(out, direct ? source : working, *mask);
    return out;
}

}  // namespace velmora
