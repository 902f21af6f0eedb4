// The make with a protect mask against the same make without one, at
// 2400 x 1600 on two workers: the mask is a standing figure around the spot
// (an ellipse of 300 x 520 pixels with a soft edge, a quarter of the height
// tall), the subject a photographer would protect. The goal is the masked
// make within 1.5 x the maskless one; compare them pinned and interleaved:
//   taskset -c 2,3 velmora_bench --benchmark_filter=BM_ProtectMake
//     --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// BM_ProtectMakeDeep does the same at 16 bits (a 16-bit picture of the same
// colours, ZoomMakeDeep) and in linear light (the 8-bit picture, ZoomMake);
// the goal is the same, the masked make within 1.5 x its maskless one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base/DeepBitmap.h"
#include "zoom/DeepMake.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomMake.h"

namespace velmora {
namespace {

constexpr int32_t kWidth = 2400, kHeight = 1600;

const TBitmap& ProtectPicture()
{
    static const TBitmap picture = [] {
        TBitmap p(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                p.ScanLine(y)[x] = RgbWord(int(127.5 + 127.5 * std::sin(x * 0.004 + y * 0.001)),
                                           int(127.5 + 127.5 * std::cos(y * 0.005 - x * 0.002)),
                                           (x * 255 / kWidth + ((x / 40 + y / 40) & 1) * 30) & 0xFF);
        return p;
    }();
    return picture;
}

std::shared_ptr<const TProtectMask> FigureMask()
{
    static const auto mask = [] {
        auto m = std::make_shared<TProtectMask>(kWidth, kHeight);
        const double cx = kWidth / 2.0 + 40, cy = kHeight / 2.0 - 30, rx = 150, ry = 260;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double d = std::hypot((x - cx) / rx, (y - cy) / ry);  // 1 on the ellipse
                m->Row(y)[x] = uint8_t(std::clamp((1.0 - d) * 150 * 255 / 8, 0.0, 255.0));
            }
        return m;
    }();
    return mask;
}

void BM_ProtectMake(benchmark::State& state, bool masked, TZoomSettings settings)
{
    const TBitmap& source = ProtectPicture();
    TMakeRequest request{{kWidth, kHeight}, {0, 0}, 0, {kWidth / 2, kHeight / 2}};
    if (masked) request.Protect = FigureMask();
    for (auto _ : state) {
        TBitmap result = ZoomMake(source, request, settings, nullptr, 2);
        benchmark::DoNotOptimize(result.Bits());
    }
}

constexpr TZoomSettings kProtectDefaults{0.4L, 0.8L, 0.065L, 0, 0};
constexpr TZoomSettings kProtectStrongest{0.7L, 1, 0.01L, 1, 0};

BENCHMARK_CAPTURE(BM_ProtectMake, defaults_maskless, false, kProtectDefaults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMake, defaults_masked, true, kProtectDefaults)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMake, strongest_maskless, false, kProtectStrongest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMake, strongest_masked, true, kProtectStrongest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const TDeepBitmap& DeepProtectPicture()
{
    static const TDeepBitmap picture = [] {
        TDeepBitmap p;
        p.High = ProtectPicture();
        p.Low.SetSizeUninitialized(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                p.Low.ScanLine(y)[x] = RgbWord((x * 7 + y) & 0xFF, (x + y * 5) & 0xFF, (x * y) & 0xFF);
        return p;
    }();
    return picture;
}

// deep: the 16-bit make; else the 8-bit make in linear light.
void BM_ProtectMakeDeep(benchmark::State& state, bool masked, bool deep, TZoomSettings settings)
{
    TMakeRequest request{{kWidth, kHeight}, {0, 0}, 0, {kWidth / 2, kHeight / 2}};
    if (masked) request.Protect = FigureMask();
    if (!deep) settings.LinearLight = true;
    for (auto _ : state) {
        if (deep) {
            TDeepBitmap result = ZoomMakeDeep(DeepProtectPicture(), request, settings, nullptr, 2);
            benchmark::DoNotOptimize(result.High.Bits());
        } else {
            TBitmap result = ZoomMake(ProtectPicture(), request, settings, nullptr, 2);
            benchmark::DoNotOptimize(result.Bits());
        }
    }
}

BENCHMARK_CAPTURE(BM_ProtectMakeDeep, deep_defaults_maskless, false, true, kProtectDefaults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMakeDeep, deep_defaults_masked, true, true, kProtectDefaults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMakeDeep, deep_strongest_maskless, false, true, kProtectStrongest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMakeDeep, deep_strongest_masked, true, true, kProtectStrongest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMakeDeep, linear_defaults_maskless, false, false, kProtectDefaults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ProtectMakeDeep, linear_defaults_masked, true, false, kProtectDefaults)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velmora
