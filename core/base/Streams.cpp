/*
 * Moves bytes through one stream interface, backed either by a growing vector in memory or by a C
 * FILE. The base class builds exact reads and stream-to-stream copies on the virtual Read, Write,
 * Seek and Size, so a copy works between either kind. Both Seek overrides compute their target
 * through one checked addition, which refuses overflow and negative positions but permits a place
 * past the end. File writes pass through the C library's buffer, so Flush has to succeed before
 * the data can be counted as on disk.
 */
#include "base/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/Error.h"

namespace velmora {

namespace {

// Position arithmetic on values that may come from a file: no signed overflow.
int64_t AddPosition(int64_t base, int64_t offset)
{
    int64_t result = 0;
    // The built-in reports overflow instead of wrapping, so the sign test below sees a true sum:
    // base 10 with offset -4 gives 6, with offset -11 it throws.
    Enforce<EReadError>(!__builtin_add_overflow(base, offset, &result), "stream seek out of range");
    Enforce<EReadError>(result >= 0, "stream seek before the start");
    return result;
}

}  // namespace

// ---- TStream ----------------------------------------------------------------

void TStream::ReadBuffer(void* buffer, std::size_t count)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Read may return fewer bytes than asked, so the loop continues until the count is met or
        // 0 marks the end. On a throw, the bytes already read stay in the buffer and the position
        // stays advanced.
        const std::size_t n = Read(bytes + done, count - done);
        if (n == 0) break;
        done += n;
    }
    Enforce<EReadError>(done == count, "stream read error: " + std::to_string(count) + " bytes wanted, " +
                                           std::to_string(done) + " available");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    Enforce<EReadError>(count >= 0, "stream read error: negative count");
    // An empty source leaves count at 0, so nothing is written and 0 is returned.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Checked before anything is written, so a short source leaves the
    // destination as it was.
    const int64_t position = source.Position();
    const int64_t size = source.Size();
    // A position past the end counts as nothing available, not as a negative number. At position
    // 950 of 1000, a request for 100 finds 50 and throws.
    const int64_t available = position < size ? size - position : 0;
    Enforce<EReadError>(count <= available, "stream read error: " + std::to_string(count) + " bytes wanted, " +
                                                std::to_string(available) + " available");

    constexpr std::size_t kChunk = 64 * 1024;
    uint8_t buffer[kChunk];
    int64_t left = count;
    while (left > 0) {
        // 150000 bytes go as 65536, 65536 and 18928.
        const std::size_t n = std::size_t(std::min<int64_t>(left, int64_t(kChunk)));
        source.ReadBuffer(buffer, n);
        Write(buffer, n);
        left -= int64_t(n);
    }
    return count;
}

// ---- TMemoryStream ------------------------------------------------------------

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    const auto size = int64_t(FData.size());
    // This test must come before the subtraction: a position past the end would give a negative
    // difference, which turns into a huge unsigned count.
    if (FPosition >= size || count == 0) return 0;
    const std::size_t n = std::min(std::size_t(size - FPosition), count);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += int64_t(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0) return;
    const auto position = uint64_t(FPosition);
    // Comparing count first keeps the subtraction from wrapping, and together the tests ensure
    // that position + count fits.
    Enforce<EVelmoraError>(count <= FData.max_size() && position <= FData.max_size() - count,
                           "memory stream too large");
    const std::size_t end = std::size_t(position) + count;
    // Writing inside the data overwrites without shrinking. With 10 bytes held and the position at
    // 15, writing 4 grows the vector to 19.
    if (end > FData.size()) FData.resize(end);  // a gap after a seek past the end reads as zeros
    std::memcpy(FData.data() + position, buffer, count);
    FPosition = int64_t(end);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::Beginning: FPosition = AddPosition(0, offset); break;
    case TSeekOrigin::Current: FPosition = AddPosition(FPosition, offset); break;
    // A negative offset counts back from the end: size 100 and offset -10 give 90. When
    // AddPosition throws, FPosition keeps its old value.
    case TSeekOrigin::End: FPosition = AddPosition(int64_t(FData.size()), offset); break;
    }
    return FPosition;
}

void TMemoryStream::Clear()
{
    FData.clear();
    // clear alone keeps the capacity; this asks the vector to give the memory back.
    FData.shrink_to_fit();
    FPosition = 0;
}

void TMemoryStream::SetSize(std::size_t size)
{
    FData.resize(size);
    if (FPosition > int64_t(size)) FPosition = int64_t(size);
}

void TMemoryStream::Assign(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The source must not lie inside this stream's own vector, which assign does not allow.
    FData.assign(bytes, bytes + size);
    FPosition = 0;
}

// ---- TFileStream --------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : FName(fileName), FWriting(mode == TFileMode::Create)
{
    const bool reading = !FWriting;
    if (reading) {
        // Non-blocking open and a type check first: a FIFO without a writer
        // would block the open, and a pipe or device is no picture file.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) ThrowFileError("cannot open", fileName);
        struct stat info {};
        const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        if (folder || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw EFileError("cannot open " + fileName +
                             (folder ? ": it is a folder, not a file" : ": not a regular file"));
        }
        // On success the FILE owns the descriptor, and fclose closes both.
        FFile = ::fdopen(fd, "rb");
        if (!FFile) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            ThrowFileError("cannot open", fileName, error);
        }
        return;
    }
    FFile = std::fopen(fileName.c_str(), "wbe");
    if (!FFile) ThrowFileError("cannot create", fileName);
    struct stat info {};
    if (fstat(fileno(FFile), &info) == 0 && S_ISDIR(info.st_mode)) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        std::fclose(FFile);
        FFile = nullptr;
        throw EFileError("cannot open " + fileName + ": it is a folder, not a file");
    }
}

TFileStream::~TFileStream()
{
    if (FFile) std::fclose(FFile);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    const std::size_t n = std::fread(buffer, 1, count, FFile);
    if (n < count && std::ferror(FFile)) {
        const int error = errno;
        std::clearerr(FFile);
        ThrowFileError("cannot read", FName, error);
    }
    std::clearerr(FFile);  // so that a later seek back can read again
    return n;
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0) return;
    // Success may only mean that the bytes reached the library's buffer; a full disk can show up
    // as late as Flush.
    if (std::fwrite(buffer, 1, count, FFile) != count) ThrowFileError("cannot write", FName);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::Current) {
        base = ftello(FFile);
    } else if (origin == TSeekOrigin::End) {
        base = Size();
    }
    // Catches the -1 that ftello returns on failure.
    Enforce<EFileError>(base >= 0, "cannot seek in " + FName);
    const int64_t target = AddPosition(base, offset);
    // Position() arrives here, and asking for the position needs no actual seek.
    if (origin == TSeekOrigin::Current && offset == 0) return target;
    if (fseeko(FFile, off_t(target), SEEK_SET) != 0) ThrowFileError("cannot seek in", FName);
    return target;
}

int64_t TFileStream::Size()
{
    // fstat sees only what has left the library's buffer, so pending writes are pushed out first.
    if (FWriting) std::fflush(FFile);
    struct stat info {};
    if (fstat(fileno(FFile), &info) != 0) ThrowFileError("cannot read the size of", FName);
    return int64_t(info.st_size);
}

void TFileStream::Flush()
{
    // The order matters: fflush hands the buffer to the system, then fsync sends it to the disk.
    if (std::fflush(FFile) != 0 || fsync(fileno(FFile)) != 0) ThrowFileError("cannot write", FName);
}

}  // namespace velmora
