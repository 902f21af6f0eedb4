#include "CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "Bmp.h"
#include "Error.h"
#include "JpegSegment.h"
#include "MakePlan.h"
#include "MakeZooming.h"
#include "PictureLoader.h"
#include "Resample.h"
#include "SafeFile.h"
#include "SaveJpeg.h"
#include "Streams.h"
#include "ViewFilter.h"
#include "ZoomKernel.h"
#include "ZoomMake.h"

namespace velmora::cli {

namespace {

const TSliderPosition kNormalMiddle{1, 0, 2};
const TSliderPosition kNormalTwistMiddle{0, -2, 2};

bool IsJpegExtension(const std::string& ext) { return ext == ".jpg" || ext == ".jpeg"; }

int64_t ParseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < lo || value > hi)
        throw EUsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", got '" + text + "'");
    return value;
}

long double ParseReal(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const long double value = std::strtold(text.c_str(), &end);
    if (text.empty() || *end != '\0') throw EUsageError(option + ": expected a number, got '" + text + "'");
    return value;
}

TPoint ParseAspect(const std::string& text)
{
    static const struct {
        const char* Name;
        TPoint Aspect;
    } kAspects[] = {{"original", {0, 0}}, {"1:1", {1, 1}}, {"4:3", {4, 3}},   {"3:4", {3, 4}},
                    {"3:2", {3, 2}},      {"2:3", {2, 3}}, {"16:9", {16, 9}}, {"9:16", {9, 16}}};
    for (const auto& entry : kAspects)
        if (text == entry.Name) return entry.Aspect;
    throw EUsageError("--aspect: expected original, 1:1, 4:3, 3:4, 3:2, 2:3, 16:9 or 9:16, got '" + text + "'");
}

TPoint ParseSpot(const std::string& text)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw EUsageError("--spot: expected X,Y, got '" + text + "'");
    return TPoint{int32_t(ParseInteger("--spot", text.substr(0, comma), INT32_MIN, INT32_MAX)),
                  int32_t(ParseInteger("--spot", text.substr(comma + 1), INT32_MIN, INT32_MAX))};
}

uint32_t ParseColour(const std::string& text)
{
    std::string hex = text.size() == 7 && text[0] == '#' ? text.substr(1) : text;
    const bool ok = hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!ok) throw EUsageError("--colour: expected RRGGBB in hexadecimal, got '" + text + "'");
    const uint32_t rgb = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
    // The tint is kept as the colour dialog keeps it: red in the low byte.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Prints the engine's progress on a terminal, as the window's status bar shows it.
class TerminalProgress final : public IZoomRunHost {
public:
    explicit TerminalProgress(bool enabled) : FEnabled(enabled) {}
    void ShowProgress(int32_t rows, int32_t total) override
    {
        if (!FEnabled || total <= 0) return;
        std::fprintf(stderr, "\r%.2f%% %" PRId32 "/%" PRId32 " lines", double(rows) * 100.0 / total, rows, total);
        std::fflush(stderr);
        FShown = true;
    }
    void ProcessMessages() override {}
    bool CancelRequested() override { return false; }
    void RunEnded() override
    {
        if (FShown) std::fprintf(stderr, "\r\033[K");
    }

private:
    bool FEnabled;
    bool FShown = false;
};

void WriteOutput(const TZoomOptions& options, const TBitmap& result, const TMemoryStream& store, TPoint sourceSize)
{
    if (IsJpegExtension(FileExtensionLower(options.Output))) {
        TSaveJpegOptions save;
        save.Quality = options.Quality;
        save.ViewMode = options.Look;
        save.Colour = options.Colour;
        save.SourceWidth = sourceSize.X;
        save.SourceHeight = sourceSize.Y;
        SaveResultJpeg(options.Output, result, store, save);
        return;
    }
    if (options.Look == 0) {
        WriteFileAtomically(options.Output, WriteBmp(result));
        return;
    }
    TBitmap viewed(result);  // the look goes on a copy, as Save does
    MakeViewBitmap(&viewed, options.Look, options.Colour);
    WriteFileAtomically(options.Output, WriteBmp(viewed));
}

int RunZoom(const TZoomOptions& options)
{
    TBitmap source = LoadPictureFile(options.Input);
    if (source.Empty()) throw EFormatError(options.Input + ": the picture is empty");
    TMemoryStream store;
    if (IsJpegExtension(FileExtensionLower(options.Input))) ReadJpegSegment(store, options.Input, 0xE1);
    const TPoint sourceSize{source.Width(), source.Height()};

    const auto start = std::chrono::steady_clock::now();
    TMakeRequest request;
    request.OutputSize =
        OutputSizeForRequest(source.Width(), source.Height(), options.Size, options.Aspect, options.CropShift);
    request.Aspect = options.Aspect;
    request.CropShift = options.CropShift;
    request.Spot = options.Spot.value_or(TPoint{request.OutputSize.X / 2, request.OutputSize.Y / 2});
    TerminalProgress progress(isatty(STDERR_FILENO) != 0);
    const TBitmap result = ZoomMake(std::move(source), request, options.Settings, &progress,
                                    options.Threads > 0 ? options.Threads : DefaultWorkerCount());
    const auto elapsed = std::chrono::duration<long double>(std::chrono::steady_clock::now() - start).count();

    WriteOutput(options, result, store, sourceSize);
    std::printf("%s sec (%d x %d)\n", FormatSeconds(elapsed).c_str(), result.Width(), result.Height());
    return kExitOk;
}

}  // namespace

TZoomOptions ParseZoomArguments(const std::vector<std::string>& args)
{
    TZoomOptions options;
    options.Settings =
        SettingsFromSliders(kNormalMiddle, kNormalMiddle, kNormalMiddle, kNormalMiddle, kNormalTwistMiddle);
    options.Quality = JpegQualityFromSlider(kNormalMiddle);

    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (name.size() < 3 || name.compare(0, 2, "--") != 0) {
            if (!name.empty() && name[0] == '-' && name != "-")
                throw EUsageError("unknown option '" + name + "'");
            positional.push_back(name);
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        const auto next = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= args.size()) throw EUsageError(name + ": missing value");
            return args[++i];
        };
        if (name == "--size") {
            const std::string text = next();
            options.Size = text == "full" ? 0 : int32_t(ParseInteger(name, text, 1, kMaxBitmapSide));
        } else if (name == "--aspect") {
            options.Aspect = ParseAspect(next());
        } else if (name == "--crop-shift") {
            options.CropShift = int32_t(ParseInteger(name, next(), INT32_MIN, INT32_MAX));
        } else if (name == "--spot") {
            options.Spot = ParseSpot(next());
        } else if (name == "--length") {
            options.Settings.Length = ParseReal(name, next());
        } else if (name == "--density") {
            options.Settings.Density = ParseReal(name, next());
        } else if (name == "--radius") {
            options.Settings.SpotRadius = ParseReal(name, next());
        } else if (name == "--chromatic") {
            options.Settings.Chromatic = ParseReal(name, next());
        } else if (name == "--twist") {
            options.Settings.Twist = int32_t(ParseInteger(name, next(), INT32_MIN, INT32_MAX));
        } else if (name == "--threads") {
            options.Threads = int32_t(ParseInteger(name, next(), 1, kMaxWorkers));
        } else if (name == "--quality") {
            options.Quality = int32_t(ParseInteger(name, next(), 1, 100));
        } else if (name == "--look") {
            const std::string text = next();
            const int64_t code = ParseInteger(name, text, INT32_MIN, INT32_MAX);
            if (!IsMenuViewModeCode(int32_t(code)))
                throw EUsageError("--look: " + text + " is not a look code (0, 1, 10000-90009 or 110000-110009 "
                                  "by look and level 0-9, or 100000-100999 for deep three colours)");
            options.Look = int32_t(code);
        } else if (name == "--colour" || name == "--color") {
            options.Colour = ParseColour(next());
        } else {
            throw EUsageError("unknown option '" + name + "'");
        }
    }
    if (positional.size() != 2) throw EUsageError("expected INPUT and OUTPUT file names");
    options.Input = positional[0];
    options.Output = positional[1];
    const std::string outExt = FileExtensionLower(options.Output);
    if (!IsJpegExtension(outExt) && outExt != ".bmp")
        throw EUsageError("OUTPUT must end in .bmp, .jpg or .jpeg: '" + options.Output + "'");
    return options;
}

std::string FormatSeconds(long double seconds)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2Lf", seconds);
    const std::string text(digits);
    const size_t start = text[0] == '-' ? 1 : 0;
    const size_t point = std::min(text.find('.'), text.size());
    std::string grouped = text.substr(0, start);
    for (size_t i = start; i < point; ++i) {
        if (i > start && (point - i) % 3 == 0) grouped += ',';
        grouped += text[i];
    }
    return grouped + text.substr(point);
}

const char* UsageText()
{
    return R"USAGE(Usage: velmora-cli zoom INPUT OUTPUT [options]
       velmora-cli --help | --version

Makes a zoom burst of INPUT and writes it to OUTPUT: every pixel is smeared
toward the spot; a sharp disc around the spot stays crisp.

INPUT   a .jpg/.jpeg or .bmp picture (chosen by extension, any case)
OUTPUT  .bmp (24-bit, lossless) or .jpg/.jpeg; a JPEG input's Exif block is
        carried over with its pixel dimensions updated. OUTPUT is written
        whole or not at all; an existing file is replaced only on success.

Options (defaults are the window's middle slider positions):
  --size N|full      longer side of the output, 1-65535; full (default) keeps
                     the picture's (or the crop window's) own size
  --aspect A         crop: original (default), 1:1, 4:3, 3:4, 3:2, 2:3, 16:9, 9:16
  --crop-shift N     move the crop window from the centre by N source pixels
                     toward the left/top (negative: right/bottom); default 0
  --spot X,Y         spot in output pixels, may lie outside the picture;
                     default the centre (width/2, height/2)
  --length L         smear length 0-1 (default 0.4; the window offers 0.1-0.7)
  --density D        share of the smear 0-1 (default 0.8; window 0.6-1)
  --radius R         sharp radius, fraction of the longer side 0-1
                     (default 0.065; window 0.01-0.12)
  --chromatic C      colour split -1 (reverse) to 1 (forward), default 0
  --twist T          curve round the spot, -7 to 7 (default 0; others act as 0)
  --threads N        worker threads 1-256, default one per processor; the
                     result is the same for every count
  --quality Q        JPEG quality 1-100, default 70
  --look CODE        colour look applied to the written picture, default 0:
                     1 tint (see --colour); 10000+L black and white,
                     20000+L vivid, 30000+L mattari, 40000+L miyabi,
                     50000+L sepia, 60000+L uguisu, 70000+L deep red,
                     80000+L deep green, 90000+L deep blue, 110000+L deep
                     yellow (L = level 0-9); 100000+100*B+10*G+R deep three
                     colours (each digit 0-9)
  --colour RRGGBB    tint of look 1, red first (default 000000)

Example:
  velmora-cli zoom photo.jpg burst.jpg --size 1600 --spot 700,420 --length 0.6 --look 50004

Exit codes: 0 done, 1 the work failed (unreadable picture, write error),
2 usage error. The timing line "SECONDS sec (W x H)" is printed at the end.
)USAGE";
}

int RunCommandLine(const std::vector<std::string>& args)
{
    if (args.empty()) {
        std::fputs(UsageText(), stderr);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }
    if (args[0] == "--version") {
        std::printf("velmora-cli %s\nkernels: zoom %s, looks %s, stretch %s\n", VELMORA_VERSION, ZoomKernelName(),
                    LookKernelName(), ResampleKernelName());
        return kExitOk;
    }
    try {
        if (args[0] != "zoom") throw EUsageError("unknown command '" + args[0] + "' (try --help)");
        for (const auto& arg : args)
            if (arg == "--help" || arg == "-h") {
                std::fputs(UsageText(), stdout);
                return kExitOk;
            }
        const TZoomOptions options = ParseZoomArguments(std::vector<std::string>(args.begin() + 1, args.end()));
        return RunZoom(options);
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "velmora-cli: out of memory\n");
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return kExitFailure;
    }
}

}  // namespace velmora::cli
