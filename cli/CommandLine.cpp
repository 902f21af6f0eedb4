/*
 * Turns command-line words into zoom options, and carries out the zoom of one file. RunCommandLine
 * answers the help and version requests itself; for a zoom it has ParseZoomArguments build and
 * cross-check the options, then passes them to RunZoomCommand, which calls RunZoom for each input.
 * Errors found while parsing end the command before a picture is opened. RunZoom settles the
 * output name, loads, makes at 8 or 16 bits, and writes last, so a refusal or a failed make leaves
 * the output untouched. Usage problems travel as EUsageError and end in exit code 2.
 */
#include "CommandLine.h"

#include <fcntl.h>
#include <sys/stat.h>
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
#include <filesystem>
#include <iostream>
#include <new>

#include "Batch.h"
#include "Options.h"
#include "StandardStreams.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/Streams.h"
#include "codec/Bmp.h"
#include "codec/PictureLoader.h"
#include "codec/ResultWriter.h"
#include "geometry/Resample.h"
#include "look/ViewFilter.h"
#include "metadata/JpegSegment.h"
#include "metadata/SegmentStore.h"
#include "zoom/DeepMake.h"
#include "zoom/DeepZoomKernel.h"
#include "zoom/MakePlan.h"
#include "zoom/MakeZooming.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomKernel.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

namespace velmora::cli {

namespace {

// An output that is one of the inputs (the same file under any name: a link,
// "./a.jpg") would lose a picture the user may still want, and in a batch one
// not read yet; only --overwrite lets it go.
void CheckOutputIsNoInput(const TZoomOptions& options, const TFileJob& job, const std::string& output)
{
    if (options.Overwrite || !job.InputFiles || output == kStandardStream) return;
    // Comparing identities instead of names is what catches links and differently spelt paths. An
    // output without an identity cannot match an input.
    const std::optional<TFileIdentity> identity = FileIdentityOf(output);
    if (!identity) return;
    const auto& inputs = *job.InputFiles;
    if (std::find(inputs.begin(), inputs.end(), *identity) != inputs.end())
        throw EFileError("not written: " + output + " is " +
                         (FileIdentityOf(job.InputPath) == identity ? "the input itself" : "one of the inputs") +
                         "; --overwrite replaces it");
}

// --no-clobber keeps anything already at the name, even a dangling link.
bool KeptByNoClobber(const TZoomOptions& options, const std::string& output)
{
    if (!options.NoClobber || output == kStandardStream) return false;
    struct stat status;
    // lstat looks at the link itself, where stat would fail on a dangling one and report the name
    // as free.
    return lstat(output.c_str(), &status) == 0;
}

// The input's access and modification times, read with the picture: an
// output written over the input (--overwrite) must not give back its own.
struct TFileTimes {
    // Access time first, then modification time: the order utimensat expects.
    struct timespec Times[2];
};

TFileTimes TimesOf(const std::string& input)
{
    struct stat in;
    // stat follows links, so these are the times of the picture and not of a link to it.
    if (stat(input.c_str(), &in) != 0)
        throw EFileError("cannot read the time of " + input + ": " + std::strerror(errno));
    return TFileTimes{{in.st_atim, in.st_mtim}};
}

// Only a regular file takes the time: a device or FIFO written in place keeps its own.
void SetTimes(const std::string& output, const TFileTimes& times)
{
    struct stat out;
    // An output that cannot be examined is passed over silently, whereas a failure to set the time
    // below is an error.
    if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return;
    if (utimensat(AT_FDCWD, output.c_str(), times.Times, 0) != 0)
        throw EFileError("cannot set the time of " + output + ": " + std::strerror(errno));
}

// The look goes on a copy, as Save does; every format but BMP carries the
// input's metadata as a saved JPEG does.
// The result is 8-bit (deep null) or 16-bit.
void WriteOutput(const TZoomOptions& options, const std::string& output, TPictureFormat format, const TBitmap& result,
                 const TDeepBitmap* deep, const TSegmentStore& store, TPoint sourceSize)
{
    TResultFileOptions save;
    save.Format = format;
    save.Quality = options.Quality;
    save.Lossless = options.Lossless;
    save.ViewMode = options.Look;
    save.Colour = options.Colour;
    save.SourceWidth = sourceSize.X;
    save.SourceHeight = sourceSize.Y;
    // The whole file is encoded in memory before the destination is touched, so an encoding error
    // leaves the old output in place.
    const std::vector<uint8_t> bytes = deep ? EncodeDeepResultFile(*deep, store, save)
                                            : EncodeResultFile(result, store, save);
    if (output == kStandardStream)
        WriteStandardOutput(bytes);
    else
        WriteFileAtomically(output, bytes);
}

}  // namespace

std::string FormatNamesText()
{
    std::vector<std::string> names;
    // DefaultExtension begins with a dot; the + 1 steps over it.
    for (const TPictureFormatInfo& info : PictureFormats())
        if (info.Writable) names.emplace_back(DefaultExtension(info.Format) + 1);
    std::string text;
    // The last name is joined with "or" and the others with commas, so three names read "a, b or
    // c", and a single name stands alone.
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

int32_t ResolveSpotCoordinate(const TSpotCoordinate& coordinate, int32_t side)
{
    // A pixel coordinate is returned as given, without being clamped to the side.
    if (!coordinate.Percent) return int32_t(coordinate.Value);
    // floor((value / scale) * side / 100 + 1/2) in integers: |value| <= 1e7, side <= 65535.
    const int64_t numerator = coordinate.Value * side * 2 + 100 * coordinate.Scale;
    // Both terms are doubled so that the added half stays a whole number. For 50% of 1600 (Value
    // 50, Scale 1) this is 160100 / 200, which truncates to 800.
    const int64_t denominator = 200 * coordinate.Scale;
    int64_t pixel = numerator / denominator;
    // Integer division rounds toward zero, so negative results need one step down to become a
    // floor. For -1% of 100 the numerator is -100 and the denominator 200: the quotient 0 becomes
    // -1.
    if (numerator % denominator != 0 && numerator < 0) --pixel;
    return int32_t(pixel);
}

TPoint OutputSizeOfOptions(const TZoomOptions& options, int32_t width, int32_t height)
{
    // Size and MaxSize are never both set here after parsing, because CheckCombinations refuses
    // the pair.
    int32_t size = options.Size;
    if (options.MaxSize > 0) {
        const TRect crop = GetCropRect(width, height, options.Aspect, options.CropShift);
        // The limit applies to the longer side of the crop window, not of the whole picture. With
        // a limit of 2000, a 4000 x 3000 window asks for 2000, while a 1600 x 1200 one asks for 0,
        // meaning no size request, and so is not enlarged to the limit.
        size = std::max(crop.Width(), crop.Height()) > options.MaxSize ? options.MaxSize : 0;
    }
    return OutputSizeForRequest(width, height, size, options.Aspect, options.CropShift);
}

namespace {

std::string SizeText(TPoint size) { return std::to_string(size.X) + " x " + std::to_string(size.Y); }

// The protect mask for a picture of `size`: --protect's file (scaled when
// only its size differs), or the picture's own alpha (--protect-alpha).
std::shared_ptr<const TProtectMask> ProtectMaskFor(const TZoomOptions& options, const TFileJob& job, TBitmap& source,
                                                   bool sourceHasAlpha, TFileDone& done)
{
    // Returns null when nothing is to be protected, and otherwise a mask of exactly the picture's
    // size. Remarks for the user go into done.Notes, which RunZoomCommand prints.
    const TPoint size{source.Width(), source.Height()};
    std::shared_ptr<TProtectMask> mask;
    if (options.ProtectAlpha) {
        const bool transparent = sourceHasAlpha && HasTransparency(source);
        // The mask has to be taken now, because the loop below clears the top byte of every pixel:
        // 0x80FF0000 becomes 0x00FF0000.
        if (transparent) mask = std::make_shared<TProtectMask>(MaskFromBitmap(source, TMaskChannel::Alpha));
        // The alpha has done its work; the picture goes on as any other.
        for (std::size_t i = 0, n = source.PixelCount(); i < n; ++i) source.Bits()[i] &= 0x00FFFFFFu;
        // A picture without transparency is no error: the zoom goes ahead unprotected, with a
        // note.
        if (!transparent) {
            done.Notes.push_back(job.InputName + " has no transparency; --protect-alpha protects nothing");
            return nullptr;
        }
    } else if (!options.ProtectPath.empty()) {
        // The mask file is loaded again for each picture, since its fit depends on that picture's
        // size.
        const TLoadedPicture loaded = LoadPicture(options.ProtectPath, {.KeepAlpha = true});
        if (loaded.Bitmap.Empty()) throw EFormatError("--protect: " + options.ProtectPath + ": the picture is empty");
        mask = std::make_shared<TProtectMask>(MaskFromPicture(loaded.Bitmap, loaded.HasAlpha));
        // A mask of the same shape but another size is stretched; another shape is a usage error.
        // That error fails this picture alone, and a batch goes on to the next, but the command's
        // exit code becomes 2.
        if (mask->Size() != size) {
            if (!MaskShapeMatches(mask->Size(), size))
                throw EUsageError("--protect: the mask " + options.ProtectPath + " is " + SizeText(mask->Size()) +
                                  " but " + job.InputName + " is " + SizeText(size) +
                                  "; a mask must have the picture's shape");
            // The note is composed before the mask is replaced, while mask->Size() still gives the
            // file's own dimensions.
            done.Notes.push_back("--protect: the mask " + options.ProtectPath + " (" + SizeText(mask->Size()) +
                                 ") is scaled to " + job.InputName + "'s " + SizeText(size));
            mask = std::make_shared<TProtectMask>(StretchMask(*mask, size.X, size.Y));
        }
    } else {
        return nullptr;
    }
    if (mask->AllFull())
        done.Notes.push_back("the protect mask keeps every pixel of " + job.InputName +
                             "; the picture comes back as it is");
    return mask;
}

}  // namespace

TFileDone RunZoom(const TZoomOptions& options, const TFileJob& job, IZoomRunHost& host)
{
    TFileDone done;
    // Refused (or skipped) before the work when the name is known, else once it is chosen.
    if (!job.OutputPath.empty()) {
        done.OutputPath = job.OutputPath;
        // The output path is set before this return, because the caller names it in the skip
        // message.
        if ((done.Skipped = KeptByNoClobber(options, done.OutputPath))) return done;
        CheckOutputIsNoInput(options, job, job.OutputPath);
    }
    const std::optional<TFileTimes> inputTimes = options.KeepTime ? std::optional(TimesOf(job.InputPath))
                                                                  : std::nullopt;
    // 16 bits are kept for a PNG or TIFF output without a look (a look makes
    // the 8-bit burst); an output named only once the input is read takes
    // the input's format.
    bool outputMayKeepDeep = true;
    // An explicit --format outranks the extension. A path with no writable extension counts as
    // JPEG, matching the fallback used for the final format below.
    if (job.Format)
        outputMayKeepDeep = FormatKeepsDeep(*job.Format);
    else if (!job.OutputPath.empty())
        outputMayKeepDeep = FormatKeepsDeep(WritableFormatOfPath(job.OutputPath).value_or(TPictureFormat::Jpeg));
    // This only lets the loader keep 16-bit data. Whether it is used is decided further down, once
    // the final format and output size are known.
    const bool mayKeepDeep = options.Look == 0 && outputMayKeepDeep;
    TLoadedPicture loaded = LoadPicture(job.InputPath, {.KeepDeep = mayKeepDeep, .KeepAlpha = options.ProtectAlpha});
    if (loaded.Bitmap.Empty()) throw EFormatError(job.InputName + ": the picture is empty");
    // Taken while the loaded picture is still whole; the next line moves its bitmap out.
    const TSegmentStore store = SegmentStoreOf(loaded);
    TBitmap source = std::move(loaded.Bitmap);
    const TPoint sourceSize{source.Width(), source.Height()};
    if (job.OutputPath.empty()) {
        // A job without an OutputPath must bring a ChooseOutput callback. It may throw, for
        // instance when two inputs lead to the same name, and that happens before the costly make.
        done.OutputPath = job.ChooseOutput(loaded.Format);
        if ((done.Skipped = KeptByNoClobber(options, done.OutputPath))) return done;
        CheckOutputIsNoInput(options, job, done.OutputPath);
    }
    // The order is --format, then the extension of the output, then JPEG, which is what standard
    // output gets when no format is given.
    const TPictureFormat format = job.Format.value_or(
        WritableFormatOfPath(done.OutputPath).value_or(TPictureFormat::Jpeg));

    // Must come before the make, as it may strip the alpha from source, which is later moved away.
    const std::shared_ptr<const TProtectMask> protect = ProtectMaskFor(options, job, source, loaded.HasAlpha, done);
    // The clock starts after loading and mask preparation and stops before writing, so the
    // reported seconds cover the make alone.
    const auto start = std::chrono::steady_clock::now();
    TMakeRequest request;
    request.Protect = protect;
    request.OutputSize = OutputSizeOfOptions(options, source.Width(), source.Height());
    request.Aspect = options.Aspect;
    request.CropShift = options.CropShift;
    if (options.Settings.LinearLight) request.Profile = store.IccProfile();
    // Spot coordinates refer to the output, not the input. With a 1600 x 1200 output, 50%,40%
    // becomes 800,480; without --spot the centre is used.
    request.Spot = options.Spot ? TPoint{ResolveSpotCoordinate(options.Spot->X, request.OutputSize.X),
                                         ResolveSpotCoordinate(options.Spot->Y, request.OutputSize.Y)}
                                : TPoint{request.OutputSize.X / 2, request.OutputSize.Y / 2};
    const int32_t workers = options.Threads > 0 ? options.Threads : DefaultWorkerCount();
    TBitmap result;
    TDeepBitmap deep;
    // The 16-bit route needs both deep pixels from the loader and a request that keeps the depth;
    // otherwise the 8-bit bitmap is used.
    if (!loaded.Deep.Empty() && DeepSaveKeepsDepth(format, options.Look, sourceSize.X, sourceSize.Y, request)) {
        // The copy that is not needed is released before the make, to hold less memory while it
        // runs. The sizes used later were saved beforehand.
        source.Clear();
        deep = ZoomMakeDeep(loaded.Deep, request, options.Settings, &host, workers);
        loaded.Deep.Clear();
    } else {
        loaded.Deep.Clear();
        result = ZoomMake(std::move(source), request, options.Settings, &host, workers);
    }
    done.Seconds = std::chrono::duration<long double>(std::chrono::steady_clock::now() - start).count();
    // Only one of the two results is filled, and an empty deep bitmap tells that the 8-bit route
    // was taken.
    done.Size = deep.Empty() ? TPoint{result.Width(), result.Height()} : TPoint{deep.Width(), deep.Height()};

    WriteOutput(options, done.OutputPath, format, result, deep.Empty() ? nullptr : &deep, store, sourceSize);
    // Has to follow the write, which would otherwise stamp the file with the current time.
    if (inputTimes) SetTimes(done.OutputPath, *inputTimes);
    return done;
}

namespace {

// A template's name for input number n (from 1) written as format.
std::string ExpandNameTemplate(const std::string& pattern, const std::string& stem, TPictureFormat format, size_t n)
{
    std::string name;
    // Replaced text is not scanned again, so braces inside an input's own name are kept. The
    // pattern {stem}-{n} with stem "photo" and number 3 gives "photo-3".
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '{') {
            name += pattern[i++];
            continue;
        }
        const size_t close = pattern.find('}', i);
        // An opening brace without a closing one yields an empty key, which falls through to the
        // error below. That is why close is a valid position whenever the end of the loop body is
        // reached.
        const std::string key = close == std::string::npos ? "" : pattern.substr(i + 1, close - i - 1);
        if (key == "stem")
            name += stem;
        else if (key == "ext")
            name += DefaultExtension(format) + 1;
        else if (key == "n")
            name += std::to_string(n);
        else
            throw EUsageError("--name: '" + pattern.substr(i, close == std::string::npos ? 1 : close - i + 1) +
                              "' is not {stem}, {ext} or {n}, in '" + pattern + "'");
        i = close + 1;
    }
    return name;
}

// What is wrong with a --name or --suffix before any file is read.
void CheckNaming(const TZoomOptions& options)
{
    if (!options.Suffix.empty() && !options.NameTemplate.empty())
        throw EUsageError("--name: cannot go with --suffix (the template can hold the suffix: {stem}TEXT.{ext})");
    if (options.Suffix.find('/') != std::string::npos)
        throw EUsageError("--suffix: expected text without '/', got '" + options.Suffix + "'");
    const std::string& pattern = options.NameTemplate;
    if (pattern.empty()) return;
    if (pattern.find('/') != std::string::npos)
        throw EUsageError("--name: expected a file name without '/' (give --output-dir for the folder), got '" +
                          pattern + "'");
    // Expanding a trial name serves two ends: an unknown placeholder throws here, before any
    // picture is read, and the result shows whether a fixed extension is one that can be written.
    const std::string sample = ExpandNameTemplate(pattern, "stem", TPictureFormat::Jpeg, 1);
    // The size test keeps the subtraction from wrapping around on a pattern shorter than the six
    // characters of ".{ext}".
    const bool extension = pattern.size() >= 6 && pattern.compare(pattern.size() - 6, 6, ".{ext}") == 0;
    if (!extension && !WritableFormatOfPath(sample))
        throw EUsageError("--name: expected a name ending in .{ext} or " + WritableExtensionsText() + ", got '" +
                          pattern + "'");
    // Without a part that varies, every input would get the same name. {stem} can still repeat
    // across folders; RunZoomCommand catches that while running.
    if (options.Inputs.size() > 1 && pattern.find("{stem}") == std::string::npos &&
        pattern.find("{n}") == std::string::npos)
        throw EUsageError("--name: several INPUTs need {stem} or {n} in the name, got '" + pattern + "'");
}

// The options that cannot go together or with standard input and output.
void CheckCombinations(const TZoomOptions& options)
{
    if (options.NoClobber && options.Overwrite)
        throw EUsageError("--no-clobber: cannot go with --overwrite (one keeps existing files, the other replaces)");
    if (options.MaxSize > 0 && options.Size > 0) throw EUsageError("--max-size: cannot go with --size (give one)");
    if (options.Json && options.Output == kStandardStream)
        throw EUsageError("--json: the picture goes to standard output ('-'), where the records would go");
    // Searched for among the inputs because "-" may only be recognised by its text at this stage.
    const bool standardInput = std::find(options.Inputs.begin(), options.Inputs.end(), kStandardStream) !=
                               options.Inputs.end();
    if (options.KeepTime && (standardInput || options.Output == kStandardStream))
        throw EUsageError("--keep-time: standard input and output ('-') have no time to give or take");
    if (options.Lossless) {
        // Empty when outputs are named per input and no --format is given: the format then depends
        // on each picture, so there is nothing to object to yet.
        const std::optional<TPictureFormat> format = options.Format           ? options.Format
                                                     : options.Output.empty() ? std::nullopt
                                                                              : WritableFormatOfPath(options.Output);
        if (format && *format != TPictureFormat::Webp)
            throw EUsageError(std::string("--lossless: only WebP has a lossless mode to choose (") +
                              PictureFormatName(*format) + " is written as it always is)");
    }
}

}  // namespace

std::string OutputPathForInput(const TZoomOptions& options, const std::string& input, size_t number,
                               TPictureFormat inputFormat)
{
    // Without --format the output keeps the input's format, except that one which cannot be
    // written turns into JPEG.
    const std::optional<TPictureFormat> format = options.Format                            ? options.Format
                                                 : PictureFormatInfo(inputFormat).Writable ? inputFormat
                                                                                           : TPictureFormat::Jpeg;
    const std::filesystem::path given(input);
    // With no --output-dir the result lands beside its input.
    std::filesystem::path path = options.OutputDir.empty() ? given.parent_path()
                                                           : std::filesystem::path(options.OutputDir);
    // Only the last extension is dropped: "a.b.jpg" has the stem "a.b".
    const std::string stem = given.stem().string();
    // The template stands for the whole name; a suffix need not be considered, since CheckNaming
    // refuses the two together.
    if (!options.NameTemplate.empty())
        path /= ExpandNameTemplate(options.NameTemplate, stem, *format, number);
    else
        path /= stem + options.Suffix + DefaultExtension(*format);
    return path.string();
}

// Reads the words left to right, so options and file names may be mixed. Whether the file names
// mean INPUT and OUTPUT or a list of inputs is known only after the loop, because a naming option
// may come last.
TZoomOptions ParseZoomArguments(const std::vector<std::string>& args)
{
    TZoomOptions options;
    options.Settings = DefaultZoomSettings();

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
        // A lone "-" is a file name standing for standard input or output, while anything else
        // with a single dash is refused.
        if (name.size() < 3 || name.compare(0, 2, "--") != 0) {
            if (!name.empty() && name[0] == '-' && name != "-") throw EUsageError("unknown option '" + name + "'");
            positional.push_back(name);
            continue;
        }
        std::string value;
        // Kept apart from the value so that "--name=" counts as an empty value given, and does not
        // swallow the next word.
        bool hasValue = false;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            // The split is at the first '=', so the value may contain more of them.
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        const TCliOption* option = FindCliOption(name);
        // A switch that takes no value is refused when written with '='.
        if (!option || (option->Value.empty() && hasValue)) throw EUsageError("unknown option '" + args[i] + "'");
        if (!option->Value.empty() && !hasValue) {
            if (i + 1 >= args.size()) throw EUsageError(name + ": missing value");
            // The next word is taken whatever it looks like, so a value may begin with a dash.
            value = args[++i];
        }
        try {
            option->Apply(options, value);
        } catch (const EUsageError& e) {
            // The message names the option as the user spelt it (--color for --colour).
            const std::string message = e.what();
            // Only a message that starts with the option's main name can be respelt; any other is
            // rethrown unchanged.
            if (name == option->Name || message.compare(0, option->Name.size(), option->Name) != 0) throw;
            throw EUsageError(name + message.substr(option->Name.size()));
        }
    }

    const bool named = !options.OutputDir.empty() || !options.Suffix.empty() || !options.NameTemplate.empty();
    if (named) {
        // Picks one of the given options for the error messages, with the template before the
        // suffix and the suffix before the folder.
        const char* by = !options.NameTemplate.empty() ? "--name"
                         : !options.Suffix.empty()     ? "--suffix"
                                                       : "--output-dir";
        if (positional.empty())
            throw EUsageError(std::string(by) + ": expected one or more INPUT files after the options");
        for (const auto& input : positional)
            if (input == kStandardStream)
                throw EUsageError(std::string(by) +
                                  ": standard input ('-') has no name to write under; "
                                  "give it as INPUT with an OUTPUT instead");
        // Output stays empty in this mode; RunZoomCommand takes that as the sign to derive a name
        // for each input.
        options.Inputs = positional;
        CheckNaming(options);
        CheckCombinations(options);
        return options;
    }
    if (positional.size() != 2)
        throw EUsageError("expected INPUT and OUTPUT (or --output-dir DIR INPUT...), got " +
                          std::to_string(positional.size()) + " file names");
    options.Inputs = {positional[0]};
    options.Output = positional[1];
    // Checked here so that an unusable extension is refused before the picture is loaded. Standard
    // output is exempt, having no extension.
    if (options.Output != kStandardStream && !options.Format && !WritableFormatOfPath(options.Output))
        throw EUsageError("OUTPUT must end in " + WritableExtensionsText() + " (or give --format): '" + options.Output +
                          "'");
    CheckCombinations(options);
    return options;
}

std::string FormatSeconds(long double seconds)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2Lf", seconds);
    const std::string text(digits);
    const size_t start = text[0] == '-' ? 1 : 0;
    // Text without a point, such as "inf", gives npos; the minimum turns that into the end of the
    // text, so the final substr stays in range.
    const size_t point = std::min(text.find('.'), text.size());
    std::string grouped = text.substr(0, start);
    for (size_t i = start; i < point; ++i) {
        // A comma goes in wherever the digits left before the point are a multiple of three, but
        // not at the front: 1234567.89 becomes 1,234,567.89.
        if (i > start && (point - i) % 3 == 0) grouped += ',';
        grouped += text[i];
    }
    return grouped + text.substr(point);
}

std::string UsageText()
{
    // Raw text is printed exactly as it stands, so its line breaks and indentation are part of the
    // help output.
    static const char kHead[] = R"USAGE(Usage: velmora-cli zoom INPUT OUTPUT [options]
       velmora-cli zoom --output-dir DIR INPUT... [options]
       velmora-cli zoom --suffix TEXT | --name TEMPLATE INPUT... [options]
       velmora-cli --help | --version

Makes a zoom burst of INPUT and writes it to OUTPUT: every pixel is smeared
toward the spot; a sharp disc around the spot stays crisp.

INPUT   a JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or BMP picture (told by its
        content; the extension only for a file without a signature);
        - reads it from standard input
OUTPUT  .jpg/.jpeg, .png (RGB, lossless), .tif/.tiff (RGB, deflate,
        lossless), .webp (lossy at --quality, or --lossless),
        .avif (where libheif has an AV1 encoder) or .bmp (24-bit,
        lossless), any case; - writes standard output in the --format given
        (default JPEG). The input's Exif block is carried over (JPEG, PNG,
        WebP) with its pixel dimensions updated, its ICC profile and XMP
        into PNG, TIFF and WebP. OUTPUT is written whole
        or not at all; an existing file is replaced only on success. An
        OUTPUT that is one of the INPUTs (under any name) is refused unless
        --overwrite is given. A device, FIFO or /dev/stdout is written in
        place, never replaced.

16 bits  A 16-bit PNG or TIFF (RGB or grey) made into a PNG or TIFF keeps
        16 bits a channel through the burst when the output has the
        picture's (or the crop window's) own size and no --look is given
        (a protect mask and --linear-light keep it too); otherwise, and
        for every other input and output, the picture is made and written
        at 8 bits.

)USAGE";
    static const char kTail[] = R"USAGE(A value outside its range (or not a number) is refused; nothing is written.

Examples:
  velmora-cli zoom photo.jpg burst.jpg --size 1600 --spot 700,420 --length 0.6 --look 50004
  velmora-cli zoom --output-dir bursts --spot 50%,40% *.jpg
  velmora-cli zoom --name {stem}-burst.webp --max-size 2000 --json *.jpg
  cat photo.jpg | velmora-cli zoom - - --format bmp > burst.bmp

For each picture made, a line "INPUT: SECONDS sec (W x H)" is printed (on
stderr when OUTPUT is -); a progress bar shows on a terminal for long work.
Exit codes: 0 done (or skipped by --no-clobber), 1 the work failed for some
INPUT (unreadable picture, write error), 2 usage error (nothing is made).
)USAGE";
    // The options' section is generated by OptionsHelpText, so the fixed text around it need not
    // list them.
    return kHead + std::string("Options (defaults are the window's middle slider positions):\n") + OptionsHelpText() +
           "  --                 what follows are file names, even ones starting with -\n\n" + kTail;
}

int RunCommandLine(const std::vector<std::string>& args)
{
    if (args.empty()) {
        // A bare command is a usage error, so the text goes to stderr with exit code 2; asking for
        // help prints the same text on stdout and succeeds.
        std::fputs(UsageText().c_str(), stderr);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    // Hidden: what the build writes the manual page and the completions from.
    if (args[0] == "--print-man-options" && args.size() == 1) {
        std::fputs(ManPageOptions().c_str(), stdout);
        return kExitOk;
    }
    if (args[0] == "--print-completion" && args.size() == 2) {
        try {
            std::fputs(CompletionScript(args[1]).c_str(), stdout);
        } catch (const EUsageError& e) {
            std::fprintf(stderr, "velmora-cli: %s\n", e.what());
            return kExitUsage;
        }
        return kExitOk;
    }
    if (args[0] == "--version") {
        std::printf("velmora-cli %s\nkernels: zoom %s, 16-bit zoom %s, looks %s, stretch %s\n", VELMORA_VERSION,
                    ZoomKernelName(), DeepZoomKernelName(SelectedDeepZoomKernel()), LookKernelName(),
                    ResampleKernelName());
        return kExitOk;
    }
    TZoomOptions options;
    try {
        if (args[0] != "zoom") throw EUsageError("unknown command '" + args[0] + "' (try --help)");
        // This scan runs before parsing, so help is shown even when other arguments are faulty. It
        // looks at every word up to "--", including one that would have been an option's value.
        for (const auto& arg : args) {
            if (arg == "--") break;
            if (arg == "--help" || arg == "-h") {
                std::fputs(UsageText().c_str(), stdout);
                return kExitOk;
            }
        }
        options = ParseZoomArguments(std::vector<std::string>(args.begin() + 1, args.end()));
        // Refused before any work, since raw picture bytes would garble the terminal.
        if (options.Output == kStandardStream && isatty(STDOUT_FILENO))
            throw EUsageError("OUTPUT '-': standard output is a terminal; send it to a file or a pipe");
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "velmora-cli: %s\n", e.what());
        return kExitUsage;
    }
    // Outside the try on purpose of scope: RunZoomCommand reports failures of single files itself,
    // and its result is the exit code.
    return RunZoomCommand(options);
}

}  // namespace velmora::cli
