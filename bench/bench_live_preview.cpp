// Live preview: the latency from a request to its exact frame for an
// 800 x 600 Src panel showing a 4000 x 3000 photo. "drag" moves the spot
// each time (the scaled working bitmap is kept, as while the marker or a
// slider moves); "new_picture" scales the source again each time (a new
// picture, a rotation, a resize or a crop change).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "zoom/LivePreview.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomParameters.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr TRect kPanel{0, 0, 800, 600};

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
// shared machine the wall time waits for cores, this does not. Half of it is
// the frame's time on two free cores (the workers share the rows evenly).
void CountProcessorTime(benchmark::State& state, std::clock_t start)
{
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_frame"] = benchmark::Counter(seconds * 1000.0 / double(state.iterations()));
}

TPreviewRequest RequestAt(const std::shared_ptr<const TBitmap>& source, TPoint marker, const TZoomSettings& settings)
{
    TPreviewRequest request;
    request.Source = source;
    request.Settings = settings;
    PlanPreviewMake(source->Width(), source->Height(), kPanel, TPoint{0, 0}, 0, marker, request.Make);
    return request;
}

void BM_LivePreview_Drag(benchmark::State& state, TZoomSettings settings)
{
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    preview.Request(RequestAt(SharedPhoto(), TPoint{400, 300}, settings));
    preview.WaitIdle();
    int32_t step = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        // The marker wanders around the middle of the panel.
        const TPoint marker{300 + (step * 37) % 200, 200 + (step * 23) % 200};
        ++step;
        preview.Request(RequestAt(SharedPhoto(), marker, settings));
        preview.WaitIdle();
        benchmark::DoNotOptimize(preview.Frame().Bitmap.get());
    }
    CountProcessorTime(state, start);
    state.SetLabel(ZoomKernelName());
}

void BM_LivePreview_NewPicture(benchmark::State& state, TZoomSettings settings)
{
    // Two handles of the same photo: each request looks like a new picture.
    const std::shared_ptr<const TBitmap> pictures[] = {SharedPhoto(), std::make_shared<const TBitmap>(*SharedPhoto())};
    TLivePreview preview;
    preview.SetCoarseFrames(false);
    int32_t step = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        preview.Request(RequestAt(pictures[step++ % 2], TPoint{400, 300}, settings));
        preview.WaitIdle();
        benchmark::DoNotOptimize(preview.Frame().Bitmap.get());
    }
    CountProcessorTime(state, start);
    state.SetLabel(ZoomKernelName());
}

BENCHMARK_CAPTURE(BM_LivePreview_Drag, defaults, Defaults())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_Drag, strongest, Strongest())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_NewPicture, defaults, Defaults())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePreview_NewPicture, strongest, Strongest())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
