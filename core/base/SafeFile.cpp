#include "base/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/Error.h"

namespace velmora {

namespace {

// Closes a descriptor on every path.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FFd; }
    // Closes now and reports the error a late write-back may give.
    int Close()
    {
        const int result = ::close(FFd);
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

// The permissions a newly created file gets: 0666 less the process's umask.
// Read from /proc so that no thread ever sees a changed umask.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            const unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
            return mode_t(0666 & ~mask);
        }
    }
    return 0644;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether folder is /proc/<this process>/fd, whose entries (reached also as
// /dev/stdout, /dev/fd/N or /proc/self/fd/N) are this process's descriptors.
bool IsOwnDescriptorFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) return false;
    return std::string(resolved) == "/proc/" + std::to_string(::getpid()) + "/fd";
}

// Where a write to a path lands.
struct TWriteTarget {
    std::string File;     // the path, or the file its symbolic links end in
    int Descriptor = -1;  // >= 0: the path names this open descriptor
};

// A symbolic link names the file it points to (relative links from the
// link's folder), so that saving over a link updates that file and keeps the
// link, as writing through it would. A link to nothing names the file it
// would create. A descriptor's entry is no file to follow: its target may be
// a pipe ("pipe:[1234]") or a file the shell opened for appending.
TWriteTarget FinalTargetOf(const std::string& path)
{
    constexpr int kMaxLinks = 40;  // the kernel's own limit on a path's links
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return TWriteTarget{current};
        const auto slash = current.find_last_of('/');
        if (slash != std::string::npos && IsOwnDescriptorFolder(FolderOf(current))) {
            const std::string number = current.substr(slash + 1);
            if (!number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos)
                return TWriteTarget{current, std::stoi(number)};
        }
        if (links >= kMaxLinks) ThrowFileError("cannot write", path, ELOOP);
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) ThrowFileError("cannot write", path);
        if (std::size_t(length) >= target.size()) ThrowFileError("cannot write", path, ENAMETOOLONG);
        target.resize(std::size_t(length));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
}

// Writes every byte; 0, or the errno of the failure.
int WriteAll(int descriptor, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(descriptor, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += std::size_t(n);
    }
    return 0;
}

// A device, a FIFO or an open descriptor: written where it is. Opening a
// FIFO waits for its reader, as any writer's open does.
void WriteInPlace(const std::string& path, const TWriteTarget& target, const void* data, std::size_t size)
{
    if (target.Descriptor >= 0) {
        if (const int error = WriteAll(target.Descriptor, data, size)) ThrowFileError("cannot write", path, error);
        return;
    }
    TDescriptor output(::open(target.File.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (output.Get() < 0) ThrowFileError("cannot write", path);
    if (const int error = WriteAll(output.Get(), data, size)) ThrowFileError("cannot write", path, error);
    if (output.Close() != 0) ThrowFileError("cannot write", path);
}

TFileIdentity IdentityOf(const struct stat& info)
{
    return TFileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, std::size_t maxBytes)
{
    // Non-blocking, so that opening a FIFO without a writer cannot hang; reads
    // of the regular files that get past the check below are not affected.
    TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) ThrowFileError("cannot open", path);
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) ThrowFileError("cannot open", path);
    Enforce<EFileError>(!S_ISDIR(info.st_mode), "cannot open " + path + ": it is a folder, not a file");
    // A pipe or a device (a link to /dev/zero named photo.jpg) would block or
    // fill a gigabyte before the size check could refuse it.
    Enforce<EFileError>(S_ISREG(info.st_mode), "cannot open " + path + ": not a regular file");
    const std::string tooLarge = "cannot open " + path + ": the file is larger than " + std::to_string(maxBytes) +
                                 " bytes";
    Enforce<EFileError>(uint64_t(info.st_size) <= maxBytes, tooLarge);

    std::vector<uint8_t> bytes;
    bytes.reserve(std::size_t(info.st_size));
    // Read to the end rather than trusting the size: the file may change meanwhile.
    uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("cannot read", path);
        }
        if (n == 0) break;
        Enforce<EFileError>(std::size_t(n) <= maxBytes - bytes.size(), tooLarge);
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void WriteFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    Enforce<EFileError>(!path.empty() && path.back() != '/', "cannot write \"" + path + "\": not a file name");
    // Every step below works on the file itself; messages name what was asked for.
    const TWriteTarget where = FinalTargetOf(path);
    const std::string& file = where.File;
    struct stat target {};
    const bool targetExists = ::stat(file.c_str(), &target) == 0;
    Enforce<EFileError>(!(targetExists && S_ISDIR(target.st_mode)),
                        "cannot write " + path + ": it is a folder, not a file");
    if (where.Descriptor >= 0 || (targetExists && !S_ISREG(target.st_mode))) {
        WriteInPlace(path, where, data, size);
        return;
    }

    // The temporary file lives in the target's folder so that the rename is
    // atomic (same file system) and never crosses devices.
    const auto slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Only the start of the name: a target name near the 255-byte limit
    // would make ".name.XXXXXX" too long to create.
    std::string temporary = FolderOf(file) + "/." + name.substr(0, 128) + ".XXXXXX";
    TDescriptor output(::mkstemp(temporary.data()));
    if (output.Get() < 0) ThrowFileError("cannot write", path);

    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        ThrowFileError("cannot write", path, error);
    };

    // mkstemp creates the file 0600; give it what a plain create would (or
    // the replaced file's permissions).
    const mode_t mode = targetExists ? mode_t(target.st_mode & 07777) : NewFileMode();
    if (::fchmod(output.Get(), mode) != 0) fail(errno);

    if (const int error = WriteAll(output.Get(), data, size)) fail(error);
    if (::fsync(output.Get()) != 0) fail(errno);
    if (output.Close() != 0) fail(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail(errno);

    // Make the rename itself durable; a failure here loses nothing already written.
    TDescriptor folder(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

std::optional<TFileIdentity> DescriptorIdentity(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return std::nullopt;
    return IdentityOf(info);
}

std::string FileExtensionLower(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    // ASCII only: the result must not depend on the locale.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

}  // namespace velmora
