// Zoom burst engine: the whole make (ZoomMake) at 2400 x 1600 and 6000 x 4000,
// the traversal of a big picture on one worker, and the kernel on one thread,
// scalar reference against the chosen fast path. Rates are in samples of the
// walks (each pixel's steps) per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "base/DeepBitmap.h"
#include "zoom/DeepMake.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomMake.h"

namespace velmora {
namespace {

// A smooth picture with some texture, like a photo.
TBitmap MakePicture(int32_t width, int32_t height)
{
    TBitmap p(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = p.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            // The sine runs from -1 to 1, so red, and green likewise, stays within 0 to 255 and
            // needs no mask.
            const int r = int(127.5 + 127.5 * std::sin(x * 0.004 + y * 0.001));
            const int g = int(127.5 + 127.5 * std::cos(y * 0.005 - x * 0.002));
            // A ramp from left to right, with 30 added on alternate squares of 40 pixels. The mask
            // wraps what passes 255: at x = 2399 of 2400 the ramp is 254, and 254 + 30 = 284
            // becomes 28.
            const int b = (x * 255 / width + ((x / 40 + y / 40) & 1) * 30) & 0xFF;
            row[x] = RgbWord(r, g, b);
        }
    }
    return p;
}

const TBitmap& Picture(int32_t width, int32_t height)
{
    // Each size is drawn once and kept until the program ends. Map entries do not move when others
    // are added, so references handed out earlier, and pointers to their pixels, stay valid.
    static std::map<std::pair<int32_t, int32_t>, TBitmap> pictures;
    auto [it, added] = pictures.try_emplace({width, height});
    if (added) it->second = MakePicture(width, height);
    return it->second;
}

constexpr TZoomSettings kDefaults{0.4L, 0.8L, 0.065L, 0, 0};
constexpr TZoomSettings kStrongest{0.7L, 1, 0.01L, 1, 0};
// Differs from kStrongest only in the last value, the twist, so the two results show what twisting
// costs.
constexpr TZoomSettings kStrongestTwist{0.7L, 1, 0.01L, 1, 7};

TZoomParams ParamsFor(const TBitmap& source, const TZoomSettings& settings)
{
    TZoomParams params = ZoomParamsForMake(settings, TPoint{source.Width() / 2, source.Height() / 2}, source.Width(),
                                           source.Height());
    params.Bits = source.Bits();
    return params;
}

// The samples of every rowStep-th row's walks.
double Samples(const TZoomParams& params, int32_t rowStep)
{
    // 64 bits, because 6000 x 4000 is 24 million pixels and an average of 90 steps each already
    // passes the 32-bit limit.
    int64_t samples = 0;
    for (int32_t y = 0; y < params.Height; y += rowStep)
        for (int32_t x = 0; x < params.Width; ++x) samples += ZoomPixelSteps(params, x, y);
    return double(samples);
}

// Counting walks every pixel, so each total is kept for when the library calls a benchmark again
// with more iterations. The key adds radius and twist into one number, which keeps the three
// settings above apart: 0.065, 0.01 and 7.01.
double MakeSamples(int32_t width, int32_t height, const TZoomSettings& settings)
{
    static std::map<std::tuple<int32_t, int32_t, long double, long double>, double> counted;
    const auto key = std::make_tuple(width, height, settings.Length, settings.SpotRadius + settings.Twist);
    auto [it, added] = counted.try_emplace(key, 0.0);
    if (added) it->second = Samples(ParamsFor(Picture(width, height), settings), 1);
    return it->second;
}

// The processor time of the whole process, every thread: on a busy machine
// it drifts less than the wall time, so a make's "cpu_s" counter compares
// kernels more steadily (pinned to the same cores, the same worker count).
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The whole make as the tool runs it (1:1, spot in the middle), one worker per processor.
void BM_Make(benchmark::State& state, int32_t width, int32_t height, TZoomSettings settings)
{
    const TBitmap& source = Picture(width, height);
    const TMakeRequest request{{width, height}, {0, 0}, 0, {width / 2, height / 2}};
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        TBitmap result = ZoomMake(source, request, settings, nullptr, DefaultWorkerCount());
        benchmark::DoNotOptimize(result.Bits());
    }
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpuStart) / double(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(MakeSamples(width, height, settings) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["workers"] = DefaultWorkerCount();
    state.SetLabel(ZoomKernelName());
}

// Real time is used because the work is spread over workers, and the calling thread's processor
// time would not show it.
BENCHMARK_CAPTURE(BM_Make, 2400x1600_defaults, 2400, 1600, kDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 2400x1600_strongest, 2400, 1600, kStrongest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 2400x1600_strongest_twist7, 2400, 1600, kStrongestTwist)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 6000x4000_defaults, 6000, 4000, kDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 6000x4000_strongest, 6000, 4000, kStrongest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 16-bit make (a 16-bit PNG or TIFF kept 16-bit) and the 8-bit make in
// linear light, beside BM_Make at the same sizes and settings. The 16-bit
// picture is the 8-bit one with texture in its low bytes.
const TDeepBitmap& DeepPicture(int32_t width, int32_t height)
{
    static std::map<std::pair<int32_t, int32_t>, TDeepBitmap> pictures;
    auto [it, added] = pictures.try_emplace({width, height});
    if (added) {
        it->second = WidenTo16(Picture(width, height));
        for (std::size_t i = 0; i < it->second.Low.PixelCount(); ++i)
            it->second.Low.Bits()[i] ^= uint32_t(i * 2654435761u) & 0x3F3F3F;
    }
    return it->second;
}

void BM_MakeDeep(benchmark::State& state, int32_t width, int32_t height, TZoomSettings settings)
{
    const TDeepBitmap& source = DeepPicture(width, height);
    const TMakeRequest request{{width, height}, {0, 0}, 0, {width / 2, height / 2}};
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        TDeepBitmap result = ZoomMakeDeep(source, request, settings, nullptr, DefaultWorkerCount());
        benchmark::DoNotOptimize(result.High.Bits());
    }
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpuStart) / double(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(MakeSamples(width, height, settings) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.SetLabel(DeepZoomKernelName(SelectedDeepZoomKernel()));
}

TZoomSettings InLinearLight(TZoomSettings settings)
{
    settings.LinearLight = true;
    return settings;
}

BENCHMARK_CAPTURE(BM_MakeDeep, 2400x1600_defaults, 2400, 1600, kDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MakeDeep, 6000x4000_defaults, 6000, 4000, kDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MakeDeep, 2400x1600_linear, 2400, 1600, InLinearLight(kDefaults))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 2400x1600_linear, 2400, 1600, InLinearLight(kDefaults))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Make, 6000x4000_linear, 6000, 4000, InLinearLight(kDefaults))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One worker over a band of a big picture, by traversal: (band rows, tile
// width; 0 = whole rows). The band lies a quarter of the way down, where the
// walks are long; its throughput against the in-cache kernel below shows what
// the source's trips to memory cost.
void BM_Traversal(benchmark::State& state)
{
    const TBitmap& source = Picture(6000, 4000);
    const TZoomParams params = ParamsFor(source, kDefaults);
    const TZoomRowKernel kernel(params);
    const int32_t bandRows = int32_t(state.range(0));
    const int32_t tileWidth = int32_t(state.range(1));
    // 128 rows divide evenly by each band height registered below, so within one run all bands are
    // equally tall.
    constexpr int32_t kFirst = 1000, kRows = 128;
    std::vector<uint32_t> out(std::size_t(6000) * kRows);
    int64_t samples = 0;
    // Counted before the timed loop, over the same rows that the loop makes.
    for (int32_t y = kFirst; y < kFirst + kRows; ++y)
        for (int32_t x = 0; x < 6000; ++x) samples += ZoomPixelSteps(params, x, y);
    for (auto _ : state) {
        // Each band is written at its own place in out: the band from row 1016 starts 16 rows in,
        // at word 96000. The min stops a last band at the end of the rows.
        for (int32_t y = kFirst; y < kFirst + kRows; y += bandRows)
            kernel.Band(y, std::min(y + bandRows, kFirst + kRows), out.data() + std::size_t(y - kFirst) * 6000, 6000,
                        tileWidth);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples/s"] = benchmark::Counter(double(samples) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(ZoomKernelName(kernel.Kind()));
}

// Pairs that share one number isolate the other: {16, 0} against {16, 64} shows the effect of
// tiles alone, {16, 64} against {64, 64} that of band height.
BENCHMARK(BM_Traversal)
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({16, 32})
    ->Args({32, 32})
    ->Args({8, 64})
    ->Args({16, 64})
    ->Args({32, 64})
    ->Args({64, 64})
    ->Args({16, 128})
    ->Args({64, 128})
    ->Unit(benchmark::kMillisecond);

// One thread over every 16th row of 2400 x 1600.
void BM_Engine_Kernel(benchmark::State& state, TZoomSettings settings, bool fast)
{
    const TBitmap& source = Picture(2400, 1600);
    const TZoomParams params = ParamsFor(source, settings);
    // Where the selected kernel is itself the scalar one, both variants run the same code; the
    // label shows which kernel ran.
    const TZoomKernelKind kind = fast ? SelectedZoomKernel() : TZoomKernelKind::Scalar;
    const TZoomRowKernel kernel(params, kind);
    // The step of 16 must match the loop below, or the rate would count rows that were not made.
    // Of 1600 rows it takes 100.
    const double samples = Samples(params, 16);
    // A single row, overwritten each time, so the output stays small (2400 words) and memory
    // writes weigh little in the result.
    std::vector<uint32_t> out(std::size_t(params.Width));
    for (auto _ : state) {
        for (int32_t y = 0; y < params.Height; y += 16) kernel.Row(y, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples/s"] = benchmark::Counter(samples * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(ZoomKernelName(kernel.Kind()));
}

// Scalar and fast runs come in pairs with the same settings, so the ratio of their rates is the
// speed-up. The work stays on the calling thread, so the default processor time fits.
BENCHMARK_CAPTURE(BM_Engine_Kernel, defaults_scalar, kDefaults, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, defaults_fast, kDefaults, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_scalar, kStrongest, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_fast, kStrongest, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_twist7_scalar, kStrongestTwist, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_Kernel, strongest_twist7_fast, kStrongestTwist, true)->Unit(benchmark::kMillisecond);

// The 16-bit kernel the same way, beside BM_Engine_Kernel's fast path.
void BM_Engine_DeepKernel(benchmark::State& state, TZoomSettings settings)
{
    const TDeepBitmap& source = DeepPicture(2400, 1600);
    const TZoomParams walk = ZoomParamsForMake(settings, TPoint{1200, 800}, 2400, 1600);
    const TDeepZoomRowKernel kernel(DeepZoomParams(walk, source));
    const double samples = Samples(ParamsFor(Picture(2400, 1600), settings), 16);
    std::vector<uint32_t> high(2400), low(2400);
    for (auto _ : state) {
        for (int32_t y = 0; y < 1600; y += 16) kernel.Row(y, 0, 2400, high.data(), low.data());
        benchmark::DoNotOptimize(high.data());
        benchmark::DoNotOptimize(low.data());
    }
    state.counters["samples/s"] = benchmark::Counter(samples * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(DeepZoomKernelName(kernel.Kind()));
}

BENCHMARK_CAPTURE(BM_Engine_DeepKernel, defaults_fast, kDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_DeepKernel, strongest_fast, kStrongest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine_DeepKernel, strongest_twist7_fast, kStrongestTwist)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
