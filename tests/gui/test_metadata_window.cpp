// Metadata through the window: a sideways phone photo opens upright, its
// saved file says Orientation 1 with sizes that match, also after a quarter
// turn; Shift+Paste keeps the last opened file's segments.
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include "../core/JpegFixtures.h"
#include "GuiTestSupport.h"
#include "codec/Bmp.h"
#include "metadata/MemExif.h"
#include "metadata/SegmentStore.h"

using namespace velmora;
using namespace velmora::test;

namespace {

class MetadataWindowTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        ShowForm();
    }

    // Makes at full size, saves, and gives the saved file's carried segments.
    TSegmentStore MakeAndSave()
    {
        Action("ActionBokeExecute")->trigger();
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        Form->SaveResultTo(QString::fromStdString(Out));
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        return ReadSegmentStoreFile(Out);
    }

    std::string Out = Dir.File("out.jpg");
};

int OrientationOf(const TSegmentStore& store)
{
    const std::vector<uint8_t>& exif = store.Exif()->Payload;
    return ReadExifOrientation(exif.data() + 6, exif.size() - 6);
}

TEST_F(MetadataWindowTest, SidewaysPhotoOpensUprightAndSavesUpright)
{
    Form->LoadPicture(QString::fromStdString(PhotoPath("Samsung_GT-I9000_Galaxy_S.jpg")));  // 640 x 480, Orientation 6
    WaitForWork();
    EXPECT_EQ((TPoint{Form->SourceBitmap().Width(), Form->SourceBitmap().Height()}), (TPoint{480, 640}));

    TSegmentStore saved = MakeAndSave();
    ASSERT_NE(saved.Exif(), nullptr);
    EXPECT_EQ(OrientationOf(saved), 1);
    const TBitmap picture = DecodeJpegFile(Out);
    EXPECT_EQ((TPoint{picture.Width(), picture.Height()}), (TPoint{480, 640}));
    if (HaveTool("exiftool")) {
        std::map<std::string, std::string> tags = ExifToolTags(Out);
        EXPECT_EQ(tags["[ExifIFD] ExifImageWidth"], "480");
        EXPECT_EQ(tags["[ExifIFD] ExifImageHeight"], "640");
    }

    // A quarter turn: the result is landscape again, and its Exif says so.
    Action("ActionRotateR")->trigger();
    saved = MakeAndSave();
    EXPECT_EQ(OrientationOf(saved), 1);
    const TBitmap turned = DecodeJpegFile(Out);
    EXPECT_EQ((TPoint{turned.Width(), turned.Height()}), (TPoint{640, 480}));
    if (HaveTool("exiftool")) {
        std::map<std::string, std::string> tags = ExifToolTags(Out);
        EXPECT_EQ(tags["[ExifIFD] ExifImageWidth"], "640");
        EXPECT_EQ(tags["[ExifIFD] ExifImageHeight"], "480");
        EXPECT_EQ(tags["[IFD0] Orientation"], "Horizontal (normal)");
    }
}

// The window and velmora-cli write through one result writer: a save of each
// format carries what the tool's output of that format carries, as exiftool
// reads them (the thumbnail's place and size aside: it is the result's). The
// Nikon photo has Exif and IPTC; the Fujifilm one also an ICC profile and XMP.
TEST_F(MetadataWindowTest, EachFormatCarriesWhatTheToolsOutputCarries)
{
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    const auto metadata = [](const std::string& path) {
        std::string tags = RunCommand("exiftool -EXIF:all -ICC_Profile:all -XMP:all -IPTC:all -a -s -s -G1 '" + path +
                                      "' 2>/dev/null | grep -v 'Thumbnail\\(Offset\\|Length\\)'");
        return tags;
    };
    const struct {
        const char* Photo;
        const char* Make;               // the camera's Exif block (JPEG, PNG, WebP; TIFF keeps its own IFD0)
        std::vector<const char*> Also;  // carried into every format
    } photos[] = {
        {"Nikon_D1X.jpg", "[IFD0] Make: NIKON", {}},
        {"FujiFilm_FinePixS2Pro.jpg",
         "[IFD0] Make: FUJIFILM",
         {"[ICC_Profile] ProfileDescription: sRGB IEC61966-2.1", "[XMP-x] XMPToolkit: "}},
    };
    for (const auto& p : photos) {
        const std::string photo = PhotoPath(p.Photo);
        Form->LoadPicture(QString::fromStdString(photo));
        WaitForWork();
        for (const char* extension : {"jpg", "png", "tif", "webp"}) {
            SCOPED_TRACE(std::string(p.Photo) + " as " + extension);
            Out = Dir.File(std::string("window.") + extension);
            MakeAndSave();
            const std::string tool = Dir.File(std::string("tool.") + extension);
            ASSERT_EQ(RunCommand(std::string("'") + VELMORA_CLI_PATH + "' zoom '" + photo + "' '" + tool +
                                 "' >/dev/null 2>&1 && echo ok"),
                      "ok\n");
            const std::string expected = metadata(tool);
            if (std::string(extension) != "tif") {
                EXPECT_NE(expected.find(p.Make), std::string::npos);
            }
            for (const char* also : p.Also) EXPECT_NE(expected.find(also), std::string::npos) << also;
            EXPECT_EQ(metadata(Out), expected);
        }
    }
}

// Shift+Paste keeps every carried segment of the last opened file (Exif and
// IPTC here); a plain Paste empties the store.
TEST_F(MetadataWindowTest, ShiftPasteKeepsTheLastOpenedFilesSegments)
{
    const std::string photo = PhotoPath("Nikon_D1X.jpg");
    const TSegmentStore opened = ReadSegmentStoreFile(photo);
    ASSERT_EQ(opened.Segments().size(), 2u);  // Exif APP1, IPTC APP13
    for (bool shift : {true, false}) {
        Form->LoadPicture(QString::fromStdString(photo));
        WaitForWork();
        const std::vector<uint8_t> bmp = WriteBmp(NoisePicture(60, 40, 2));
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/bmp"),
                      QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
        QGuiApplication::clipboard()->setMimeData(mime);
        if (shift) QTest::keyPress(Form, Qt::Key_Shift, Qt::ShiftModifier);
        Action("ActionEditPaste")->trigger();
        WaitForWork();
        if (shift) QTest::keyRelease(Form, Qt::Key_Shift, Qt::NoModifier);
        ASSERT_EQ(Form->SourceBitmap().Width(), 60);

        const TSegmentStore saved = MakeAndSave();
        if (!shift) {
            EXPECT_TRUE(saved.Empty());
            continue;
        }
        ASSERT_EQ(saved.Segments().size(), 2u);
        EXPECT_EQ(saved.Segments()[1], opened.Segments()[1]) << "IPTC byte for byte";
        std::vector<uint8_t> expected = opened.Exif()->Payload;
        TMemoryStream stream;
        stream.Assign(expected.data(), expected.size());
        ASSERT_TRUE(TExifInfo().PatchDimensions(stream, 60, 40));
        EXPECT_EQ(saved.Exif()->Payload, stream.Bytes());
    }
}

}  // namespace
