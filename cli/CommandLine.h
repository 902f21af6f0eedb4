// velmora-cli's arguments and answers: the options of `velmora-cli zoom` and
// their parsing, the usage text, the exit codes, and RunCommandLine, which
// answers --help and --version or runs one zoom through the core (load, make,
// save). main.cpp only hands it the arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"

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
    int32_t Size = 0;     // 0: full size
    TPoint Aspect{0, 0};  // (0, 0): original
    int32_t CropShift = 0;
    std::optional<TPoint> Spot;  // output pixels; default the centre
    long double Length = 0;
    long double Density = 0;
    long double SpotRadius = 0;
    long double Chromatic = 0;
    int32_t Twist = 0;
    int32_t Quality = 70;
    int32_t Look = 0;
    uint32_t Colour = 0;  // 0x00BBGGRR
};

// Throws EUsageError with one line naming the bad option or value.
TZoomOptions ParseZoomArguments(const std::vector<std::string>& args);

// "%.2n": two decimals with thousands separators (1,234.57).
std::string FormatSeconds(long double seconds);

const char* UsageText();

// Runs the whole tool; returns the exit code. Results go to stdout, errors and progress to stderr.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace velmora::cli
