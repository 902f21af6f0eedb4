#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Error.h"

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

// The file a write to path lands in: a symbolic link names the file it points
// to (relative links from the link's folder), so that saving over a link
// updates that file and keeps the link, as writing through it would. A link
// to nothing names the file it would create.
std::string FinalTargetOf(const std::string& path)
{
    constexpr int kMaxLinks = 40;  // the kernel's own limit on a path's links
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        if (links >= kMaxLinks) ThrowFileError("cannot write", path, ELOOP);
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) ThrowFileError("cannot write", path);
        if (std::size_t(length) >= target.size()) ThrowFileError("cannot write", path, ENAMETOOLONG);
        target.resize(std::size_t(length));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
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
    const std::string file = FinalTargetOf(path);
    struct stat target {};
    const bool targetExists = ::stat(file.c_str(), &target) == 0;
    Enforce<EFileError>(!(targetExists && S_ISDIR(target.st_mode)),
                        "cannot write " + path + ": it is a folder, not a file");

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

    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(output.Get(), bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (n == 0) fail(EIO);
        done += std::size_t(n);
    }
    if (::fsync(output.Get()) != 0) fail(errno);
    if (output.Close() != 0) fail(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0) fail(errno);

    // Make the rename itself durable; a failure here loses nothing already written.
    TDescriptor folder(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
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
