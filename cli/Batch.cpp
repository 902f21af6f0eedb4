/*
 * Drives a zoom over its inputs in sequence and turns each outcome into a printed line or a JSON
 * record, then into one exit code. RunZoomCommand prepares the output folder and the set of input
 * identities, then builds a job per input and hands it to RunZoom. When no single output was
 * named, RunZoom calls back for a name once it knows the input's format. A failure is caught
 * inside the loop, so later inputs still run. JsonString and FailureLine make names and messages
 * fit for those records and lines.
 */
#include "Batch.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "Progress.h"
#include "StandardStreams.h"
#include "base/Error.h"
#include "base/SafeFile.h"

namespace velmora::cli {

namespace {

// Standard input's name in the lines printed.
constexpr char kStandardInputName[] = "stdin";

// One line naming the input, without the temporary file standard input went through.
std::string FailureLine(const TFileJob& job, std::string message)
{
    // The empty check matters because searching for an empty path matches at once and the loop
    // would not end. Each search restarts at the front, so the replacement text must not contain
    // the path.
    if (job.InputPath != job.InputName)
        for (size_t at; !job.InputPath.empty() && (at = message.find(job.InputPath)) != std::string::npos;)
            message.replace(at, job.InputPath.size(), "standard input");
    // Line breaks become spaces so that one failure stays one line of output.
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    // The core names the file in most of its messages ("cannot open a.jpg: ..."); the rest get the name first.
    if (message.find(job.InputName + ":") == std::string::npos) message = job.InputName + ": " + message;
    // RunZoomCommand cuts this prefix and the final newline off by length to get the JSON message,
    // so change both places together.
    return "velmora-cli: " + message + "\n";
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative; the range
    // tests below need 0 to 255.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto escaped = [&](unsigned value) {
        // Six characters and the terminator fit, since the values passed here have at most four
        // hex digits.
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", value);
        out += code;
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            escaped(c);
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            // A well-formed sequence passes as it is: 2 to 4 bytes, no overlong form, no surrogate, at most U+10FFFF.
            const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                                  : c >= 0xE0 && c <= 0xEF ? 3
                                  : c >= 0xF0 && c <= 0xF4 ? 4
                                                           : 0;
            // The length test comes first, so a sequence cut off by the end of the text is refused
            // before its missing bytes are read.
            bool ok = length > 0 && i + length <= text.size();
            for (size_t k = 1; ok && k < length; ++k) ok = (byte(i + k) & 0xC0) == 0x80;
            if (ok && length >= 3) {
                const unsigned second = byte(i + 1);
                ok = !(c == 0xE0 && second < 0xA0) && !(c == 0xED && second >= 0xA0) && !(c == 0xF0 && second < 0x90) &&
                     !(c == 0xF4 && second >= 0x90);
            }
            if (ok) {
                out.append(text, i, length);
                i += length;
            } else {
                escaped(0xDC00 + c);
                ++i;
            }
        }
    }
    return out + "\"";
}

int RunZoomCommand(const TZoomOptions& options)
{
    const bool toFolder = !options.OutputDir.empty();
    const bool named = options.Output.empty();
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
        // create_directories reports no error for a folder that already exists; the second test
        // catches a path that is something other than a folder.
        if (error || !std::filesystem::is_directory(options.OutputDir, error)) {
            std::fprintf(stderr, "velmora-cli: cannot make the folder %s: %s\n", options.OutputDir.c_str(),
                         (error ? error.message() : std::string("a file of that name is in the way")).c_str());
            return kExitFailure;
        }
    }

    // Identities of all named inputs are gathered before the first output is written, so that
    // RunZoom can refuse an output that is an input still waiting its turn.
    auto inputFiles = std::make_shared<std::vector<TFileIdentity>>();
    for (const std::string& input : options.Inputs)
        if (input != kStandardStream)
            if (const auto identity = FileIdentityOf(input)) inputFiles->push_back(*identity);

    std::map<std::string, std::string> writtenFrom;  // output path -> input, so a batch never overwrites itself
    int failures = 0, made = 0, skipped = 0;
    bool usage = false;  // a failure was the command's fault (a mask of another shape): exit 2
    // One record per file on stdout; the picture is never there with --json.
    const auto record = [&](const TFileJob& job, const std::string& output, TPoint size, long double seconds,
                            const char* status, const std::string& message) {
        if (!options.Json) return;
        std::string line = "{\"input\": " + JsonString(job.InputName) +
                           ", \"output\": " + (output.empty() ? "null" : JsonString(output)) + ", \"size\": ";
        // Skipped and failed files pass a 0 x 0 size, which becomes null.
        if (size.X > 0)
            line.append("[").append(std::to_string(size.X)).append(", ").append(std::to_string(size.Y)).append("]");
        else
            line += "null";
        char number[64];
        std::snprintf(number, sizeof number, "%.6Lf", seconds);
        line += std::string(", \"seconds\": ") + number + ", \"status\": \"" + status +
                "\", \"message\": " + JsonString(message) + "}\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    for (size_t i = 0; i < options.Inputs.size(); ++i) {
        const std::string& input = options.Inputs[i];
        TFileJob job;
        job.InputPath = input;
        job.InputName = input == kStandardStream ? kStandardInputName : input;
        job.OutputPath = options.Output;
        job.Format = options.Format;
        job.InputFiles = inputFiles;
        // Remembers the name picked by the callback, so that the record of a later failure can
        // still give the output.
        std::string chosen;
        if (named)
            job.ChooseOutput = [&, i](TPictureFormat inputFormat) {
                const std::string path = chosen = OutputPathForInput(options, input, i + 1, inputFormat);
                // With --output-dir, a/x.jpg and b/x.jpg both map to x.jpg. The second is refused
                // here, before its zoom is made, and the first result stays.
                if (const auto it = writtenFrom.find(path); it != writtenFrom.end())
                    throw EFileError("not written: " + path + " was already made from " + it->second);
                return path;
            };
        progress.StartFile(int32_t(i), job.InputName);
        try {
            // Declared inside the try so that the object lives until RunZoom has returned;
            // job.InputPath keeps its path afterwards for FailureLine.
            std::optional<TStandardInputFile> standardInput;
            if (input == kStandardStream) job.InputPath = standardInput.emplace().Path();
            const TFileDone done = RunZoom(options, job, progress);
            // The bar shares the terminal with the messages, so it is cleared before anything is
            // printed.
            progress.Clear();
            if (!options.Quiet)
                for (const std::string& note : done.Notes)
                    std::fprintf(stderr, "velmora-cli: note: %s\n", note.c_str());
            if (done.Skipped) {
                ++skipped;
                const std::string message = "skipped: " + done.OutputPath + " exists (--no-clobber)";
                record(job, done.OutputPath, TPoint{0, 0}, 0, "skipped", message);
                if (!options.Quiet && !options.Json) {
                    std::fprintf(lines, "%s: %s\n", job.InputName.c_str(), message.c_str());
                    std::fflush(lines);
                }
                continue;
            }
            ++made;
            // Entered only after success, so a failed input does not block its output name for a
            // later one.
            writtenFrom.emplace(done.OutputPath, input);
            record(job, done.OutputPath, done.Size, done.Seconds, "made", "");
            if (!options.Quiet && !options.Json) {
                std::fprintf(lines, "%s: %s sec (%d x %d)\n", job.InputName.c_str(),
                             FormatSeconds(done.Seconds).c_str(), done.Size.X, done.Size.Y);
                std::fflush(lines);
            }
        } catch (const std::bad_alloc&) {
            // This handler has to stand before the one for std::exception, which is a base of
            // bad_alloc and would take it first.
            ++failures;
            progress.Clear();
            std::fputs(FailureLine(job, "out of memory").c_str(), stderr);
            // If the failure came before a name was chosen, both strings are empty and the
            // record's output is null.
            record(job, job.OutputPath.empty() ? chosen : job.OutputPath, TPoint{0, 0}, 0, "failed", "out of memory");
        } catch (const std::exception& e) {
            ++failures;
            usage |= dynamic_cast<const EUsageError*>(&e) != nullptr;
            progress.Clear();
            const std::string line = FailureLine(job, e.what());
            std::fputs(line.c_str(), stderr);
            // The record's message is the line without the tool's name and the line end.
            record(job, job.OutputPath.empty() ? chosen : job.OutputPath, TPoint{0, 0}, 0, "failed",
                   line.substr(std::strlen("velmora-cli: "), line.size() - std::strlen("velmora-cli: ") - 1));
        }
    }
    if (options.Json) {
        // The summary goes to stderr so that stdout holds nothing but records.
        std::fprintf(stderr, "%d made, %d failed%s\n", made, failures,
                     skipped > 0 ? (", " + std::to_string(skipped) + " skipped").c_str() : "");
    }
    // A usage error outranks other failures: with one unreadable picture and one misshapen mask
    // the result is kExitUsage. Skipped files do not count as failures.
    return failures == 0 ? kExitOk : usage ? kExitUsage : kExitFailure;
}

}  // namespace velmora::cli
