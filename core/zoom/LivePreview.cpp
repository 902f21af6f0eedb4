/*
 * Renders preview frames on one worker thread and publishes just those that still belong to the
 * newest request. Request() replaces the waiting job and cancels the running engine; Run() picks
 * the job up and takes it through Render(), RunMake() and Publish(). FMutex guards what the
 * threads share, with FNewest as the generation that decides whether work is still wanted. The
 * working bitmap, its mask, the last exact frame and the colour transform are caches the worker
 * uses without the lock. FChanged wakes the worker for new jobs, and those waiting for it to
 * finish.
 */
#include "zoom/LivePreview.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "geometry/FitGeometry.h"
#include "geometry/Resample.h"
#include "look/ViewFilter.h"
#include "zoom/MakeZooming.h"

namespace velmora {

namespace {

// Below this side a half-size frame saves too little to be worth showing.
constexpr int32_t kCoarseMinimumSide = 64;

// The same frame pixels (the view aside).
bool SameMake(const TPreviewRequest& a, const TPreviewRequest& b)
{
    // Sources are compared as pointers, not by their pixels, so a changed picture has to arrive as
    // a new bitmap to be noticed.
    return a.Source == b.Source && a.Make == b.Make && a.Settings == b.Settings;
}

bool SameRequest(const TPreviewRequest& a, const TPreviewRequest& b) { return SameMake(a, b) && a.View == b.View; }

// Frames whose memory is kept for the next ones: the one shown, one the
// window may still be painting, and the one being made.
constexpr std::size_t kPoolSize = 3;

// A point of one bitmap in another of a different size, truncating as the
// spot mapping of a make does.
TPoint ScalePoint(TPoint p, TPoint from, TPoint to)
{
    // The products are taken in 64 bits, and neither side of from may be 0. The point (101, 50) of
    // 201 x 100 becomes (50, 25) in 100 x 50.
    return TPoint{int32_t(int64_t(p.X) * to.X / from.X), int32_t(int64_t(p.Y) * to.Y / from.Y)};
}

}  // namespace

// On false the request is left as it was. On true just size, aspect, crop shift and spot are set,
// so the caller fills in its other fields.
bool PlanPreviewMake(int32_t width, int32_t height, const TRect& view, TPoint aspect, int32_t cropShift,
                     TPoint markerCentre, TMakeRequest& request)
{
    if (width <= 0 || height <= 0) return false;
    const TRect shown = FitRect(view, width, height);
    const TRect display = DisplayRectForMake(width, height, view, aspect);
    if (shown.IsEmpty() || display.IsEmpty()) return false;
    // The output size has to be settled before the spot, which is mapped into it.
    request.OutputSize = OutputSizeForRequest(width, height, std::max(shown.Width(), shown.Height()), aspect,
                                              cropShift);
    request.Aspect = aspect;
    request.CropShift = cropShift;
    request.Spot = MapSpotToOutput(markerCentre, display, request.OutputSize);
    return true;
}

// Makes the shown copy in horizontal bands, each copied, filtered and then colour transformed by
// one thread, so the order of those steps holds for every pixel. The frame itself is only read and
// can be used again for another view.
void ApplyPreviewView(const TBitmap& frame, TBitmap& shown, int32_t code, uint32_t colour,
                      const TColourTransform& transform, int32_t workers)
{
    // A bitmap that already has the right size keeps its memory; its old pixels are all
    // overwritten by the bands.
    if (shown.Width() != frame.Width() || shown.Height() != frame.Height())
        shown.SetSizeUninitialized(frame.Width(), frame.Height());
    const auto band = [&](int32_t top, int32_t bottom) {
        if (bottom <= top) return;
        // One copy takes the whole band, which relies on the rows lying one after another without
        // gaps.
        std::memcpy(shown.ScanLine(top), frame.ScanLine(top),
                    std::size_t(bottom - top) * std::size_t(frame.Width()) * sizeof(uint32_t));
        const TRect rect{0, top, frame.Width(), bottom};
        if (code != 0) MakeViewBitmapRect(&shown, rect, code, colour);
        transform.ApplyRect(shown, rect);
    };
    // At most one thread for 32 rows: 100 rows use up to 3, and fewer than 64 rows stay on the
    // calling thread.
    const int32_t count = std::clamp(workers, 1, std::max(1, frame.Height() / 32));
    std::vector<std::thread> helpers;
    for (int32_t i = 1; i < count; ++i) {
        // Each band ends where the next begins, so no row is lost or done twice: 100 rows in 3
        // bands are 0..33, 33..66 and 66..100.
        const int32_t top = int32_t(int64_t(frame.Height()) * i / count);
        const int32_t bottom = int32_t(int64_t(frame.Height()) * (i + 1) / count);
        try {
            helpers.emplace_back(band, top, bottom);  // nothing in band throws
        } catch (const std::system_error&) {
            // When the system gives no more threads, the band is done here, so the picture is
            // complete all the same.
            band(top, bottom);
        }
    }
    band(0, int32_t(int64_t(frame.Height()) / count));
    // The helpers use this call's locals by reference, so they must end before it returns.
    for (std::thread& helper : helpers) helper.join();
}

// The thread may enter Run() while the constructor is still at work, so members Run() uses must be
// declared ahead of FThread.
TLivePreview::TLivePreview(TFrameReady frameReady)
    : FFrameReady(std::move(frameReady)), FWorkers(DefaultWorkerCount()), FThread(&TLivePreview::Run, this)
{
}

// Raising the generation and cancelling the engine make a running job give up early. FQuit is set
// under the lock so the worker cannot miss it between its test and its wait, and the join comes
// before any member is destroyed.
TLivePreview::~TLivePreview()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FQuit = true;
        ++FNewest;
        FPending.reset();
        if (FEngine) FEngine->Cancel();
    }
    FChanged.notify_all();
    FThread.join();
}

// Only one job waits at a time, so requests that follow quickly replace each other and those in
// between are not made. The returned generation is the one FFrameReady later reports.
uint64_t TLivePreview::Request(TPreviewRequest request)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // A repeated request keeps its generation while it is waiting, being made or shown. If its
    // frame was dropped after a failure, none of these holds and the repeat is tried again.
    if (FNewestRequest && SameRequest(*FNewestRequest, request) && (FPending || FBusy || FFrame.Generation == FNewest))
        return FNewest;
    const uint64_t generation = ++FNewest;
    // A render still under way when the next request comes is a fast change:
    // the next frame shows a quick half-size pass first.
    const bool hurried = FCoarseFrames && (FBusy || FPending);
    // Called under the lock, because EngineChanged() sets FEngine under the same lock.
    if (FEngine) FEngine->Cancel();
    // This copy must come before the next line, which moves the request into the job.
    FNewestRequest = request;
    FPending = TJob{generation, std::move(request), hurried};
    FChanged.notify_all();
    return generation;
}

// After this returns, no earlier request can publish a frame. Do not call it from FFrameReady or
// the publish hook: they run on the worker, and FBusy falls only after they return.
void TLivePreview::Stop(bool keepFrame)
{
    std::unique_lock<std::mutex> lock(FMutex);
    ++FNewest;
    // With no newest request remembered, asking for the same one again starts a new render.
    FNewestRequest.reset();
    FPending.reset();
    if (FEngine) FEngine->Cancel();
    if (!keepFrame) FFrame = TPreviewFrame{};
    FChanged.wait(lock, [this] { return !FBusy; });
}

// The returned copy shares ownership of the bitmaps, which keeps Recycled() from handing them out
// while the caller still paints.
TPreviewFrame TLivePreview::Frame() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FFrame;
}

uint64_t TLivePreview::NewestGeneration() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FNewest;
}

// Waits on the worker, so like Stop() it must not be called from the worker's own callbacks.
void TLivePreview::WaitIdle() const
{
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return !FPending && !FBusy; });
}

void TLivePreview::SetCoarseFrames(bool enabled)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FCoarseFrames = enabled;
}

// A value of 0 or less switches its limit off: every make then counts as slow, or a half-size
// frame is due at any time.
void TLivePreview::SetCoarsePolicy(double slowerThanMs, double intervalMs)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FCoarseSlowerThanMs = slowerThanMs;
    FCoarseIntervalMs = intervalMs;
}

void TLivePreview::SetBeforePublish(TBeforePublish hook)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FBeforePublish = std::move(hook);
}

// Takes FMutex, which is not recursive, so callers must not hold it already.
bool TLivePreview::Superseded(uint64_t generation) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return generation != FNewest;
}

void TLivePreview::Run()
{
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FQuit || FPending; });
        if (FQuit) return;
        // Taking the job and raising FBusy happen under one lock, so WaitIdle() and Stop() never
        // see a moment in which the job is neither waiting nor running.
        TJob job = std::move(*FPending);
        FPending.reset();
        FBusy = true;
        lock.unlock();
        try {
            Render(job);
        } catch (...) {
            // A frame that cannot be made (no memory, a picture beyond the
            // limits) is dropped; the view keeps what it showed.
            FWorkingSource.reset();
            // With the caches emptied, the next job builds everything from its source and cannot
            // match a half-updated state.
            FWorking.reset();
            FWorkingMaskSource.reset();
            FWorkingMask.reset();
            FMade.reset();
            FMadeRequest.reset();
        }
        lock.lock();
        // Lowered on failure as well as success, or Stop() and WaitIdle() would wait for ever.
        FBusy = false;
        FChanged.notify_all();
    }
}

void TLivePreview::Render(const TJob& job)
{
    const TPreviewRequest& request = job.Request;
    const TMakeRequest& make = request.Make;
    if (!request.Source || request.Source->Empty()) return;
    CheckBitmapSize(make.OutputSize.X, make.OutputSize.Y);
    if (make.OutputSize.X <= 0 || make.OutputSize.Y <= 0) return;
    // Only the look or the colours changed: the exact frame stands, and only
    // its shown copy is made again.
    if (FMade && FMadeRequest && SameMake(*FMadeRequest, request)) {
        Publish(job, true, FMade);
        return;
    }
    // Moving the spot or a slider keeps the working bitmap; only a new
    // picture, size, aspect or crop shift scales the source again. Its make
    // at its own size then reads it as it stands, which is what the make of
    // the whole request does after scaling.
    if (FWorkingSource != request.Source || FWorkingSize != make.OutputSize || FWorkingAspect != make.Aspect ||
        FWorkingShift != make.CropShift) {
        // The old pair is released before the new bitmap is made, so its memory can be freed
        // first.
        FWorkingSource.reset();
        FWorking.reset();
        const TBitmap& source = *request.Source;
        if (WorkingBitmapIsSource(source, make.OutputSize, make.Aspect)) {
            // A source that already fits is shared instead of copied.
            FWorking = request.Source;
        } else {
            auto working = std::make_shared<TBitmap>();
            MakeWorkingBitmap(*working, source, make.OutputSize, make.Aspect, make.CropShift, FWorkers);
            FWorking = std::move(working);
        }
        FWorkingSource = request.Source;
        FWorkingSize = make.OutputSize;
        FWorkingAspect = make.Aspect;
        FWorkingShift = make.CropShift;
        // The scaled mask belongs to the working bitmap just replaced, so it has to be made again
        // with it.
        FWorkingMaskSource.reset();
        FWorkingMask.reset();
    }
    if (FWorkingMaskSource != make.Protect || (make.Protect && !FWorkingMask)) {
        FWorkingMask.reset();
        // An all-zero mask leaves FWorkingMask null and the make runs without one. The second half
        // of the test above then looks at it again on each make, with the same outcome.
        if (make.Protect && !make.Protect->AllZero())
            FWorkingMask = WorkingBitmapIsSource(*request.Source, make.OutputSize, make.Aspect)
                               ? make.Protect
                               : std::make_shared<const TProtectMask>(
                                     MakeWorkingMask(*make.Protect, make.OutputSize, make.Aspect, make.CropShift));
        FWorkingMaskSource = make.Protect;
    }
    if (Superseded(job.Generation)) return;

    const TPoint size = make.OutputSize;
    const double pixels = double(size.X) * double(size.Y);
    double slowerThanMs = 0, intervalMs = 0;
    std::chrono::steady_clock::time_point lastPublished;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        slowerThanMs = FCoarseSlowerThanMs;
        intervalMs = FCoarseIntervalMs;
        lastPublished = FLastPublished;
    }
    // The last full make's time per pixel predicts this one: 0.00005 ms over 2,000,000 pixels is
    // 100 ms, slow against a limit of 80. Before any measurement the make counts as slow.
    const bool slow = slowerThanMs <= 0 || FMadeMsPerPixel <= 0 || FMadeMsPerPixel * pixels > slowerThanMs;
    const bool due =
        intervalMs <= 0 ||
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastPublished).count() >=
            intervalMs;
    if (job.Hurried && slow && due && size.X >= kCoarseMinimumSide && size.Y >= kCoarseMinimumSide) {
        const TPoint half{size.X / 2, size.Y / 2};
        TBitmap small(half.X, half.Y);
        StretchDraw(small, TRect{0, 0, half.X, half.Y}, *FWorking);
        std::shared_ptr<const TProtectMask> smallMask;
        if (FWorkingMask) smallMask = std::make_shared<const TProtectMask>(StretchMask(*FWorkingMask, half.X, half.Y));
        auto made = std::make_shared<TBitmap>();
        // Render() ends here when a newer request has come, without starting the full-size pass.
        if (!RunMake(job, small, smallMask, ScalePoint(make.Spot, size, half), *made)) return;
        // The half-size frame is not stored in FMade, so a later change of view cannot mistake it
        // for the exact one.
        Publish(job, false, std::move(made));
    }
    std::shared_ptr<TBitmap> made = Recycled(FMadePool);
    const auto start = std::chrono::steady_clock::now();
    if (!RunMake(job, *FWorking, FWorkingMask, make.Spot, *made)) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Only finished runs reach this line, so a cancelled make cannot pass for a fast one.
    FMadeMsPerPixel = ms / pixels;
    // FMade and its request change together and keep the bitmap out of Recycled()'s reach while it
    // may be published again.
    FMade = made;
    FMadeRequest = request;
    Publish(job, true, std::move(made));
}

std::shared_ptr<TBitmap> TLivePreview::Recycled(std::vector<std::shared_ptr<TBitmap>>& pool)
{
    {
        // Under the lock: the window copies the frame's pointers only under it.
        std::lock_guard<std::mutex> lock(FMutex);
        // A count of 1 means the pool alone holds the bitmap. It may still carry old pixels and
        // size, which the caller replaces.
        for (const std::shared_ptr<TBitmap>& bitmap : pool)
            if (bitmap.use_count() == 1) return bitmap;
    }
    auto fresh = std::make_shared<TBitmap>();
    // When all pooled bitmaps are in use, the extra one stays outside the pool and is freed with
    // its last holder.
    if (pool.size() < kPoolSize) pool.push_back(fresh);
    return fresh;
}

// Builds the transform again only when a profile changes; a new filter code or colour keeps it.
// The reference stays good until a call with other profiles.
const TColourTransform& TLivePreview::TransformFor(const TPreviewView& view)
{
    if (view.SourceProfile != FTransformView.SourceProfile || view.DisplayProfile != FTransformView.DisplayProfile) {
        FTransform = TColourTransform(view.SourceProfile, view.DisplayProfile);
        FTransformView.SourceProfile = view.SourceProfile;
        FTransformView.DisplayProfile = view.DisplayProfile;
    }
    return FTransform;
}

bool TLivePreview::RunMake(const TJob& job, const TBitmap& working, std::shared_ptr<const TProtectMask> mask,
                           TPoint spot, TBitmap& made)
{
    // The make tells the host of its engine, which a newer request cancels at
    // once; the host's poll covers a request that comes before the run has
    // cleared the engine's cancel flag.
    class TSupersedeHost : public IZoomRunHost {
    public:
        TSupersedeHost(TLivePreview& preview, uint64_t generation) : FPreview(preview), FGeneration(generation) {}
        void ShowProgress(int32_t, int32_t) override {}
        void Poll() override {}
        bool CancelRequested() override { return FPreview.Superseded(FGeneration); }
        void RunEnded() override {}
        void EngineChanged(TMakeZooming* engine) override
        {
            std::lock_guard<std::mutex> lock(FPreview.FMutex);
            FPreview.FEngine = engine;
            // A request that came before FEngine was set could not cancel this engine, so that is
            // made up for here.
            if (engine && FGeneration != FPreview.FNewest) engine->Cancel();
        }

    private:
        TLivePreview& FPreview;
        uint64_t FGeneration;
    } host(*this, job.Generation);

    if (Superseded(job.Generation)) return false;
    TMakeRequest whole;
    // Asking for the working bitmap's own size keeps the make from scaling again, for the
    // half-size pass too.
    whole.OutputSize = TPoint{working.Width(), working.Height()};
    whole.Spot = spot;
    whole.Profile = job.Request.Make.Profile;  // linear light decodes the picture's own curves
    whole.Protect = std::move(mask);
    made = ZoomMake(working, whole, job.Request.Settings, &host, FWorkers);
    // On false the bitmap may be unfinished and must not be shown or kept.
    return !Superseded(job.Generation);
}

bool TLivePreview::Publish(const TJob& job, bool exact, std::shared_ptr<TBitmap> made)
{
    const TPreviewView& view = job.Request.View;
    std::shared_ptr<TBitmap> shown;
    const TColourTransform& transform = TransformFor(view);
    // With no filter and an identity transform no second bitmap is needed, and shown stays null.
    if (view.Code != 0 || !transform.IsIdentity()) {
        // Half-size copies get their own memory, so the pool keeps bitmaps of the full size.
        shown = exact ? Recycled(FShownPool) : std::make_shared<TBitmap>();
        ApplyPreviewView(*made, *shown, view.Code, view.Colour, transform, FWorkers);
    }
    TBeforePublish beforePublish;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // The hook is copied so that it runs without the lock and may itself call Request() or
        // Frame().
        beforePublish = FBeforePublish;
    }
    if (beforePublish) beforePublish(job.Generation, exact);
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Test and store share one lock, so a request cannot slip in between and be followed by an
        // older frame.
        if (job.Generation != FNewest) return false;
        FFrame = TPreviewFrame{job.Generation, exact, std::move(made), std::move(shown), job.Request};
        FLastPublished = std::chrono::steady_clock::now();
    }
    // Called without the lock, so the receiver can fetch the frame at once; by then a newer
    // generation may already have been requested.
    if (FFrameReady) FFrameReady(job.Generation);
    return true;
}

}  // namespace velmora
