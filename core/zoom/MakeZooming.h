// The zoom burst engine: the five parameter setters, the reference kernel for
// one pixel, and the run, whose worker threads claim bands of rows through an
// atomic counter while the calling thread reports progress and watches for a
// cancel. The kernel's paths live in ZoomKernel.h; a whole make (working
// bitmap, settings, run) is ZoomMake.h's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Bitmap.h"

namespace velmora {

// What Execute needs of its caller while the workers run, all called on the
// calling thread. The window shows progress, pumps its events and reports the
// cancel button; the command-line tool prints progress.
class IZoomRunHost {
public:
    virtual ~IZoomRunHost() = default;
    virtual void ShowProgress(int32_t rows, int32_t total) = 0;
    virtual void ProcessMessages() = 0;
    virtual bool CancelRequested() = 0;
    // Called once when the workers have ended (the window restores its caption).
    virtual void RunEnded() = 0;
    // A make (ZoomMake) tells its host of the engine before the run and of
    // nullptr after it, on every path, so the host can cancel it meanwhile.
    // Execute itself does not call it.
    virtual void EngineChanged(class TMakeZooming* engine) {}
};

// The traversal of a run (TMakeZooming::SetTraversal).
constexpr int32_t kDefaultBandRows = 64;
constexpr int32_t kDefaultTileWidth = 64;

// A run's workers when its caller names no count; the command-line tool
// asks for one per processor.
constexpr int32_t kDefaultWorkers = 2;
constexpr int32_t kMaxWorkers = 256;

// 16 x the distance from p to q, approximated in integers (the factor is 7:
// 16 M + (7 m m + M div 2) div M). Saturates at the int32 limits, which only
// offsets beyond 2^27 reach; the kernel itself uses the 64-bit form.
int32_t ApproxDistance16(TPoint p, TPoint q);
// The aim point of pixel (x, y): the spot, turned about the pixel for twist
// -7..7 (0 and anything outside: no turn). Saturates at the int32 limits, which
// only a spot near them reaches; the kernel uses the 64-bit form.
TPoint TwistTarget(int32_t x, int32_t y, TPoint spot, int32_t twist);

struct TZoomParams;
class TZoomRowKernel;
class TZoomMaskedRowKernel;
class TProtectMask;

class TMakeZooming {
public:
    // The bitmaps stay owned by the caller and must outlive the run; the
    // source is only read. The worker count is clamped to 1..kMaxWorkers.
    TMakeZooming(TBitmap& destination, const TBitmap& source, TPoint spot, int32_t threadCount = kDefaultWorkers);

    void SetLength(long double value);
    void SetDensity(long double value);
    void SetSpotRadius(long double value);
    void SetChromatic(long double value);
    void SetTwist(int32_t value);
    // A protect mask of the source's size (ZoomKernelMasked.h), or nullptr;
    // it must outlive the run. An all-zero mask runs the maskless kernel.
    // Execute throws EFormatError for a mask of another size.
    void SetProtectMask(const TProtectMask* mask) { FProtect = mask; }

    // Runs the effect on the worker threads and returns when all have ended
    // (all rows done, or stopped at a band boundary after a cancel). A
    // destination that is the source itself is made in place when the walks
    // run straight at the spot (no turning twist): the bands are then claimed
    // from the rows farthest from the spot's row inward, and each band's
    // rows are written back once no other walk can read them. With a
    // host it polls every few milliseconds: CancelRequested, ShowProgress when
    // the count of claimed rows has changed, ProcessMessages; then RunEnded.
    // A host that throws stops the run; the exception passes on once all
    // workers have ended, after RunEnded (whose own failure is then dropped).
    void Execute(IZoomRunHost* host = nullptr);
    void Cancel() { FCancelled.store(true); }

    // The reference kernel for one pixel (0 <= x < width, 0 <= y < height of the source).
    uint32_t ZoomPixel(int32_t x, int32_t y) const;
    // One row of the destination, which must have the source's size and be
    // another bitmap, with the kernel chosen for this CPU (the same words as
    // ZoomPixel). Throws std::out_of_range for a row outside the picture or a
    // destination of another size.
    void ZoomRow(int32_t row);

    // Read access for tests and callers.
    int32_t Length() const { return FLength; }
    int32_t Density() const { return FDensity; }
    long double SpotRadius() const { return FSpotRadius; }
    int32_t SpotRadiusPixels() const { return FSpotRadiusPixels; }
    void SetSpotRadiusPixels(int32_t pixels) { FSpotRadiusPixels = pixels; }
    int32_t FalloffR() const { return FFalloffR; }
    int32_t FalloffG() const { return FFalloffG; }
    int32_t FalloffB() const { return FFalloffB; }
    int32_t Twist() const { return FTwist; }
    int32_t NextRow() const { return FNextRow.load(); }
    // How the workers traverse the picture: bands of bandRows rows are the
    // unit of work (claimed, cancelled and reported whole), each computed in
    // tiles of tileWidth columns (<= 0: whole rows). The result is the same
    // for any choice; the defaults are the fastest measured.
    void SetTraversal(int32_t bandRows, int32_t tileWidth);
    int32_t ThreadCount() const { return FThreadCount; }

private:
    struct TInPlaceRun;
    static void ZoomWorker(TMakeZooming* engine);
    void BandWorker();
    void InPlaceWorker();
    int32_t AcquireBuffer();
    void WriteBackReadyBands();
    void SetUpInPlace(TInPlaceRun& run, int32_t width, int32_t height) const;
    TZoomParams Params(const TBitmap& source) const;
    void StartWorkers(std::vector<std::thread>& workers);
    void WaitForWorkers(IZoomRunHost* host, int32_t height);
    void JoinWorkers(std::vector<std::thread>& workers, bool failing);
    void KeepUnclaimedRows();
    void ZoomBand(int32_t yBegin, int32_t yEnd);
    void RunBand(int32_t yBegin, int32_t yEnd, uint32_t* out) const;

    // The run's kernel, set by Execute while the workers run.
    const TZoomRowKernel* FRunKernel = nullptr;
    // The masked kernel instead, while a run with a protect mask runs.
    const TZoomMaskedRowKernel* FRunMaskedKernel = nullptr;
    const TProtectMask* FProtect = nullptr;
    // An in-place run's bands and buffers, set by Execute while the workers run.
    TInPlaceRun* FInPlace = nullptr;

    TBitmap& FDestination;
    const TBitmap& FSource;
    TPoint FSpot;
    int32_t FSpotRadiusPixels = 0;
    long double FSpotRadius = 0;
    int32_t FLength = 0;
    int32_t FDensity = 0;
    int32_t FFalloffR = 0;
    int32_t FFalloffG = 0;
    int32_t FFalloffB = 0;
    int32_t FTwist = 0;
    std::atomic<int32_t> FNextRow{0};
    std::atomic<int32_t> FRunningWorkers{0};
    int32_t FThreadCount = 0;
    int32_t FBandRows = kDefaultBandRows;
    int32_t FTileWidth = kDefaultTileWidth;
    std::atomic<bool> FCancelled{false};
    // Wakes Execute's wait as soon as a worker ends; the counter stays the
    // record of the running workers.
    std::mutex FWakeMutex;
    std::condition_variable FWake;
};

}  // namespace velmora
