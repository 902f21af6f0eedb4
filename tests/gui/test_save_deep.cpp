// 16 bits a channel through the window: a 16-bit PNG or TIFF opened, made at
// full size and saved as PNG or TIFF keeps every bit, equal to velmora-cli's
// output of the same file with the same spot and settings (read back by
// netpbm); a JPEG save, a save through a look, a stretched make and an 8-bit
// picture write the 8-bit result as before.
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>

#include <filesystem>

#include "../core/FormatFixtures.h"
#include "../core/JpegFixtures.h"
#include "GuiTestSupport.h"
#include "Translation.h"
#include "base/DeepBitmap.h"
#include "codec/Bmp.h"
#include "codec/PngCodec.h"
#include "geometry/FitGeometry.h"
#include "look/ViewFilter.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomParameters.h"

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr int32_t kSepia = 50000;

class SaveDeepTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        for (const char* tool : {"pamtopnm", "pnmtopng", "pnmtotiff", "pngtopnm", "tifftopnm", "pamflip"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh)";
        // The extended mode has the quarter turns.
        WriteSettings(ExtendedSettings());
        ShowForm();
        // 83 x 61, every channel's low byte apart from its high byte (Rgb16).
        ASSERT_NO_FATAL_FAILURE(WriteSources(Dir));
        ASSERT_TRUE(
            Shell("pnmtopng src16.ppm > in16.png && pnmtotiff src16.ppm > in16.tif && "
                  "pnmtopng src8.ppm > in8.png"));
    }

    bool Shell(const std::string& command) const { return RunTool("cd " + Dir.Path().string() + " && " + command); }

    // Opens the file through the window's open and makes it at full size
    // with the marker moved off the centre; gives the spot in output pixels.
    TPoint OpenAndMake(const std::string& name, bool linear = false)
    {
        Form->LoadPicture(QString::fromStdString(Dir.File(name)));
        WaitForWork();
        Form->findChild<QCheckBox*>(QStringLiteral("CheckBox_LinearLight"))->setChecked(linear);
        return MakeWithMarkerMoved();
    }

    TPoint MakeWithMarkerMoved()
    {
        State().CentreSpotMarker();
        Marker()->move(Marker()->pos() + QPoint(37, -23));
        Action("ActionBokeExecute")->trigger();
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        // The marker's centre on the picture as shown, in its pixels (the
        // full-size make's output is the picture's size).
        const TBitmap& source = Form->SourceBitmap();
        const TRect d = FitBitmapRect(SrcPanel()->ClientRect(), source);
        const int cx = Marker()->x() + 25, cy = Marker()->y() + 25;  // (49 + 1) div 2
        return TPoint{(cx - d.Left) * source.Width() / d.Width(), (cy - d.Top) * source.Height() / d.Height()};
    }

    void Save(const std::string& name)
    {
        Form->SaveResultTo(QString::fromStdString(Dir.File(name)));
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    }

    // velmora-cli's output of the same input, spot and settings.
    void Tool(const std::string& input, const std::string& output, TPoint spot, const std::string& more = "") const
    {
        const std::string command = std::string("'") + VELMORA_CLI_PATH + "' zoom '" + Dir.File(input) + "' '" +
                                    Dir.File(output) + "' --spot " + std::to_string(spot.X) + "," +
                                    std::to_string(spot.Y) + " " + more + " >/dev/null 2>&1 && echo ok";
        ASSERT_EQ(RunCommand(command), "ok\n") << command;
    }

    // The file as netpbm reads it: maxval 65535 for 16-bit samples.
    TPnm Netpbm(const std::string& name) const
    {
        const bool png = name.ends_with(".png");
        // -byrow: without it tifftopnm reads through libtiff's 8-bit interface.
        EXPECT_TRUE(Shell((png ? "pngtopnm '" : "tifftopnm -byrow '") + name + "' > read.ppm")) << name;
        return ReadPnm(Dir.File("read.ppm"));
    }

    bool SamplesEqual(const std::string& a, const std::string& b) const
    {
        const TPnm p = Netpbm(a), q = Netpbm(b);
        return p.Width > 0 && p.Width == q.Width && p.Height == q.Height && p.MaxVal == q.MaxVal &&
               p.Samples == q.Samples;
    }
};

// An 8-bit netpbm picture as our words.
TBitmap BitmapOfPnm(const TPnm& picture)
{
    EXPECT_EQ(picture.MaxVal, 255u);
    return ExpectedFromPnm(picture);
}

// Some sample is not an 8-bit value widened (v x 257): the low bytes carry
// their own bits.
bool HoldsSixteenBits(const TPnm& picture)
{
    for (const uint32_t v : picture.Samples)
        if (v % 257 != 0) return true;
    return false;
}

TEST_F(SaveDeepTest, A16BitPictureSavedAsPngOrTiffEqualsTheTools16BitOutput)
{
    const struct {
        const char* Input;
        const char* Output;
        bool Linear;
    } cases[] = {
        {"in16.png", "out.png", false}, {"in16.png", "out.tif", false}, {"in16.tif", "out.png", false},
        {"in16.tif", "out.tif", false}, {"in16.tif", "out.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Input) + " to " + c.Output + (c.Linear ? ", linear light" : ""));
        const TPoint spot = OpenAndMake(c.Input, c.Linear);
        ASSERT_NE(State().DeepSource(), nullptr);
        Save(c.Output);
        const std::string tool = std::string("tool.") + (std::string(c.Output).ends_with(".png") ? "png" : "tif");
        Tool(c.Input, tool, spot, c.Linear ? "--linear-light" : "");
        const TPnm saved = Netpbm(c.Output);
        EXPECT_EQ(saved.MaxVal, 65535u);
        EXPECT_TRUE(HoldsSixteenBits(saved));
        EXPECT_EQ(Netpbm(tool).MaxVal, 65535u);
        EXPECT_TRUE(SamplesEqual(c.Output, tool));
        EXPECT_EQ(StatusBar()->Text(), QString::fromUtf8("%1 を16ビットで保存しました").arg(QLatin1String(c.Output)));
        // The spot one pixel off gives another burst: the comparison sees it.
        Tool(c.Input, "off.png", TPoint{spot.X + 1, spot.Y}, c.Linear ? "--linear-light" : "");
        EXPECT_FALSE(SamplesEqual(c.Output, "off.png"));
    }
    const TWindowTranslation english({"en-US"});
    EXPECT_EQ(QCoreApplication::translate("velmora::TMainWindow", "%1 を16ビットで保存しました"),
              QStringLiteral("Saved %1 at 16 bits a channel"));
    EXPECT_EQ(QCoreApplication::translate("velmora::TMainWindow", "%1 を16ビットで保存しています"),
              QStringLiteral("Saving %1 at 16 bits a channel"));
}

// A protect mask painted with the brush goes with the remembered make: the
// 16-bit save, plain and in linear light, is the tool's 16-bit output with
// the same mask (--protect).
TEST_F(SaveDeepTest, AProtectMaskKeepsThe16BitSave)
{
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear light" : "plain");
        Form->LoadPicture(QString::fromStdString(Dir.File("in16.png")));
        WaitForWork();
        Form->findChild<QCheckBox*>(QStringLiteral("CheckBox_LinearLight"))->setChecked(linear);
        Pages()->setCurrentIndex(TMainWindow::kSrcPage);
        QApplication::processEvents();
        if (!State().ProtectBrush()->Active()) Action("ActionProtectBrush")->trigger();
        State().ProtectBrush()->SetBrushSize(20);
        const QPoint middle = SrcPanel()->rect().center();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), SrcPanel()->mapToGlobal(QPointF(at)), button, buttons, {});
            QApplication::sendEvent(SrcPanel(), &event);
        };
        send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, middle + QPoint(30, 10), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, middle + QPoint(30, 10), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        const std::shared_ptr<const TProtectMask> mask = State().ProtectMaskForMake();
        ASSERT_TRUE(mask);
        ASSERT_FALSE(mask->AllZero());
        Action("ActionProtectBrush")->trigger();  // the marker's drag is the panel's again
        const TPoint spot = MakeWithMarkerMoved();
        Save("masked.png");
        WriteBytes(Dir.File("mask.bmp"), WriteBmp(MaskToBitmap(*mask)));
        Tool("in16.png", "tool.png", spot,
             std::string("--protect '") + Dir.File("mask.bmp") + "'" + (linear ? " --linear-light" : ""));
        const TPnm saved = Netpbm("masked.png");
        EXPECT_EQ(saved.MaxVal, 65535u);
        EXPECT_TRUE(HoldsSixteenBits(saved));
        EXPECT_TRUE(SamplesEqual("masked.png", "tool.png"));
        // Without the mask the tool's output differs: the mask is in the save.
        Tool("in16.png", "plain.png", spot, linear ? "--linear-light" : "");
        EXPECT_FALSE(SamplesEqual("masked.png", "plain.png"));
    }
}

// The pictures turned before the make, after it, or both: the 16-bit save
// is the tool's burst of the picture as it stood at the make, turned as the
// result was since.
TEST_F(SaveDeepTest, TurnsBeforeAndAfterTheMakeGoIntoThe16BitSave)
{
    const struct {
        const char* What;
        const char* Before;  // the commands before the make, and pamflip's turn of the input
        const char* BeforeFlip;
        const char* After;
        const char* AfterFlip;
    } cases[] = {
        {"right before", "ActionRotateR", "-cw", nullptr, nullptr},
        {"left after", nullptr, nullptr, "ActionRotateL", "-ccw"},
        {"left before, right twice after", "ActionRotateL", "-ccw", "ActionRotateR", "-r180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Form->LoadPicture(QString::fromStdString(Dir.File("in16.tif")));
        WaitForWork();
        if (c.Before) Action(c.Before)->trigger();
        const TPoint spot = MakeWithMarkerMoved();
        if (c.After) {
            Action(c.After)->trigger();
            if (std::string(c.AfterFlip) == "-r180") Action(c.After)->trigger();
        }
        Save("turned.png");
        ASSERT_TRUE(Shell(std::string("tifftopnm -byrow in16.tif | pamflip ") + (c.Before ? c.BeforeFlip : "-null") +
                          " | pnmtotiff > before.tif"));
        Tool("before.tif", "tool.png", spot);
        ASSERT_TRUE(Shell(std::string("pngtopnm tool.png | pamflip ") + (c.After ? c.AfterFlip : "-null") +
                          " | pnmtopng > expected.png"));
        EXPECT_EQ(Netpbm("turned.png").MaxVal, 65535u);
        EXPECT_TRUE(SamplesEqual("turned.png", "expected.png"));
    }
}

// A JPEG, a save through a look and a stretched make's result stay 8-bit,
// as they were saved before 16-bit pictures were kept.
TEST_F(SaveDeepTest, OtherSavesOfA16BitPictureWriteThe8BitResult)
{
    const TPoint spot = OpenAndMake("in16.png");
    const TBitmap result = Form->ResultBitmap();

    // JPEG: the tool's file at the window's quality, byte for byte.
    Save("out.jpg");
    Tool("in16.png", "tool.jpg", spot,
         "--quality " + std::to_string(JpegQualityFromSlider(TScalePosition{Slider("TrackBar_JpegQuality")->Position(),
                                                                            Slider("TrackBar_JpegQuality")->Min(),
                                                                            Slider("TrackBar_JpegQuality")->Max()})));
    EXPECT_EQ(ReadBytes(Dir.File("out.jpg")), ReadBytes(Dir.File("tool.jpg")));
    EXPECT_FALSE(StatusBar()->Text().contains(QString::fromUtf8("16ビット"))) << "an 8-bit save says nothing of it";

    // A look: the 8-bit result through it.
    Action("ActionViewSepia")->setChecked(true);
    ASSERT_EQ(Form->CurrentViewMode(), kSepia);
    Save("sepia.png");
    TBitmap sepia = result;
    MakeViewBitmap(&sepia, kSepia, 0);
    const TPnm look = Netpbm("sepia.png");
    EXPECT_EQ(look.MaxVal, 255u);
    EXPECT_EQ(BitmapOfPnm(look), sepia);
    Action("ActionViewDefault")->setChecked(true);
    ASSERT_EQ(Form->CurrentViewMode(), 0);

    // A stretched make (600 x N of an 83 x 61 picture): the 8-bit result.
    Action("ActionBoke600xN")->trigger();
    WaitForWork();
    Save("stretched.png");
    const TPnm stretched = Netpbm("stretched.png");
    EXPECT_EQ(stretched.MaxVal, 255u);
    EXPECT_EQ(stretched.Width, 600);
    EXPECT_EQ(BitmapOfPnm(stretched), Form->ResultBitmap());
}

TEST_F(SaveDeepTest, An8BitPictureSavesAsBefore)
{
    const TPoint spot = OpenAndMake("in8.png");
    EXPECT_EQ(State().DeepSource(), nullptr);
    for (const char* output : {"out.png", "out.tif"}) {
        SCOPED_TRACE(output);
        Save(output);
        const std::string tool = std::string("tool") + (std::string(output).ends_with(".png") ? ".png" : ".tif");
        Tool("in8.png", tool, spot);
        const TPnm saved = Netpbm(output);
        EXPECT_EQ(saved.MaxVal, 255u);
        EXPECT_EQ(BitmapOfPnm(saved), Form->ResultBitmap());
        EXPECT_TRUE(SamplesEqual(output, tool));
    }
}

// The 16-bit picture goes when another picture comes: opened, pasted or dropped.
TEST_F(SaveDeepTest, The16BitPictureGoesWithThePicture)
{
    const auto open = [&](const char* name) {
        Form->LoadPicture(QString::fromStdString(Dir.File(name)));
        WaitForWork();
    };
    open("in16.png");
    ASSERT_NE(State().DeepSource(), nullptr);
    EXPECT_EQ(State().DeepSource()->Width(), 83);
    EXPECT_EQ(RoundDeepTo8(*State().DeepSource()), Form->SourceBitmap()) << "the same picture";

    const std::vector<uint8_t> bmp = WriteBmp(NoisePicture(60, 40, 2));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/bmp"),
                  QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
    Action("ActionEditPaste")->trigger();
    WaitForWork();
    EXPECT_EQ(State().DeepSource(), nullptr) << "pasted";

    open("in16.tif");
    EXPECT_NE(State().DeepSource(), nullptr);
    open("in8.png");
    EXPECT_EQ(State().DeepSource(), nullptr) << "an 8-bit file opened";
    DropFiles(*Form, {QString::fromStdString(Dir.File("in16.tif"))});
    WaitForWork();
    EXPECT_NE(State().DeepSource(), nullptr) << "dropped";
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
}

// A 1500 x 1000 16-bit PNG, big16.png, and the longest burst: a make and a
// 16-bit save last long enough to be cancelled.
void WriteBigPicture(const TempDir& dir)
{
    TDeepBitmap big;
    big.High = NoisePicture(1500, 1000, 5);
    big.Low = NoisePicture(1500, 1000, 6);
    for (TBitmap* plane : {&big.High, &big.Low})
        for (std::size_t i = 0; i < plane->PixelCount(); ++i) plane->Bits()[i] &= 0x00FFFFFF;
    WriteBytes(dir.File("big16.png"), EncodePngDeep(big));
}

// The 16-bit save's make is stopped by the box's cancel as a make is: no
// file, no temporary.
TEST_F(SaveDeepTest, ACancelled16BitSaveWritesNothing)
{
    WriteBigPicture(Dir);
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    OpenAndMake("big16.png");
    ASSERT_NE(State().DeepSource(), nullptr);
    const auto before = std::distance(std::filesystem::directory_iterator(Dir.Path()), {});
    Form->SaveResultTo(QString::fromStdString(Dir.File("big.png")));
    emit Cancel->cancelRequested();  // as the box's button does
    WaitForWork();
    EXPECT_EQ(Sink->Messages, QStringList{"Canceled"});
    EXPECT_FALSE(std::filesystem::exists(Dir.File("big.png")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), before) << "no temporary";
}

// A cancelled make's result is part made: its save is the 8-bit picture shown.
TEST_F(SaveDeepTest, ACancelledMakesResultSavesAt8Bits)
{
    WriteBigPicture(Dir);
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    Form->LoadPicture(QString::fromStdString(Dir.File("big16.png")));
    WaitForWork();
    Action("ActionBokeExecute")->trigger();
    emit Cancel->cancelRequested();
    WaitForWork();
    ASSERT_EQ(Sink->Messages, QStringList{"Canceled"});
    Sink->Clear();
    Save("part.png");
    const TPnm saved = Netpbm("part.png");
    EXPECT_EQ(saved.MaxVal, 255u);
    EXPECT_EQ(BitmapOfPnm(saved), Form->ResultBitmap());
}

}  // namespace
