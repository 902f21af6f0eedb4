// The one walk over a directory (IFD) of a TIFF structure: the Exif patches
// of a JPEG's APP1 block and the Exif rebuilt from a TIFF file both read
// their directories through it, in the byte order the view holds.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteView.h"
#include "base/Error.h"

namespace velmora {

constexpr uint64_t kIfdEntrySize = 12;

// A valid structure has a few directories of at most 65535 entries; a
// hostile one may point at the same directory thousands of times. A walk's
// budget bounds the work far above anything real.
constexpr uint64_t kMaxIfdEntriesWalked = uint64_t(1) << 22;

// Calls visit(entry, tag) for each entry of the directory whose entry count
// stands at offset at of the view, each 12-byte entry checked whole before
// it is visited; visit returns false to stop. Sets count and returns the
// offset of the first entry. A count or an entry outside the view, or more
// entries than the budget over all the walks that share walked, throws
// EReadError naming the directory (name) or the entry (entryName).
template <class Visit>
uint64_t WalkIfd(const TByteView& view, uint64_t at, const char* name, const char* entryName, uint16_t& count,
                 uint64_t& walked, Visit visit)
{
    view.Need(at, 2, name);
    count = view.U16(at);
    const uint64_t first = at + 2;
    for (uint32_t i = 0; i < count; ++i) {
        if (++walked > kMaxIfdEntriesWalked)
            throw EReadError(std::string(view.Block()) + " is damaged: too many directory entries");
        const uint64_t entry = first + uint64_t(i) * kIfdEntrySize;
        view.Need(entry, kIfdEntrySize, entryName);
        if (!visit(entry, view.U16(entry))) break;
    }
    return first;
}

}  // namespace velmora
