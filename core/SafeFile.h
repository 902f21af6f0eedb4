// Whole-file reads with a size bound, and writes that never leave a partial
// file: the bytes go to a temporary file in the target folder, which is
// flushed and then renamed over the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

constexpr std::size_t kMaxInputFileBytes = std::size_t(1) << 30;

// Throws EFileError (cannot open, a directory, larger than maxBytes, read failure).
std::vector<uint8_t> ReadWholeFile(const std::string& path, std::size_t maxBytes = kMaxInputFileBytes);

// Throws EFileError; on failure the target is untouched and no temporary file remains.
// A symbolic link is written through: the file it points to is replaced, the link stays.
void WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
inline void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFileAtomically(path, bytes.data(), bytes.size());
}

// Lower-case extension with its dot (".jpg"), taken after the last path separator; "" if none.
std::string FileExtensionLower(const std::string& path);

}  // namespace velmora
