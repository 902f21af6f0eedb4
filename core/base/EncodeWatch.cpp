/*
 * Turns an encoder's row count into a cancellation or a thinned-out progress report.
 */
#include "base/EncodeWatch.h"

#include "base/Error.h"

namespace velmora {

void TEncodeWatch::Rows(int32_t done, int32_t total) const
{
    if (Cancelled()) throw ECancelled();
    if (!Progress) return;
    // 250 rows give step 2; below 200 each row reports.
    const int32_t step = total > 100 ? total / 100 : 1;
    if (done == total || done % step == 0) Progress(done, total);
}

}  // namespace velmora
