/*
 * Builds protect masks, tests and compares them, and carries them through the operations that
 * pictures go through. Scaling, cropping and turning have no byte version here: a mask is widened
 * to a grey bitmap, handed to the picture's own routine and narrowed back from one channel, so it
 * follows the same geometry as its picture. The tests and the comparison read only the pixel
 * bytes, not the padding behind them.
 */
#include "zoom/ProtectMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Error.h"
#include "geometry/Resample.h"
#include "geometry/RotateBitmap.h"
#include "zoom/MakePlan.h"

namespace velmora {

TProtectMask::TProtectMask(int32_t width, int32_t height, uint8_t value)
{
    // Comes before the size_t conversions below, in which a negative side would turn into a huge
    // count.
    CheckBitmapSize(width, height);
    FWidth = width;
    FHeight = height;
    FBytes.assign(std::size_t(width) * std::size_t(height) + kPadding, value);
}

namespace {

// Every byte equal to value, eight at a time (a make asks this of every mask).
bool AllBytes(const uint8_t* bytes, std::size_t count, uint8_t value)
{
    // The multiplication copies value into all eight bytes, so the comparison does not depend on
    // byte order.
    const uint64_t pattern = 0x0101010101010101ull * value;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word != pattern) return false;
    }
    // The last count mod 8 bytes, or all of them when count is below 8.
    for (; i < count; ++i)
        if (bytes[i] != value) return false;
    return true;
}

}  // namespace

bool TProtectMask::AllZero() const { return AllBytes(FBytes.data(), PixelCount(), 0); }

// AllBytes is true for zero bytes, so without the Empty test a mask with no pixels would count as
// fully protected.
bool TProtectMask::AllFull() const { return !Empty() && AllBytes(FBytes.data(), PixelCount(), 255); }

bool operator==(const TProtectMask& a, const TProtectMask& b)
{
    // The sizes are compared first, which also ensures that b holds as many bytes as std::equal
    // reads.
    return a.FWidth == b.FWidth && a.FHeight == b.FHeight &&
           std::equal(a.FBytes.begin(), a.FBytes.begin() + std::ptrdiff_t(a.PixelCount()), b.FBytes.begin());
}

TBitmap MaskToBitmap(const TProtectMask& mask)
{
    TBitmap bitmap;
    bitmap.SetSizeUninitialized(mask.Width(), mask.Height());
    for (int32_t y = 0; y < mask.Height(); ++y) {
        const uint8_t* in = mask.Row(y);
        uint32_t* out = bitmap.ScanLine(y);
        // 0x80 becomes 0x00808080; the fourth byte stays 0, so the result carries no alpha.
        for (int32_t x = 0; x < mask.Width(); ++x) out[x] = uint32_t(in[x]) * 0x010101u;
    }
    return bitmap;
}

TProtectMask MaskFromBitmap(const TBitmap& bitmap, TMaskChannel channel)
{
    TProtectMask mask(bitmap.Width(), bitmap.Height());
    const int shift = channel == TMaskChannel::Alpha ? 24 : 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        const uint32_t* in = bitmap.ScanLine(y);
        uint8_t* out = mask.Row(y);
        for (int32_t x = 0; x < bitmap.Width(); ++x) out[x] = uint8_t(in[x] >> shift);
    }
    return mask;
}

bool HasTransparency(const TBitmap& picture)
{
    const uint32_t* words = picture.Bits();
    return std::any_of(words, words + picture.PixelCount(), [](uint32_t w) { return (w >> 24) != 255; });
}

TProtectMask MaskFromPicture(const TBitmap& picture, bool hasAlpha)
{
    // A fully opaque alpha would protect every pixel, so such a picture falls through to its grey.
    if (hasAlpha && HasTransparency(picture)) return MaskFromBitmap(picture, TMaskChannel::Alpha);
    TProtectMask mask(picture.Width(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint32_t* in = picture.ScanLine(y);
        uint8_t* out = mask.Row(y);
        for (int32_t x = 0; x < picture.Width(); ++x)
            out[x] = uint8_t((299 * RedOf(in[x]) + 587 * GreenOf(in[x]) + 114 * BlueOf(in[x]) + 500) / 1000);
    }
    return mask;
}

TProtectMask StretchMask(const TProtectMask& mask, int32_t width, int32_t height)
{
    if (mask.Width() == width && mask.Height() == height) return mask;
    return MakeWorkingMask(mask, TPoint{width, height}, TPoint{0, 0}, 0);
}

TProtectMask MakeWorkingMask(const TProtectMask& mask, TPoint outputSize, TPoint aspect, int32_t cropShift)
{
    // The grey picture goes through the picture's own scaling; every channel
    // of a stretched word is the same average, so the blue byte is the mask's.
    TBitmap working;
    MakeWorkingBitmap(working, MaskToBitmap(mask), outputSize, aspect, cropShift);
    return MaskFromBitmap(working);
}

void RotateMask(TProtectMask& mask, bool clockwise)
{
    TBitmap bitmap = MaskToBitmap(mask);
    RotateBitmap(bitmap, clockwise);
    // Takes its size from the turned bitmap, so width and height swap with it.
    mask = MaskFromBitmap(bitmap);
}

bool MaskShapeMatches(TPoint maskSize, TPoint pictureSize)
{
    if (maskSize.X <= 0 || maskSize.Y <= 0 || pictureSize.X <= 0 || pictureSize.Y <= 0) return false;
    // The smaller picture's other side, scaled from the larger one's aspect,
    // lands within one of its own pixels: |W h - H w| <= the longest side.
    const int64_t cross = int64_t(pictureSize.X) * maskSize.Y - int64_t(pictureSize.Y) * maskSize.X;
    // A 3000 x 2000 picture and a 100 x 67 mask give a cross of 1000, within 3000; a 100 x 70 mask
    // gives 10000 and fails.
    const int64_t longest = std::max({maskSize.X, maskSize.Y, pictureSize.X, pictureSize.Y});
    return std::llabs(cross) <= longest;
}

}  // namespace velmora
