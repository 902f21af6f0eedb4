// One make, the same for the window, the command-line tool and the tests:
// the source scaled (and cropped) into a working bitmap of the output size,
// the settings handed to the engine, the run, the result.
#pragma once

#include <cstdint>

#include "base/Bitmap.h"
#include "zoom/MakePlan.h"
#include "zoom/MakeRequest.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomSettings.h"

namespace velmora {

// One worker per processor, for the command-line tool and batch work.
int32_t DefaultWorkerCount();

// Runs one make and returns the result (OutputSize). A 1:1 make without a
// crop reads the source itself; otherwise the working bitmap is built first
// (MakeWorkingBitmap). The host, when given, is the engine's run host and is
// told of the engine (EngineChanged) while it exists. A cancelled run returns
// the partial result: rows not done are the working bitmap's. Throws
// EFormatError for an empty source or an output size beyond the limits.
TBitmap ZoomMake(const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                 IZoomRunHost* host = nullptr, int32_t workers = kDefaultWorkers);
// The same, freeing the source as soon as the working bitmap holds what it
// needs (a caller that no longer needs the picture keeps fewer in memory). A
// 1:1 make turns the source itself into the result (in place where the walks
// run straight); the bytes are the same.
TBitmap ZoomMake(TBitmap&& source, const TMakeRequest& request, const TZoomSettings& settings,
                 IZoomRunHost* host = nullptr, int32_t workers = kDefaultWorkers);

// The same into result, whose memory is reused when it already holds as many
// pixels (a window that makes again and again then touches no fresh memory).
// A cancelled run leaves the partial result there too.
void ZoomMakeInto(TBitmap& result, const TBitmap& source, const TMakeRequest& request, const TZoomSettings& settings,
                  IZoomRunHost* host = nullptr, int32_t workers = kDefaultWorkers);

}  // namespace velmora
