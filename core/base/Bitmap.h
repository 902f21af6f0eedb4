// The picture type every part of Velmora works on: 32-bit words 0x00RRGGBB
// (blue in bits 0-7, green 8-15, red 16-23), row 0 at the top, rows reached
// in O(1) by index. The fourth byte is carried along and never interpreted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace velmora {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return TRect{left, top, right, bottom}; }

// Intersection; empty (0,0,0,0) when the two do not overlap.
TRect IntersectRect(const TRect& a, const TRect& b);
TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy);

// Largest picture any loader or make accepts. The per-side limit keeps every
// coordinate product of the kernel and the geometry far from 32-bit overflow;
// the pixel limit keeps one bitmap at 1 GiB.
constexpr int32_t kMaxBitmapSide = 65535;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

// Throws EFormatError when width x height is negative or beyond the limits.
void CheckBitmapSize(int64_t width, int64_t height);

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int32_t width, int32_t height);  // zero-filled
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

    // New size; the contents are zero. Checks the limits first.
    void SetSize(int32_t width, int32_t height);
    // New size without clearing: for callers that write every pixel at once.
    void SetSizeUninitialized(int32_t width, int32_t height);
    void Clear();  // empty (0 x 0)
    void Assign(const TBitmap& other) { *this = other; }
    void Fill(uint32_t word);

    uint32_t* ScanLine(int32_t y) { return FBits.get() + std::size_t(y) * std::size_t(FWidth); }
    const uint32_t* ScanLine(int32_t y) const { return FBits.get() + std::size_t(y) * std::size_t(FWidth); }
    uint32_t Pixel(int32_t x, int32_t y) const { return ScanLine(y)[x]; }
    uint32_t* Bits() { return FBits.get(); }
    const uint32_t* Bits() const { return FBits.get(); }
    std::size_t PixelCount() const { return std::size_t(FWidth) * std::size_t(FHeight); }

    friend bool operator==(const TBitmap& a, const TBitmap& b);

private:
    struct TFreeBits {
        void operator()(uint32_t* bits) const;
    };
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::unique_ptr<uint32_t[], TFreeBits> FBits;
};

// While one thread fills a fresh bitmap from the top down, maps its pages from
// the bottom up on another thread, so that two processors share the first
// touch of the memory: where the system backs memory lazily (a virtual
// machine, say) that touch costs more than decoding the picture. The mapper
// only asks the system to map pages and never writes the pixels, so it does not
// race with the filler. It does nothing for small bitmaps or where the system
// cannot map pages on request; the destructor stops it and waits.
class TPageMapper {
public:
    explicit TPageMapper(TBitmap& bitmap);
    ~TPageMapper();
    TPageMapper(const TPageMapper&) = delete;
    TPageMapper& operator=(const TPageMapper&) = delete;

    // The filler has reached row `rows`: the mapper stops short of it.
    void Filled(int32_t rows) { FFilledRows.store(rows, std::memory_order_relaxed); }

private:
    void Run(uint8_t* begin, std::size_t bytes, std::size_t rowBytes);
    std::atomic<int32_t> FFilledRows{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// Copies src into dst at (x, y), clipped to dst ("Draw at (x, y)").
void DrawBitmap(TBitmap& dst, int32_t x, int32_t y, const TBitmap& src);

inline uint32_t RgbWord(int r, int g, int b, int fourth = 0)
{
    return (uint32_t(fourth) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
inline int RedOf(uint32_t w) { return int((w >> 16) & 0xFF); }
inline int GreenOf(uint32_t w) { return int((w >> 8) & 0xFF); }
inline int BlueOf(uint32_t w) { return int(w & 0xFF); }

// count words as R, G, B bytes, the row the 8-bit RGB encoders take.
inline void WordsToRgbBytes(const uint32_t* words, std::size_t count, uint8_t* rgb)
{
    for (std::size_t i = 0; i < count; ++i, rgb += 3) {
        rgb[0] = uint8_t(RedOf(words[i]));
        rgb[1] = uint8_t(GreenOf(words[i]));
        rgb[2] = uint8_t(BlueOf(words[i]));
    }
}

}  // namespace velmora
