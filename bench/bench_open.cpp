// Opening a 24 MP camera-sized JPEG (6000 x 4000, quality 92, with grain):
// the time to the first view (the reduced look the window shows while the
// whole picture decodes) for the Src panel of a 1500 x 900 and of a
// 1920 x 1080 window, and the time to the whole picture with and without the
// look beside it. Run pinned for the two-core figure:
//   taskset -c 2,3 velmora_bench --benchmark_filter=Open
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/SafeFile.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"

namespace velmora {
namespace {

using TClock = std::chrono::steady_clock;

// The file, written once and removed at exit.
struct TPhotoFile {
    std::string Path;
    TPhotoFile()
    {
        TBitmap picture(6000, 4000);
        uint32_t state = 12345;
        for (int32_t y = 0; y < picture.Height(); ++y) {
            uint32_t* row = picture.ScanLine(y);
            for (int32_t x = 0; x < picture.Width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int grain = int(state >> 28) - 8;
                const auto channel = [grain](int v) { return v + grain < 0 ? 0 : v + grain > 255 ? 255 : v + grain; };
                row[x] = RgbWord(channel((x / 24) & 255), channel((y / 16) & 255), channel(((x + y) / 40) & 255));
            }
        }
        const std::vector<uint8_t> jpeg = EncodeJpeg(picture, 92);
        Path = (std::filesystem::temp_directory_path() / ("velmora-bench-open-" + std::to_string(getpid()) + ".jpg"))
                   .string();
        WriteFileAtomically(Path, jpeg.data(), jpeg.size());
    }
    ~TPhotoFile()
    {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
};

const std::string& PhotoPath()
{
    static const TPhotoFile file;
    return file.Path;
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// panelSide: the Src panel's longer side; the window asks for a look of two thirds of it.
void BM_OpenToFirstView(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    const int32_t minimum = int32_t(state.range(0)) * 2 / 3;
    double whole = 0;
    int32_t lookWidth = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        TClock::time_point looked = start;
        const TLoadedPicture picture = LoadPicture(
            path,
            [&](TFirstView view) {
                looked = TClock::now();
                lookWidth = view.Bitmap.Width();
            },
            minimum);
        const TClock::time_point done = TClock::now();
        benchmark::DoNotOptimize(picture.Bitmap.Bits());
        state.SetIterationTime(Ms(looked - start) / 1000.0);
        whole += Ms(done - start);
    }
    state.counters["whole_ms"] = whole / double(state.iterations());
    state.SetLabel("look " + std::to_string(lookWidth) + " wide");
}

// The open as it was: the whole picture only.
void BM_OpenWhole(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    for (auto _ : state) {
        const TLoadedPicture picture = LoadPicture(path);
        benchmark::DoNotOptimize(picture.Bitmap.Bits());
    }
}

BENCHMARK(BM_OpenToFirstView)->Arg(1496)->Arg(1916)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora
