// Byte streams: the memory stream that holds the segment store and encoder
// output, and a file stream. An exact-count read past the end throws
// EReadError; nothing ever reads outside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes count bytes or throws.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    // Moves the position; a position past the end is allowed (reads then return 0).
    // A negative resulting position throws EReadError. Returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

    // Exactly count bytes or EReadError ("stream read error").
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    // Copies exactly count bytes from source's position (EReadError when fewer
    // remain); count 0 copies the whole of source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(FData.size()); }

    std::size_t SizeBytes() const { return FData.size(); }
    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    void Clear();  // empty, position 0
    void SetSize(std::size_t size);
    void Assign(const void* data, std::size_t size);  // replaces contents, position 0

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum class TFileMode { OpenRead, Create };

class TFileStream : public TStream {
public:
    // OpenRead: existing file, read-only. Create: new or truncated file, write-only.
    // Throws EFileError naming the file and the system's reason.
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    // Flushes to the disk; throws EFileError on failure (disk full).
    void Flush();

private:
    std::FILE* FFile = nullptr;
    std::string FName;
    bool FWriting = false;
};

}  // namespace velmora
