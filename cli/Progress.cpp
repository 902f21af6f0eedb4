/*
 * Redraws one line of standard error in place. StartFile and ShowProgress store the position and
 * call Draw, which may drop calls that come too early or too often and fits name, bar and
 * percentages to the terminal width. FShown records whether a line stands there for Clear to
 * erase.
 */
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace velmora::cli {

namespace {

// Work shorter than this shows no bar at all.
constexpr auto kQuietStart = std::chrono::milliseconds(400);
// A redraw at most this often keeps a slow terminal from holding the make up.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

int TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
    return 80;
}

}  // namespace

// At least one file is assumed, so Draw never divides by zero.
TProgressBar::TProgressBar(bool enabled, int32_t fileCount)
    : FEnabled(enabled), FFileCount(std::max(fileCount, 1)), FStart(std::chrono::steady_clock::now())
{
}

TProgressBar::~TProgressBar() { Clear(); }

void TProgressBar::StartFile(int32_t index, const std::string& name)
{
    FFileIndex = index;
    FName = name;
    FFileFraction = 0;
    Draw(true);
}

void TProgressBar::ShowProgress(int32_t rows, int32_t total)
{
    if (total <= 0) return;
    FFileFraction = std::clamp(double(rows) / total, 0.0, 1.0);
    Draw(false);
}

void TProgressBar::Clear()
{
    if (!FShown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    FShown = false;
}

void TProgressBar::Draw(bool force)
{
    if (!FEnabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FStart < kQuietStart) return;
    // After Clear, FShown is false, so the next progress redraws without waiting out the interval;
    // a forced draw skips it too, but not the quiet start.
    if (FShown && !force && now - FLastDraw < kRedrawInterval) return;
    FLastDraw = now;

    // name [#####.....]  45%  (3 of 10 files, 27%)
    std::string tail;
    char number[64];
    std::snprintf(number, sizeof number, " %3d%%", int(FFileFraction * 100));
    tail = number;
    if (FFileCount > 1) {
        // Files before this one count as whole: index 2 of 10 at 0.45 gives 0.245, shown as 24%.
        const double overall = (FFileIndex + FFileFraction) / FFileCount;
        std::snprintf(number, sizeof number, "  (file %d of %d, %d%%)", FFileIndex + 1, FFileCount, int(overall * 100));
        tail += number;
    }
    const int columns = TerminalColumns() - 1;  // the last column would wrap on some terminals
    const int barWidth = std::clamp(columns / 3, 10, 40);
    // The 3 is for the space and two brackets: 79 columns, a 26-wide bar and a 26-character tail
    // leave 24 for the name.
    const int nameRoom = std::max(columns - barWidth - 3 - int(tail.size()), 0);
    std::string name = FName;
    if (int(name.size()) > nameRoom) name = nameRoom > 3 ? "..." + name.substr(name.size() - (nameRoom - 3)) : "";
    const int filled = int(FFileFraction * barWidth);
    std::string line = "\r" + name + (name.empty() ? "[" : " [");
    line.append(size_t(filled), '#').append(size_t(barWidth - filled), '.').append("]").append(tail);
    // Wipes what a longer earlier line left behind.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    FShown = true;
}

}  // namespace velmora::cli
