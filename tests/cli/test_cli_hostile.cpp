// The command-line tool given hostile and damaged files, and made to fail
// while writing: it exits 1 with one plain line, within a bounded amount of
// memory, and never leaves a partial file or loses an existing one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "../core/HostileFixtures.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"
#include "codec/PictureWriter.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"

// Sanitizer runtimes reserve terabytes of address space, so the address
// space limit is left out when the tool is built with one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

namespace velmora {
namespace {

using namespace test;

#ifdef VELMORA_SANITIZED
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
// Enough for the tool and any picture these tests make; far below what a
// header taken at its word could ask for.
constexpr const char* kAddressSpaceKb = "2000000";

std::string MemoryLimit() { return kLimitAddressSpace ? std::string("ulimit -v ") + kAddressSpaceKb : ""; }

// Exit 1 and exactly one line "velmora-cli: MESSAGE" naming the problem.
void ExpectOneLineFailure(const TCliRun& run, const char* part)
{
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Err.rfind("velmora-cli: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(part), std::string::npos) << "wanted '" << part << "' in: " << run.Err;
    const std::string prefix = "velmora-cli: ";
    if (run.Err.size() > prefix.size()) {
        EXPECT_EQ(UnclearMessageReason(run.Err.substr(prefix.size())), "") << run.Err;
    }
}

// ---- the hostile-file table through the tool ----------------------------------------------

class CliHostileFile : public ::testing::TestWithParam<THostileFile> {};

// A smaller make of each file over an existing output: opening fails, or the
// Exif patch fails, or the output is replaced by a whole new file.
TEST_P(CliHostileFile, ExitsCleanlyAndKeepsAnExistingOutput)
{
    const THostileFile& row = GetParam();
    if (row.Kind == THostileKind::Unreadable && RunningAsRoot())
        GTEST_SKIP() << "running as root: chmod 000 does not stop root from reading the file";
    TempDir scratch, dir;
    const std::string input = MakeHostileFile(dir, row);
    const std::string output = dir.File("out.jpg");
    WriteBytes(output, {1, 2, 3});
    const auto namesBefore = FolderNames(dir.Path());

    const TCliRun run = RunCli(scratch, {"zoom", input, output, "--size", "8"}, MemoryLimit());

    EXPECT_EQ(FolderNames(dir.Path()), namesBefore);
    const char* error = row.OpenError ? row.OpenError : row.SaveError;
    if (error) {
        ExpectOneLineFailure(run, error);
        EXPECT_EQ(ReadBytes(output), (TBytes{1, 2, 3}));
    } else {
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const TBitmap saved = LoadPictureFile(output);
        EXPECT_EQ(std::max(saved.Width(), saved.Height()), 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliHostileFile, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- failures while writing -------------------------------------------------------------

class CliWriteFailure : public ::testing::Test {
protected:
    TempDir Scratch, Dir;
    std::string Input = Dir.File("photo.jpg");
    TBytes Existing = Filler(300, 11);
    void SetUp() override { WriteBytes(Input, CameraPhoto()); }
};

// The file size limit strikes half way through the output (as a full disk
// would): the tool reports it, removes its temporary file, and the old
// output stays as it was.
TEST_F(CliWriteFailure, FileSizeLimitKeepsTheExistingOutput)
{
    const std::string output = Dir.File("out.jpg");
    WriteBytes(output, Existing);
    const TCliRun run = RunCli(Scratch, {"zoom", Input, output}, "ulimit -f 8");
    ExpectOneLineFailure(run, "File too large");
    EXPECT_EQ(ReadBytes(output), Existing);
    EXPECT_EQ(FolderNames(Dir.Path()), (std::vector<std::string>{"out.jpg", "photo.jpg"}));
}

TEST_F(CliWriteFailure, FullDiskKeepsTheExistingOutput)
{
    const TSmallTmpfs disk(Dir.File("disk"), "32k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const std::string output = Dir.File("disk/out.jpg");
    WriteBytes(output, Filler(20000, 3));
    const TBytes before = ReadBytes(output);
    const TCliRun run = RunCli(Scratch, {"zoom", Input, output});
    ExpectOneLineFailure(run, "No space left on device");
    EXPECT_EQ(ReadBytes(output), before);
    EXPECT_EQ(FolderNames(Dir.File("disk")), std::vector<std::string>{"out.jpg"});
}

TEST_F(CliWriteFailure, ReadOnlyFolderKeepsTheExistingOutput)
{
    if (RunningAsRoot()) GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    std::filesystem::create_directory(Dir.File("locked"));
    const std::string output = Dir.File("locked/out.jpg");
    WriteBytes(output, Existing);
    chmod(Dir.File("locked").c_str(), 0555);
    const TCliRun run = RunCli(Scratch, {"zoom", Input, output});
    chmod(Dir.File("locked").c_str(), 0755);
    ExpectOneLineFailure(run, "Permission denied");
    EXPECT_EQ(ReadBytes(output), Existing);
    EXPECT_EQ(FolderNames(Dir.File("locked")), std::vector<std::string>{"out.jpg"});
}

// `velmora-cli zoom a.jpg a.jpg --overwrite`: the input is read whole before
// the output replaces it, at full size (the Exif block byte for byte) and
// smaller (sizes patched); a run that fails on its own input leaves that
// input alone.
TEST_F(CliWriteFailure, OutputOverTheInputWorks)
{
    // A photo without an Exif thumbnail (a saved file gets one of the result).
    WriteBytes(Input, ReadBytes(PhotoPath("Nikon_D1X.jpg")));
    TMemoryStream store;
    ASSERT_TRUE(ReadJpegSegment(store, Input, 0xE1));
    const TBitmap source = LoadPictureFile(Input);

    const TCliRun full = RunCli(Scratch, {"zoom", Input, Input, "--overwrite"});
    ASSERT_EQ(full.ExitCode, 0) << full.Err;
    TMemoryStream fullStore;
    ASSERT_TRUE(ReadJpegSegment(fullStore, Input, 0xE1));
    EXPECT_EQ(fullStore.Bytes(), store.Bytes());
    const TBitmap fullPicture = LoadPictureFile(Input);
    EXPECT_EQ(fullPicture.Width(), source.Width());
    EXPECT_EQ(fullPicture.Height(), source.Height());

    const int32_t half = std::max(source.Width(), source.Height()) / 2;
    const TCliRun smaller = RunCli(Scratch, {"zoom", Input, Input, "--size", std::to_string(half), "--overwrite"});
    ASSERT_EQ(smaller.ExitCode, 0) << smaller.Err;
    const TBitmap smallPicture = LoadPictureFile(Input);
    EXPECT_EQ(smallPicture.Width(), source.Width() / 2);
    EXPECT_EQ(smallPicture.Height(), (source.Height() + 1) / 2);  // 391 / 2 rounds up
    TMemoryStream smallStore;
    ASSERT_TRUE(ReadJpegSegment(smallStore, Input, 0xE1));
    TMemoryStream expected;
    expected.Assign(store.Memory(), store.SizeBytes());
    ASSERT_TRUE(TExifInfo().PatchDimensions(expected, smallPicture.Width(), smallPicture.Height()));
    EXPECT_EQ(smallStore.Bytes(), expected.Bytes());
    EXPECT_EQ(FolderNames(Dir.Path()), std::vector<std::string>{"photo.jpg"});

    // A damaged input named as its own output.
    const TBytes photo = CameraPhoto();
    const TBytes cut = Slice(photo, 0, photo.size() / 2);
    const std::string damaged = Dir.File("cut.jpg");
    WriteBytes(damaged, cut);
    const TCliRun failed = RunCli(Scratch, {"zoom", damaged, damaged, "--overwrite"});
    ExpectOneLineFailure(failed, "Premature end of JPEG file");
    EXPECT_EQ(ReadBytes(damaged), cut);
}

// ---- outputs that are inputs, devices, FIFOs and standard output --------------------------

class CliOutputKinds : public ::testing::Test {
protected:
    TempDir Scratch, Dir;
    std::string Input = Dir.File("small.bmp");
    TBytes Original = WriteBmp(GradientPicture(48, 32));
    void SetUp() override { WriteBytes(Input, Original); }
    // The bytes a plain run writes to a new file, to compare the others with.
    TBytes PlainRun()
    {
        const std::string plain = Scratch.File("plain.bmp");
        const TCliRun run = RunCli(Scratch, {"zoom", Input, plain, "--quiet"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return ReadBytes(plain);
    }
    // Runs a shell line with the tool's path in $CLI; its exit status.
    int Shell(const std::string& line)
    {
        const std::string command = "CLI=" + ShellQuote(VELMORA_CLI_PATH) + "; " + line;
        const int status = std::system(("sh -c " + ShellQuote(command)).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The same file under any name (itself, "./", a hard link, a symbolic link)
// is refused without --overwrite and left as it was; so is an --output-dir
// that is the inputs' own folder, file by file, the rest going on.
TEST_F(CliOutputKinds, AnOutputThatIsAnInputIsRefusedWithoutOverwrite)
{
    ASSERT_EQ(link(Input.c_str(), Dir.File("hard.bmp").c_str()), 0);
    std::filesystem::create_symlink(Input, Dir.File("soft.bmp"));
    for (const std::string& output : {Input, Dir.File("./small.bmp"), Dir.File("hard.bmp"), Dir.File("soft.bmp")}) {
        const TCliRun run = RunCli(Scratch, {"zoom", Input, output});
        ExpectOneLineFailure(run, "is the input itself; --overwrite replaces it");
        EXPECT_EQ(ReadBytes(Input), Original) << output;
    }

    // Into the inputs' folder: small.bmp would be replaced, other.png makes a
    // new other.png... which is the second input: both refused, exit 1.
    const std::string other = Dir.File("other.png");
    WriteBytes(other, EncodePicture(GradientPicture(20, 10), TPictureFormat::Png));
    const TBytes otherBytes = ReadBytes(other);
    const TCliRun folder = RunCli(Scratch, {"zoom", "--output-dir", Dir.Path().string(), Input, other});
    EXPECT_EQ(folder.ExitCode, 1) << folder.Err;
    EXPECT_EQ(std::count(folder.Err.begin(), folder.Err.end(), '\n'), 2) << folder.Err;
    EXPECT_NE(folder.Err.find(Dir.File("small.bmp") + " is the input itself"), std::string::npos) << folder.Err;
    EXPECT_EQ(ReadBytes(Input), Original);
    EXPECT_EQ(ReadBytes(other), otherBytes);
    // --format bmp turns other.png into other.bmp, no input: that one is made.
    const TCliRun oneMade = RunCli(Scratch,
                                   {"zoom", "--output-dir", Dir.Path().string(), "--format", "bmp", Input, other});
    EXPECT_EQ(oneMade.ExitCode, 1) << oneMade.Err;
    EXPECT_TRUE(std::filesystem::exists(Dir.File("other.bmp")));
    // A PNG input made as BMP into the folder where small.bmp is another input.
    WriteBytes(Dir.File("small.png"), otherBytes);
    const TCliRun another = RunCli(
        Scratch, {"zoom", "--output-dir", Dir.Path().string(), "--format", "bmp", Dir.File("small.png"), Input});
    EXPECT_NE(another.Err.find(Dir.File("small.bmp") + " is one of the inputs"), std::string::npos) << another.Err;
    EXPECT_EQ(ReadBytes(Input), Original);

    // --overwrite lets it go: the input becomes its burst.
    const TBytes made = PlainRun();
    const TCliRun allowed = RunCli(Scratch,
                                   {"zoom", "--output-dir", Dir.Path().string(), "--overwrite", "--quiet", Input});
    EXPECT_EQ(allowed.ExitCode, 0) << allowed.Err;
    EXPECT_EQ(ReadBytes(Input), made);
}

// A device is written, never renamed over. As root the old rename replaced
// /dev/null with a plain file; a node of our own and /dev/null itself are
// checked, and /dev/null is put back should it ever be broken again.
TEST_F(CliOutputKinds, ADeviceStaysADevice)
{
    if (!RunningAsRoot()) GTEST_SKIP() << "only root can replace a device node";
    const std::string node = Dir.File("null");
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    for (const std::string& device : {node, std::string("/dev/null")}) {
        const TCliRun run = RunCli(Scratch, {"zoom", Input, device, "--format", "jpg"});
        struct stat info {};
        const bool stillDevice = stat(device.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
        if (!stillDevice && device == "/dev/null") {
            unlink("/dev/null");
            mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
            chmod("/dev/null", 0666);
        }
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_TRUE(stillDevice) << device << " is no longer a character device";
    }
    EXPECT_EQ(FolderNames(Dir.Path()), (std::vector<std::string>{"null", "small.bmp"}));
}

// A FIFO gets the picture through itself and stays a FIFO; its reader is a
// process of its own, which gives up after 20 s should no writer come.
TEST_F(CliOutputKinds, AFifoIsWrittenThroughAndStays)
{
    const std::string fifo = Dir.File("pipe.bmp"), got = Scratch.File("got.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int status = Shell("timeout 20 cat " + ShellQuote(fifo) + " > " + ShellQuote(got) + " & " + "\"$CLI\" zoom " +
                             ShellQuote(Input) + " " + ShellQuote(fifo) + " --quiet; rc=$?; wait; exit $rc");
    EXPECT_EQ(status, 0);
    struct stat info {};
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(ReadBytes(got), PlainRun());
}

// /dev/stdout into a pipe (once "No such file or directory") and into a file:
// the picture alone arrives, the timing line goes to stderr.
TEST_F(CliOutputKinds, DevStdoutIntoAPipeOrAFile)
{
    const TBytes expected = PlainRun();
    const std::string got = Scratch.File("got.bmp"), err = Scratch.File("err.txt");
    const std::string run = "\"$CLI\" zoom " + ShellQuote(Input) + " /dev/stdout --format bmp 2> " + ShellQuote(err);
    EXPECT_EQ(Shell("{ " + run + "; echo $? > " + ShellQuote(Scratch.File("rc")) + "; } | cat > " + ShellQuote(got)),
              0);
    EXPECT_EQ(ReadBytes(Scratch.File("rc")), (TBytes{'0', '\n'}));
    EXPECT_EQ(ReadBytes(got), expected);
    const TBytes line = ReadBytes(err);
    EXPECT_NE(std::string(line.begin(), line.end()).find(" sec (48 x 32)"), std::string::npos);

    EXPECT_EQ(Shell(run + " > " + ShellQuote(got)), 0);
    EXPECT_EQ(ReadBytes(got), expected);
}

}  // namespace
}  // namespace velmora
