#include <gtest/gtest.h>

#include <filesystem>

#include "Bmp.h"
#include "Error.h"
#include "JpegCodec.h"
#include "JpegFixtures.h"
#include "PictureLoader.h"
#include "TestSupport.h"

namespace velmora {
namespace {

using namespace test;

TEST(PictureLoader, ChoosesTheDecoderByExtensionIgnoringCase)
{
    TempDir dir;
    const TBitmap picture = NoisePicture(13, 9, 4);
    const TBytes jpeg = EncodeJpeg(picture, 90);
    const TBitmap fromJpeg = DecodeJpeg(jpeg.data(), jpeg.size());
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.JpEg"}) {
        WriteBytes(dir.File(name), jpeg);
        EXPECT_TRUE(LoadPictureFile(dir.File(name)) == fromJpeg) << name;
    }
    TBitmap opaque = picture;
    for (std::size_t i = 0; i < opaque.PixelCount(); ++i) opaque.Bits()[i] &= 0x00FFFFFF;
    for (const char* name : {"e.bmp", "f.BMP"}) {
        WriteBytes(dir.File(name), WriteBmp(picture));
        EXPECT_TRUE(LoadPictureFile(dir.File(name)) == opaque) << name;
    }
}

// The content does not decide: a BMP named .jpg is a JPEG error, and a
// JPEG named .png is refused by name.
TEST(PictureLoader, RefusesOtherExtensionsAndWrongContentWithClearMessages)
{
    TempDir dir;
    const TBytes jpeg = SmallJpeg();
    WriteBytes(dir.File("photo.png"), jpeg);
    WriteBytes(dir.File("noextension"), jpeg);
    WriteBytes(dir.File("bitmap.jpg"), WriteBmp(NoisePicture(4, 4)));
    std::filesystem::create_directory(dir.Path() / "folder.jpg");
    struct Case {
        std::string path;
        std::string message;
        bool fileError;
    };
    const Case cases[] = {
        {dir.File("photo.png"), "unsupported picture format: .png", false},
        {dir.File("noextension"), "unsupported picture format", false},
        {dir.File("bitmap.jpg"), "Not a JPEG file", false},
        {dir.File("missing.jpg"), "No such file", true},
        {dir.File("folder.jpg"), "folder", true},
    };
    for (const Case& c : cases) {
        try {
            LoadPictureFile(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const EFileError& error) {
            EXPECT_TRUE(c.fileError) << c.path << ": " << error.what();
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
    const Case cases[] = {{"Kodak_DC240.jpg", 640, 480}, {"Nikon_D1X.jpg", 600, 391}, {"no_exif.jpg", 438, 361}};
    for (const Case& c : cases) {
        const TBitmap picture = LoadPictureFile(PhotoPath(c.name));
        EXPECT_EQ(picture.Width(), c.width) << c.name;
        EXPECT_EQ(picture.Height(), c.height) << c.name;
    }
}

}  // namespace
}  // namespace velmora
