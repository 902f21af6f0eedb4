#include "Batch.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "Error.h"
#include "Progress.h"
#include "SafeFile.h"
#include "StandardStreams.h"

namespace velmora::cli {

namespace {

// Standard input's name in the lines printed.
constexpr char kStandardInputName[] = "stdin";

// One line naming the input, without the temporary file standard input went through.
std::string FailureLine(const TFileJob& job, std::string message)
{
    if (job.InputPath != job.InputName)
        for (size_t at; !job.InputPath.empty() && (at = message.find(job.InputPath)) != std::string::npos;)
            message.replace(at, job.InputPath.size(), "standard input");
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    // The core names the file in most of its messages ("cannot open a.jpg: ..."); the rest get the name first.
    if (message.find(job.InputName + ":") == std::string::npos) message = job.InputName + ": " + message;
    return "velmora-cli: " + message + "\n";
}

}  // namespace

std::string OutputPathInFolder(const std::string& folder, const std::string& input, TPictureFormat inputFormat,
                               std::optional<TPictureFormat> format)
{
    if (!format) format = PictureFormatInfo(inputFormat).Writable ? inputFormat : TPictureFormat::Jpeg;
    std::filesystem::path path(folder);
    path /= std::filesystem::path(input).stem();
    path += DefaultExtension(*format);
    return path.string();
}

int RunZoomCommand(const TZoomOptions& options)
{
    const bool toFolder = !options.OutputDir.empty();
    // The picture itself may be on standard output ("-", /dev/stdout, or the
    // file stdout was sent to); the lines then go to stderr.
    const bool pictureOnStdout = options.Output == kStandardStream ||
                                 (!options.Output.empty() && DescriptorIdentity(STDOUT_FILENO) &&
                                  FileIdentityOf(options.Output) == DescriptorIdentity(STDOUT_FILENO));
    FILE* const lines = pictureOnStdout ? stderr : stdout;
    TProgressBar progress(!options.Quiet && isatty(STDERR_FILENO) != 0, int32_t(options.Inputs.size()));

    if (toFolder) {
        std::error_code error;
        std::filesystem::create_directories(options.OutputDir, error);
        if (error || !std::filesystem::is_directory(options.OutputDir, error)) {
            std::fprintf(stderr, "velmora-cli: cannot make the folder %s: %s\n", options.OutputDir.c_str(),
                         (error ? error.message() : std::string("a file of that name is in the way")).c_str());
            return kExitFailure;
        }
    }

    auto inputFiles = std::make_shared<std::vector<TFileIdentity>>();
    for (const std::string& input : options.Inputs)
        if (input != kStandardStream)
            if (const auto identity = FileIdentityOf(input)) inputFiles->push_back(*identity);

    std::map<std::string, std::string> writtenFrom;  // output path -> input, so a batch never overwrites itself
    int failures = 0;
    for (size_t i = 0; i < options.Inputs.size(); ++i) {
        const std::string& input = options.Inputs[i];
        TFileJob job;
        job.InputPath = input;
        job.InputName = input == kStandardStream ? kStandardInputName : input;
        job.OutputPath = options.Output;
        job.Format = options.Format;
        job.InputFiles = inputFiles;
        if (toFolder)
            job.ChooseOutput = [&](TPictureFormat inputFormat) {
                const std::string path = OutputPathInFolder(options.OutputDir, input, inputFormat, options.Format);
                if (const auto it = writtenFrom.find(path); it != writtenFrom.end())
                    throw EFileError("not written: " + path + " was already made from " + it->second);
                return path;
            };
        progress.StartFile(int32_t(i), job.InputName);
        try {
            std::optional<TStandardInputFile> standardInput;
            if (input == kStandardStream) job.InputPath = standardInput.emplace().Path();
            const TFileDone done = RunZoom(options, job, progress);
            writtenFrom.emplace(done.OutputPath, input);
            progress.Clear();
            if (!options.Quiet) {
                std::fprintf(lines, "%s: %s sec (%d x %d)\n", job.InputName.c_str(),
                             FormatSeconds(done.Seconds).c_str(), done.Size.X, done.Size.Y);
                std::fflush(lines);
            }
        } catch (const std::bad_alloc&) {
            ++failures;
            progress.Clear();
            std::fputs(FailureLine(job, "out of memory").c_str(), stderr);
        } catch (const std::exception& e) {
            ++failures;
            progress.Clear();
            std::fputs(FailureLine(job, e.what()).c_str(), stderr);
        }
    }
    return failures == 0 ? kExitOk : kExitFailure;
}

}  // namespace velmora::cli
