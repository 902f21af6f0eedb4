// Zoom burst engine: the whole two-worker run on a 2400 x 1600 picture, and
// the kernel on one thread, scalar reference against the chosen fast path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "MakeZooming.h"
#include "ZoomKernel.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 2400;
constexpr int32_t kHeight = 1600;

// A smooth picture with some texture, like a photo.
const TBitmap& BenchPicture()
{
    static const TBitmap picture = [] {
        TBitmap p(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint32_t* row = p.ScanLine(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const int r = int(127.5 + 127.5 * std::sin(x * 0.004 + y * 0.001));
                const int g = int(127.5 + 127.5 * std::cos(y * 0.005 - x * 0.002));
                const int b = (x * 255 / kWidth + ((x / 40 + y / 40) & 1) * 30) & 0xFF;
                row[x] = RgbWord(r, g, b);
            }
        }
        return p;
    }();
    return picture;
}

struct TSettings {
    long double Length, Density, Radius, Chromatic;
    int32_t Twist;
};

constexpr TSettings kDefaults{0.4L, 0.8L, 0.065L, 0, 0};
constexpr TSettings kStrongest{0.7L, 1, 0.01L, 1, 0};
constexpr TSettings kStrongestTwist{0.7L, 1, 0.01L, 1, 7};

void Apply(TMakeZooming& engine, const TSettings& s)
{
    engine.SetLength(s.Length);
    engine.SetDensity(s.Density);
    engine.SetSpotRadius(s.Radius);
    engine.SetChromatic(s.Chromatic);
    engine.SetTwist(s.Twist);
}

const TPoint kSpot{kWidth / 2, kHeight / 2};

void BM_Engine_Execute(benchmark::State& state, TSettings settings)
{
    TBitmap source(BenchPicture());
    TBitmap destination;
    for (auto _ : state) {
        TMakeZooming engine(destination, source, kSpot);
        Apply(engine, settings);
        engine.Execute();
        benchmark::DoNotOptimize(destination.Bits());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.SetLabel(ZoomKernelName());
}

BENCHMARK_CAPTURE(BM_Engine_Execute, defaults, kDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Engine_Execute, strongest, kStrongest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Engine_Execute, strongest_twist7, kStrongestTwist)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread over every 16th row; the samples counted are the steps of every
// pixel's walk, as the formula gives them.
void BM_Engine_Kernel(benchmark::State& state, TSettings settings, bool fast)
{
    const TBitmap& source = BenchPicture();
    TBitmap scratch;
    TMakeZooming engine(scratch, const_cast<TBitmap&>(source), kSpot);
    Apply(engine, settings);
    TZoomParams params;
    params.Bits = source.Bits();
    params.Width = kWidth;
    params.Height = kHeight;
    params.Spot = kSpot;
    params.SpotRadiusPixels = int32_t(std::nearbyint(double(settings.Radius) * kWidth));
    params.Length = engine.Length();
    params.Density = engine.Density();
    params.FalloffR = engine.FalloffR();
    params.FalloffG = engine.FalloffG();
    params.FalloffB = engine.FalloffB();
    params.Twist = engine.Twist();
    const TZoomKernelKind kind = fast ? SelectedZoomKernel() : TZoomKernelKind::Scalar;
    const TZoomRowKernel kernel(params, kind);

    int64_t samples = 0;
    for (int32_t y = 0; y < kHeight; y += 16)
        for (int32_t x = 0; x < kWidth; ++x) samples += ZoomPixelSteps(params, x, y);

    std::vector<uint32_t> out(kWidth);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; y += 16) kernel.Row(y, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(ZoomKernelName(kernel.Kind()));
}

BENCHMARK_CAPTURE(BM_Engine_Kernel, defaults_scalar, kDefaults, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, defaults_fast, kDefaults, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_scalar, kStrongest, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_fast, kStrongest, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_twist7_scalar, kStrongestTwist, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_twist7_fast, kStrongestTwist, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
