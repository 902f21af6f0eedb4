// The metadata blocks a picture file carries, as the decoders hand them over
// and the encoders write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ByteView.h"

namespace velmora {

struct TPictureMetadata {
    std::string Exif;  // the TIFF structure, from its header ("II*\0" or "MM\0*") on
    std::string Icc;   // the whole ICC profile
    std::string Xmp;   // the XMP packet
    std::string Iptc;  // IPTC records as Photoshop image resources
};

// Whether an ICC profile's header names RGB data ('RGB ' at byte 16). Every
// output holds RGB, so only such a profile may go with it.
inline bool IsRgbIccProfile(const uint8_t* profile, std::size_t size)
{
    return TByteView(profile, size, TByteOrder::Big, "ICC profile").Is(16, "RGB ");
}

}  // namespace velmora
