#include "base/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "base/Error.h"

namespace velmora {

namespace {

// Large pictures are put on 2 MiB pages where the system allows it: first
// touching a fresh 100 MB bitmap in 4 KiB pages costs more than a whole
// stretch of it.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

uint32_t* AllocateBits(std::size_t count)
{
    const std::size_t bytes = count * sizeof(uint32_t);
    if (bytes < 2 * kHugePage) {
        void* bits = std::malloc(bytes);
        if (!bits) throw std::bad_alloc();
        return static_cast<uint32_t*>(bits);
    }
    // Only the whole 2 MiB pages are advised: a huge page over the tail
    // would hold up to 2 MiB the picture never uses.
    constexpr std::size_t kPage = 4096;
    const std::size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    void* bits = nullptr;  // posix_memalign takes a size that is no multiple of the alignment
    if (posix_memalign(&bits, kHugePage, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(bits, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);  // advice only; failure changes nothing
#endif
    return static_cast<uint32_t*>(bits);
}

}  // namespace

TPageMapper::TPageMapper(TBitmap& bitmap)
{
    constexpr std::size_t kWorthMapping = std::size_t(32) << 20;
    const std::size_t bytes = bitmap.PixelCount() * sizeof(uint32_t);
    if (bytes < kWorthMapping) return;
    try {
        FThread = std::thread(&TPageMapper::Run, this, reinterpret_cast<uint8_t*>(bitmap.Bits()), bytes,
                              std::size_t(bitmap.Width()) * sizeof(uint32_t));
    } catch (const std::system_error&) {
        // No thread: the filler maps every page itself, as without a mapper.
    }
}

TPageMapper::~TPageMapper()
{
    FStop.store(true, std::memory_order_relaxed);
    if (FThread.joinable()) FThread.join();
}

void TPageMapper::Run(uint8_t* begin, std::size_t bytes, std::size_t rowBytes)
{
#ifdef MADV_POPULATE_WRITE
    // Whole 2 MiB pages from the end backwards, stopping a page short of the
    // filler. Bitmaps this large start on a 2 MiB boundary.
    std::size_t end = bytes;
    while (end > 0 && !FStop.load(std::memory_order_relaxed)) {
        const std::size_t start = (end - 1) / kHugePage * kHugePage;
        const std::size_t filled = std::size_t(FFilledRows.load(std::memory_order_relaxed)) * rowBytes;
        if (start < filled + kHugePage) return;
        // Mapping changes no contents; a failure (no such advice) leaves the filler to map them.
        if (madvise(begin + start, end - start, MADV_POPULATE_WRITE) != 0) return;
        end = start;
    }
#else
    (void)begin;
    (void)bytes;
    (void)rowBytes;
#endif
}

void TBitmap::TFreeBits::operator()(uint32_t* bits) const { std::free(bits); }

TRect IntersectRect(const TRect& a, const TRect& b)
{
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return TRect{};
    return r;
}

TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy)
{
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

void CheckBitmapSize(int64_t width, int64_t height)
{
    Enforce<EFormatError>(width >= 0 && height >= 0,
                          "invalid picture size " + std::to_string(width) + " x " + std::to_string(height));
    Enforce<EFormatError>(width <= kMaxBitmapSide && height <= kMaxBitmapSide && width * height <= kMaxBitmapPixels,
                          "picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels (the limit is " + std::to_string(kMaxBitmapPixels / 1000000) + " megapixels, " +
                              std::to_string(kMaxBitmapSide) + " per side)");
}

TBitmap::TBitmap(int32_t width, int32_t height) { SetSize(width, height); }

TBitmap::TBitmap(const TBitmap& other) { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    if (this == &other) return *this;
    SetSizeUninitialized(other.FWidth, other.FHeight);
    if (PixelCount()) std::memcpy(FBits.get(), other.FBits.get(), PixelCount() * sizeof(uint32_t));
    return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept : FWidth(other.FWidth), FHeight(other.FHeight), FBits(std::move(other.FBits))
{
    other.FWidth = other.FHeight = 0;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept
{
    if (this == &other) return *this;
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FBits = std::move(other.FBits);
    other.FWidth = other.FHeight = 0;
    return *this;
}

void TBitmap::SetSize(int32_t width, int32_t height)
{
    SetSizeUninitialized(width, height);
    if (PixelCount()) std::memset(FBits.get(), 0, PixelCount() * sizeof(uint32_t));
}

void TBitmap::SetSizeUninitialized(int32_t width, int32_t height)
{
    CheckBitmapSize(width, height);
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (count != PixelCount() || !FBits) {
        // Allocate before touching the fields, so a failed allocation keeps the old picture.
        std::unique_ptr<uint32_t[], TFreeBits> bits(count ? AllocateBits(count) : nullptr);
        FBits = std::move(bits);
    }
    FWidth = width;
    FHeight = height;
}

void TBitmap::Clear()
{
    FBits.reset();
    FWidth = FHeight = 0;
}

void TBitmap::Fill(uint32_t word) { std::fill_n(FBits.get(), PixelCount(), word); }

bool operator==(const TBitmap& a, const TBitmap& b)
{
    if (a.FWidth != b.FWidth || a.FHeight != b.FHeight) return false;
    return a.PixelCount() == 0 || std::memcmp(a.FBits.get(), b.FBits.get(), a.PixelCount() * 4) == 0;
}

void DrawBitmap(TBitmap& dst, int32_t x, int32_t y, const TBitmap& src)
{
    const TRect area = IntersectRect(TRect{0, 0, dst.Width(), dst.Height()},
                                     TRect{x, y, x + src.Width(), y + src.Height()});
    if (area.IsEmpty()) return;
    for (int32_t row = area.Top; row < area.Bottom; ++row)
        std::memcpy(dst.ScanLine(row) + area.Left, src.ScanLine(row - y) + (area.Left - x),
                    std::size_t(area.Width()) * sizeof(uint32_t));
}

}  // namespace velmora
