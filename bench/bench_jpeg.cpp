// Speed of the JPEG codec on a 1600 x 1067 picture (the size of a 1600 make):
// Jpeg_Decode/Jpeg_Encode with libjpeg converting straight into or out of
// our 32-bit rows (the default) and through 3-byte RGB rows (the plain
// route, VELMORA_FORCE_SCALAR=1); Jpeg_Assemble adds the Exif store to an
// encode as Save does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/Bitmap.h"
#include "codec/JpegCodec.h"
#include "codec/ResultWriter.h"

namespace {

using velmora::TBitmap;
using velmora::TJpegKernelKind;

TBitmap PhotoLikePicture()
{
    TBitmap picture(1600, 1067);
    uint32_t state = 777;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        uint32_t* row = picture.ScanLine(y);
        for (int32_t x = 0; x < picture.Width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 29);
            row[x] = velmora::RgbWord((x * 255 / 1599 + grain) & 0xFF, (y * 255 / 1066 + grain) & 0xFF,
                                      ((x + y) / 9 + grain) & 0xFF);
        }
    }
    return picture;
}

TJpegKernelKind RouteOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TJpegKernelKind::Words : TJpegKernelKind::Rgb;
}

void Jpeg_Decode(benchmark::State& state)
{
    const std::vector<uint8_t> file = velmora::EncodeJpeg(PhotoLikePicture(), 90);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::DecodeJpeg(file.data(), file.size(), RouteOf(state)));
    state.SetLabel(state.range(0) == 0 ? "words" : "rgb rows");
}
BENCHMARK(Jpeg_Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Jpeg_Encode(benchmark::State& state)
{
    const TBitmap picture = PhotoLikePicture();
    for (auto _ : state) benchmark::DoNotOptimize(velmora::EncodeJpeg(picture, 90, RouteOf(state)));
    state.SetLabel(state.range(0) == 0 ? "words" : "rgb rows");
}
BENCHMARK(Jpeg_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Jpeg_Assemble(benchmark::State& state)
{
    const TBitmap picture = PhotoLikePicture();
    velmora::TSegmentStore store;
    std::vector<uint8_t> block(20000, 0);
    const uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), block.begin());
    store.Assign({{0xE1, block}});
    velmora::TResultFileOptions options;
    options.Quality = 90;
    options.SourceWidth = 3200;
    options.SourceHeight = 2134;
    for (auto _ : state) benchmark::DoNotOptimize(velmora::EncodeResultFile(picture, store, options));
}
BENCHMARK(Jpeg_Assemble)->Unit(benchmark::kMillisecond);

}  // namespace
