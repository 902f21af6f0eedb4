// What an encoder is told while it works: a flag that asks it to stop, and
// where to report the rows it has done. Both are optional.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace velmora {

struct TEncodeWatch {
    const std::atomic<bool>* Cancel = nullptr;
    std::function<void(int32_t done, int32_t total)> Progress;

    bool Cancelled() const { return Cancel && Cancel->load(std::memory_order_relaxed); }
    // Called between rows: throws ECancelled once the flag is set; reports
    // about a hundred times over a picture (and always its last row), so a
    // window's progress bar gets no flood of calls.
    void Rows(int32_t done, int32_t total) const;
};

}  // namespace velmora
