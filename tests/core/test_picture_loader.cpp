/*
 * Checks picture loading from disk: the decoder is chosen from the file's bytes, failures come as
 * one of two exception types, and a JPEG may hand over a smaller view before the full result. Each
 * test builds its input in its own temporary directory or takes a stored photo, loads it through
 * LoadPicture or LoadPictureFile, and compares pixels, sizes or messages. Expected pixels come
 * from DecodeJpeg, from the source bitmap or from the external djpeg tool, depending on the case.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "base/Error.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"

namespace velmora {
namespace {

using namespace test;

// The first bytes choose the decoder, whatever the name says.
TEST(PictureLoader, ChoosesTheDecoderByContentWhateverTheName)
{
    TempDir dir;
    const TBitmap picture = NoisePicture(13, 9, 4);
    const TBytes jpeg = EncodeJpeg(picture, 90);
    // JPEG is lossy, so the expected pixels are those of the decoded bytes; the noise picture
    // itself would not match.
    const TBitmap fromJpeg = DecodeJpeg(jpeg.data(), jpeg.size());
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.png", "noextension", "f.bmp"}) {
        WriteBytes(dir.File(name), jpeg);
        const TLoadedPicture loaded = LoadPicture(dir.File(name));
        EXPECT_TRUE(loaded.Bitmap == fromJpeg) << name;
        EXPECT_EQ(loaded.Format, TPictureFormat::Jpeg) << name;
        EXPECT_TRUE(loaded.Metadata.Exif.empty() && loaded.Metadata.Icc.empty()) << "JPEG segments are read elsewhere";
    }
    TBitmap opaque = picture;
    // The loaded BMP is expected with the top byte of every pixel zero, so that byte is cleared
    // here and the three colour bytes are kept: 0xFF123456 becomes 0x00123456.
    for (std::size_t i = 0; i < opaque.PixelCount(); ++i) opaque.Bits()[i] &= 0x00FFFFFF;
    for (const char* name : {"e.bmp", "f.BMP", "bitmap.jpg"}) {
        WriteBytes(dir.File(name), WriteBmp(picture));
        EXPECT_TRUE(LoadPictureFile(dir.File(name)) == opaque) << name;
        EXPECT_EQ(LoadPicture(dir.File(name)).Format, TPictureFormat::Bmp) << name;
    }
}

TEST(PictureLoader, RefusesWhatIsNoPictureWithClearMessages)
{
    TempDir dir;
    WriteBytes(dir.File("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
    WriteBytes(dir.File("empty.bmp"), {});
    std::filesystem::create_directory(dir.Path() / "folder.jpg");
    struct Case {
        std::string path;
        std::string message;
        // Selects the exception type the case must raise: true for EFileError, false for
        // EFormatError. Each handler below checks it, so the right text in the wrong type still
        // fails.
        bool fileError;
    };
    const Case cases[] = {
        {dir.File("text.jpg"), "text.jpg is not a JPEG file, nor any other picture Velmora can open", false},
        {dir.File("empty.bmp"), "empty.bmp is empty", false},
        {dir.File("missing.jpg"), "No such file", true},
        {dir.File("folder.jpg"), "folder", true},
    };
    for (const Case& c : cases) {
        try {
            LoadPictureFile(c.path);
            // Reached only when the load returns normally; without it a file that loads would pass
            // unnoticed.
            ADD_FAILURE() << c.path << " loaded";
        } catch (const EFileError& error) {
            EXPECT_TRUE(c.fileError) << c.path << ": " << error.what();
            // A substring search, so the message may carry more text around the expected part.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        } catch (const EFormatError& error) {
            EXPECT_FALSE(c.fileError) << c.path << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(PictureLoader, CameraPhotosLoadAtFullSize)
{
    struct Case {
        const char* name;
        int32_t width, height;
    };
    // Some of these sizes are no multiple of the 8-pixel JPEG block: 391 rows are 48 blocks and 7
    // rows more, so the padding must be cut off to match.
    const Case cases[] = {{"Kodak_DC240.jpg", 640, 480}, {"Nikon_D1X.jpg", 600, 391}, {"no_exif.jpg", 438, 361}};
    for (const Case& c : cases) {
        const TBitmap picture = LoadPictureFile(PhotoPath(c.name));
        EXPECT_EQ(picture.Width(), c.width) << c.name;
        EXPECT_EQ(picture.Height(), c.height) << c.name;
    }
}

// The first look is djpeg's reduced decode turned upright as the picture is,
// with the whole picture's upright size; what the load returns is always the
// whole decode, the same as a load without a look. A look the minimum would
// make the whole picture, or a file of another format, gives none.
TEST(PictureLoader, TheFirstViewIsAReducedLookAndTheLoadStillGivesTheWholePicture)
{
    if (!HaveTool("djpeg") || !HaveTool("pnmflip")) GTEST_SKIP() << "djpeg or pnmflip not installed";
    TempDir dir;
    const TBytes plain = EncodeJpeg(NoisePicture(640, 400, 12), 88);
    // Orientation 6: the picture stands turned a quarter clockwise.
    const TBytes turned = Join({kSoi, Segment(0xE1, TExifBuilder(false).Build({{274, kShort, 1, 6}})), Tail(plain, 2)});
    struct Case {
        const char* Name;
        // Refers to the byte arrays above without copying them, so they must outlive the table.
        const TBytes& Bytes;
        const char* Flip;
        int32_t Width, Height;  // of the whole picture, upright
    };
    const Case cases[] = {{"plain.jpg", plain, "", 640, 400}, {"turned.jpg", turned, " | pnmflip -cw", 400, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(dir.File(c.Name), c.Bytes);
        int looks = 0;
        TFirstView look;
        const TLoadedPicture loaded = LoadPicture(
            dir.File(c.Name),
            [&](TFirstView view) {
                // Counting the calls shows a repeated view, which keeping the last one alone would
                // hide.
                ++looks;
                look = std::move(view);
            },
            100);  // 640 / 4 = 160 reaches it, 640 / 8 = 80 does not
        // Stops the test here, since without a view the comparisons below would run on a default
        // one.
        ASSERT_EQ(looks, 1);
        // These are the whole picture's sizes, not those of the small bitmap: the plain case
        // reports 640 by 400 while its view holds 160 by 100 pixels.
        EXPECT_EQ(look.Width, c.Width);
        EXPECT_EQ(look.Height, c.Height);
        int status = 0;
        const TBitmap reference = PictureOfPpm(
            RunCommand("djpeg -rgb -pnm -scale 1/4 '" + dir.File(c.Name) + "'" + c.Flip, &status));
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(look.Bitmap == reference);
        const TLoadedPicture whole = LoadPicture(dir.File(c.Name));
        EXPECT_EQ(loaded.Bitmap.Width(), c.Width);
        EXPECT_TRUE(loaded.Bitmap == whole.Bitmap);
        EXPECT_EQ(loaded.JpegSegments.size(), whole.JpegSegments.size());
    }
    WriteBytes(dir.File("bitmap.bmp"), WriteBmp(NoisePicture(640, 400, 13)));
    // For the JPEG, still in the directory from the loop above, even half size gives 640 / 2 =
    // 320, one short of 321. The BMP is as large as the JPEG that did give a view at 100, so its
    // format alone accounts for the missing one.
    for (const auto& [name, minimum] : {std::pair{"plain.jpg", 321}, std::pair{"bitmap.bmp", 100}}) {
        int looks = 0;
        const TLoadedPicture loaded = LoadPicture(
            dir.File(name), [&](TFirstView) { ++looks; }, minimum);
        EXPECT_EQ(looks, 0) << name;
        EXPECT_EQ(loaded.Bitmap.Width(), 640) << name;
    }
}

}  // namespace
}  // namespace velmora
