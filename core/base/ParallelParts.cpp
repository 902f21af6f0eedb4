/*
 * Splits a range into contiguous parts, runs the first on the caller and joins the helpers before
 * returning.
 */
#include "base/ParallelParts.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

void ForEachPart(std::size_t count, int32_t parts, const std::function<void(std::size_t, std::size_t)>& work,
                 std::size_t minimumPerPart)
{
    // A million items at the default minimum allow 3 parts; a count of 0 still makes one call,
    // work(0, 0).
    const std::size_t n = std::clamp<std::size_t>(
        std::min(std::size_t(std::max(parts, 1)), count / std::max<std::size_t>(minimumPerPart, 1)), 1, 64);
    std::vector<std::thread> helpers;
    helpers.reserve(n);
    for (std::size_t p = 1; p < n; ++p) {
        try {
            // Shared boundaries leave no gaps: 10 items in 3 parts split at 3 and 6.
            helpers.emplace_back(work, count * p / n, count * (p + 1) / n);
        } catch (const std::system_error&) {
            work(count * p / n, count * (p + 1) / n);
        }
    }
    work(0, count / n);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace velmora
