#include "zoom/DeepMake.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Error.h"
#include "base/ScopeExit.h"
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

// The bands of a linear-light make encoded straight to 8 bits: each band's
// 16-bit rows go through a worker's own scratch rows, so no whole 16-bit
// result is ever allocated, written and read back.
class TEncodedBands : public IZoomBandJob {
public:
    TEncodedBands(const TDeepZoomRowKernel& kernel, const TTransferCurves& curves, TBitmap& out)
        : FKernel(kernel), FCurves(curves), FOut(out)
    {
    }
    void Band(int32_t yBegin, int32_t yEnd) override
    {
        const int32_t width = FOut.Width();
        const std::size_t rowWords = std::size_t(width);
        thread_local std::vector<uint32_t> high, low;
        const std::size_t words = std::size_t(yEnd - yBegin) * rowWords;
        if (high.size() < words) {
            high.resize(words);
            low.resize(words);
        }
        // Tiles of a few rows reuse the wedge of source their walks have just read.
        for (int32_t x0 = 0; x0 < width; x0 += kDefaultTileWidth) {
            const int32_t x1 = std::min(width, x0 + kDefaultTileWidth);
            for (int32_t y = yBegin; y < yEnd; ++y) {
                const std::size_t at = std::size_t(y - yBegin) * rowWords;
                FKernel.Row(y, x0, x1, high.data() + at, low.data() + at);
            }
        }
        for (int32_t y = yBegin; y < yEnd; ++y) {
            const std::size_t at = std::size_t(y - yBegin) * rowWords;
            EncodeLinearLightTo8(high.data() + at, low.data() + at, rowWords, FCurves, FOut.ScanLine(y));
        }
    }

private:
    const TDeepZoomRowKernel& FKernel;
    const TTransferCurves& FCurves;
    TBitmap& FOut;
};

}  // namespace

bool DeepMakeKeepsDepth(int32_t width, int32_t height, const TMakeRequest& request)
{
    const TRect crop = GetCropRect(width, height, request.Aspect, request.CropShift);
    return !crop.IsEmpty() && request.OutputSize == TPoint{crop.Width(), crop.Height()};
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

// A band job over a 16-bit working picture on the engine's workers, whose
// destination is the engine's own; unclaimed(y) fills rows y.. that no
// worker claimed (a cancel, a failing host).
template <class TUnclaimed>
void RunDeepBands(TBitmap& destination, const TDeepBitmap& working, IZoomBandJob& bands, TPoint spot,
                  const TZoomSettings& settings, IZoomRunHost* host, int32_t workers, TUnclaimed unclaimed)
{
    TMakeZooming engine(destination, working.High, spot, settings, workers);
    engine.SetBandJob(&bands);
    if (host) host->EngineChanged(&engine);
    TScopeExit forgetEngine([host] {
        if (host) host->EngineChanged(nullptr);
    });
    // After the engine has kept its destination's unclaimed rows itself.
    TScopeExit keepUnclaimedRows([&] { unclaimed(std::max(engine.NextRow(), 0)); });
    engine.Execute(host);
}

// The 16-bit kernel over a working picture on the engine's workers.
TDeepBitmap RunDeepMake(const TDeepBitmap& working, TPoint spot, const TZoomSettings& settings, IZoomRunHost* host,
                        int32_t workers)
{
    const int32_t width = working.Width(), height = working.Height();
    TDeepBitmap result;
    result.SetSizeUninitialized(width, height);
    const TDeepZoomRowKernel kernel(DeepZoomParams(ZoomParamsForMake(settings, spot, width, height), working));
    TDeepBands bands(kernel, result);
    // The high plane's unclaimed rows the engine keeps itself; the low plane's follow.
    RunDeepBands(result.High, working, bands, spot, settings, host, workers, [&](int32_t from) {
        const std::size_t rowBytes = std::size_t(width) * sizeof(uint32_t);
        for (int32_t y = from; y < height; ++y) std::memcpy(result.Low.ScanLine(y), working.Low.ScanLine(y), rowBytes);
    });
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
    const int32_t width = linear.Width(), height = linear.Height();
    TBitmap out;
    out.SetSizeUninitialized(width, height);
    const TDeepZoomRowKernel kernel(DeepZoomParams(ZoomParamsForMake(settings, request.Spot, width, height), linear));
    TEncodedBands bands(kernel, curves, out);
    // Rows no worker claimed are the working picture's, encoded back.
    RunDeepBands(out, linear, bands, request.Spot, settings, host, workers, [&](int32_t from) {
        for (int32_t y = from; y < height; ++y)
            EncodeLinearLightTo8(linear.High.ScanLine(y), linear.Low.ScanLine(y), std::size_t(width), curves,
                                 out.ScanLine(y));
    });
    return out;
}

}  // namespace velmora
