// Whole-file reads with a size bound, and writes that never leave a partial
// file: the bytes go to a temporary file in the target folder, which is
// flushed and then renamed over the target. Outputs that are no plain file
// (a device, a FIFO, /dev/stdout) are written in place instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

constexpr std::size_t kMaxInputFileBytes = std::size_t(1) << 30;

// Throws EFileError (cannot open, a directory, larger than maxBytes, read failure).
std::vector<uint8_t> ReadWholeFile(const std::string& path, std::size_t maxBytes = kMaxInputFileBytes);

// Throws EFileError; on failure the target is untouched and no temporary file remains.
// A symbolic link is written through: the file it points to is replaced, the link stays.
// A device or FIFO is opened and written, never replaced (renaming over
// /dev/null would put a plain file in its place), and so is a name of an open
// descriptor of this process (/dev/stdout, /dev/fd/N), which is written at
// that descriptor's own position; those writes cannot be undone on failure.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
inline void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFileAtomically(path, bytes.data(), bytes.size());
}

// A file as the system tells files apart: two names with the same identity
// are one file (a hard link, a symbolic link, "./a.jpg" and "a.jpg").
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};
// Through symbolic links; nullopt when nothing of that name can be reached.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);
// The file an open descriptor refers to (standard output: 1); nullopt if it is not open.
std::optional<TFileIdentity> DescriptorIdentity(int descriptor);

// Lower-case extension with its dot (".jpg"), taken after the last path separator; "" if none.
std::string FileExtensionLower(const std::string& path);

}  // namespace velmora
