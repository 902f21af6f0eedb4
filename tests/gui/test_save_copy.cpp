// Save and Copy through the window: the look, the quality slider, the Exif
// block carried over, the save dialog, and failures that leave no file.
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QSlider>

#include <cstdlib>
#include <filesystem>

#include "../core/FormatFixtures.h"
#include "GuiTestSupport.h"
#include "base/Streams.h"
#include "codec/Bmp.h"
#include "codec/JpegCodec.h"
#include "codec/PictureLoader.h"
#include "look/ViewFilter.h"
#include "metadata/JpegSegment.h"
#include "metadata/MemExif.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the application's window through its actions and SaveResultTo, then reads back the file
// or clipboard and compares it with a picture or byte block computed here. Work started by an
// action or a save finishes only after WaitForWork, so the tests wait before they look at Form,
// the disk or the clipboard. Failures arrive as texts in Sink, which is cleared wherever a later
// step counts its messages. State() gives direct access to the window's source, result and segment
// store, so some tests plant pictures there instead of loading a file. The small functions at the
// top build the expected side and strip the bytes that the formats do not carry.
constexpr int32_t kSepia = 50000;

// Gives the bytes ReadJpegSegmentFromStream puts in payload for one marker. The save test relies
// on an empty vector when the file has no such segment, and compares the 0xE1 bytes directly with
// the stored Payload.
std::vector<uint8_t> SegmentOf(const std::vector<uint8_t>& file, uint8_t marker)
{
    TMemoryStream source, payload;
    source.Assign(file.data(), file.size());
    ReadJpegSegmentFromStream(payload, source, marker);
    return payload.Bytes();
}

TBitmap Sepia(const TBitmap& picture)
{
    // MakeViewBitmap filters in place through the pointer, so the work is done on a copy and the
    // caller's picture stays usable as the unfiltered reference.
    TBitmap look = picture;
    MakeViewBitmap(&look, kSepia, 0);
    return look;
}

// Mean absolute channel difference of two pictures of one size.
double MeanDifference(const TBitmap& a, const TBitmap& b)
{
    // The sum runs over a's pixels and reads b at the same index, so b must hold at least as many.
    // A picture off by 9 in red alone gives 9 / 3 = 3.0. Two empty pictures give 0 / 0, a NaN,
    // which fails both EXPECT_LT and EXPECT_GT.
    double sum = 0;
    for (std::size_t i = 0; i < a.PixelCount(); ++i) {
        const uint32_t p = a.Bits()[i], q = b.Bits()[i];
        sum += std::abs(RedOf(p) - RedOf(q)) + std::abs(GreenOf(p) - GreenOf(q)) + std::abs(BlueOf(p) - BlueOf(q));
    }
    return sum / (3.0 * double(a.PixelCount()));
}

// Clears the top byte of each word, so 0x80123456 becomes 0x00123456. Bitmaps are compared with ==
// here, and a byte that the file or clipboard form does not carry would otherwise make equal
// colours differ. The parameter is taken by value, so the caller's picture keeps its own fourth
// byte.
TBitmap WithoutFourthByte(TBitmap picture)
{
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) picture.Bits()[i] &= 0x00FFFFFF;
    return picture;
}

// Decodes the raw image/bmp bytes with the program's own reader, bypassing Qt's image conversion.
// ClipboardImage covers the path through Qt.
TBitmap ClipboardDib()
{
    const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
    return ReadBmp(reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size()));
}

TBitmap ClipboardPng()
{
    const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    return DecodePicture(reinterpret_cast<const uint8_t*>(data.constData()), std::size_t(data.size()), "png").Bitmap;
}

// Reads the clipboard as a Qt program would, through image(). For Format_RGB32 QImage::pixel
// reports an opaque alpha, such as 0xFF102030, so the mask brings it to 0x00102030, the form
// WithoutFourthByte gives.
TBitmap ClipboardImage()
{
    const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    TBitmap bitmap(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) bitmap.ScanLine(y)[x] = image.pixel(x, y) & 0x00FFFFFF;
    return bitmap;
}

class SaveCopyTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the window is shown, and tests start with the form
        // already visible.
        WindowsFixture::SetUp();
        ShowForm();
    }

    // Leaves the made picture in Form->ResultBitmap(), where callers pick it up. The ASSERT macros
    // need a void function and return only from this helper, not from the calling test.
    void LoadPhotoAndMake(TAction* command)
    {
        Form->LoadPicture(QString::fromStdString(Photo));
        // The make needs the loaded picture, so loading must be finished before the command is
        // triggered.
        WaitForWork();
        command->trigger();
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        ASSERT_FALSE(Form->ResultBitmap().Empty());
    }

    std::string Photo = PhotoPath("Nikon_D1X.jpg");  // 600 x 391, Exif little-endian
};

TEST_F(SaveCopyTest, SaveCarriesTheExifBlockWithTheResultsSize)
{
    struct Case {
        const char* What;
        const char* Command;  // the action's object name
        TPoint Size;
        bool Patched;
    };
    // The height follows the photo's proportions: 800 * 391 / 600 = 521.3, giving 521. Full size
    // keeps 600 x 391, so the dimensions in the Exif block already fit and nothing in it may
    // change.
    const Case cases[] = {
        {"800xN: a new size", "ActionBoke800xN", {800, 521}, true},
        {"full size: the block byte for byte", "ActionBokeExecute", {600, 391}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case loads the photo again, so the store holds the photo's own block. Both cases
        // save to the same name, so the second also replaces an existing file.
        LoadPhotoAndMake(Action(c.Command));
        const std::string out = Dir.File("out.jpg");
        Form->SaveResultTo(QString::fromStdString(out));
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();

        const std::vector<uint8_t> file = ReadBytes(out);
        ASSERT_GE(file.size(), 4u);
        // A JPEG starts with FF D8, and FF E1 directly after it means the Exif segment comes
        // first, with no APP0 in between.
        EXPECT_EQ((std::vector<uint8_t>(file.begin(), file.begin() + 4)),
                  (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1}));
        EXPECT_TRUE(SegmentOf(file, 0xE0).empty()) << "no APP0";
        TMemoryStream expected;
        const std::vector<uint8_t>& exif = State().Store().Exif()->Payload;
        // The payload is copied before PatchDimensions changes it, so exif still holds the
        // untouched block for the comparison further down.
        expected.Assign(exif.data(), exif.size());
        if (c.Patched) {
            ASSERT_TRUE(TExifInfo().PatchDimensions(expected, c.Size.X, c.Size.Y));
        }
        EXPECT_EQ(SegmentOf(file, 0xE1), expected.Bytes());
        // Guards against a patch that changes nothing: with a new size the saved block must differ
        // from the stored one, at full size it must be equal.
        EXPECT_EQ(SegmentOf(file, 0xE1) != exif, c.Patched);
        const TBitmap saved = DecodeJpegFile(out);
        EXPECT_EQ((TPoint{saved.Width(), saved.Height()}), c.Size);
    }
}

TEST_F(SaveCopyTest, QualitySliderChoosesTheEncodersQuality)
{
    // A BMP source has no segment store: the file is the encoder's output as it is.
    const std::string bmp = Dir.File("picture.bmp");
    // The picture goes through a BMP file rather than straight into State(), so the load itself
    // decides what the segment store holds.
    WriteBytes(bmp, WriteBmp(GradientPicture(160, 120)));
    Form->LoadPicture(QString::fromStdString(bmp));
    WaitForWork();
    Action("ActionBoke600xN")->trigger();
    WaitForWork();
    const struct {
        // Quality falls linearly from 90 at the minimum to 50 at the maximum. Position 1 of 0 to
        // 10 gives 90 - 40 * 1 / 10 = 86, and position 1 of 0 to 2 gives 70, so the position
        // counts relative to the range.
        int Minimum, Maximum, Position, Quality;
    } cases[] = {{0, 2, 0, 90}, {0, 2, 1, 70}, {0, 2, 2, 50}, {0, 10, 1, 86}, {0, 10, 10, 50}};
    for (const auto& c : cases) {
        // The range is set before the position, so the position is placed within the limits of its
        // own row.
        Slider("TrackBar_JpegQuality")->SetMin(c.Minimum);
        Slider("TrackBar_JpegQuality")->SetMax(c.Maximum);
        Slider("TrackBar_JpegQuality")->SetPosition(c.Position);
        const std::string out = Dir.File("q.jpg");
        Form->SaveResultTo(QString::fromStdString(out));
        WaitForWork();
        // Comparing whole files is stricter than comparing pixels: any other quality, or an added
        // segment, changes the bytes.
        EXPECT_EQ(ReadBytes(out), EncodeJpeg(Form->ResultBitmap(), c.Quality)) << "quality " << c.Quality;
    }
}

// A .png name gets a lossless PNG of the result through the look.
TEST_F(SaveCopyTest, PngNameSavesLosslessPngThroughTheLook)
{
    LoadPhotoAndMake(Action("ActionBoke600xN"));
    // Kept for the whole test, as the expected picture for both saves and as proof at the end that
    // the result was not altered.
    const TBitmap result = Form->ResultBitmap();
    const std::string plain = Dir.File("result.png");
    Form->SaveResultTo(QString::fromStdString(plain));
    WaitForWork();
    const TLoadedPicture saved = LoadPicture(plain);
    EXPECT_EQ(saved.Format, TPictureFormat::Png);
    // Only the result is masked. The PNG decoder's words must already have a zero top byte.
    EXPECT_EQ(saved.Bitmap, WithoutFourthByte(result));
    // The camera's Exif block goes along, as the tool's PNG carries it.
    EXPECT_NE(saved.Metadata.Exif.find("NIKON"), std::string::npos);

    Action("ActionViewSepia")->setChecked(true);
    // The upper-case extension checks that the format is chosen without regard to case.
    const std::string sepia = Dir.File("sepia.PNG");
    Form->SaveResultTo(QString::fromStdString(sepia));
    WaitForWork();
    EXPECT_EQ(LoadPictureFile(sepia), WithoutFourthByte(Sepia(result)));
    EXPECT_EQ(Form->ResultBitmap(), result);
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
}

TEST_F(SaveCopyTest, SaveAndCopyGoThroughTheLookAndLeaveTheResultAlone)
{
    LoadPhotoAndMake(Action("ActionBoke600xN"));
    Action("ActionViewSepia")->setChecked(true);
    ASSERT_EQ(Form->CurrentViewMode(), kSepia);
    const TBitmap result = Form->ResultBitmap();

    // The save and the copy run one after the other from the same result, so a look applied in
    // place by the first would show up as a doubly filtered clipboard.
    const std::string out = Dir.File("sepia.jpg");
    Form->SaveResultTo(QString::fromStdString(out));
    WaitForWork();
    Action("ActionEditCopy")->trigger();
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();

    const TBitmap saved = DecodeJpegFile(out);
    // JPEG is lossy, so a mean error under 3 levels passes as the same picture. The next check
    // needs more than 10 levels from the unfiltered result, so a save that skipped the look cannot
    // pass both.
    EXPECT_LT(MeanDifference(saved, Sepia(result)), 3.0) << "the saved file is sepia";
    EXPECT_GT(MeanDifference(saved, result), 10.0);
    EXPECT_EQ(ClipboardDib(), WithoutFourthByte(Sepia(result)));
    EXPECT_EQ(ClipboardImage(), WithoutFourthByte(Sepia(result)));
    EXPECT_EQ(Form->ResultBitmap(), result) << "the result itself is never filtered";
}

TEST_F(SaveCopyTest, CopyTakesTheResultOrTheSourceAsItsViewShowsIt)
{
    const TBitmap source = GradientPicture(90, 60);
    const TBitmap result = NoisePicture(40, 30, 2);
    struct Case {
        const char* What;
        bool HasResult;
        bool Look;
        bool AffectSrc;
        TBitmap Expected;
    };
    // A result takes precedence over the source. The look reaches a copied source only when
    // AffectSrc is on, so the third row expects plain colours although sepia is chosen, and the
    // last row shows that AffectSrc alone changes nothing.
    const Case cases[] = {
        {"result, plain", true, false, false, result},
        {"result through the look", true, true, false, Sepia(result)},
        {"source: the look only with AffectSrc", false, true, false, source},
        {"source through the look", false, true, true, Sepia(source)},
        {"source, plain", false, false, true, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        State().Source() = source;
        // An empty bitmap stands for "nothing made yet" and makes the copy fall back to the
        // source. Each row sets both pictures, the look and AffectSrc, so no row depends on the
        // one before it.
        State().Result() = c.HasResult ? result : TBitmap();
        (c.Look ? Action("ActionViewSepia") : Action("ActionViewDefault"))->setChecked(true);
        Action("ActionViewAffectSrc")->setChecked(c.AffectSrc);
        Action("ActionEditCopy")->trigger();
        WaitForWork();
        EXPECT_EQ(ClipboardDib(), WithoutFourthByte(c.Expected));
        EXPECT_EQ(ClipboardImage(), WithoutFourthByte(c.Expected));
        EXPECT_EQ(ClipboardPng(), WithoutFourthByte(c.Expected));
        // Only the forms made in the background: Qt's own list would have
        // another program's request encode on the window's thread.
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), (QStringList{"image/png", "image/bmp"}));
        // The look may be applied only to a copy, also when the source is what gets copied.
        EXPECT_EQ(Form->SourceBitmap(), source);
    }

    // Nothing to copy: the clipboard keeps what it holds.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // With both pictures empty the copy must neither replace the clipboard nor report a message.
    State().Source().Clear();
    State().Result().Clear();
    Action("ActionEditCopy")->trigger();
    WaitForWork();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(Sink->Messages.isEmpty());
}

// Each format the name says, decoded back: the lossless ones exactly. A name
// Velmora cannot write is refused before anything is written.
TEST_F(SaveCopyTest, SaveWritesTheFormatItsNameSaysAndRefusesOthers)
{
    LoadPhotoAndMake(Action("ActionBoke600xN"));
    const TBitmap result = Form->ResultBitmap();
    const struct {
        const char* Name;
        TPictureFormat Format;
        bool Lossless;
    } written[] = {
        {"out.jpg", TPictureFormat::Jpeg, false},  {"out.JPEG", TPictureFormat::Jpeg, false},
        {"out.png", TPictureFormat::Png, true},    {"out.tif", TPictureFormat::Tiff, true},
        {"out.tiff", TPictureFormat::Tiff, true},  {"out.bmp", TPictureFormat::Bmp, true},
        {"out.webp", TPictureFormat::Webp, false},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.Name);
        const std::string path = Dir.File(c.Name);
        Form->SaveResultTo(QString::fromStdString(path));
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        const TLoadedPicture saved = LoadPicture(path);
        EXPECT_EQ(saved.Format, c.Format);
        // Lossless formats must match word for word apart from the fourth byte, which is masked on
        // both sides here because more than one decoder is involved. The lossy ones only have to
        // stay within the mean error of 3.
        if (c.Lossless)
            EXPECT_EQ(WithoutFourthByte(saved.Bitmap), WithoutFourthByte(result));
        else
            EXPECT_LT(MeanDifference(saved.Bitmap, result), 3.0);
    }
    // Only the last extension counts, so "out.jpg.txt" is refused. A bare "out" is refused too:
    // the default extension comes from the save dialog, and SaveResultTo is called here without
    // one.
    for (const char* refused : {"out.gif", "out.heic", "out", "out.jpg.txt"}) {
        SCOPED_TRACE(refused);
        // Cleared for each name, so the count of exactly one message belongs to this refusal.
        Sink->Clear();
        Form->SaveResultTo(QString::fromStdString(Dir.File(refused)));
        WaitForWork();
        ASSERT_EQ(Sink->Messages.size(), 1);
        EXPECT_TRUE(Sink->Last().contains(QLatin1String(refused))) << Sink->Last().toStdString();
        EXPECT_TRUE(Sink->Last().contains(QLatin1String(".png"))) << "it says which names it writes";
        EXPECT_FALSE(std::filesystem::exists(Dir.File(refused)));
    }
}

// Each format the window saves, decoded by the field's own tools: PNG and
// TIFF give the result back exactly; JPEG and WebP give exactly what cjpeg
// and cwebp make of the result's pixels at the quality slider's value (90 at
// the top, 50 at the bottom), so a quality off by one would show.
TEST_F(SaveCopyTest, EachFormatDecodesInTheReferenceDecodersToTheResult)
{
    for (const char* tool : {"pngtopnm", "tifftopnm", "cjpeg", "djpeg", "cwebp", "dwebp"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
    auto* make = Form->findChild<QAction*>(QStringLiteral("ActionBoke600xN"));
    auto* quality = Form->findChild<QSlider*>(QStringLiteral("TrackBar_JpegQuality"));
    ASSERT_TRUE(make && quality);
    Form->LoadPicture(QString::fromStdString(Photo));
    WaitForWork();
    make->trigger();
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    // Masked once here, since this picture is both the input for the reference encoders and the
    // expected side of the lossless comparisons.
    const TBitmap result = WithoutFourthByte(Form->ResultBitmap());
    ASSERT_EQ(result.Width(), 600);
    // cjpeg and cwebp read this file in the commands below, so it must be written before the
    // quality loop.
    WriteBytes(Dir.File("result.ppm"), PpmOf(result));
    const std::string cd = "cd '" + Dir.Path().string() + "' && ";
    // Runs the command inside the test's folder, so the commands can use bare file names, then
    // loads the PPM it wrote. It returns a value, which rules out ASSERT, so a failed command is
    // recorded with EXPECT and reading goes on.
    const auto decoded = [&](const std::string& command, const std::string& ppm) {
        EXPECT_TRUE(RunTool(cd + command)) << command;
        return ExpectedFromPnm(ReadPnm(Dir.File(ppm)));
    };
    const auto save = [&](const std::string& name) {
        Form->SaveResultTo(QString::fromStdString(Dir.File(name)));
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    };

    save("out.png");
    save("out.tif");
    // FirstDifference gives an empty text for equal pictures, and otherwise its text appears in
    // the failure output.
    EXPECT_EQ(FirstDifference(decoded("pngtopnm out.png > png.ppm", "png.ppm"), result), "");
    EXPECT_EQ(FirstDifference(decoded("tifftopnm out.tif > tif.ppm", "tif.ppm"), result), "");

    // With the range 0 to 2, position 0 is the top quality and position 2 the lowest.
    quality->setRange(0, 2);
    const struct {
        int Position;
        int Quality;
    } qualities[] = {{0, 90}, {2, 50}};
    for (const auto& q : qualities) {
        SCOPED_TRACE("quality " + std::to_string(q.Quality));
        quality->setValue(q.Position);
        const std::string n = std::to_string(q.Quality);
        save("out" + n + ".jpg");
        save("out" + n + ".webp");
        // The window's file and cjpeg's file go through the same djpeg, so decoding adds the same
        // rounding to both and any difference comes from encoding. Pixels are compared rather than
        // file bytes, because the window's file also carries the photo's Exif block.
        EXPECT_EQ(
            FirstDifference(
                decoded("djpeg -pnm out" + n + ".jpg > j.ppm", "j.ppm"),
                decoded("cjpeg -quality " + n + " result.ppm > ref.jpg && djpeg -pnm ref.jpg > rj.ppm", "rj.ppm")),
            "");
        // The same scheme for WebP: both files are decoded by dwebp, and the reference is encoded
        // from result.ppm at the same quality number.
        EXPECT_EQ(FirstDifference(decoded("dwebp -quiet out" + n + ".webp -ppm -o w.ppm", "w.ppm"),
                                  decoded("cwebp -quiet -q " + n +
                                              " result.ppm -o ref.webp && "
                                              "dwebp -quiet ref.webp -ppm -o rw.ppm",
                                          "rw.ppm")),
                  "");
    }
}

// A save cancelled from its box leaves no file and harms none.
TEST_F(SaveCopyTest, ACancelledSaveLeavesTheOldFileWhole)
{
    // A large noise picture compresses badly, which gives the save enough work to be still running
    // when the cancel arrives.
    State().Source() = NoisePicture(1200, 900, 3);
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    const std::string existing = Dir.File("existing.png");
    // Four bytes that are no PNG, so even a partial write over the old file would show.
    const std::vector<uint8_t> before = {1, 2, 3, 4};
    WriteBytes(existing, before);
    Sink->Clear();
    Form->SaveResultTo(QString::fromStdString(existing));
    // Raised before WaitForWork, while the save is under way. After the wait there would be
    // nothing left to cancel.
    emit Cancel->cancelRequested();  // as the box's button does
    WaitForWork();
    EXPECT_EQ(Sink->Messages, QStringList{"Canceled"});
    EXPECT_EQ(ReadBytes(existing), before);
    // The whole folder is listed rather than one name checked, so a leftover shows up whatever it
    // is called.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"existing.png"})) << "no temporary left behind";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass restored";
}

TEST_F(SaveCopyTest, AFailedSaveLeavesNoFileAndSaysWhy)
{
    // Nothing has been loaded or made yet, so Save must report the missing result. No modal answer
    // is prepared, as no dialog is expected.
    Action("ActionFileSave")->trigger();
    WaitForWork();
    EXPECT_EQ(Sink->Messages, QStringList{"no output bitmap"});
    Sink->Clear();

    // The size has to change for the malformed block to matter: only then are its dimensions
    // patched. A full-size save carries the block over byte for byte.
    LoadPhotoAndMake(Action("ActionBoke800xN"));
    // A malformed Exif block: its first directory lies far outside the block.
    const uint8_t broken[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0x0F};
    const std::string existing = Dir.File("existing.jpg");
    const std::vector<uint8_t> before = {1, 2, 3, 4};
    WriteBytes(existing, before);

    struct Case {
        const char* What;
        std::string Path;
        bool BrokenStore;
    };
    // The case with the broken store comes last because its block stays in the store afterwards.
    const Case cases[] = {
        {"missing folder", Dir.File("missing/out.jpg"), false},
        {"folder nobody can write", "/proc/velmora-out.jpg", false},
        {"malformed Exif block over an existing file", existing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Sink->Clear();
        // Replaces the photo's segments with a single 0xE1 segment holding the malformed block.
        // The made picture is left as it is, so the save fails over the metadata alone.
        if (c.BrokenStore) State().Store().Assign({{0xE1, std::vector<uint8_t>(broken, broken + sizeof broken)}});
        // Taken anew for each case, to show that a failed save does not disturb the picture that
        // could still be saved elsewhere.
        const TBitmap result = Form->ResultBitmap();
        RunGuarded([&] { Form->SaveResultTo(QString::fromStdString(c.Path)); });
        WaitForWork();
        ASSERT_EQ(Sink->Messages.size(), 1);
        EXPECT_FALSE(Sink->Last().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hourglass restored";
        EXPECT_EQ(Form->ResultBitmap(), result);
        // The third case must keep the four old bytes. The other two had no file to begin with, so
        // none may exist afterwards.
        if (c.Path == existing)
            EXPECT_EQ(ReadBytes(existing), before) << "the old file stays whole";
        else
            EXPECT_FALSE(std::filesystem::exists(c.Path));
    }
    // Nothing but the old file in the folder: no temporary left behind.
    std::vector<std::string> names;
    // The listing also covers the first case: the save must not create the "missing" folder.
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"existing.jpg"});
}

TEST_F(SaveCopyTest, SaveDialogProposesTheLoadedFileAndWritesTheNamedFormat)
{
    LoadPhotoAndMake(Action("ActionBoke600xN"));
    // The dialog exists only while its handler runs, so its settings are copied into these
    // variables and checked after the work is done.
    QString proposed, suffix;
    QStringList filters;
    bool confirmsOverwrite = false;
    const std::string named = Dir.File("result.bmp");
    // One handler for each dialog, used in order: the first save accepts a .bmp name, the second a
    // name without extension, the third is rejected.
    ModalAnswers answers({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            // value(0) gives an empty string for an empty selection, so a missing proposal fails
            // the later comparison instead of reading outside the list.
            proposed = dialog->selectedFiles().value(0);
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            // Qt's option is the negative one, so it is inverted. The check matters because the
            // proposed name is the loaded photo itself.
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(QString::fromStdString(named));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, through the public base
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The name has no extension. The dialog's default suffix "jpg" completes it, which is
            // why plain.jpg is looked for later.
            dialog->selectFile(QString::fromStdString(Dir.File("plain")));
            static_cast<QDialog*>(dialog)->accept();
        },
        [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); },
    });
    Action("ActionFileSave")->trigger();
    WaitForWork();
    // The proposal is the full path of the loaded file, not just its name.
    EXPECT_EQ(proposed.toStdString(), Photo);
    EXPECT_EQ(suffix, QStringLiteral("jpg"));
    // JPEG first (the default), then every other format Velmora writes, then all files.
    EXPECT_EQ(filters,
              (QStringList{"JPEG イメージファイル (*.jpg *.jpeg *.JPG *.JPEG)", "PNG イメージファイル (*.png *.PNG)",
                           "TIFF イメージファイル (*.tif *.tiff *.TIF *.TIFF)", "WebP イメージファイル (*.webp *.WEBP)",
                           "AVIF イメージファイル (*.avif *.AVIF)", "ビットマップ (*.bmp *.BMP)", "All Files (*)"}));
    EXPECT_TRUE(confirmsOverwrite);
    // A ".bmp" name receives a BMP file.
    const std::vector<uint8_t> file = ReadBytes(named);
    // The size is asserted first, since indexing a shorter vector would read past its end.
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');

    // A name without extension gets the default one.
    Action("ActionFileSave")->trigger();
    WaitForWork();
    EXPECT_TRUE(std::filesystem::exists(Dir.File("plain.jpg")));
    // A cancelled dialog writes nothing.
    std::filesystem::remove(named);
    // result.bmp was removed just before, so if it exists again after this rejected dialog, this
    // save wrote it.
    Action("ActionFileSave")->trigger();
    WaitForWork();
    EXPECT_FALSE(std::filesystem::exists(named));
    // Confirms that the three dialogs really appeared. Without it, a save that opened no dialog at
    // the last step would also leave no file and pass.
    EXPECT_EQ(answers.Answered(), 3);
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
}

}  // namespace
