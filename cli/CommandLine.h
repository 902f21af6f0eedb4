// The command-line face of a make: parsing and running `velmora-cli zoom`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "MakePlan.h"

namespace velmora::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TZoomOptions {
    std::string Input;
    std::string Output;
    int32_t Size = 0;                 // 0: full size
    TPoint Aspect{0, 0};              // (0, 0): original
    int32_t CropShift = 0;
    std::optional<TPoint> Spot;       // output pixels; default the centre
    TZoomSettings Settings;           // the window's middle slider positions unless given
    int32_t Threads = 0;              // 0: one per processor
    int32_t Quality = 70;
    int32_t Look = 0;
    uint32_t Colour = 0;              // 0x00BBGGRR
};

// Throws EUsageError with one line naming the bad option or value.
TZoomOptions ParseZoomArguments(const std::vector<std::string>& args);

// "%.2n": two decimals with thousands separators (1,234.57).
std::string FormatSeconds(long double seconds);

const char* UsageText();

// Runs the whole tool; returns the exit code. Messages go to the given streams.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace velmora::cli
