#include "zoom/DeepMake.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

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

// The bands of a linear-light make encoded straight to the result: each
// band's 16-bit linear rows go through a worker's own scratch rows, so no
// whole 16-bit linear result is ever allocated, written and read back.
// encode(y, high, low) writes the result's row y from linear rows.
template <class TKernel, class TEncodeRow>
class TEncodedBands : public IZoomBandJob {
public:
    TEncodedBands(const TKernel& kernel, int32_t width, TEncodeRow encode)
        : FKernel(kernel), FWidth(width), FEncode(encode)
    {
    }
    void Band(int32_t yBegin, int32_t yEnd) override
    {
        const std::size_t rowWords = std::size_t(FWidth);
        thread_local std::vector<uint32_t> high, low;
        const std::size_t words = std::size_t(yEnd - yBegin) * rowWords;
        if (high.size() < words) {
            high.resize(words);
            low.resize(words);
        }
        // Tiles of a few rows reuse the wedge of source their walks have just read.
        for (int32_t x0 = 0; x0 < FWidth; x0 += kDefaultTileWidth) {
            const int32_t x1 = std::min(FWidth, x0 + kDefaultTileWidth);
            for (int32_t y = yBegin; y < yEnd; ++y) {
                const std::size_t at = std::size_t(y - yBegin) * rowWords;
                FKernel.Row(y, x0, x1, high.data() + at, low.data() + at);
            }
        }
        for (int32_t y = yBegin; y < yEnd; ++y) {
            const std::size_t at = std::size_t(y - yBegin) * rowWords;
            FEncode(y, high.data() + at, low.data() + at);
        }
    }

private:
    const TKernel& FKernel;
    int32_t FWidth;
    TEncodeRow FEncode;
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

// run(kernel) with the 16-bit kernel of a make over picture, the masked one
// with a mask (the picture's).
template <class TRun>
void WithDeepKernel(const TDeepBitmap& picture, TPoint spot, const TZoomSettings& settings, int32_t workers,
                    const TProtectMask* mask, TRun run)
{
    const TDeepZoomParams params = DeepZoomParams(ZoomParamsForMake(settings, spot, picture.Width(), picture.Height()),
                                                  picture);
    if (mask)
        run(TDeepZoomMaskedRowKernel(params, *mask, SelectedDeepMaskedKernel(), SelectedDeepZoomKernel(),
                                     std::clamp(workers, 1, kMaxWorkers)));
    else
        run(TDeepZoomRowKernel(params));
}

// The 16-bit kernel over a working picture on the engine's workers; the
// masked one with a mask (the working picture's).
TDeepBitmap RunDeepMake(const TDeepBitmap& working, TPoint spot, const TZoomSettings& settings, IZoomRunHost* host,
                        int32_t workers, const TProtectMask* mask)
{
    const int32_t width = working.Width(), height = working.Height();
    TDeepBitmap result;
    result.SetSizeUninitialized(width, height);
    WithDeepKernel(working, spot, settings, workers, mask, [&](const auto& kernel) {
        TDeepBands<std::decay_t<decltype(kernel)>> bands(kernel, result);
        // The high plane's unclaimed rows the engine keeps itself; the low plane's follow.
        RunDeepBands(result.High, working, bands, spot, settings, host, workers, [&](int32_t from) {
            const std::size_t rowBytes = std::size_t(width) * sizeof(uint32_t);
            for (int32_t y = from; y < height; ++y)
                std::memcpy(result.Low.ScanLine(y), working.Low.ScanLine(y), rowBytes);
        });
    });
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

// The 16-bit kernel over a linear picture, each row encoded as it is made
// by encode(y, high, low) into the result, of which destination is the
// engine's plane; rows no worker claimed are the linear picture's, encoded.
template <class TEncodeRow>
void RunLinearMake(const TDeepBitmap& linear, TBitmap& destination, TPoint spot, const TZoomSettings& settings,
                   IZoomRunHost* host, int32_t workers, const TProtectMask* mask, TEncodeRow encode)
{
    const int32_t width = linear.Width(), height = linear.Height();
    WithDeepKernel(linear, spot, settings, workers, mask, [&](const auto& kernel) {
        TEncodedBands<std::decay_t<decltype(kernel)>, TEncodeRow> bands(kernel, width, encode);
        RunDeepBands(destination, linear, bands, spot, settings, host, workers, [&](int32_t from) {
            for (int32_t y = from; y < height; ++y) encode(y, linear.High.ScanLine(y), linear.Low.ScanLine(y));
        });
    });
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
    const TDeepBitmap linear = ToLinearLight(working, curves, threads);
    if (!mask) window.Clear();
    TDeepBitmap out;
    out.SetSizeUninitialized(linear.Width(), linear.Height());
    const std::size_t width = std::size_t(linear.Width());
    RunLinearMake(linear, out.High, request.Spot, settings, host, workers, mask,
                  [&](int32_t y, const uint32_t* high, const uint32_t* low) {
                      EncodeLinearLightTo16(high, low, width, curves, out.High.ScanLine(y), out.Low.ScanLine(y));
                  });
    if (mask) {
        KeepFullyProtected(out.High, working.High, *mask);
        KeepFullyProtected(out.Low, working.Low, *mask);
    }
    return out;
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
    TBitmap out;
    out.SetSizeUninitialized(linear.Width(), linear.Height());
    const std::size_t width = std::size_t(linear.Width());
    RunLinearMake(linear, out, request.Spot, settings, host, workers, mask,
                  [&](int32_t y, const uint32_t* high, const uint32_t* low) {
                      EncodeLinearLightTo8(high, low, width, curves, out.ScanLine(y));
                  });
    if (mask) KeepFullyProtected(out, direct ? source : working, *mask);
    return out;
}

}  // namespace velmora
