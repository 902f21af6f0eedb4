// The live preview: the burst made in the background for the view of the
// source while the user moves the spot, the sliders or the crop. Each frame is exactly
// what a preview make would produce for the same snapshot; a newer request
// stops the one in flight at its next row, and only the newest request's
// frame is ever published.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Bitmap.h"
#include "look/ColourTransform.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomMake.h"

namespace velmora {

class TMakeZooming;

// How the view shows a frame: the look (MakeViewBitmapRect's code and
// colour), then the conversion from the picture's profile to the display's
// (TColourTransform's two profiles). The renderer makes the shown copy, so a
// new frame costs the window's thread only a copy.
struct TPreviewView {
    int32_t Code = 0;
    uint32_t Colour = 0;
    std::string SourceProfile;
    std::string DisplayProfile;
    friend bool operator==(const TPreviewView&, const TPreviewView&) = default;
};

// A snapshot of everything a preview frame is made from. The source is
// shared, so the window may replace its picture while a frame renders.
struct TPreviewRequest {
    std::shared_ptr<const TBitmap> Source;
    TMakeRequest Make;  // output size, aspect, crop shift, spot in output pixels
    TZoomSettings Settings;
    TPreviewView View;
};

// The make request of a preview: the make size is the longer side of the
// whole picture as the view rectangle shows it, and the spot is the marker's
// centre mapped through the place where the view shows the picture (or the
// crop). False when the view shows no picture (empty source or view).
bool PlanPreviewMake(int32_t width, int32_t height, const TRect& view, TPoint aspect, int32_t cropShift,
                     TPoint markerCentre, TMakeRequest& request);

// One published frame. Exact is false for the quick smaller frame shown
// during a fast drag, before the exact one of the same request.
struct TPreviewFrame {
    uint64_t Generation = 0;
    bool Exact = false;
    std::shared_ptr<const TBitmap> Bitmap;  // the make's pixels
    // Bitmap through Request.View, the same size; null when that view
    // changes nothing (the default look and the identity conversion).
    std::shared_ptr<const TBitmap> Shown;
    TPreviewRequest Request;  // what it was made from
};

// Bitmap as view shows it: the look, then the conversion, over every pixel;
// rows shared out between workers threads. Equal to the window's paint of
// the same pixels (both are per pixel).
void ApplyPreviewView(const TBitmap& frame, TBitmap& shown, int32_t code, uint32_t colour,
                      const TColourTransform& transform, int32_t workers);

class TLivePreview {
public:
    // Called on the render thread after a frame was published (never with the
    // renderer's lock held); the window posts itself a repaint from it.
    using TFrameReady = std::function<void(uint64_t generation)>;

    explicit TLivePreview(TFrameReady frameReady = {});
    // Stops the render in flight at its next row and joins the thread.
    ~TLivePreview();
    TLivePreview(const TLivePreview&) = delete;
    TLivePreview& operator=(const TLivePreview&) = delete;

    // Queues a frame and returns its generation (counting from 1). A render in
    // flight stops at its next row; a request equal to the newest one queues
    // nothing and returns that one's generation.
    uint64_t Request(TPreviewRequest request);
    // Stops the render in flight and drops the queued request; returns when
    // the render thread holds no engine any more (a make then has the cores).
    // Nothing requested before publishes afterwards. keepFrame false also
    // forgets the newest frame (a new picture).
    void Stop(bool keepFrame = true);

    // The newest published frame; generation 0 and no bitmap before the first.
    TPreviewFrame Frame() const;
    // The generation of the newest request (0 before the first).
    uint64_t NewestGeneration() const;
    // Waits until nothing is queued or rendering (tests, benchmarks).
    void WaitIdle() const;

    // Whether a superseded request renders a quick smaller frame before its
    // exact one (on by default).
    void SetCoarseFrames(bool enabled);
    // A superseded request renders its quick frame only when its exact one
    // is expected to take longer than slowerThanMs (the last exact make's
    // time, per pixel) and no frame was published for intervalMs; 0, 0, the
    // default: always. During a drag quick frames then come a few times a
    // second, and the last position's exact frame is rarely put off by one.
    void SetCoarsePolicy(double slowerThanMs, double intervalMs);

    // Tests: called on the render thread with each finished frame just
    // before it is published or dropped as superseded; a request made there
    // comes after the frame's make and before its publication.
    using TBeforePublish = std::function<void(uint64_t generation, bool exact)>;
    void SetBeforePublish(TBeforePublish hook);

private:
    struct TJob {
        uint64_t Generation = 0;
        TPreviewRequest Request;
        bool Hurried = false;
    };

    void Run();
    void Render(const TJob& job);
    // One make from the working bitmap at its own size (the make's 1:1 path);
    // false when the job was superseded meanwhile.
    bool RunMake(const TJob& job, const TBitmap& working, std::shared_ptr<const TProtectMask> mask, TPoint spot,
                 TBitmap& made);
    bool Publish(const TJob& job, bool exact, std::shared_ptr<TBitmap> made);
    bool Superseded(uint64_t generation) const;
    // A bitmap of the pool that nobody else holds (the window lets go of a
    // frame once it has painted it), or a new one: frames reuse their memory.
    std::shared_ptr<TBitmap> Recycled(std::vector<std::shared_ptr<TBitmap>>& pool);
    const TColourTransform& TransformFor(const TPreviewView& view);

    TFrameReady FFrameReady;

    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::optional<TJob> FPending;
    std::optional<TPreviewRequest> FNewestRequest;
    uint64_t FNewest = 0;  // generation of the newest request
    bool FBusy = false;    // the thread holds a job
    bool FQuit = false;
    bool FCoarseFrames = true;
    double FCoarseSlowerThanMs = 0;
    double FCoarseIntervalMs = 0;
    std::chrono::steady_clock::time_point FLastPublished;
    TBeforePublish FBeforePublish;
    TMakeZooming* FEngine = nullptr;  // the engine running now, for Cancel
    TPreviewFrame FFrame;

    // Only the render thread touches the cached working bitmap (the source
    // itself for a 1:1 make without a crop).
    std::shared_ptr<const TBitmap> FWorkingSource;
    TPoint FWorkingSize, FWorkingAspect;
    int32_t FWorkingShift = 0;
    std::shared_ptr<const TBitmap> FWorking;
    // The protect mask scaled with it (nullptr without one), and what it was scaled from.
    std::shared_ptr<const TProtectMask> FWorkingMaskSource, FWorkingMask;
    // The last exact frame made, for a request that changes only the view.
    std::shared_ptr<TBitmap> FMade;
    std::optional<TPreviewRequest> FMadeRequest;
    double FMadeMsPerPixel = 0;  // the last exact make's time
    std::vector<std::shared_ptr<TBitmap>> FMadePool, FShownPool;
    TPreviewView FTransformView;  // the profiles FTransform was built for
    TColourTransform FTransform;
    const int32_t FWorkers;  // one per processor

    std::thread FThread;  // last: starts after every field above is ready
};

}  // namespace velmora
