// velmora-cli's arguments and answers: the options of `velmora-cli zoom` and
// their parsing, the usage text, the exit codes, and RunCommandLine, which
// answers --help and --version or runs the zooms through the core (load, make,
// write; one file, standard input and output, or a batch). main.cpp only hands
// it the arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Bitmap.h"
#include "base/SafeFile.h"
#include "codec/PictureFormat.h"
#include "codec/PictureLoader.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomSettings.h"

namespace velmora {
class IZoomRunHost;
}

namespace velmora::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// "-" as INPUT reads standard input, as OUTPUT writes standard output.
constexpr char kStandardStream[] = "-";

class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One coordinate of --spot: pixels, or a percentage of the output's side held
// exactly as Value / Scale (Scale a power of ten, one per decimal given).
struct TSpotCoordinate {
    bool Percent = false;
    int64_t Value = 0;
    int64_t Scale = 1;
};

struct TSpotSpec {
    TSpotCoordinate X, Y;
};

// The CLI's JPEG, WebP and AVIF quality unless --quality says otherwise; the
// window keeps its own slider.
constexpr int32_t kCliDefaultQuality = 90;

struct TZoomOptions {
    std::vector<std::string> Inputs;       // one, or several with OutputDir, Suffix or NameTemplate
    std::string Output;                    // a file or "-"; empty when each input's output is named
    std::string OutputDir;                 // several inputs: DIR/<base name>.<extension>
    std::string Suffix;                    // <base name><Suffix>.<extension>
    std::string NameTemplate;              // {stem}, {ext}, {n}
    std::optional<TPictureFormat> Format;  // none: by OUTPUT's extension (JPEG for "-")
    bool Quiet = false;
    bool Overwrite = false;  // an OUTPUT that is one of the inputs may replace it
    bool NoClobber = false;  // an existing output is kept and its input skipped
    bool KeepTime = false;   // the output gets its input's modification time
    bool Json = false;       // a JSON record per file on stdout, a summary on stderr
    int32_t Size = 0;        // 0: full size
    int32_t MaxSize = 0;     // 0: none; else the longer side is shrunk to it, never enlarged
    TPoint Aspect{0, 0};     // (0, 0): original
    int32_t CropShift = 0;
    std::optional<TSpotSpec> Spot;  // default the centre
    TZoomSettings Settings;         // the window's middle slider positions unless given
    int32_t Threads = 0;            // 0: one per processor
    int32_t Quality = kCliDefaultQuality;
    bool Lossless = false;  // WebP
    int32_t Look = 0;
    uint32_t Colour = 0;        // 0x00BBGGRR
    std::string ProtectPath;    // --protect: a mask picture
    bool ProtectAlpha = false;  // --protect-alpha: the input's own alpha
};

// Throws EUsageError with one line naming the bad option, quoting the value
// as given and saying what is accepted.
TZoomOptions ParseZoomArguments(const std::vector<std::string>& args);

// The pixel a spot coordinate means in an output side of `side` pixels;
// percentages round to the nearest pixel, halves up.
int32_t ResolveSpotCoordinate(const TSpotCoordinate& coordinate, int32_t side);

// "%.2n": two decimals with thousands separators (1,234.57).
std::string FormatSeconds(long double seconds);

std::string UsageText();

// The output of input number `number` (from 1) when each input's is named:
// in --output-dir or beside the input, <stem>[suffix].<ext> or --name's
// template; ext the input's format when it can be written, else JPEG,
// unless --format names one.
std::string OutputPathForInput(const TZoomOptions& options, const std::string& input, size_t number,
                               TPictureFormat inputFormat);

// What one file's make needs besides the shared options.
struct TFileJob {
    std::string InputPath;   // the file read (standard input arrives as a temporary file)
    std::string InputName;   // as the user wrote it, for the lines printed
    std::string OutputPath;  // a file or "-"; empty: ChooseOutput names it once the input's format is known
    std::function<std::string(TPictureFormat)> ChooseOutput;
    std::optional<TPictureFormat> Format;  // none: by OutputPath's extension, JPEG for "-"
    // The files every input of the run is, which no output may replace without --overwrite.
    std::shared_ptr<const std::vector<TFileIdentity>> InputFiles;
};

struct TFileDone {
    std::string OutputPath;
    bool Skipped = false;  // --no-clobber found the output there already
    TPoint Size{0, 0};
    long double Seconds = 0;         // the make, without reading and writing
    std::vector<std::string> Notes;  // said on stderr ("velmora-cli: note: ...") unless --quiet
};

// The size a make of source size width x height writes: --size, or --max-size
// when the picture (or crop window) is larger than it, else full size.
TPoint OutputSizeOfOptions(const TZoomOptions& options, int32_t width, int32_t height);

// The per-file work: loads one picture, makes it and writes it. Throws the
// core's errors; on failure nothing is written.
TFileDone RunZoom(const TZoomOptions& options, const TFileJob& job, IZoomRunHost& host);

// The formats --format takes, for a message: "jpg, png, tif, webp or bmp".
std::string FormatNamesText();

// Runs the whole tool; returns the exit code.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace velmora::cli
