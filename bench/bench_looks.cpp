// Speed of the view filter per look on a full-HD picture: Looks_Filter on the
// path the filter chooses for this processor, Looks_Avx2 on the AVX2 kernels
// (for comparison where AVX-512 is chosen), Looks_Plain on the per-pixel
// transforms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "base/Bitmap.h"
#include "look/ViewFilter.h"

namespace {

using velmora::TBitmap;

// Smooth gradients with a little grain: every look finds work, as in a photo.
TBitmap FullHdPicture()
{
    TBitmap picture(1920, 1080);
    uint32_t state = 12345;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint32_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
            const int r = clamp(x * 255 / 1919 + grain);
            const int g = clamp(y * 255 / 1079 - grain);
            const int b = clamp(((x + y) / 12) % 256 + grain);
            row[x] = velmora::RgbWord(r, g, b);
        }
    }
    return picture;
}

void LooksRun(benchmark::State& state, int32_t code, uint32_t colour, velmora::TLookKernelKind path)
{
    if (!velmora::LookKernelSupported(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const TBitmap source = FullHdPicture();
    TBitmap picture = source;
    const velmora::TRect whole{0, 0, picture.Width(), picture.Height()};
    for (auto _ : state) {
        velmora::MakeViewBitmapRectWithKernel(&picture, whole, code, colour, path);
        benchmark::DoNotOptimize(picture.Bits());
        benchmark::ClobberMemory();
        // Start every round from the same picture so each look works on fresh colours.
        state.PauseTiming();
        std::memcpy(picture.Bits(), source.Bits(), source.PixelCount() * sizeof(uint32_t));
        state.ResumeTiming();
    }
    state.counters["MPix/s"] = benchmark::Counter(double(source.PixelCount()) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(velmora::LookKernelName(path));
}

void Looks_Filter(benchmark::State& state, int32_t code, uint32_t colour)
{
    LooksRun(state, code, colour, velmora::SelectedLookKernel());
}
void Looks_Avx2(benchmark::State& state, int32_t code, uint32_t colour)
{
    LooksRun(state, code, colour, velmora::TLookKernelKind::Avx2);
}
void Looks_Plain(benchmark::State& state, int32_t code, uint32_t colour)
{
    LooksRun(state, code, colour, velmora::TLookKernelKind::Scalar);
}

#define VELMORA_LOOK_BENCH(name, code, colour)                                          \
    BENCHMARK_CAPTURE(Looks_Filter, name, code, colour)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(Looks_Avx2, name, code, colour)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(Looks_Plain, name, code, colour)->Unit(benchmark::kMillisecond)

VELMORA_LOOK_BENCH(Colorish, 1, 0x0040C0F0u);
VELMORA_LOOK_BENCH(Gray, 10003, 0);
VELMORA_LOOK_BENCH(Vivid, 20009, 0);
VELMORA_LOOK_BENCH(Mattari, 30009, 0);
VELMORA_LOOK_BENCH(Miyabi, 40009, 0);
VELMORA_LOOK_BENCH(Sepia, 50005, 0);
VELMORA_LOOK_BENCH(Uguisu, 60005, 0);
VELMORA_LOOK_BENCH(DeepRed, 70003, 0);
VELMORA_LOOK_BENCH(DeepGreen, 80003, 0);
VELMORA_LOOK_BENCH(DeepBlue, 90003, 0);
VELMORA_LOOK_BENCH(Deep3Colors, 100999, 0);
VELMORA_LOOK_BENCH(DeepYellow, 110000, 0);

}  // namespace
