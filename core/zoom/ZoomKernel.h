// The zoom burst kernel over pixel rows: the plain scalar reference and the
// fast paths (AVX2, AVX-512) that give the same words bit for bit.
//
// For a pixel (X, Y) the walk samples the source at
//     col = floor((256 X + i stepX) / 256), row = floor((256 Y + i stepY) / 256)
// for i = 0 .. steps-1, one of the steps being +-256 (the major axis) and the
// other the truncated minor step; the sample weight of a channel with falloff
// F (0..1024) is w = steps - (F i) div 1024, and the result blends the rounded
// weighted average with the pixel by the density (1024ths).
//
// Widths. The walk positions are linear in i, so the samples inside the
// picture form one interval starting at i = 0 (the pixel itself): every path
// stops at the first sample outside, which also bounds the work by the longer
// side of the picture (<= 65535 samples) however far away the spot lies. The
// spot may be any 32-bit point, so offsets, aim points, d16 and steps are held
// in 64 bits (products that can pass 64 bits go through 128 bits); the sums are
// 64-bit. Where the 32-bit arithmetic of the original design does not overflow
// (walks up to 2,901 samples, offsets below 8,000 px) the results are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Bitmap.h"
#include "zoom/ZoomParams.h"

namespace velmora {

struct TWidePoint {
    int64_t X = 0;
    int64_t Y = 0;
    friend bool operator==(const TWidePoint&, const TWidePoint&) = default;
};

// 16 x the approximate distance for offsets a, b >= 0 (each below 2^33).
int64_t ApproxDistance16Wide(int64_t a, int64_t b);
// The aim point of pixel (x, y), exact for any spot (the turn is computed in
// extended precision and rounded half to even).
TWidePoint TwistTargetWide(int64_t x, int64_t y, TPoint spot, int32_t twist);

// Whether twist turns the walks (-7..7 but 0); any other value walks straight at the spot.
bool ZoomTwistTurns(int32_t twist);

// The reference: one pixel, the walk written out sample by sample.
uint32_t ZoomPixelScalar(const TZoomParams& params, int32_t x, int32_t y);
// The number of samples of the pixel's walk ("steps"; 0 when the pixel is kept).
int64_t ZoomPixelSteps(const TZoomParams& params, int32_t x, int32_t y);

enum class TZoomKernelKind { Scalar, Avx2, Avx512, Avx512Vnni };
struct TZoomTables;

// The kernel this process uses, chosen once from the CPU features; the
// environment variable VELMORA_FORCE_SCALAR=1 forces the scalar reference.
TZoomKernelKind SelectedZoomKernel();
const char* ZoomKernelName();
const char* ZoomKernelName(TZoomKernelKind kind);
bool ZoomKernelSupported(TZoomKernelKind kind);

// One run's kernel: the parameters plus the weight tables of the fast paths.
// Row() may be called from several threads at once.
class TZoomRowKernel {
public:
    explicit TZoomRowKernel(const TZoomParams& params, TZoomKernelKind kind = SelectedZoomKernel());
    ~TZoomRowKernel();
    TZoomRowKernel(const TZoomRowKernel&) = delete;
    TZoomRowKernel& operator=(const TZoomRowKernel&) = delete;

    // Writes the Width result words of row y (0 <= y < Height) to out.
    void Row(int32_t y, uint32_t* out) const;
    // Writes the words of columns xBegin..xEnd-1 of row y to out[xBegin..xEnd-1].
    void Row(int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out) const;
    // Rows yBegin..yEnd-1, row y at out + (y - yBegin) * stride, computed in
    // tiles of tileWidth columns (<= 0: whole rows) so that the rows of a
    // tile reuse the source pixels their walks have just read.
    void Band(int32_t yBegin, int32_t yEnd, uint32_t* out, std::size_t stride, int32_t tileWidth) const;
    TZoomKernelKind Kind() const { return FKind; }

private:
    TZoomParams FParams;
    TZoomKernelKind FKind;
    std::unique_ptr<TZoomTables> FTables;
};

}  // namespace velmora
