#include "zoom/ZoomMake.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "base/Error.h"
#include "base/ScopeExit.h"
#include "zoom/DeepMake.h"

namespace velmora {

namespace {

// release, when given, owns source and is emptied once it is no longer read;
// at 1:1 it becomes the result itself. Otherwise the result goes to result.
void RunMake(TBitmap& result, const TBitmap& source, TBitmap* release, const TMakeRequest& request,
             const TZoomSettings& settings, IZoomRunHost* host, int32_t workers)
{
    if (source.Empty()) throw EFormatError("no input bitmap");
    CheckBitmapSize(request.OutputSize.X, request.OutputSize.Y);
    if (request.OutputSize.X <= 0 || request.OutputSize.Y <= 0) throw EFormatError("the output size is empty");
    if (settings.LinearLight) {
        result = ZoomMakeLinear(source, request, settings, host, workers);
        return;
    }

    const bool direct = WorkingBitmapIsSource(source, request.OutputSize, request.Aspect);
    const TProtectMask* protect = request.Protect && !request.Protect->AllZero() ? request.Protect.get() : nullptr;
    if (protect)
        Enforce<EFormatError>(protect->Size() == TPoint{source.Width(), source.Height()},
                              "the protect mask's size differs from the picture's");
    TProtectMask workingMask;
    if (protect && !direct) {
        workingMask = MakeWorkingMask(*protect, request.OutputSize, request.Aspect, request.CropShift);
        protect = &workingMask;
    }
    TBitmap working;
    if (!direct) {
        MakeWorkingBitmap(working, source, request.OutputSize, request.Aspect, request.CropShift);
        if (release) release->Clear();
    }

    // An owned source at 1:1 becomes the result itself: the engine then
    // works in place where it can, and no second picture is allocated.
    const bool own = release && direct;
    {
        TBitmap& destination = own ? *release : result;
        TMakeZooming engine(destination, direct ? source : working, request.Spot, settings, workers);
        engine.SetProtectMask(protect);
        if (host) host->EngineChanged(&engine);
        TScopeExit forgetEngine([host] {
            if (host) host->EngineChanged(nullptr);
        });
        engine.Execute(host);
    }
    if (own) result = std::move(*release);
}

}  // namespace

int32_t DefaultWorkerCount()
{
    // The processors this process may run on (a container's or taskset's
    // share), not all the machine has: more workers than that only take
    // turns.
    unsigned processors = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        processors = unsigned(CPU_COUNT(&allowed));
#endif
    return std::clamp<int32_t>(processors == 0 ? kDefaultWorkers : int32_t(std::min(processors, 1024u)), 1,
                               kMaxWorkers);
}

TBitmap ZoomMake(const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings, IZoomRunHost* host,
                 int32_t workers)
{
    TBitmap result;
    ZoomMakeInto(result, source, request, settings, host, workers);
    return result;
}

TBitmap ZoomMake(TBitmap&& source, const TMakeRequest& request, const TZoomSettings& settings, IZoomRunHost* host,
                 int32_t workers)
{
    TBitmap owned = std::move(source);
    TBitmap result;
    RunMake(result, owned, &owned, request, settings, host, workers);
    return result;
}

void ZoomMakeInto(TBitmap& result, const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                  IZoomRunHost* host, int32_t workers)
{
    RunMake(result, source, nullptr, request, settings, host, workers);
}

}  // namespace velmora
