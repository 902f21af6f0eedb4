// PNG encode settings on a real 6000 x 4000 result (a zoom burst of a photo:
// smooth smears, sharp spot, JPEG grain), the measure behind kPngDeflate.
// The picture is VELMORA_PNG_BENCH_PICTURE (any format we read; see
// bench/png_encode.sh, which makes one); without it these benchmarks are
// skipped. Png_Encode/LEVEL/STRATEGY/FILTERS tries a zlib level, a strategy
// (0 default, 1 filtered, 2 Huffman only, 3 RLE) and a filter mask (8 none,
// 16 sub, 32 up, 64 average, 128 Paeth, 248 all); "bytes" is the file's size. Png_EncodeChosen is the
// setting in use, once, for timing the whole process beside other encoders.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Bitmap.h"
#include "codec/PictureLoader.h"
#include "codec/PngCodec.h"

namespace {

using velmora::TBitmap;

const TBitmap* ResultPicture()
{
    static const TBitmap picture = [] {
        const char* path = std::getenv("VELMORA_PNG_BENCH_PICTURE");
        return path ? velmora::LoadPictureFile(path) : TBitmap();
    }();
    return picture.Empty() ? nullptr : &picture;
}

void Encode(benchmark::State& state, const velmora::TPngDeflate& deflate)
{
    const TBitmap* picture = ResultPicture();
    if (!picture) {
        state.SkipWithError("set VELMORA_PNG_BENCH_PICTURE to a result picture");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> png = velmora::EncodePng(*picture, nullptr, {}, deflate);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["Mpixel/s"] = benchmark::Counter(double(picture->PixelCount()) / 1e6 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Png_Encode(benchmark::State& state)
{
    Encode(state, {int(state.range(0)), int(state.range(1)), int(state.range(2))});
}
// libpng's own default (level 6, filtered, every filter) first, then the fast candidates.
BENCHMARK(Png_Encode)
    ->Args({6, Z_FILTERED, PNG_ALL_FILTERS})
    ->Args({1, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS})
    ->Args({1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE})
    ->Args({1, Z_DEFAULT_STRATEGY, PNG_FILTER_SUB})
    ->Args({1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP})
    ->Args({1, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH})
    ->Args({1, Z_FILTERED, PNG_FILTER_PAETH})
    ->Args({1, Z_RLE, PNG_FILTER_SUB})
    ->Args({1, Z_RLE, PNG_FILTER_UP})
    ->Args({1, Z_RLE, PNG_FILTER_AVG})
    ->Args({1, Z_RLE, PNG_FILTER_PAETH})
    ->Args({1, Z_RLE, PNG_ALL_FILTERS})
    ->Args({1, Z_HUFFMAN_ONLY, PNG_FILTER_PAETH})
    ->Args({2, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH})
    ->Args({3, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH})
    ->Args({3, Z_FILTERED, PNG_FILTER_PAETH})
    ->Args({6, Z_DEFAULT_STRATEGY, PNG_FILTER_PAETH})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void Png_EncodeChosen(benchmark::State& state) { Encode(state, velmora::kPngDeflate); }
BENCHMARK(Png_EncodeChosen)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
