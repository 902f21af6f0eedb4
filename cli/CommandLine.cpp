#include "CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

#include "Batch.h"
#include "Bmp.h"
#include "Error.h"
#include "JpegSegment.h"
#include "MakePlan.h"
#include "MakeZooming.h"
#include "PictureLoader.h"
#include "Resample.h"
#include "ResultWriter.h"
#include "SafeFile.h"
#include "SegmentStore.h"
#include "StandardStreams.h"
#include "Streams.h"
#include "ViewFilter.h"
#include "ZoomKernel.h"
#include "ZoomMake.h"

namespace velmora::cli {

namespace {

const TSliderPosition kNormalMiddle{1, 0, 2};
const TSliderPosition kNormalTwistMiddle{0, -2, 2};

int64_t ParseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    if (blank || *end != '\0' || errno == ERANGE || value < lo || value > hi)
        throw EUsageError(option + ": expected a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ", got '" + text + "'");
    return value;
}

// range: lo and hi as --help writes them ("0 to 1").
long double ParseReal(const std::string& option, const std::string& text, long double lo, long double hi,
                      const char* range)
{
    char* end = nullptr;
    const long double value = std::strtold(text.c_str(), &end);
    const bool blank = text.empty() || std::isspace(static_cast<unsigned char>(text[0]));
    // NaN fails both comparisons, so it is refused with the rest.
    if (blank || *end != '\0' || !(value >= lo && value <= hi))
        throw EUsageError(option + ": expected a number from " + range + ", got '" + text + "'");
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

constexpr int64_t kMaxSpotPixels = 1000000;
constexpr int64_t kMaxSpotPercent = 1000;
constexpr int kMaxSpotPercentDecimals = 4;

// "120" (pixels) or "37.5%" (of the output's side), exactly.
std::optional<TSpotCoordinate> ParseSpotCoordinate(const std::string& text)
{
    TSpotCoordinate coordinate;
    if (text.empty() || text.back() != '%') {
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0' || errno == ERANGE ||
            value < -kMaxSpotPixels || value > kMaxSpotPixels)
            return std::nullopt;
        coordinate.Value = value;
        return coordinate;
    }
    coordinate.Percent = true;
    const std::string number = text.substr(0, text.size() - 1);
    const bool negative = !number.empty() && number[0] == '-';
    size_t i = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    size_t digits = 0, decimals = 0;
    bool point = false;
    int64_t value = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (point && ++decimals > kMaxSpotPercentDecimals) return std::nullopt;
        value = value * 10 + (c - '0');
        coordinate.Scale *= point ? 10 : 1;
        if (value > kMaxSpotPercent * 10000) return std::nullopt;
        ++digits;
    }
    if (digits == 0 || value > kMaxSpotPercent * coordinate.Scale) return std::nullopt;
    coordinate.Value = negative ? -value : value;
    return coordinate;
}

TSpotSpec ParseSpot(const std::string& text)
{
    const auto comma = text.find(',');
    std::optional<TSpotCoordinate> x, y;
    if (comma != std::string::npos) {
        x = ParseSpotCoordinate(text.substr(0, comma));
        y = ParseSpotCoordinate(text.substr(comma + 1));
    }
    if (!x || !y)
        throw EUsageError(
            "--spot: expected X,Y, each pixels from -1000000 to 1000000 or a percentage of the "
            "output's side from -1000% to 1000% (up to 4 decimals), got '" +
            text + "'");
    return TSpotSpec{*x, *y};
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

// A format as --format names it: any extension we write, without its dot ("tiff").
TPictureFormat ParseFormat(const std::string& given)
{
    std::string text = given;
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (const auto format = WritableFormatOfExtension("." + text)) return *format;
    throw EUsageError("--format: expected " + FormatNamesText() + ", got '" + given + "'");
}

// An output that is one of the inputs (the same file under any name: a link,
// "./a.jpg") would lose a picture the user may still want, and in a batch one
// not read yet; only --overwrite lets it go.
void CheckOutputIsNoInput(const TZoomOptions& options, const TFileJob& job, const std::string& output)
{
    if (options.Overwrite || !job.InputFiles || output == kStandardStream) return;
    const std::optional<TFileIdentity> identity = FileIdentityOf(output);
    if (!identity) return;
    const auto& inputs = *job.InputFiles;
    if (std::find(inputs.begin(), inputs.end(), *identity) != inputs.end())
        throw EFileError("not written: " + output + " is " +
                         (FileIdentityOf(job.InputPath) == identity ? "the input itself" : "one of the inputs") +
                         "; --overwrite replaces it");
}

// The look goes on a copy, as Save does; every format but BMP carries the
// input's metadata as a saved JPEG does.
void WriteOutput(const TZoomOptions& options, const std::string& output, TPictureFormat format, const TBitmap& result,
                 const TSegmentStore& store, TPoint sourceSize)
{
    TResultFileOptions save;
    save.Format = format;
    save.Quality = options.Quality;
    save.ViewMode = options.Look;
    save.Colour = options.Colour;
    save.SourceWidth = sourceSize.X;
    save.SourceHeight = sourceSize.Y;
    const std::vector<uint8_t> bytes = EncodeResultFile(result, store, save);
    if (output == kStandardStream)
        WriteStandardOutput(bytes);
    else
        WriteFileAtomically(output, bytes);
}

}  // namespace

std::string FormatNamesText()
{
    std::vector<std::string> names;
    for (const TPictureFormatInfo& info : PictureFormats())
        if (info.Writable) names.emplace_back(DefaultExtension(info.Format) + 1);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

int32_t ResolveSpotCoordinate(const TSpotCoordinate& coordinate, int32_t side)
{
    if (!coordinate.Percent) return int32_t(coordinate.Value);
    // floor((value / scale) * side / 100 + 1/2) in integers: |value| <= 1e7, side <= 65535.
    const int64_t numerator = coordinate.Value * side * 2 + 100 * coordinate.Scale;
    const int64_t denominator = 200 * coordinate.Scale;
    int64_t pixel = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --pixel;
    return int32_t(pixel);
}

TFileDone RunZoom(const TZoomOptions& options, const TFileJob& job, IZoomRunHost& host)
{
    // Refused before the work when the name is known, else once it is chosen.
    if (!job.OutputPath.empty()) CheckOutputIsNoInput(options, job, job.OutputPath);
    TLoadedPicture loaded = LoadPicture(job.InputPath);
    if (loaded.Bitmap.Empty()) throw EFormatError(job.InputName + ": the picture is empty");
    const TSegmentStore store = SegmentStoreOf(loaded);
    TBitmap source = std::move(loaded.Bitmap);
    const TPoint sourceSize{source.Width(), source.Height()};
    TFileDone done;
    done.OutputPath = job.OutputPath.empty() ? job.ChooseOutput(loaded.Format) : job.OutputPath;
    if (job.OutputPath.empty()) CheckOutputIsNoInput(options, job, done.OutputPath);
    const TPictureFormat format = job.Format.value_or(
        WritableFormatOfPath(done.OutputPath).value_or(TPictureFormat::Jpeg));

    const auto start = std::chrono::steady_clock::now();
    TMakeRequest request;
    request.OutputSize = OutputSizeForRequest(source.Width(), source.Height(), options.Size, options.Aspect,
                                              options.CropShift);
    request.Aspect = options.Aspect;
    request.CropShift = options.CropShift;
    request.Spot = options.Spot ? TPoint{ResolveSpotCoordinate(options.Spot->X, request.OutputSize.X),
                                         ResolveSpotCoordinate(options.Spot->Y, request.OutputSize.Y)}
                                : TPoint{request.OutputSize.X / 2, request.OutputSize.Y / 2};
    const TBitmap result = ZoomMake(std::move(source), request, options.Settings, &host,
                                    options.Threads > 0 ? options.Threads : DefaultWorkerCount());
    done.Seconds = std::chrono::duration<long double>(std::chrono::steady_clock::now() - start).count();
    done.Size = TPoint{result.Width(), result.Height()};

    WriteOutput(options, done.OutputPath, format, result, store, sourceSize);
    return done;
}

TZoomOptions ParseZoomArguments(const std::vector<std::string>& args)
{
    TZoomOptions options;
    options.Settings = SettingsFromSliders(kNormalMiddle, kNormalMiddle, kNormalMiddle, kNormalMiddle,
                                           kNormalTwistMiddle);
    options.Quality = JpegQualityFromSlider(kNormalMiddle);

    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        if (optionsEnded) {
            positional.push_back(name);
            continue;
        }
        if (name == "--") {  // what follows are file names, even those that begin with '-'
            optionsEnded = true;
            continue;
        }
        if (name.size() < 3 || name.compare(0, 2, "--") != 0) {
            if (!name.empty() && name[0] == '-' && name != "-") throw EUsageError("unknown option '" + name + "'");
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
            options.CropShift = int32_t(ParseInteger(name, next(), -kMaxBitmapSide, kMaxBitmapSide));
        } else if (name == "--spot") {
            options.Spot = ParseSpot(next());
        } else if (name == "--length") {
            options.Settings.Length = ParseReal(name, next(), 0, 1, "0 to 1");
        } else if (name == "--density") {
            options.Settings.Density = ParseReal(name, next(), 0, 1, "0 to 1");
        } else if (name == "--radius") {
            options.Settings.SpotRadius = ParseReal(name, next(), 0, 1, "0 to 1");
        } else if (name == "--chromatic") {
            options.Settings.Chromatic = ParseReal(name, next(), -1, 1, "-1 to 1");
        } else if (name == "--twist") {
            options.Settings.Twist = int32_t(ParseInteger(name, next(), -7, 7));
        } else if (name == "--threads") {
            options.Threads = int32_t(ParseInteger(name, next(), 1, kMaxWorkers));
        } else if (name == "--quality") {
            options.Quality = int32_t(ParseInteger(name, next(), 1, 100));
        } else if (name == "--look") {
            const std::string text = next();
            const int64_t code = ParseInteger(name, text, INT32_MIN, INT32_MAX);
            if (!IsMenuViewModeCode(int32_t(code)))
                throw EUsageError("--look: '" + text +
                                  "' is not a look code (0, 1, 10000-90009 or 110000-110009 "
                                  "by look and level 0-9, or 100000-100999 for deep three colours)");
            options.Look = int32_t(code);
        } else if (name == "--colour" || name == "--color") {
            options.Colour = ParseColour(next());
        } else if (name == "--format") {
            options.Format = ParseFormat(next());
        } else if (name == "--output-dir") {
            options.OutputDir = next();
            if (options.OutputDir.empty()) throw EUsageError("--output-dir: expected a folder, got ''");
        } else if (name == "--quiet" && !hasValue) {
            options.Quiet = true;
        } else if (name == "--overwrite" && !hasValue) {
            options.Overwrite = true;
        } else {
            throw EUsageError("unknown option '" + args[i] + "'");
        }
    }

    if (!options.OutputDir.empty()) {
        if (positional.empty()) throw EUsageError("--output-dir: expected one or more INPUT files after the options");
        for (const auto& input : positional)
            if (input == kStandardStream)
                throw EUsageError(
                    "--output-dir: standard input ('-') has no name to write under; "
                    "give it as INPUT with an OUTPUT instead");
        options.Inputs = positional;
        return options;
    }
    if (positional.size() != 2)
        throw EUsageError("expected INPUT and OUTPUT (or --output-dir DIR INPUT...), got " +
                          std::to_string(positional.size()) + " file names");
    options.Inputs = {positional[0]};
    options.Output = positional[1];
    if (options.Output != kStandardStream && !options.Format && !WritableFormatOfPath(options.Output))
        throw EUsageError("OUTPUT must end in " + WritableExtensionsText() + " (or give --format): '" + options.Output +
                          "'");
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
       velmora-cli zoom --output-dir DIR INPUT... [options]
       velmora-cli --help | --version

Makes a zoom burst of INPUT and writes it to OUTPUT: every pixel is smeared
toward the spot; a sharp disc around the spot stays crisp.

INPUT   a JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or BMP picture (told by its
        content; the extension only for a file without a signature);
        - reads it from standard input
OUTPUT  .jpg/.jpeg, .png (8-bit RGB, lossless), .tif/.tiff (8-bit RGB,
        deflate, lossless), .webp (lossy at --quality) or .bmp (24-bit,
        lossless), any case; - writes standard output in the --format given
        (default JPEG). The input's Exif block is carried over (JPEG, PNG,
        WebP) with its pixel dimensions updated, its ICC profile and XMP
        into PNG, TIFF and WebP. OUTPUT is written whole
        or not at all; an existing file is replaced only on success. An
        OUTPUT that is one of the INPUTs (under any name) is refused unless
        --overwrite is given. A device, FIFO or /dev/stdout is written in
        place, never replaced.

Options (defaults are the window's middle slider positions):
  --output-dir DIR   make every INPUT and write DIR/<INPUT's base name>.<ext>,
                     ext the input's format when it can be written, else jpg
                     (or --format); DIR is created when missing. A file that
                     fails is reported on its own line and the rest go on.
  --format F         jpg, png, tif, webp or bmp: the format written, whatever
                     OUTPUT's extension; default by OUTPUT's extension
  --quiet            print nothing on success (errors still go to stderr)
  --overwrite        let an output replace an input that is the same file
                     (velmora-cli zoom a.jpg a.jpg, or --output-dir over
                     the inputs' own folder); refused without it
  --size N|full      longer side of the output, 1-65535; full (default) keeps
                     the picture's (or the crop window's) own size
  --aspect A         crop: original (default), 1:1, 4:3, 3:4, 3:2, 2:3, 16:9, 9:16
  --crop-shift N     move the crop window from the centre by N source pixels
                     toward the left/top (negative: right/bottom), -65535 to
                     65535; default 0
  --spot X,Y         spot in the output picture, default the centre
                     (width/2, height/2); X and Y each in pixels, -1000000 to
                     1000000 (may lie outside the picture), or X% and Y% of
                     the output's width and height, -1000% to 1000% with up to
                     4 decimals, rounded to the nearest pixel (halves up);
                     the two forms may mix (--spot 50%,120)
  --length L         smear length 0 to 1 (default 0.4; the window offers 0.1-0.7)
  --density D        share of the smear 0 to 1 (default 0.8; window 0.6-1)
  --radius R         sharp radius, fraction of the longer side, 0 to 1
                     (default 0.065; window 0.01-0.12)
  --chromatic C      colour split -1 (reverse) to 1 (forward), default 0
  --twist T          curve round the spot, whole number -7 to 7 (default 0)
  --threads N        worker threads 1 to 256, default one per processor; the
                     result is the same for every count
  --quality Q        JPEG and WebP quality 1 to 100, default 70
  --look CODE        colour look applied to the written picture, default 0:
                     1 tint (see --colour); 10000+L black and white,
                     20000+L vivid, 30000+L mattari, 40000+L miyabi,
                     50000+L sepia, 60000+L uguisu, 70000+L deep red,
                     80000+L deep green, 90000+L deep blue, 110000+L deep
                     yellow (L = level 0-9); 100000+100*B+10*G+R deep three
                     colours (each digit 0-9)
  --colour RRGGBB    tint of look 1, red first (default 000000)
  --                 what follows are file names, even ones starting with -

A value outside its range (or not a number) is refused; nothing is written.

Examples:
  velmora-cli zoom photo.jpg burst.jpg --size 1600 --spot 700,420 --length 0.6 --look 50004
  velmora-cli zoom --output-dir bursts --spot 50%,40% *.jpg
  cat photo.jpg | velmora-cli zoom - - --format bmp > burst.bmp

For each picture made, a line "INPUT: SECONDS sec (W x H)" is printed (on
stderr when OUTPUT is -); a progress bar shows on a terminal for long work.
Exit codes: 0 done, 1 the work failed for some INPUT (unreadable picture,
write error), 2 usage error (nothing is made).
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
    TZoomOptions options;
    try {
        if (args[0] != "zoom") throw EUsageError("unknown command '" + args[0] + "' (try --help)");
        for (const auto& arg : args) {
            if (arg == "--") break;
            if (arg == "--help" || arg == "-h") {
                std::fputs(UsageText(), stdout);
                return kExitOk;
            }
        }
        options = ParseZoomArguments(std::vector<std::string>(args.begin() + 1, args.end()));
        if (options.Output == kStandardStream && isatty(STDOUT_FILENO))
            throw EUsageError("OUTPUT '-': standard output is a terminal; send it to a file or a pipe");
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return kExitUsage;
    }
    return RunZoomCommand(options);
}

}  // namespace velmora::cli
