// A progress bar on the terminal for long work: the current file's make and,
// in a batch, how many files are done. Drawn on standard error only when it is
// a terminal, and only once the work has run for a moment, so short runs and
// redirected output show nothing of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "zoom/MakeZooming.h"

namespace velmora::cli {

class TProgressBar final : public IZoomRunHost {
public:
    // enabled: draw at all (standard error is a terminal and --quiet is not given).
    TProgressBar(bool enabled, int32_t fileCount);
    ~TProgressBar() override;
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    // The file now being worked on (0-based) and the name shown for it.
    void StartFile(int32_t index, const std::string& name);
    // Removes the bar before a line is printed; the next progress draws it again.
    void Clear();

    void ShowProgress(int32_t rows, int32_t total) override;
    void Poll() override {}
    bool CancelRequested() override { return false; }
    void RunEnded() override {}

private:
    void Draw(bool force);

    bool FEnabled;
    int32_t FFileCount;
    int32_t FFileIndex = 0;
    std::string FName;
    double FFileFraction = 0;
    bool FShown = false;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FLastDraw;
};

}  // namespace velmora::cli
