// Turning a picture upright by its Exif Orientation, so that everything after
// loading (the views, the spot, the crop aspect, the saved file) works on the
// picture as it is meant to be seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Bitmap.h"

namespace velmora {

// Exif Orientation (TIFF tag 274) says where the stored rows and columns
// belong: 1 upright, 2 mirrored left-right, 3 turned half round, 4 mirrored
// top-bottom, 5 transposed, 6 to be turned clockwise, 7 transversed, 8 to be
// turned counter-clockwise. Replaces the picture by its upright form; any
// other value leaves it as it is.
void ApplyExifOrientation(TBitmap& bitmap, int orientation);

void MirrorBitmap(TBitmap& bitmap, bool leftRight);

}  // namespace velmora
