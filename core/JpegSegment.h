// Copies marker segments out of a JPEG stream, and writes a JPEG stream with a
// payload inserted as segments of a marker (the Exif block as APP1).
#pragma once

#include <cstdint>
#include <string>

#include "Streams.h"

namespace velmora {

bool ReadJpegSegment(TMemoryStream& dest, const std::string& fileName, uint8_t marker);
bool ReadJpegSegmentFromStream(TMemoryStream& dest, TStream& source, uint8_t marker);
bool WriteJpegWithSegment(TStream& dest, TStream& source, const uint8_t* data, uint32_t size, uint8_t marker,
                          bool insertFirst);

}  // namespace velmora
