/*
 * Moves picture bytes between the standard streams and the rest of the tool. The constructor of
 * the input class checks the first chunk of standard input, then spools everything to a uniquely
 * named temporary file whose path the object holds until its destructor unlinks it. Output goes
 * straight from memory to the descriptor. Both directions share the same write loop, and system
 * failures surface as EFileError with the system's reason.
 */
#include "StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/ScopeExit.h"
#include "codec/PictureFormat.h"

namespace velmora::cli {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

// Reads until the buffer holds want bytes or the input ends; returns the count.
std::size_t ReadUpTo(int fd, uint8_t* buffer, std::size_t want)
{
    // A pipe may hand over less than was asked for, so reads are repeated until the buffer is
    // full. A short count therefore means the input has ended, and an interrupted read is simply
    // retried.
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, buffer + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileError("standard input: " + SystemReason(errno));
        if (n == 0) break;
        got += std::size_t(n);
    }
    return got;
}

void WriteAll(int fd, const uint8_t* data, std::size_t size, const char* what)
{
    while (size > 0) {
        // write may take only part of the data; the pointer and the remaining size advance by what
        // was taken.
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileError(std::string(what) + ": " + SystemReason(errno));
        data += n;
        size -= std::size_t(n);
    }
}

}  // namespace

TStandardInputFile::TStandardInputFile()
{
    std::vector<uint8_t> chunk(kChunkBytes);
    // The first chunk is told apart as the loader will, before anything is
    // written; the loader goes by the content, so the file needs no extension.
    std::size_t got = ReadUpTo(STDIN_FILENO, chunk.data(), chunk.size());
    if (got == 0) throw EFormatError("nothing arrived on standard input");
    if (!SniffPictureFormat(chunk.data(), got))
        throw EFormatError("unknown picture format (not JPEG, PNG, TIFF, WebP, HEIF or BMP)");

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-stdin-XXXXXX";
    // mkstemp replaces the X's in place, so pattern holds the real path afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw EFileError("cannot create a temporary file for standard input in " + pattern + ": " +
                         SystemReason(errno));
    FPath = pattern;
    // A constructor that throws never gets its destructor run, so this guard removes the partial
    // file unless the copy reached its end. The descriptor is closed either way.
    bool complete = false;
    const TScopeExit closeFile([&] {
        close(fd);
        if (!complete) unlink(FPath.c_str());
    });

    std::size_t total = got;
    WriteAll(fd, chunk.data(), got, "temporary file for standard input");
    while ((got = ReadUpTo(STDIN_FILENO, chunk.data(), chunk.size())) > 0) {
        total += got;
        // Tested before the write, so the chunk that crosses the limit never reaches the disk.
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
