/*
 * Checks the memory and file streams, the whole-file read and the atomic write by exact bytes,
 * positions and error texts. Stream cases load literal bytes, drive the stream and compare what is
 * left. File cases work in a TempDir of their own, so a folder listing shows exactly what a write
 * left behind. The umask, the file size limit and the SIGXFSZ handler belong to the whole process,
 * so tests that change them put them back before their first check.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "TestSupport.h"
#include "base/Error.h"
#include "base/SafeFile.h"
#include "base/Streams.h"

namespace velmora {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Bytes = std::vector<uint8_t>;

TMemoryStream StreamOf(const Bytes& bytes)
{
    TMemoryStream stream;
    stream.Assign(bytes.data(), bytes.size());
    return stream;
}

// Directory iteration has no defined order, so the names are sorted before they are compared with
// a literal list. The listing is one level deep, so a subfolder needs a call of its own.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- memory stream ------------------------------------------------------------

TEST(MemoryStream, SeekPastEndReadsNothingAndWriteFillsTheGapWithZeros)
{
    TMemoryStream stream = StreamOf({1, 2, 3});
    // Seeking past the end is allowed and adds nothing by itself; the write does. With 3 bytes and
    // a write at offset 10, offsets 3 to 9 become seven zeros, the size 11 and the position 11.
    EXPECT_EQ(stream.Seek(10, TSeekOrigin::Beginning), 10);
    uint8_t byte = 0xAA;
    EXPECT_EQ(stream.Read(&byte, 1), 0u);
    const uint8_t nine = 9;
    stream.Write(&nine, 1);
    EXPECT_EQ(stream.Bytes(), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(stream.Position(), 11);
}

TEST(MemoryStream, SeekBeforeStartOrOverflowingThrowsAndKeepsPosition)
{
    TMemoryStream stream = StreamOf({1, 2, 3});
    stream.SetPosition(2);
    // From position 2 this would land on -1; the next seek adds INT64_MAX to a size of 3, which
    // does not fit in 64 bits. Neither may move the position.
    EXPECT_THROW(stream.Seek(-3, TSeekOrigin::Current), EReadError);
    EXPECT_THROW(stream.Seek(INT64_MAX, TSeekOrigin::End), EReadError);
    EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryStream, ReadBufferPastTheEndThrowsReadError)
{
    TMemoryStream stream = StreamOf({1, 2, 3});
    uint8_t buffer[4];
    try {
        // Unlike Read, which returns a short count at the end, ReadBuffer delivers the full count
        // or throws.
        stream.ReadBuffer(buffer, 4);
        FAIL() << "no error";
    } catch (const EReadError& error) {
        EXPECT_NE(std::string(error.what()).find("stream read error"), std::string::npos);
    }
}

TEST(MemoryStream, CopyFromZeroCopiesTheWholeSourceFromItsStart)
{
    TMemoryStream source = StreamOf({1, 2, 3, 4});
    // Leaves one byte ahead, so the result of 4 shows that a count of 0 rewinds the source instead
    // of copying the rest.
    source.SetPosition(3);
    TMemoryStream dest = StreamOf({9});
    dest.SetPosition(1);
    EXPECT_EQ(dest.CopyFrom(source, 0), 4);
    EXPECT_EQ(dest.Bytes(), (Bytes{9, 1, 2, 3, 4}));
}

TEST(MemoryStream, CopyFromMoreThanRemainsThrowsAndWritesNothing)
{
    TMemoryStream source = StreamOf(Bytes(100000, 7));
    source.SetPosition(10);
    TMemoryStream dest = StreamOf({5, 5});
    // From position 10, 99990 bytes remain, so this asks for one too many. The source is not
    // repositioned before the next copy, which therefore also needs the failed call not to have
    // moved it forward.
    EXPECT_THROW(dest.CopyFrom(source, 99991), EReadError);
    EXPECT_EQ(dest.Bytes(), (Bytes{5, 5}));
    // Exactly what remains is fine, across several internal chunks.
    dest.Seek(0, TSeekOrigin::End);
    EXPECT_EQ(dest.CopyFrom(source, 99990), 99990);
    EXPECT_EQ(dest.SizeBytes(), 99992u);
}

TEST(MemoryStream, SetSizeShrinksThePosition)
{
    TMemoryStream stream = StreamOf({1, 2, 3, 4});
    stream.SetPosition(4);
    // Shrinking pulls a position beyond the new end back to it, although a seek may go past the
    // end.
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

// ---- file stream ----------------------------------------------------------------

TEST(FileStream, WritesThenReadsBackAndSeeksPastTheEnd)
{
    TempDir dir;
    {
        // The inner block destroys the writer before the file is opened again for reading.
        TFileStream out(dir.File("a.bin"), TFileMode::Create);
        out.WriteBuffer("hello", 5);
        EXPECT_EQ(out.Size(), 5);
        out.Flush();
    }
    TFileStream in(dir.File("a.bin"), TFileMode::OpenRead);
    EXPECT_EQ(in.Size(), 5);
    in.Seek(3, TSeekOrigin::Beginning);
    char two[2];
    in.ReadBuffer(two, 2);
    EXPECT_EQ(std::string(two, 2), "lo");
    // The two bytes read from offset 3 left the position at 5, hence 105.
    EXPECT_EQ(in.Seek(100, TSeekOrigin::Current), 105);
    EXPECT_EQ(in.Read(two, 1), 0u);
    in.SetPosition(0);  // reading works again after the end was hit
    EXPECT_EQ(in.Read(two, 1), 1u);
    EXPECT_EQ(two[0], 'h');
}

TEST(FileStream, OpenErrorsNameTheFileAndTheReason)
{
    TempDir dir;
    struct Case {
        std::string path;
        std::string reason;
    };
    // A folder needs its own check: on Linux a directory can be opened read-only, and only reading
    // from it fails.
    const Case cases[] = {
        {dir.File("missing.jpg"), "No such file"},
        {dir.Path().string(), "folder"},
    };
    for (const Case& c : cases) {
        try {
            TFileStream stream(c.path, TFileMode::OpenRead);
            ADD_FAILURE() << c.path << " opened";
        } catch (const EFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// ---- whole-file reads ---------------------------------------------------------------

TEST(ReadWholeFile, ReadsAndRefusesFoldersMissingFilesAndOversizedFiles)
{
    TempDir dir;
    WriteBytes(dir.File("five.bin"), {1, 2, 3, 4, 5});
    EXPECT_EQ(ReadWholeFile(dir.File("five.bin")), (Bytes{1, 2, 3, 4, 5}));
    // The limit is inclusive: 5 bytes pass with a limit of 5 and are refused with 4.
    EXPECT_EQ(ReadWholeFile(dir.File("five.bin"), 5).size(), 5u);

    struct Case {
        std::string path;
        std::size_t limit;
        std::string message;
    };
    const Case cases[] = {
        {dir.File("five.bin"), 4, "larger than 4 bytes"},
        {dir.File("missing.bin"), kMaxInputFileBytes, "No such file"},
        {dir.Path().string(), kMaxInputFileBytes, "folder"},
    };
    for (const Case& c : cases) {
        try {
            ReadWholeFile(c.path, c.limit);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EFileError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// ---- atomic writes ------------------------------------------------------------------

TEST(WriteFileAtomically, CreatesAndReplacesLeavingNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir.File("out.jpg");
    WriteFileAtomically(target, Bytes{1, 2, 3});
    EXPECT_EQ(ReadBytes(target), (Bytes{1, 2, 3}));
    WriteFileAtomically(target, Bytes{});
    EXPECT_TRUE(ReadBytes(target).empty());
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.jpg"});
}

TEST(WriteFileAtomically, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode)
{
    TempDir dir;
    // With this mask a new file asked for as 0666 becomes 0640.
    const mode_t old = umask(027);
    WriteFileAtomically(dir.File("new.jpg"), Bytes{1});
    umask(old);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("new.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    WriteBytes(dir.File("kept.jpg"), {1});
    // Common masks such as 022 or 027 give 0644 or 0640, so finding 0604 afterwards shows the mode
    // was taken from the replaced file.
    chmod(dir.File("kept.jpg").c_str(), 0604);
    WriteFileAtomically(dir.File("kept.jpg"), Bytes{2});
    ASSERT_EQ(stat(dir.File("kept.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
}

// A write that fails half way (here: the file size limit, as a full disk
// would) removes its temporary file and leaves the old file as it was.
TEST(WriteFileAtomically, FailedWriteKeepsTheExistingFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string target = dir.File("photo.jpg");
    WriteBytes(target, {7, 7, 7});

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; ignored, the write fails with EFBIG, whose text is
    // "File too large".
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so the process may raise it again without privileges. The 5000
    // bytes written below cannot fit in 1000.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    try {
        WriteFileAtomically(target, Bytes(5000, 1));
    } catch (const EFileError& error) {
        message = error.what();
    }
    // The limit covers test output sent to a file as well, so it is lifted before a failing check
    // could print.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(target), (Bytes{7, 7, 7}));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

TEST(WriteFileAtomically, RefusesFoldersAndMissingFolders)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "sub.jpg");
    // An existing folder, a missing parent and a trailing slash each have to fail without leaving
    // a temporary file, either beside the target or inside sub.jpg.
    EXPECT_THROW(WriteFileAtomically(dir.File("sub.jpg"), Bytes{1}), EFileError);
    EXPECT_THROW(WriteFileAtomically(dir.File("nowhere/x.jpg"), Bytes{1}), EFileError);
    EXPECT_THROW(WriteFileAtomically(dir.File("x") + "/", Bytes{1}), EFileError);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"sub.jpg"});
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "sub.jpg"));
}

TEST(WriteFileAtomically, WritesThroughSymbolicLinksAndKeepsThem)
{
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir.Path() / "albums");
    WriteBytes(dir.File("albums/photo.jpg"), {7});
    chmod(dir.File("albums/photo.jpg").c_str(), 0604);
    // A relative target counts from the folder holding the link, not from the working directory.
    // The chain adds a second hop through an absolute path.
    fs::create_symlink("albums/photo.jpg", dir.Path() / "relative.jpg");
    fs::create_symlink(dir.Path() / "relative.jpg", dir.Path() / "chain.jpg");
    fs::create_symlink("albums/new.jpg", dir.Path() / "dangling.jpg");
    // Creating a link does not check its target, so the loop can be built before its other half
    // exists.
    fs::create_symlink("loop-b.jpg", dir.Path() / "loop-a.jpg");
    fs::create_symlink("loop-a.jpg", dir.Path() / "loop-b.jpg");

    WriteFileAtomically(dir.File("relative.jpg"), Bytes{1});
    EXPECT_EQ(ReadBytes(dir.File("albums/photo.jpg")), Bytes{1});
    WriteFileAtomically(dir.File("chain.jpg"), Bytes{2});
    EXPECT_EQ(ReadBytes(dir.File("albums/photo.jpg")), Bytes{2});
    struct stat info {};
    ASSERT_EQ(stat(dir.File("albums/photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u) << "the file behind the link keeps its mode";
    // A link to nothing creates the file it names.
    WriteFileAtomically(dir.File("dangling.jpg"), Bytes{3});
    EXPECT_EQ(ReadBytes(dir.File("albums/new.jpg")), Bytes{3});
    for (const char* link : {"relative.jpg", "chain.jpg", "dangling.jpg"})
        EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;

    try {
        WriteFileAtomically(dir.File("loop-a.jpg"), Bytes{4});
        ADD_FAILURE() << "a loop of links was written";
    } catch (const EFileError& error) {
        EXPECT_NE(std::string(error.what()).find("loop-a.jpg"), std::string::npos) << error.what();
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"albums", "chain.jpg", "dangling.jpg", "loop-a.jpg",
                                                                   "loop-b.jpg", "relative.jpg"}));
    // Both folders are listed because a temporary file could be left beside the link or beside its
    // target.
    EXPECT_EQ(FolderEntries(dir.Path() / "albums"), (std::vector<std::string>{"new.jpg", "photo.jpg"}));
}

TEST(FileExtensionLower, TakesTheTextFromTheLastDotAfterTheLastSeparator)
{
    // A dot in a folder name does not count. Unlike std::filesystem, a leading dot starts an
    // extension, so ".hidden" is returned whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/Photo.JPG", ".jpg"},
        {"photo.JpEg", ".jpeg"},
        {"x.tar.GZ", ".gz"},
        {"/a.b/noext", ""},
        {"noext", ""},
        {"dir/.hidden", ".hidden"},
        {"trailing.", "."},
        {"", ""},
        {"/a/b.BMP", ".bmp"},
    };
    for (const auto& [path, extension] : cases) EXPECT_EQ(FileExtensionLower(path), extension) << path;
}

}  // namespace
}  // namespace velmora
