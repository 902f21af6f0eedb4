// Small fixtures shared by the tests: pictures made in code and temporary folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Bitmap.h"

namespace velmora::test {

// A picture whose words follow a fixed pseudo-random sequence (fourth byte included).
TBitmap NoisePicture(int32_t width, int32_t height, uint32_t seed = 1);
// A smooth gradient with some texture, closer to a photo than noise.
TBitmap GradientPicture(int32_t width, int32_t height);
// "(x,y): a vs b" at the first pixel where two pictures differ, for readable failures.
std::string DescribeFirstDifference(const TBitmap& a, const TBitmap& b);

// A fresh empty folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The repository's camera photos.
std::string PhotoPath(const std::string& name);

// An Adobe RGB (1998) ICC profile made by Little CMS from its published
// primaries, D65 white and gamma 563/256.
std::string AdobeRgbProfile();

// Whether an outside tool (a reference decoder, netpbm, exiftool) is on PATH.
bool HaveTool(const std::string& name);

}  // namespace velmora::test
