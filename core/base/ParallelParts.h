// Work over a range of items shared out to a few threads in equal parts,
// for one-pass conversions of big pictures (a lookup table over every
// pixel) that would otherwise hold up a run on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora {

// Calls work(begin, end) for parts of 0..count, parts at most `parts` (1 for
// fewer than minimumPerPart items a part), the first on the calling thread;
// returns when all are done. A thread that cannot be started leaves its part
// to the calling thread. work must not throw.
void ForEachPart(std::size_t count, int32_t parts, const std::function<void(std::size_t, std::size_t)>& work,
                 std::size_t minimumPerPart = std::size_t(1) << 18);

}  // namespace velmora
