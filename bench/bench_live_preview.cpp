// Live preview: the latency from a request to its exact frame for Src panels
// of 800 x 600 and 1920 x 1080 showing a 6000 x 4000 photo. "drag" moves the
// spot each time (the scaled working bitmap is kept, as while the marker or a
// slider moves); "resize" asks for a new panel size each time (the 24 MP
// source is scaled again, as after a resize, a new picture or a crop
// change); "view" adds the conversion of the shown copy from one ICC profile
// to another (a picture with an embedded profile that is not the display's).
// Run them pinned to two processors for the two-core figure:
//   taskset -c 2,3 velmora_bench --benchmark_filter=LivePreview
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "look/ColourTransform.h"
#include "zoom/LivePreview.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomParameters.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

std::shared_ptr<const TBitmap> Photo()
{
    auto p = std::make_shared<TBitmap>(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint32_t* row = p->ScanLine(y);
        for (int32_t x = 0; x < kWidth; ++x) {
            const int r = int(127.5 + 127.5 * std::sin(x * 0.004 + y * 0.001));
            const int g = int(127.5 + 127.5 * std::cos(y * 0.005 - x * 0.002));
            const int b = (x * 255 / kWidth + ((x / 40 + y / 40) & 1) * 30) & 0xFF;
            row[x] = RgbWord(r, g, b);
        }
    }
    return p;
}

const std::shared_ptr<const TBitmap>& SharedPhoto()
{
    static const std::shared_ptr<const TBitmap> photo = Photo();
    return photo;
}

// An RGB profile other than sRGB (sRGB's primaries with a gamma of 2.2), as
// the bytes a picture would carry.
std::string OtherProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TZoomSettings Defaults() { return SettingsFromSliders({{1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {0, -2, 2}}); }

TZoomSettings Strongest()
{
    TZoomSettings s;
    s.Length = 0.7L;
    s.Density = 1;
    s.SpotRadius = 0.01L;
    s.Chromatic = 1;
    s.Twist = 7;
    return s;
}

// The process's processor time per frame, all threads together: on a busy
// shared machine the wall time waits for cores, this does not.
void CountProcessorTime(benchmark::State& state, std::clock_t start)
{
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_frame"] = benchmark::Counter(seconds * 1000.0 / double(state.iterations()));
}

TPreviewRequest RequestAt(const TRect& panel, TPoint marker, const TZoomSettings& settings, bool convert)
{
    TPreviewRequest request;
    request.Source = SharedPhoto();
    request.Settings = settings;
    static const std::string other = OtherProfile();
    if (convert) request.View.SourceProfile = other;
    PlanPreviewMake(kWidth, kHeight, panel, TPoint{0, 0}, 0, marker, request.Make);
    return request;
}

void Label(benchmark::State& state, const TRect& panel)
{
    TMakeRequest make;
    PlanPreviewMake(kWidth, kHeight, panel, TPoint{0, 0}, 0, TPoint{0, 0}, make);
    state.SetLabel(std::string(ZoomKernelName()) + " frame " + std::to_string(make.OutputSize.X) + "x" +
                   std::to_string(make.OutputSize.Y));
}

void BM_LivePreview_Drag(benchmark::State& state, TRect panel, TZoomSettings settings, bool convert)
{
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    const TPoint middle{panel.Width() / 2, panel.Height() / 2};
    preview.Request(RequestAt(panel, middle, settings, convert));
    preview.WaitIdle();
    int32_t step = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        // The marker wanders around the middle of the panel.
        const TPoint marker{middle.X - 100 + (step * 37) % 200, middle.Y - 100 + (step * 23) % 200};
        ++step;
        preview.Request(RequestAt(panel, marker, settings, convert));
        preview.WaitIdle();
        benchmark::DoNotOptimize(preview.Frame().Bitmap.get());
    }
    CountProcessorTime(state, start);
    Label(state, panel);
}

void BM_LivePreview_Resize(benchmark::State& state, TRect panel, TZoomSettings settings)
{
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    int32_t step = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        // Two panel sizes a few pixels apart in turn: each request scales the source again.
        TRect resized = panel;
        resized.Right -= 6 * (step % 2);
        resized.Bottom -= 4 * (step % 2);
        ++step;
        preview.Request(RequestAt(resized, TPoint{resized.Width() / 2, resized.Height() / 2}, settings, false));
        preview.WaitIdle();
        benchmark::DoNotOptimize(preview.Frame().Bitmap.get());
    }
    CountProcessorTime(state, start);
    Label(state, panel);
}

constexpr TRect kSmallPanel{0, 0, 800, 600};
constexpr TRect kFullHdPanel{0, 0, 1920, 1080};

BENCHMARK_CAPTURE(BM_LivePreview_Drag, 800x600_defaults, kSmallPanel, Defaults(), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Drag, 800x600_strongest, kSmallPanel, Strongest(), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Drag, 1920x1080_defaults, kFullHdPanel, Defaults(), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Drag, 1920x1080_strongest, kFullHdPanel, Strongest(), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Drag, 1920x1080_defaults_view, kFullHdPanel, Defaults(), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Resize, 800x600_defaults, kSmallPanel, Defaults())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Resize, 1920x1080_defaults, kFullHdPanel, Defaults())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The shown copy alone: the conversion to the display's colours over a
// 1620 x 1080 frame, on one worker and on two.
void BM_LivePreview_ViewOnly(benchmark::State& state)
{
    TBitmap frame(1620, 1080);
    for (int32_t y = 0; y < frame.Height(); ++y)
        for (int32_t x = 0; x < frame.Width(); ++x) frame.ScanLine(y)[x] = RgbWord(x & 255, y & 255, (x + y) & 255);
    const TColourTransform transform(OtherProfile(), std::string());
    TBitmap shown;
    for (auto _ : state) {
        ApplyPreviewView(frame, shown, 0, 0, transform, int32_t(state.range(0)));
        benchmark::DoNotOptimize(shown.Bits());
    }
}
BENCHMARK(BM_LivePreview_ViewOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
