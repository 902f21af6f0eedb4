#include "StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Error.h"
#include "SafeFile.h"
#include "ScopeExit.h"

namespace velmora::cli {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;
// Enough of the start of a file to tell the formats apart.
constexpr std::size_t kSniffBytes = 16;

std::string SystemReason() { return std::strerror(errno); }

// Reads until the buffer holds want bytes or the input ends; returns the count.
std::size_t ReadUpTo(int fd, uint8_t* buffer, std::size_t want)
{
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileError("standard input: " + SystemReason());
        if (n == 0) break;
        got += std::size_t(n);
    }
    return got;
}

void WriteAll(int fd, const uint8_t* data, std::size_t size, const char* what)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileError(std::string(what) + ": " + SystemReason());
        data += n;
        size -= std::size_t(n);
    }
}

}  // namespace

std::string ExtensionForContent(const uint8_t* data, std::size_t size)
{
    const auto startsWith = [&](std::size_t offset, const char* magic, std::size_t n) {
        return size >= n && offset <= size - n && std::memcmp(data + offset, magic, n) == 0;
    };
    if (startsWith(0, "\xFF\xD8\xFF", 3)) return ".jpg";
    if (startsWith(0, "\x89PNG\r\n\x1A\n", 8)) return ".png";
    if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4)) return ".tif";
    if (startsWith(0, "RIFF", 4) && startsWith(8, "WEBP", 4)) return ".webp";
    if (startsWith(4, "ftyp", 4)) return ".heic";
    if (startsWith(0, "BM", 2)) return ".bmp";
    return "";
}

TStandardInputFile::TStandardInputFile()
{
    std::vector<uint8_t> chunk(kChunkBytes);
    std::size_t got = ReadUpTo(STDIN_FILENO, chunk.data(), kSniffBytes);
    if (got == 0) throw EFormatError("nothing arrived on standard input");
    // The loader goes by a file name's extension, so the temporary file gets
    // the one its content calls for.
    const std::string extension = ExtensionForContent(chunk.data(), got);
    if (extension.empty()) throw EFormatError("unknown picture format (not JPEG, PNG, TIFF, WebP, HEIF or BMP)");

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-stdin-XXXXXX" + extension;
    const int fd = mkstemps(pattern.data(), int(extension.size()));
    if (fd < 0)
        throw EFileError("cannot create a temporary file for standard input in " + pattern + ": " + SystemReason());
    FPath = pattern;
    bool complete = false;
    const TScopeExit closeFile([&] {
        close(fd);
        if (!complete) unlink(FPath.c_str());
    });

    std::size_t total = got;
    WriteAll(fd, chunk.data(), got, "temporary file for standard input");
    while ((got = ReadUpTo(STDIN_FILENO, chunk.data(), chunk.size())) > 0) {
        total += got;
        if (total > kMaxInputFileBytes)
            throw EFileError("standard input: larger than " + std::to_string(kMaxInputFileBytes >> 20) + " MiB");
        WriteAll(fd, chunk.data(), got, "temporary file for standard input");
    }
    complete = true;
}

TStandardInputFile::~TStandardInputFile() { unlink(FPath.c_str()); }

void WriteStandardOutput(const std::vector<uint8_t>& bytes)
{
    WriteAll(STDOUT_FILENO, bytes.data(), bytes.size(), "standard output");
}

}  // namespace velmora::cli
