// Hostile and damaged inputs through the paths a user takes: Open (picture
// loader, then the segment copier filling the store), Paste (the packed-DIB
// reader), and Save (encoder, Exif patch, atomic write). Whatever the input,
// the answer is a picture or one of our errors with a plain message, nothing
// already held changes, and no file is lost or left half written.
//
// Also replays every input the fuzzers ever crashed on (tests/regressions/)
// and their seeds through the fuzz targets' own entry points.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "HostileFixtures.h"
#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"
#include "codec/ResultWriter.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"
#include "metadata/SegmentStore.h"

// The fuzz targets' entry points, each under its own name, so that a kept
// crash replays through exactly the code and the checks that found it.
#define LLVMFuzzerTestOneInput FuzzDibOneInput
#include "../../fuzz/fuzz_dib.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzExifOneInput
#include "../../fuzz/fuzz_exif.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzExifPatchesOneInput
#include "../../fuzz/fuzz_exif_patches.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzSegmentStoreOneInput
#include "../../fuzz/fuzz_segment_store.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzJpegDecodeOneInput
#include "../../fuzz/fuzz_jpeg_decode.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzSegmentReadOneInput
#include "../../fuzz/fuzz_segment_read.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzSegmentWriteOneInput
#include "../../fuzz/fuzz_segment_write.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzPngOneInput
#include "../../fuzz/fuzz_png.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzTiffOneInput
#include "../../fuzz/fuzz_tiff.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzWebpOneInput
#include "../../fuzz/fuzz_webp.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzHeifOneInput
#include "../../fuzz/fuzz_heif.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput FuzzPictureLoaderOneInput
#include "../../fuzz/fuzz_picture_loader.cpp"
#undef LLVMFuzzerTestOneInput

namespace velmora {
namespace {

using namespace test;

// Runs a call; gives "" when it returns, else the message of the error it
// raised. Only our own errors may come out: anything else is a fault here
// (and its text would be library jargon in the window's message box).
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
        return "";
    } catch (const EVelmoraError& error) {
        const std::string message = error.what();
        EXPECT_EQ(UnclearMessageReason(message), "") << message;
        return message.empty() ? "(empty message)" : message;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not one of our errors: " << error.what();
        return std::string("foreign exception: ") + error.what();
    }
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TResultFileOptions SaveOptions(int32_t sourceWidth, int32_t sourceHeight)
{
    TResultFileOptions options;
    options.Quality = 90;
    options.SourceWidth = sourceWidth;
    options.SourceHeight = sourceHeight;
    return options;
}

// ---- one table of hostile files through every door -----------------------------------

class HostileFile : public ::testing::TestWithParam<THostileFile> {};

TEST_P(HostileFile, GetsAClearAnswerAndChangesNothingHeld)
{
    const THostileFile& row = GetParam();
    if (row.Kind == THostileKind::Unreadable && RunningAsRoot())
        GTEST_SKIP() << "running as root: chmod 000 does not stop root from reading the file";
    TempDir dir;
    const std::string path = MakeHostileFile(dir, row);

    // Open: the held picture is replaced only by a whole new one.
    const TBitmap heldBefore = NoisePicture(7, 5, 3);
    TBitmap held = heldBefore;
    const std::string openError = ErrorOf([&] { held = LoadPictureFile(path); });
    if (row.OpenError) {
        EXPECT_TRUE(Contains(openError, row.OpenError)) << "open: '" << openError << "'";
        EXPECT_TRUE(held == heldBefore);
    } else {
        EXPECT_EQ(openError, "");
        EXPECT_EQ(held.Width(), kHostileWidth);
        EXPECT_EQ(held.Height(), kHostileHeight);
    }

    // The segment copier runs on the same file whatever the loader said: it
    // returns or raises one of our errors, and never takes more than the file holds.
    TSegmentStore store;
    std::string copyError = ErrorOf([&] { store = ReadSegmentStoreFile(path); });
    if (row.Kind != THostileKind::Bytes) {
        EXPECT_NE(copyError, "");
    } else {
        std::size_t taken = 0;
        for (const TJpegSegment& segment : store.Segments()) taken += segment.Payload.size();
        EXPECT_LE(taken, std::filesystem::file_size(path));
    }

    // Paste: the same bytes as the clipboard's bitmap data.
    if (row.Dib) {
        const TBytes bytes = row.Make();
        ASSERT_GT(bytes.size(), 14u);
        TBitmap pasted = heldBefore;
        const std::string pasteError = ErrorOf([&] { pasted = ReadPackedDib(bytes.data() + 14, bytes.size() - 14); });
        EXPECT_TRUE(Contains(pasteError, row.OpenError)) << "paste: '" << pasteError << "'";
        EXPECT_TRUE(pasted == heldBefore);
    }

    if (!openError.empty() || !copyError.empty()) return;

    // Save a smaller result over an existing file: the sizes in the store's
    // Exif block are patched (in a copy), or the save fails before the disk
    // is touched.
    const TBitmap result = NoisePicture(kHostileWidth / 2, kHostileHeight / 2, 9);
    const TBitmap resultBefore = result;
    const TSegmentStore storeBefore = store;
    const std::string target = dir.File("saved.jpg");
    WriteBytes(target, {1, 2, 3});
    const auto namesBefore = FolderNames(dir.Path());
    const std::string saveError = ErrorOf(
        [&] { WriteResultFile(target, result, store, SaveOptions(held.Width(), held.Height())); });
    EXPECT_EQ(store, storeBefore);
    EXPECT_TRUE(result == resultBefore);
    EXPECT_EQ(FolderNames(dir.Path()), namesBefore);
    if (row.SaveError) {
        EXPECT_TRUE(Contains(saveError, row.SaveError)) << "save: '" << saveError << "'";
        EXPECT_EQ(ReadBytes(target), (TBytes{1, 2, 3}));
    } else {
        ASSERT_EQ(saveError, "");
        const TBitmap saved = LoadPictureFile(target);
        EXPECT_EQ(saved.Width(), result.Width());
        EXPECT_EQ(saved.Height(), result.Height());
        const TSegmentStore savedStore = ReadSegmentStoreFile(target);
        EXPECT_EQ(savedStore.Segments().size(), store.Segments().size());
        if (store.Exif()) {
            ASSERT_NE(savedStore.Exif(), nullptr);
            // Patched in place; only a new thumbnail changes the block's length.
            if (!TExifInfo().HasThumbnail(StreamOf(store.Exif()->Payload))) {
                EXPECT_EQ(savedStore.Exif()->Payload.size(), store.Exif()->Payload.size());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return std::string(info.param.Name); });

// An APP1 whose length is below 2 ends the copier's walk (result False,
// nothing taken), while the picture itself loads: Save then writes the
// encoder's plain file.
TEST(HostileFileDetail, App1LengthBelowTwoGivesAnEmptyStore)
{
    const TBytes jpeg = JpegWithApp1(HostileExifBlock());
    TMemoryStream source = StreamOf(Join({kSoi, {0xFF, 0xE1, 0x00, 0x01}, Tail(jpeg, 2)}));
    TMemoryStream store;
    EXPECT_FALSE(ReadJpegSegmentFromStream(store, source, 0xE1));
    EXPECT_EQ(store.SizeBytes(), 0u);
}

// ---- kept fuzz inputs ------------------------------------------------------------------

struct TFuzzTarget {
    const char* Name;
    int (*Run)(const uint8_t*, size_t);
};

void PrintTo(const TFuzzTarget& target, std::ostream* os) { *os << target.Name; }

const TFuzzTarget kFuzzTargets[] = {
    {"fuzz_dib", FuzzDibOneInput},
    {"fuzz_exif", FuzzExifOneInput},
    {"fuzz_exif_patches", FuzzExifPatchesOneInput},
    {"fuzz_segment_store", FuzzSegmentStoreOneInput},
    {"fuzz_jpeg_decode", FuzzJpegDecodeOneInput},
    {"fuzz_segment_read", FuzzSegmentReadOneInput},
    {"fuzz_segment_write", FuzzSegmentWriteOneInput},
    {"fuzz_png", FuzzPngOneInput},
    {"fuzz_tiff", FuzzTiffOneInput},
    {"fuzz_webp", FuzzWebpOneInput},
    {"fuzz_heif", FuzzHeifOneInput},
    {"fuzz_picture_loader", FuzzPictureLoaderOneInput},
};

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// An overlay item (iovl) declaring a canvas of about 2 GB over a tiny
// picture: refused before the decoder allocates the canvas, as a grid is.
TEST(HostileHeif, OverlayCanvasFarLargerThanThePictureIsRefused)
{
    const std::string file = std::string(VELMORA_SOURCE_DIR) +
                             "/tests/regressions/fuzz_heif/overlay_canvas_of_2_gigabytes";
    const std::string error = ErrorOf([&] { LoadPictureFile(file); });
    EXPECT_NE(error.find("far larger"), std::string::npos) << error;
}

class KeptFuzzInputs : public ::testing::TestWithParam<TFuzzTarget> {};

// Every crash a fuzzer found is kept under tests/regressions/<target>/ and
// replayed here (with the seeds): a clean error or a picture, never a crash,
// a sanitizer report or one of the target's failed checks.
TEST_P(KeptFuzzInputs, ReplayWithoutACrash)
{
    const std::string source = VELMORA_SOURCE_DIR;
    std::vector<std::filesystem::path> files = FilesIn(source + "/tests/regressions/" + GetParam().Name);
    const std::vector<std::filesystem::path> seeds = FilesIn(source + "/fuzz/seeds/" + GetParam().Name);
    files.insert(files.end(), seeds.begin(), seeds.end());
    if (files.empty()) GTEST_SKIP() << "no kept inputs for " << GetParam().Name;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const TBytes bytes = ReadBytes(file.string());
        EXPECT_EQ(GetParam().Run(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, KeptFuzzInputs, ::testing::ValuesIn(kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- saving never loses data -------------------------------------------------------------

// An existing file at the target, and what must still be there after a failed save.
struct TExistingTarget {
    std::string Path;
    TBytes Bytes;
    TExistingTarget(const std::string& path, std::size_t size) : Path(path), Bytes(Filler(size, 11))
    {
        WriteBytes(Path, Bytes);
    }
};

// The encoder refuses (libjpeg's limit is 65500 per side, ours 65535): the
// old file stays, no temporary is left.
TEST(SaveNeverLosesData, EncoderFailureKeepsTheExistingFile)
{
    TempDir dir;
    const TExistingTarget existing(dir.File("photo.jpg"), 300);
    const std::string error = ErrorOf(
        [&] { WriteResultFile(existing.Path, TBitmap(65501, 1), TSegmentStore(), SaveOptions(65501, 1)); });
    EXPECT_TRUE(Contains(error, "65500")) << error;
    EXPECT_EQ(ReadBytes(existing.Path), existing.Bytes);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

// A disk that fills up half way through the new file.
TEST(SaveNeverLosesData, FullDiskKeepsTheExistingFileAndLeavesNoTemporary)
{
    TempDir dir;
    const TSmallTmpfs disk(dir.File("disk"), "32k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    const TExistingTarget existing(dir.File("disk/photo.jpg"), 20000);
    // Noise hardly compresses: far more than the 12 KB left.
    const TBitmap result = NoisePicture(200, 200, 4);
    ASSERT_GT(EncodeJpeg(result, 90).size(), 32u * 1024);
    const std::string error = ErrorOf(
        [&] { WriteResultFile(existing.Path, result, TSegmentStore(), SaveOptions(200, 200)); });
    EXPECT_TRUE(Contains(error, "No space left on device")) << error;
    EXPECT_TRUE(Contains(error, existing.Path)) << error;
    EXPECT_EQ(ReadBytes(existing.Path), existing.Bytes);
    EXPECT_EQ(FolderNames(dir.File("disk")), std::vector<std::string>{"photo.jpg"});

    // With room again the same save goes through.
    std::filesystem::remove(existing.Path);
    EXPECT_EQ(ErrorOf([&] {
                  WriteResultFile(dir.File("disk/small.jpg"), NoisePicture(20, 20), TSegmentStore(),
                                  SaveOptions(20, 20));
              }),
              "");
}

TEST(SaveNeverLosesData, ReadOnlyFolderKeepsTheExistingFile)
{
    if (RunningAsRoot()) GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    TempDir dir;
    std::filesystem::create_directory(dir.File("locked"));
    const TExistingTarget existing(dir.File("locked/photo.jpg"), 300);
    chmod(dir.File("locked").c_str(), 0555);
    const std::string error = ErrorOf(
        [&] { WriteResultFile(existing.Path, NoisePicture(8, 8), TSegmentStore(), SaveOptions(8, 8)); });
    chmod(dir.File("locked").c_str(), 0755);
    EXPECT_TRUE(Contains(error, "Permission denied")) << error;
    EXPECT_EQ(ReadBytes(existing.Path), existing.Bytes);
    EXPECT_EQ(FolderNames(dir.File("locked")), std::vector<std::string>{"photo.jpg"});
}

// A name of 250 bytes is valid; the temporary beside it must still fit the
// 255-byte limit of a name.
TEST(SaveNeverLosesData, LongestFileNamesSave)
{
    TempDir dir;
    const std::string path = dir.File(std::string(251, 'n') + ".jpg");
    EXPECT_EQ(ErrorOf([&] { WriteResultFile(path, NoisePicture(8, 8), TSegmentStore(), SaveOptions(8, 8)); }), "");
    EXPECT_EQ(LoadPictureFile(path).Width(), 8);
    EXPECT_EQ(FolderNames(dir.Path()).size(), 1u);
}

// Open a camera photo, make a smaller result, save it over the file that was
// opened: the file is replaced whole, with its own Exif block carried over and
// the sizes patched.
TEST(SaveNeverLosesData, SavingOverTheOpenedFileWorks)
{
    TempDir dir;
    const std::string path = dir.File("photo.jpg");
    WriteBytes(path, CameraPhoto());
    const TLoadedPicture source = LoadPicture(path);
    const TSegmentStore store = SegmentStoreOf(source);
    ASSERT_NE(store.Exif(), nullptr);

    const TBitmap result = GradientPicture(source.Bitmap.Width() / 2, source.Bitmap.Height() / 2);
    WriteResultFile(path, result, store, SaveOptions(source.Bitmap.Width(), source.Bitmap.Height()));

    const TBitmap saved = LoadPictureFile(path);
    EXPECT_EQ(saved.Width(), result.Width());
    EXPECT_EQ(saved.Height(), result.Height());
    const TSegmentStore savedStore = ReadSegmentStoreFile(path);
    ASSERT_NE(savedStore.Exif(), nullptr);
    EXPECT_EQ(
        savedStore.Exif()->Payload,
        PatchExifForResult(*store.Exif(), result, store, SaveOptions(source.Bitmap.Width(), source.Bitmap.Height())));
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace velmora
