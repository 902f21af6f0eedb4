#include "MakeZooming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Saturate.h"
#include "ScopeExit.h"
#include "ZoomKernel.h"

namespace velmora {

namespace {

// Round half to even, whatever the thread's rounding mode.
int32_t RoundEven(long double v) { return int32_t(roundevenl(v)); }

// 0 for values not above 0 (NaN included), 1024 from 1 up, else Round(v x 1024).
int32_t FixedFraction(long double v)
{
    if (!(v > 0)) return 0;
    if (v >= 1) return 1024;
    return RoundEven(v * 1024);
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

TMakeZooming::TMakeZooming(TBitmap& destination, const TBitmap& source, TPoint spot, int32_t threadCount)
    : FDestination(destination), FSource(source), FSpot(spot), FThreadCount(std::clamp(threadCount, 1, kMaxWorkers))
{
}

void TMakeZooming::SetLength(long double value) { FLength = FixedFraction(value); }

void TMakeZooming::SetDensity(long double value) { FDensity = FixedFraction(value); }

void TMakeZooming::SetSpotRadius(long double value)
{
    if (!(value > 0))
        FSpotRadius = 0;
    else if (value >= 1)
        FSpotRadius = 1;
    else
        FSpotRadius = value;
}

// The setting is the exponent of the fixed bases 1/4 and 1/16: a smaller
// falloff keeps a channel's far samples heavier, so its smear reaches further.
void TMakeZooming::SetChromatic(long double value)
{
    if (!(value > -1))
        value = -1;
    else if (value >= 1)
        value = 1;
    if (value >= 0) {  // -0 counts as 0
        FFalloffR = 1024;
        FFalloffG = RoundEven(powl(0.25L, value) * 1024);
        FFalloffB = RoundEven(powl(0.0625L, value) * 1024);
    } else {
        const long double a = -value;
        FFalloffR = RoundEven(powl(0.0625L, a) * 1024);
        FFalloffG = RoundEven(powl(0.25L, a) * 1024);
        FFalloffB = 1024;
    }
}

void TMakeZooming::SetTwist(int32_t value) { FTwist = value; }

TZoomParams TMakeZooming::Params(const TBitmap& source) const
{
    TZoomParams p;
    p.Bits = source.Bits();
    p.Width = source.Width();
    p.Height = source.Height();
    p.Spot = FSpot;
    p.SpotRadiusPixels = FSpotRadiusPixels;
    p.Length = FLength;
    p.Density = FDensity;
    p.FalloffR = FFalloffR;
    p.FalloffG = FFalloffG;
    p.FalloffB = FFalloffB;
    p.Twist = FTwist;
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

void TMakeZooming::ZoomBand(int32_t yBegin, int32_t yEnd)
{
    FRunKernel->Band(yBegin, yEnd, FDestination.ScanLine(yBegin), std::size_t(FDestination.Width()), FTileWidth);
}

void TMakeZooming::ZoomWorker(TMakeZooming* engine)
{
    const int32_t height = engine->FDestination.Height();
    int32_t next = engine->FNextRow.load();
    while (next < height && !engine->FCancelled.load()) {
        // The band from `next` goes to whichever worker moves the counter past it.
        const int32_t end = next + std::min(engine->FBandRows, height - next);
        if (engine->FNextRow.compare_exchange_weak(next, end)) {
            engine->ZoomBand(next, end);
            next = end;
        }
    }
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
        if (host) host->ProcessMessages();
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

    // A destination that is the source itself would be read while it is
    // written; the kernel then reads a copy.
    std::optional<TBitmap> sourceCopy;
    const TBitmap* source = &FSource;
    if (&FDestination == &FSource)
        source = &sourceCopy.emplace(FSource);
    else
        FDestination.SetSizeUninitialized(FSource.Width(), FSource.Height());
    TScopeExit keepUnclaimedRows([this] { KeepUnclaimedRows(); });
    const int32_t height = source->Height();
    FSpotRadiusPixels = RoundEven(FSpotRadius * static_cast<long double>(std::max(source->Width(), height)));

    const TZoomRowKernel kernel(Params(*source));
    FRunKernel = &kernel;
    TScopeExit clearKernel([this] { FRunKernel = nullptr; });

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
