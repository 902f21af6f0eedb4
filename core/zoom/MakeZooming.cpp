#include "zoom/MakeZooming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Error.h"
#include "base/Saturate.h"
#include "base/ScopeExit.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomKernelMasked.h"

namespace velmora {

namespace {

// 0 for values not above 0 (NaN included), 1024 from 1 up, else Round(v x 1024).
int32_t FixedFraction(long double v)
{
    if (!(v > 0)) return 0;
    if (v >= 1) return 1024;
    return RoundHalfEven(v * 1024);
}

// How long Execute's wait sleeps between two looks at the workers, so that
// the workers have the cores; an ending worker wakes it at once.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

}  // namespace

int32_t ApproxDistance16(TPoint p, TPoint q)
{
    const int64_t a = std::abs(int64_t(p.X) - q.X);
    const int64_t b = std::abs(int64_t(p.Y) - q.Y);
    return SaturateToInt32(ApproxDistance16Wide(a, b));
}

TPoint TwistTarget(int32_t x, int32_t y, TPoint spot, int32_t twist)
{
    const TWidePoint target = TwistTargetWide(x, y, spot, twist);
    return TPoint{SaturateToInt32(target.X), SaturateToInt32(target.Y)};
}

TZoomParams KernelSettings(const TZoomSettings& settings)
{
    TZoomParams fixed;  // the picture, the spot and the radius in pixels are the run's
    fixed.Length = FixedFraction(settings.Length);
    fixed.Density = FixedFraction(settings.Density);
    // The chromatic setting is the exponent of the fixed bases 1/4 and 1/16:
    // a smaller falloff keeps a channel's far samples heavier, so its smear
    // reaches further.
    long double chromatic = settings.Chromatic;
    if (!(chromatic > -1))
        chromatic = -1;
    else if (chromatic >= 1)
        chromatic = 1;
    if (chromatic >= 0) {  // -0 counts as 0
        fixed.FalloffR = 1024;
        fixed.FalloffG = RoundHalfEven(powl(0.25L, chromatic) * 1024);
        fixed.FalloffB = RoundHalfEven(powl(0.0625L, chromatic) * 1024);
    } else {
        const long double a = -chromatic;
        fixed.FalloffR = RoundHalfEven(powl(0.0625L, a) * 1024);
        fixed.FalloffG = RoundHalfEven(powl(0.25L, a) * 1024);
        fixed.FalloffB = 1024;
    }
    fixed.Twist = settings.Twist;
    return fixed;
}

long double ClampedSpotRadius(long double radius) { return !(radius > 0) ? 0 : radius >= 1 ? 1 : radius; }

int32_t SpotRadiusPixelsOf(long double radius, int32_t width, int32_t height)
{
    return RoundHalfEven(ClampedSpotRadius(radius) * static_cast<long double>(std::max(width, height)));
}

TMakeZooming::TMakeZooming(TBitmap& destination, const TBitmap& source, TPoint spot, const TZoomSettings& settings,
                           int32_t threadCount)
    : FDestination(destination),
      FSource(source),
      FSpot(spot),
      FSettings(settings),
      FThreadCount(std::clamp(threadCount, 1, kMaxWorkers))
{
}

void TMakeZooming::SetSettings(const TZoomSettings& settings) { FSettings = settings; }

int32_t TMakeZooming::Length() const { return KernelSettings(FSettings).Length; }
int32_t TMakeZooming::Density() const { return KernelSettings(FSettings).Density; }
int32_t TMakeZooming::FalloffR() const { return KernelSettings(FSettings).FalloffR; }
int32_t TMakeZooming::FalloffG() const { return KernelSettings(FSettings).FalloffG; }
int32_t TMakeZooming::FalloffB() const { return KernelSettings(FSettings).FalloffB; }

TZoomParams TMakeZooming::Params(const TBitmap& source) const
{
    TZoomParams p = KernelSettings(FSettings);
    p.Bits = source.Bits();
    p.Width = source.Width();
    p.Height = source.Height();
    p.Spot = FSpot;
    p.SpotRadiusPixels = FSpotRadiusPixels;
    return p;
}

uint32_t TMakeZooming::ZoomPixel(int32_t x, int32_t y) const { return ZoomPixelScalar(Params(FSource), x, y); }

void TMakeZooming::ZoomRow(int32_t row)
{
    if (row < 0 || row >= FSource.Height() || FDestination.Width() != FSource.Width() ||
        FDestination.Height() != FSource.Height())
        throw std::out_of_range("ZoomRow: row " + std::to_string(row) +
                                " outside the picture or destination size differs");
    const TZoomRowKernel kernel(Params(FSource));
    kernel.Row(row, FDestination.ScanLine(row));
}

void TMakeZooming::SetTraversal(int32_t bandRows, int32_t tileWidth)
{
    FBandRows = std::clamp(bandRows, 1, 4096);
    FTileWidth = std::max(tileWidth, 0);
}

void TMakeZooming::ZoomBand(int32_t yBegin, int32_t yEnd) { RunBand(yBegin, yEnd, FDestination.ScanLine(yBegin)); }

void TMakeZooming::RunBand(int32_t yBegin, int32_t yEnd, uint32_t* out) const
{
    if (FBandJob) return FBandJob->Band(yBegin, yEnd);
    if (FRunMaskedKernel)
        FRunMaskedKernel->Band(yBegin, yEnd, out, std::size_t(FDestination.Width()), FTileWidth);
    else
        FRunKernel->Band(yBegin, yEnd, out, std::size_t(FDestination.Width()), FTileWidth);
}

// ---- in place ---------------------------------------------------------------
//
// A straight walk from row y samples only rows between y and the spot's row
// sy (both included): its steps never pass its span, and the minor step is
// truncated toward zero. So the rows above sy are read only by walks from
// rows above them (and from themselves), the rows below sy likewise, and row
// sy by everyone. Bands are claimed from the outermost rows inward, on both
// sides in turn, row sy last; a computed band waits in a buffer until every
// band farther out on its side has been computed, and is then written over
// its source rows. The bytes are those of a run into another bitmap.

struct TMakeZooming::TInPlaceRun {
    struct TBand {
        int32_t Begin = 0;
        int32_t End = 0;
        int32_t Side = 0;  // 0 above the spot's row, 1 below it, 2 the spot's row
    };
    static constexpr int32_t kSides = 3;
    std::vector<TBand> Bands;                       // in claim order
    std::vector<int32_t> SideBands[kSides];         // claim indices, farthest first
    std::unique_ptr<std::atomic<int32_t>[]> Held;   // per band: its buffer once computed, else -1
    std::atomic<int32_t> WrittenBack[kSides] = {};  // per side: bands written back (or being written)
    std::atomic<int32_t> NextBand{0};
    std::vector<std::vector<uint32_t>> Buffers;  // one band each
    std::unique_ptr<std::atomic<bool>[]> BufferBusy;
};

void TMakeZooming::SetUpInPlace(TInPlaceRun& run, int32_t width, int32_t height) const
{
    using TBand = TInPlaceRun::TBand;
    const int64_t spotRow = FSpot.Y;
    const int32_t above = int32_t(std::clamp<int64_t>(spotRow, 0, height));      // rows 0 .. above-1
    const int32_t below = int32_t(std::clamp<int64_t>(spotRow + 1, 0, height));  // rows below .. height-1
    std::vector<TBand> top, bottom;
    for (int32_t y = 0; y < above; y += FBandRows) top.push_back({y, std::min(y + FBandRows, above), 0});
    for (int32_t y = height; y > below; y -= FBandRows) bottom.push_back({std::max(y - FBandRows, below), y, 1});
    // Farthest from the spot's row first, the two sides in turn.
    std::size_t t = 0, b = 0;
    while (t < top.size() || b < bottom.size()) {
        const bool takeTop = b == bottom.size() ||
                             (t < top.size() && spotRow - top[t].Begin >= int64_t(bottom[b].End) - 1 - spotRow);
        run.Bands.push_back(takeTop ? top[t++] : bottom[b++]);
    }
    if (above < below) run.Bands.push_back({above, below, 2});
    for (std::size_t i = 0; i < run.Bands.size(); ++i) run.SideBands[run.Bands[i].Side].push_back(int32_t(i));
    run.Held = std::make_unique<std::atomic<int32_t>[]>(run.Bands.size());
    for (std::size_t i = 0; i < run.Bands.size(); ++i) run.Held[i].store(-1);
    // One buffer per worker lets every worker compute; a few more let a
    // worker go on while a band of its waits for one farther out.
    const std::size_t buffers = std::size_t(std::min(FThreadCount, 8) + 2);
    run.Buffers.assign(buffers, std::vector<uint32_t>(std::size_t(FBandRows) * std::size_t(width)));
    run.BufferBusy = std::make_unique<std::atomic<bool>[]>(buffers);
    for (std::size_t i = 0; i < buffers; ++i) run.BufferBusy[i].store(false);
}

// A free buffer, or -1 once the run is cancelled. While none is free the
// bands waiting in them may be ready to go back.
int32_t TMakeZooming::AcquireBuffer()
{
    TInPlaceRun& run = *FInPlace;
    for (int32_t attempt = 0;; ++attempt) {
        for (std::size_t i = 0; i < run.Buffers.size(); ++i)
            if (!run.BufferBusy[i].exchange(true, std::memory_order_acquire)) return int32_t(i);
        if (FCancelled.load()) return -1;
        WriteBackReadyBands();
        // More workers than buffers (a --threads far beyond the processors)
        // wait without taking the processors from the ones computing.
        if (attempt < 16)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Writes back every band whose side has been computed from the outside up to
// it; the spot's row goes back once both sides have. Whoever moves a side's
// count past a band writes that band. The held marks and the counts are
// sequentially consistent: a worker that computes a band and one that
// computes the band before it on its side cannot both miss the other's mark.
void TMakeZooming::WriteBackReadyBands()
{
    TInPlaceRun& run = *FInPlace;
    const std::size_t rowBytes = std::size_t(FDestination.Width()) * sizeof(uint32_t);
    bool wrote = true;
    while (wrote) {
        wrote = false;
        for (int32_t side = 0; side < TInPlaceRun::kSides; ++side) {
            const std::vector<int32_t>& order = run.SideBands[side];
            for (;;) {
                int32_t done = run.WrittenBack[side].load();
                if (done >= int32_t(order.size())) break;
                if (side == 2 && (run.WrittenBack[0].load() < int32_t(run.SideBands[0].size()) ||
                                  run.WrittenBack[1].load() < int32_t(run.SideBands[1].size())))
                    break;
                const int32_t band = order[std::size_t(done)];
                const int32_t buffer = run.Held[band].load();
                if (buffer < 0) break;
                if (!run.WrittenBack[side].compare_exchange_strong(done, done + 1)) continue;
                const TInPlaceRun::TBand& rows = run.Bands[std::size_t(band)];
                // The band's rows lie one after another in the bitmap as in the buffer.
                std::memcpy(FDestination.ScanLine(rows.Begin), run.Buffers[std::size_t(buffer)].data(),
                            std::size_t(rows.End - rows.Begin) * rowBytes);
                run.BufferBusy[buffer].store(false, std::memory_order_release);
                wrote = true;
            }
        }
    }
}

void TMakeZooming::InPlaceWorker()
{
    TInPlaceRun& run = *FInPlace;
    const int32_t count = int32_t(run.Bands.size());
    for (;;) {
        // The buffer comes before the band: a claimed band always gets computed.
        const int32_t buffer = AcquireBuffer();
        if (buffer < 0) break;
        const int32_t band = FCancelled.load() ? count : run.NextBand.fetch_add(1);
        if (band >= count) {
            run.BufferBusy[buffer].store(false, std::memory_order_release);
            break;
        }
        const TInPlaceRun::TBand& rows = run.Bands[std::size_t(band)];
        FNextRow.fetch_add(rows.End - rows.Begin);  // progress: rows claimed
        RunBand(rows.Begin, rows.End, run.Buffers[std::size_t(buffer)].data());
        run.Held[band].store(buffer);
        WriteBackReadyBands();
    }
}

// Top down into another bitmap: the band from the counter goes to whichever
// worker moves the counter past it.
void TMakeZooming::BandWorker()
{
    const int32_t height = FDestination.Height();
    int32_t next = FNextRow.load();
    while (next < height && !FCancelled.load()) {
        const int32_t end = next + std::min(FBandRows, height - next);
        if (FNextRow.compare_exchange_weak(next, end)) {
            ZoomBand(next, end);
            next = end;
        }
    }
}

void TMakeZooming::ZoomWorker(TMakeZooming* engine)
{
    if (engine->FInPlace)
        engine->InPlaceWorker();
    else
        engine->BandWorker();
    {
        std::lock_guard<std::mutex> lock(engine->FWakeMutex);
        engine->FRunningWorkers.fetch_sub(1, std::memory_order_release);
    }
    // Execute joins every worker before it returns, so the engine is still there.
    engine->FWake.notify_all();
}

void TMakeZooming::StartWorkers(std::vector<std::thread>& workers)
{
    FRunningWorkers.store(0);
    workers.reserve(std::size_t(FThreadCount));
    for (int32_t t = 0; t < FThreadCount; ++t) {
        FRunningWorkers.fetch_add(1);
        try {
            workers.emplace_back(&TMakeZooming::ZoomWorker, this);
        } catch (const std::system_error&) {
            // Never wait for a worker that did not start; the others take its rows.
            FRunningWorkers.fetch_sub(1);
        }
    }
    if (workers.empty()) {
        // No thread at all: compute the rows here.
        FRunningWorkers.fetch_add(1);
        ZoomWorker(this);
    }
}

void TMakeZooming::WaitForWorkers(IZoomRunHost* host, int32_t height)
{
    const auto ended = [this] { return FRunningWorkers.load(std::memory_order_acquire) == 0; };
    int32_t last = 0;
    while (!ended()) {
        if (host && host->CancelRequested()) FCancelled.store(true);
        const int32_t rows = std::min(FNextRow.load(), height);
        if (rows != last) {
            last = rows;
            if (host) host->ShowProgress(rows, height);
        }
        if (host) host->Poll();
        std::unique_lock<std::mutex> lock(FWakeMutex);
        if (host)
            FWake.wait_for(lock, kPollInterval, ended);
        else
            FWake.wait(lock, ended);
    }
}

void TMakeZooming::JoinWorkers(std::vector<std::thread>& workers, bool failing)
{
    // A failing host stops the workers at the next boundary instead of
    // waiting for the whole picture.
    if (failing) FCancelled.store(true);
    for (std::thread& worker : workers)
        if (worker.joinable()) worker.join();
}

// The rows no worker claimed (a cancel, a failing host) stay the source.
// They are copied after the workers are joined rather than the whole source
// up front: the workers then fill most of a fresh destination in parallel,
// page faults included, instead of one thread copying it first.
void TMakeZooming::KeepUnclaimedRows()
{
    if (&FDestination == &FSource) return;  // the destination is the source already
    const std::size_t rowBytes = std::size_t(FSource.Width()) * sizeof(uint32_t);
    for (int32_t y = std::max(FNextRow.load(), 0); y < FSource.Height(); ++y)
        std::memcpy(FDestination.ScanLine(y), FSource.ScanLine(y), rowBytes);
}

void TMakeZooming::Execute(IZoomRunHost* host)
{
    FCancelled.store(false);
    FNextRow.store(0);
    Enforce<EFormatError>(!FProtect || (FProtect->Width() == FSource.Width() && FProtect->Height() == FSource.Height()),
                          "the protect mask's size differs from the picture's");

    // A destination that is the source itself is made in place when the
    // walks run straight; turned walks may cross the spot's row, and then
    // the kernel reads a copy.
    const bool inPlace = &FDestination == &FSource && !ZoomTwistTurns(FSettings.Twist) && !FBandJob;
    std::optional<TBitmap> sourceCopy;
    const TBitmap* source = &FSource;
    if (&FDestination != &FSource)
        FDestination.SetSizeUninitialized(FSource.Width(), FSource.Height());
    else if (!inPlace)
        source = &sourceCopy.emplace(FSource);
    TScopeExit keepUnclaimedRows([this] { KeepUnclaimedRows(); });
    const int32_t height = source->Height();
    FSpotRadiusPixels = SpotRadiusPixelsOf(FSettings.SpotRadius, source->Width(), height);

    const TZoomRowKernel kernel(Params(*source));
    FRunKernel = &kernel;
    std::optional<TZoomMaskedRowKernel> maskedKernel;
    TScopeExit clearKernel([this] {
        FRunKernel = nullptr;
        FRunMaskedKernel = nullptr;
    });
    if (FProtect && !FProtect->AllZero())
        FRunMaskedKernel = &maskedKernel.emplace(Params(*source), *FProtect, SelectedMaskedKernel(),
                                                 SelectedZoomKernel(), FThreadCount);
    std::optional<TInPlaceRun> inPlaceRun;
    if (inPlace) {
        SetUpInPlace(inPlaceRun.emplace(), source->Width(), height);
        FInPlace = &*inPlaceRun;
    }
    // Declared after the run, so it is cleared first; by then the workers are
    // joined and every band they computed has gone back.
    TScopeExit endInPlace([this] {
        if (FInPlace) WriteBackReadyBands();
        FInPlace = nullptr;
    });

    // On a failure the host still gets its end of run (its caption back)
    // once the workers are joined; a second failure there must not replace
    // the first.
    const int failuresAtStart = std::uncaught_exceptions();
    bool ended = false;
    TScopeExit endRunOnFailure([&] {
        if (host && !ended && std::uncaught_exceptions() > failuresAtStart) {
            try {
                host->RunEnded();
            } catch (...) {
            }
        }
    });
    std::vector<std::thread> workers;
    TScopeExit joinWorkers([&] { JoinWorkers(workers, std::uncaught_exceptions() > failuresAtStart); });

    StartWorkers(workers);
    WaitForWorkers(host, height);
    ended = true;
    if (host) host->RunEnded();
}

}  // namespace velmora
