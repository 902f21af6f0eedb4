// Standard input as a picture file and standard output as the written picture,
// for `velmora-cli zoom - -`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::cli {

// Standard input copied whole into a temporary file, which the loader then
// reads as any other picture; the file is removed on destruction. More than
// kMaxInputFileBytes is refused. Throws EFileError, or EFormatError when nothing arrives or
// the first bytes are of no picture format.
class TStandardInputFile {
public:
    TStandardInputFile();
    ~TStandardInputFile();
    TStandardInputFile(const TStandardInputFile&) = delete;
    TStandardInputFile& operator=(const TStandardInputFile&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// Writes all of bytes to standard output. Throws EFileError (a closed pipe, a full disk).
void WriteStandardOutput(const std::vector<uint8_t>& bytes);

}  // namespace velmora::cli
