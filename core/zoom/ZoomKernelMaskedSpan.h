// Internal to the masked kernel: one stretch of a walk summed with the mask,
// the plain loop and the AVX-512 one that gives the same sums, and the
// AVX-512 row that walks neighbouring pixels side by side.
#pragma once

#include <cstdint>

#include "zoom/ZoomParams.h"

namespace velmora {

struct TZoomTables;

// Samples Begin .. End-1 of the walk from pixel (X, Y): sample i lies at
// column (256 X + i StepX) >> 8, row (256 Y + i StepY) >> 8, inside the
// picture. Weights w_c(i) = Steps - (Falloff_c i) >> 10 times u = 255 - mask.
struct TMaskedSpan {
    const uint32_t* Bits = nullptr;
    const uint8_t* Mask = nullptr;
    // For the vector path: per channel the drops (F_c j) >> 10 for j < 1040,
    // so that 16 samples from any i read theirs as F_c (i >> 10) +
    // Drops[c][(i & 1023) + lane]; and the picture column after column
    // (index x Height + y) with u = 255 - mask in each word's fourth byte, so
    // that a walk down or up reads 16 samples of one column with one load, as
    // a walk across reads them from one row of Bits and Mask.
    const int32_t* Drops[3] = {};
    const uint32_t* WordsByColumn = nullptr;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t X = 0, Y = 0;
    int32_t StepX = 0, StepY = 0;
    int64_t Steps = 0;
    int32_t Falloff[3] = {};
    int32_t Begin = 0, End = 0;
    // No sample of the stretch is protected at all (u = 255 throughout): the
    // vector path then sums 255 w s without reading the mask.
    bool Clear = false;
    // Every index x Height + y of WordsByColumn fits an int32 (a gather's index).
    bool GatherColumns = false;
    // For the two-plane sums: the low byte plane of a 16-bit picture, as
    // Bits, and by columns, as WordsByColumn (u in its fourth byte too).
    const uint32_t* LowBits = nullptr;
    const uint32_t* LowWordsByColumn = nullptr;
};

constexpr int32_t kMaskedDropTable = 1024 + 16;

// The vector path takes walks of at most this many steps: a weight times u
// then stays below 2^23 and its product with a sample below 2^31.
constexpr int64_t kMaskedVectorMaxSteps = 32767;

// Rows y0 .. y1-1 of the picture into WordsByColumn (index x height + y, u
// = 255 - mask in the fourth byte), with AVX-512 (F).
void MaskedWordsByColumnAvx512(const uint32_t* bits, const uint8_t* mask, int32_t width, int32_t height, int32_t y0,
                               int32_t y1, uint32_t* columns);

// Adds W_c = sum w_c u and S_c = sum w_c u s_c (red, green, blue) to weights and sums.
void MaskedSpanSumsScalar(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3]);
// The same with AVX-512 (F), for Steps <= kMaskedVectorMaxSteps.
void MaskedSpanSumsAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3]);
// The same over Bits and LowBits at once, the weights worked out once: S_c
// of LowBits added to lowSums.
void MaskedSpanSumsTwoPlanesAvx512(const TMaskedSpan& span, int64_t weights[3], int64_t sums[3], int64_t lowSums[3]);

// The kernel's maps as the bundled row reads them with gathers: per block of
// 4 x 4 pixels (row after row, BlocksX a row, one word more at the end) the
// chessboard distances in blocks to the nearest block with a protected
// pixel (low byte) and to the nearest with a pixel not fully protected (high
// byte), capped at 255; and the picture by columns as in TMaskedSpan, every
// index x Height + y within an int32.
constexpr int32_t kMaskedBlockShift = 2;
struct TMaskedMaps {
    const uint16_t* Distances = nullptr;
    int32_t BlocksX = 0;
    const uint32_t* WordsByColumn = nullptr;
    int32_t Height = 0;
};

// A pixel's walk: sample i lies at column (256 X + i StepX) >> 8, row
// (256 Y + i StepY) >> 8, for i < Count, all inside the picture; both
// coordinates are monotone in i. Steps sets the weights.
struct TMaskedWalk {
    int32_t X = 0, Y = 0;
    int64_t Steps = 0, StepX = 0, StepY = 0;
    int32_t Count = 0;
    int64_t Col(int64_t i) const { return (256 * int64_t(X) + i * StepX) >> 8; }
    int64_t Row(int64_t i) const { return (256 * int64_t(Y) + i * StepY) >> 8; }
};

// The row loop of the masked kernels' plain paths over columns xBegin ..
// xEnd-1: runs of pixels the maskless kernel makes (each walk clear of the
// mask, or no walk at all), each followed by at most one pixel it does not
// make (fully protected, or its walk crosses the mask). meets(x, walk) says
// whether pixel x's walk crosses the mask (and gives the walk);
// run(begin, end, partly) makes a run, partly when a pixel of it is partly
// protected itself; pixel(x, crossing, walk) makes the pixel after a run.
template <class TMeets, class TRun, class TPixel>
void SplitMaskedRow(const uint8_t* mask, int32_t xBegin, int32_t xEnd, TMeets meets, TRun run, TPixel pixel)
{
    int32_t x = xBegin;
    while (x < xEnd) {
        const int32_t runBegin = x;
        bool partly = false;
        TMaskedWalk walk;
        bool crossing = false;
        for (; x < xEnd; ++x) {
            if (mask[x] == 255) break;
            if (meets(x, walk)) {
                crossing = true;
                break;
            }
            partly |= mask[x] != 0;
        }
        if (x > runBegin) run(runBegin, x, partly);
        if (x == xEnd) break;
        pixel(x, crossing, walk);
        ++x;
    }
}

// The walk of a bundle's lane or a lone walk of the row loops: the major
// axis (Y when yMajor) moves one pixel a sample, forward or back, the other
// minor 256ths.
inline TMaskedWalk MaskedWalkOf(int32_t x, int32_t y, bool yMajor, bool forward, int32_t minor, int64_t steps,
                                int32_t count)
{
    TMaskedWalk walk;
    walk.X = x;
    walk.Y = y;
    walk.Steps = steps;
    walk.Count = count;
    const int64_t major = forward ? 256 : -256;
    walk.StepX = yMajor ? minor : major;
    walk.StepY = yMajor ? major : minor;
    return walk;
}

// What the bundled row asks of the kernel about one pixel's walk.
class TMaskedWalks {
public:
    // No pixel x0..x1 of row y is protected nor walks over a protected pixel
    // (false: it may).
    virtual bool SurelyClear(int32_t x0, int32_t x1, int32_t y) const = 0;
    // The first sample of the walk on a protected pixel (mask > 0); Count when none is.
    virtual int32_t FirstProtected(const TMaskedWalk& walk) const = 0;
    // The word of a pixel whose walk meets the mask, with weights and sums
    // holding W_c and S_c of samples 0 .. from-1 (the rest is added here).
    virtual uint32_t Crossing(const TMaskedWalk& walk, int32_t from, uint32_t p, uint8_t m0, const int64_t weights[3],
                              const int64_t sums[3]) const = 0;

protected:
    ~TMaskedWalks() = default;
};

// Columns xBegin..xEnd-1 of row y (out is the row's start) with AVX-512 (F,
// BW, VL): 16 neighbouring pixels walk side by side as in the maskless
// kernel, each up to its first protected sample; walks that go on into the
// mask finish through walks.Crossing. mask: the whole picture's bytes; vnni:
// fuse the multiply-adds (AVX512-VNNI).
void MaskedRowAvx512(const TZoomParams& params, const TZoomTables& tables, const uint8_t* mask, const TMaskedMaps& maps,
                     const TMaskedWalks& walks, bool vnni, int32_t y, int32_t xBegin, int32_t xEnd, uint32_t* out);

}  // namespace velmora
