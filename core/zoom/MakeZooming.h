// The zoom burst engine: the settings turned into the kernel's fixed-point
// values, the reference kernel for one pixel, and the run, whose worker threads claim bands of rows through an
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
#include "zoom/ZoomParams.h"
#include "zoom/ZoomSettings.h"

namespace velmora {

// What Execute needs of its caller while the workers run, all called on the
// calling thread: progress to show, a cancel to report, and a regular call
// for anything else the caller does meanwhile. The window's runner passes
// progress and its cancel flag on; the command-line tool prints progress.
class IZoomRunHost {
public:
    virtual ~IZoomRunHost() = default;
    virtual void ShowProgress(int32_t rows, int32_t total) = 0;
    // Called on every look at the workers, after any progress.
    virtual void Poll() = 0;
    virtual bool CancelRequested() = 0;
    // Called once when the workers have ended.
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

class TZoomRowKernel;
class TZoomMaskedRowKernel;
class TProtectMask;

// The kernel's parameters of the settings, in its fixed-point form: length
// and density in 1024ths (0 for values not above 0, NaN included; 1024 from 1
// up; else rounded half to even), the falloffs of the chromatic setting
// clamped to -1..1, the twist as it is. The picture, the spot and the sharp
// radius in pixels are a run's and stay empty.
TZoomParams KernelSettings(const TZoomSettings& settings);
// The sharp radius clamped to 0..1 (NaN: 0), as a run turns it into pixels.
long double ClampedSpotRadius(long double radius);
// The sharp radius in pixels of a width x height working picture: the
// clamped radius times the longer side, rounded half to even.
int32_t SpotRadiusPixelsOf(long double radius, int32_t width, int32_t height);

// Rows of another kind of picture made by the same run (a 16-bit make, see
// DeepMake.h): the workers hand it the bands they claim instead of running
// the 8-bit kernel; the bitmaps of the engine are then the job's high planes.
class IZoomBandJob {
public:
    virtual ~IZoomBandJob() = default;
    virtual void Band(int32_t yBegin, int32_t yEnd) = 0;
};

class TMakeZooming {
public:
    // The bitmaps stay owned by the caller and must outlive the run; the
    // source is only read. The worker count is clamped to 1..kMaxWorkers.
    TMakeZooming(TBitmap& destination, const TBitmap& source, TPoint spot, const TZoomSettings& settings,
                 int32_t threadCount = kDefaultWorkers);

    const TZoomSettings& Settings() const { return FSettings; }
    // Between runs only: a run reads the settings while its workers go.
    void SetSettings(const TZoomSettings& settings);
    // The settings as the kernel reads them, for tests and callers.
    int32_t Length() const;
    int32_t Density() const;
    long double SpotRadius() const { return ClampedSpotRadius(FSettings.SpotRadius); }
    int32_t FalloffR() const;
    int32_t FalloffG() const;
    int32_t FalloffB() const;
    int32_t Twist() const { return FSettings.Twist; }
    // The sharp radius in pixels: 0 until a run sets it from the source's
    // longer side, or as set here for a single pixel's reference.
    int32_t SpotRadiusPixels() const { return FSpotRadiusPixels; }
    void SetSpotRadiusPixels(int32_t pixels) { FSpotRadiusPixels = pixels; }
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
    // the count of claimed rows has changed, Poll; then RunEnded.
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

    int32_t NextRow() const { return FNextRow.load(); }
    // How the workers traverse the picture: bands of bandRows rows are the
    // unit of work (claimed, cancelled and reported whole), each computed in
    // tiles of tileWidth columns (<= 0: whole rows). The result is the same
    // for any choice; the defaults are the fastest measured.
    void SetTraversal(int32_t bandRows, int32_t tileWidth);
    int32_t ThreadCount() const { return FThreadCount; }
    // With a job the run is never in place; null goes back to the 8-bit kernel.
    void SetBandJob(IZoomBandJob* job) { FBandJob = job; }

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
    IZoomBandJob* FBandJob = nullptr;

    TBitmap& FDestination;
    const TBitmap& FSource;
    TPoint FSpot;
    TZoomSettings FSettings;
    int32_t FSpotRadiusPixels = 0;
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
