// Speed of the area-averaging stretch on a 24-megapixel picture: the scale
// before a make (6000 x 4000 -> 2400 x 1600), a whole repaint of a full-HD
// panel, and a 64 x 64 partial repaint of that view, each on the path chosen
// for this processor and on the plain path.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/Bitmap.h"
#include "geometry/FitGeometry.h"
#include "geometry/Resample.h"

namespace {

using velmora::TBitmap;
using velmora::TRect;

// A photo-like 6000 x 4000 picture (gradients with grain), made once.
const TBitmap& CameraPicture()
{
    static const TBitmap picture = [] {
        TBitmap p(6000, 4000);
        uint32_t state = 777;
        for (int32_t y = 0; y < p.Height(); ++y) {
            uint32_t* row = p.ScanLine(y);
            for (int32_t x = 0; x < p.Width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int grain = int(state >> 29);
                row[x] = velmora::RgbWord((x / 24 + grain) & 255, (y / 16 + grain) & 255, ((x + y) / 40) & 255);
            }
        }
        return p;
    }();
    return picture;
}

velmora::TResampleKernelKind PathOf(bool plain)
{
    return plain ? velmora::TResampleKernelKind::Scalar : velmora::SelectedResampleKernel();
}

void Run(benchmark::State& state, TBitmap& target, const TRect& dest, const TRect& clip, bool plain)
{
    const TBitmap& source = CameraPicture();
    const velmora::TResampleKernelKind path = PathOf(plain);
    for (auto _ : state) {
        velmora::StretchDrawWithKernel(target, dest, source, clip, path);
        benchmark::DoNotOptimize(target.Bits());
        benchmark::ClobberMemory();
    }
    state.SetLabel(velmora::ResampleKernelName(path));
}

// The working bitmap of a make at longer side 2400.
void Resample_Make2400(benchmark::State& state, bool plain)
{
    TBitmap target(2400, 1600);
    Run(state, target, TRect{0, 0, 2400, 1600}, TRect{0, 0, 2400, 1600}, plain);
}

// A whole repaint of a 1920 x 1080 panel: the picture fitted (1620 x 1080).
void Resample_PanelFit(benchmark::State& state, bool plain)
{
    const TRect panel{0, 0, 1920, 1080};
    TBitmap target(1920, 1080);
    Run(state, target, velmora::FitBitmapRect(panel, CameraPicture()), panel, plain);
}

// A 64 x 64 repaint inside that view (where the spot marker was): the paint
// bitmap is the update rectangle, the fitted rectangle moved by its corner.
void Resample_PanelUpdate64(benchmark::State& state, bool plain)
{
    const TRect panel{0, 0, 1920, 1080};
    const TRect update{900, 500, 964, 564};
    const TRect fit = velmora::FitBitmapRect(panel, CameraPicture());
    TBitmap target(64, 64);
    Run(state, target, velmora::OffsetRect(fit, -update.Left, -update.Top), TRect{0, 0, 64, 64}, plain);
}

BENCHMARK_CAPTURE(Resample_Make2400, chosen, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Resample_Make2400, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Resample_PanelFit, chosen, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Resample_PanelFit, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Resample_PanelUpdate64, chosen, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Resample_PanelUpdate64, plain, true)->Unit(benchmark::kMicrosecond);

}  // namespace
