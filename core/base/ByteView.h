// The one reader of outside bytes: a view of a block that knows its size and
// byte order and reads nothing outside it. Bounds are checked in the form
// that cannot overflow (size >= n && offset <= size - n), with 64-bit
// offsets, so an offset near 4G or a count near the block's size cannot wrap.
// Callers that treat a short block as "absent" ask Has first; every read is
// checked again and throws EReadError naming the block, so a mistake in a
// caller's own check is an error message, never a read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/Error.h"

namespace velmora {

enum class TByteOrder { Little, Big };

// Fixed-order loads from a pointer the caller has bounded (a chunk's length
// field, a BMP header already known to be whole).
inline uint16_t LoadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The writing side, for the headers and directories we write: value's low
// 16 or 32 bits at p in the order given; p must have room.
inline void StoreU16(uint8_t* p, uint32_t value, TByteOrder order)
{
    p[order == TByteOrder::Big ? 0 : 1] = uint8_t(value >> 8);
    p[order == TByteOrder::Big ? 1 : 0] = uint8_t(value);
}
inline void StoreU32(uint8_t* p, uint32_t value, TByteOrder order)
{
    for (int i = 0; i < 4; ++i) p[order == TByteOrder::Big ? 3 - i : i] = uint8_t(value >> (8 * i));
}

class TByteView {
public:
    TByteView() = default;
    TByteView(const uint8_t* data, std::size_t size, TByteOrder order = TByteOrder::Big, const char* block = "block")
        : FData(data), FSize(size), FOrder(order), FBlock(block)
    {
    }

    const uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    TByteOrder Order() const { return FOrder; }
    const char* Block() const { return FBlock; }

    // n bytes at offset lie inside the view.
    bool Has(uint64_t offset, uint64_t n) const { return FSize >= n && offset <= FSize - n; }
    // Throws EReadError unless they do: "<block> is damaged: <what> at byte
    // <offset> runs past the end of the block (<size> bytes)".
    void Need(uint64_t offset, uint64_t n, const char* what) const
    {
        if (!Has(offset, n))
            throw EReadError(std::string(FBlock) + " is damaged: " + what + " at byte " + std::to_string(offset) +
                             " runs past the end of the block (" + std::to_string(FSize) + " bytes)");
    }

    uint8_t U8(uint64_t at) const { return *Span(at, 1); }
    uint16_t U16(uint64_t at) const
    {
        const uint8_t* p = Span(at, 2);
        return FOrder == TByteOrder::Big ? LoadBe16(p) : LoadLe16(p);
    }
    uint32_t U32(uint64_t at) const
    {
        const uint8_t* p = Span(at, 4);
        return FOrder == TByteOrder::Big ? LoadBe32(p) : LoadLe32(p);
    }
    // An unsigned number of 0..8 bytes in the view's order.
    uint64_t UInt(uint64_t at, int bytes) const
    {
        const uint8_t* p = Span(at, uint64_t(bytes));
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t(p[i]) << (8 * (FOrder == TByteOrder::Big ? bytes - 1 - i : i));
        return value;
    }
    // The four bytes at offset spell type ("meta", "IHDR").
    bool Is(uint64_t at, const char* type) const { return Has(at, 4) && std::memcmp(FData + at, type, 4) == 0; }
    // n bytes at offset, checked.
    const uint8_t* Span(uint64_t at, uint64_t n) const
    {
        Need(at, n, "a value");
        return FData + at;
    }

private:
    const uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    TByteOrder FOrder = TByteOrder::Big;
    const char* FBlock = "block";
};

}  // namespace velmora
