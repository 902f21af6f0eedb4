/*
 * Makes test pictures from a seed or a formula, manages scratch folders, moves whole files in and
 * out of memory and builds a colour profile. The pictures depend on their arguments alone, so a
 * repeated call gives the same pixels. A folder, file or profile that cannot be had throws
 * std::runtime_error, which stops the test at the cause.
 */
#include "TestSupport.h"

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velmora::test {

std::string DescribeFirstDifference(const TBitmap& a, const TBitmap& b)
{
    // Comes first because the loops below use the bounds of a to index b as well.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                // snprintf: GCC 12 warns falsely on a chain of string additions here.
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d): %08x vs %08x", x, y, a.Pixel(x, y), b.Pixel(x, y));
                return text;
            }
    return "none";
}

TBitmap NoisePicture(int32_t width, int32_t height, uint32_t seed)
{
    TBitmap bitmap(width, height);
    // The standard fixes this generator's output, so a seed gives the same words with each
    // library; a distribution would not promise that.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) row[x] = uint32_t(random());
    }
    return bitmap;
}

TBitmap GradientPicture(int32_t width, int32_t height)
{
    TBitmap bitmap(width, height);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = bitmap.ScanLine(y);
        for (int32_t x = 0; x < width; ++x) {
            // Runs from 0 in the first column to 255 in the last: width 5 gives 0, 63, 127, 191,
            // 255. A width of 1 would divide by zero.
            const int r = width > 1 ? x * 255 / (width - 1) : 0;
            const int g = height > 1 ? y * 255 / (height - 1) : 0;
            // A checkerboard of tiles 7 wide and 5 high: (0,0) gives 40, (7,0) gives 200, (7,5)
            // gives 40 again.
            const int b = ((x / 7) ^ (y / 5)) & 1 ? 200 : 40;
            row[x] = RgbWord(r, g, b, (x + y) & 0xFF);
        }
    }
    return bitmap;
}

TempDir::TempDir()
{
    // Static, so that later folders of the same process continue the sequence.
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
        // Returns false if the folder already exists, so another test's folder is never taken
        // over; the loop then draws a new number.
        if (std::filesystem::create_directory(candidate)) {
            FPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have made the folder read-only, which would block deleting its entries. The
    // error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string PhotoPath(const std::string& name) { return std::string(VELMORA_SOURCE_DIR) + "/tests/photos/" + name; }

bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string AdobeRgbProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // One curve serves all three channels, so it is freed once.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    if (!profile) throw std::runtime_error("cmsCreateRGBProfile failed");
    cmsUInt32Number size = 0;
    std::string bytes;
    // With a null buffer the call only reports the size needed; the second call fills the string.
    // Either failure leaves bytes empty, and the throw waits until the profile is closed.
    if (cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    if (bytes.empty()) throw std::runtime_error("cmsSaveProfileToMem failed");
    return bytes;
}

}  // namespace velmora::test
