// The make commands through the window: sizes, crop, the spot taken from the
// marker, the sliders handed to the engine, progress, cancel and refusals.
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "base/Saturate.h"
#include "geometry/FitGeometry.h"
#include "zoom/MakePlan.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomMake.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The window with a hook on the engine's progress calls: the test acts once,
// at the first progress report, while the workers run.
class ProbeForm : public TMainWindow {
public:
    // One-shot hook: ShowProgress empties it before calling it, so a test that wants it in another
    // make must set it again. Empty means nothing is done.
    std::function<void()> AtFirstProgress;
    // Counts progress reports from construction on; a test that asks about one make sets it back
    // to 0 first.
    int ProgressCalls = 0;
    QStringList CaptionsSeen;

    // Records the caption at the first counted report and then runs the hook inside the engine's
    // progress call, so whatever the hook does happens while the make is still under way.
    void ShowProgress(int32_t rows, int32_t total) override
    {
        // The base goes first, so the status bar, dialog and caption already show this report when
        // the caption is recorded and the hook acts.
        TMainWindow::ShowProgress(rows, total);
        ++ProgressCalls;
        if (ProgressCalls == 1) CaptionsSeen.append(windowTitle());
        if (AtFirstProgress) {
            // The hook is moved to a local and the member emptied before the call. A hook that
            // leads to another progress report then finds no hook and cannot run twice, and the
            // closure stays alive until act() returns. The explicit nullptr is needed because a
            // moved-from std::function may hold anything.
            const std::function<void()> act = std::move(AtFirstProgress);
            AtFirstProgress = nullptr;
            act();
        }
    }
};

// The engine's values at the middle slider positions, as the slider table gives them.
const TZoomSettings kMiddleValues{0.4L, 0.8L, 0.065L, 0, 0};

// The core's one make, with the values written out from the slider table.
TBitmap CoreMake(const TBitmap& source, TPoint output, TPoint aspect, int32_t cropShift, TPoint spot,
                 const TZoomSettings& values)
{
    // TMakeRequest is filled by position, so the order output, aspect, crop shift, spot has to
    // match its members.
    return ZoomMake(source, TMakeRequest{output, aspect, cropShift, spot}, values);
}

// Compares one row over the width of a; b must be at least that wide and both must have row y.
bool RowsEqual(const TBitmap& a, const TBitmap& b, int32_t y)
{
    return std::equal(a.ScanLine(y), a.ScanLine(y) + a.Width(), b.ScanLine(y));
}

class MakeTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // The probe in place of the plain window (the dialogs do not hold it).
        ProbeOwner = std::make_unique<ProbeForm>();
        Probe = ProbeOwner.get();
        Form = Probe;
        MainWindow = Probe;
        Form->SetSettingsFileName(QString::fromStdString(SettingsPath));
        ShowForm();
    }

    // Resizes the window so that the Src panel gets exactly this client size.
    void SetSrcPanelSize(int width, int height)
    {
        const QSize panel = SrcPanel()->size();
        Form->resize(Form->size() + QSize(width, height) - panel);
        QApplication::processEvents();
        ASSERT_EQ(SrcPanel()->size(), QSize(width, height));
    }

    void SetAspect(TPoint aspect)
    {
        const struct {
            TAction* Action;
            TPoint Aspect;
        } actions[] = {{Action("ActionAspectOriginal"), {0, 0}}, {Action("ActionAspectSquare"), {1, 1}},
                       {Action("ActionAspect4_3"), {4, 3}},      {Action("ActionAspect3_4"), {3, 4}},
                       {Action("ActionAspect3_2"), {3, 2}},      {Action("ActionAspect2_3"), {2, 3}},
                       {Action("ActionAspect16_9"), {16, 9}},    {Action("ActionAspect9_16"), {9, 16}}};
        for (const auto& a : actions)
            if (a.Aspect == aspect) a.Action->trigger();
        ASSERT_EQ(State().Aspect(), aspect);
    }

    // The marker's centre in output pixels, as the make must take it.
    TPoint ExpectedSpot(TPoint output) const
    {
        const TRect client = SrcPanel()->ClientRect();
        const TPoint aspect = State().Aspect();
        const TRect d = AspectInForce(aspect) ? FitRect(client, aspect.X, aspect.Y)
                                              : FitBitmapRect(client, Form->SourceBitmap());
        const int cx = Marker()->x() + 25;  // (49 + 1) div 2
        const int cy = Marker()->y() + 25;
        return TPoint{(cx - d.Left) * output.X / d.Width(), (cy - d.Top) * output.Y / d.Height()};
    }

    // "%.2n sec (W x H)": two decimals, group separators allowed.
    void ExpectTimingText(TPoint size)
    {
        const QString text = StatusBar()->Text();
        const QString tail = QStringLiteral(" sec (%1 x %2)").arg(size.X).arg(size.Y);
        const QRegularExpression pattern(QStringLiteral("^\\d[\\d.,\\s]*[.,]\\d\\d") +
                                         QRegularExpression::escape(tail) + QStringLiteral("$"));
        EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
    }

    void TearDown() override
    {
        MainWindow = nullptr;
        Form = nullptr;
        ProbeOwner.reset();
        WindowsFixture::TearDown();
    }

    std::unique_ptr<ProbeForm> ProbeOwner;
    // The same object as Form, typed so that tests reach the hook and the counter; valid from
    // SetUp until TearDown.
    ProbeForm* Probe = nullptr;
};

TEST_F(MakeTest, ProgressTextsGoToStatusBarDialogAndCaption)
{
    State().ShowProgress(120, 480);
    EXPECT_EQ(StatusBar()->Text(), QStringLiteral("25.00% 120/480 lines"));
    EXPECT_EQ(Cancel->Comment->text(), QStringLiteral("25.00% 120/480 lines"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("25.00%: Velmora"));
    State().RunEnded();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Velmora"));
}

// The status bar speaks of the result held: a new picture (opened or pasted)
// that replaces the result empties it, and a quarter turn shows the turned size.
TEST_F(MakeTest, StatusBarFollowsTheResultHeld)
{
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    const struct {
        const char* What;
        std::function<void()> Replace;
    } cases[] = {
        {"open",
         [this] {
             Form->LoadPicture(QString::fromStdString(PhotoPath("Nikon_D1X.jpg")));
             WaitForWork();
         }},
        {"paste",
         [this] {
             QGuiApplication::clipboard()->setImage(QImage(40, 30, QImage::Format_RGB32));
             Action("ActionEditPaste")->trigger();
             WaitForWork();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        State().Source() = GradientPicture(400, 300);
        Action("ActionBoke600xN")->trigger();
        WaitForWork();
        ExpectTimingText({600, 450});
        Action("ActionRotateR")->trigger();
        ExpectTimingText({450, 600});
        Action("ActionRotateL")->trigger();
        ExpectTimingText({600, 450});
        c.Replace();
        ASSERT_TRUE(Form->ResultBitmap().Empty());
        EXPECT_EQ(StatusBar()->Text(), QString());
    }
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Messages.join('|').toStdString();
}

TEST_F(MakeTest, EachCommandMakesItsSize)
{
    SetSrcPanelSize(420, 330);
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());  // the shortest smear: quick makes
    struct Case {
        const char* What;
        TPoint Picture;
        const char* Command;  // the action's object name
        TPoint Aspect;
        TPoint Expected;
    };
    const Case cases[] = {
        {"preview: the size the Src page shows", {3000, 2000}, "ActionBokePreview", {0, 0}, {420, 280}},
        {"preview with 16:9", {3000, 2000}, "ActionBokePreview", {16, 9}, {420, 236}},
        {"600xN scales a small picture up", {400, 300}, "ActionBoke600xN", {0, 0}, {600, 450}},
        {"800xN upright", {300, 400}, "ActionBoke800xN", {0, 0}, {600, 800}},
        {"800xN square", {100, 100}, "ActionBoke800xN", {0, 0}, {800, 800}},
        {"800xN 3:2 truncates", {400, 300}, "ActionBoke800xN", {3, 2}, {800, 533}},
        {"1200xN", {400, 300}, "ActionBoke1200xN", {0, 0}, {1200, 900}},
        {"1600xN 9:16", {300, 400}, "ActionBoke1600xN", {9, 16}, {900, 1600}},
        {"1800xN square crop", {300, 400}, "ActionBoke1800xN", {1, 1}, {1800, 1800}},
        {"2000xN", {400, 300}, "ActionBoke2000xN", {0, 0}, {2000, 1500}},
        {"2400xN 16:9", {400, 300}, "ActionBoke2400xN", {16, 9}, {2400, 1350}},
        {"full size keeps the picture's size", {333, 222}, "ActionBokeExecute", {0, 0}, {333, 222}},
        {"full size with 16:9: the crop window's size", {400, 300}, "ActionBokeExecute", {16, 9}, {400, 225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        State().Source() = GradientPicture(c.Picture.X, c.Picture.Y);
        State().Result().Clear();
        SetAspect(c.Aspect);
        (Action(c.Command))->trigger();
        WaitForWork();
        EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        const TBitmap& result = Form->ResultBitmap();
        EXPECT_EQ((TPoint{result.Width(), result.Height()}), c.Expected);
        ExpectTimingText(c.Expected);
        EXPECT_EQ(Pages()->currentIndex(), 1);
        EXPECT_FALSE(Cancel->isVisible());
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Velmora"));
    }
}

TEST_F(MakeTest, APreviewFromTheDstPageAfterAResizeFitsTheResizedPanel)
{
    // Qt resizes only the page it shows: the Src panel must still be brought to
    // the new size, and its marker along with it, before a make from Dst.
    SetSrcPanelSize(420, 330);
    const TBitmap picture = NoisePicture(300, 200, 5);
    State().Source() = picture;
    Marker()->move(100, 60);
    Pages()->setCurrentIndex(1);
    Form->resize(Form->size() + QSize(180, 90));
    QApplication::processEvents();
    ASSERT_EQ(DstPanel()->size(), QSize(600, 420));

    Action("ActionBokePreview")->trigger();
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    EXPECT_EQ(SrcPanel()->size(), QSize(600, 420));
    // The marker keeps its picture point: (124, 59) of 420 x 280 -> (177, 84) of 600 x 400.
    EXPECT_EQ(Marker()->pos(), QPoint(153, 70));
    const TBitmap& result = Form->ResultBitmap();
    ASSERT_EQ((TPoint{result.Width(), result.Height()}), (TPoint{600, 400}));
    EXPECT_TRUE(result == CoreMake(picture, {600, 400}, {0, 0}, 0, ExpectedSpot({600, 400}), kMiddleValues));

    // Showing Src afterwards moves nothing again.
    Pages()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(SrcPanel()->size(), QSize(600, 420));
    EXPECT_EQ(Marker()->pos(), QPoint(153, 70));
}

TEST_F(MakeTest, WindowMakeEqualsTheCoreMakeWithTheMarkersSpotAndTheSliders)
{
    const TBitmap picture = NoisePicture(360, 300, 7);
    struct Case {
        const char* What;
        TPoint Aspect;
        int32_t CropShift;
        const char* Command;  // the action's object name
        int32_t MakeSize;
        QPoint MarkerOffset;   // from the centred place
        bool Extended;         // the extended slider ranges
        int Positions[5];      // length, density, spot, chromatic, twist
        TZoomSettings Values;  // what the table gives for those positions
    };
    const Case cases[] = {
        {"800xN, normal ranges",
         {0, 0},
         0,
         "ActionBoke800xN",
         800,
         {-61, 37},
         false,
         {0, 2, 2, 0, -1},
         {0.7L, 0.6L, 0.01L, 1.0L, 3}},
        {"full size 3:2 crop shifted, extended ranges",
         {3, 2},
         9,
         "ActionBokeExecute",
         0,
         {40, -20},
         true,
         {3, 6, 4, 2, 5},
         {0.52L, 0.76L, 0.076L, -0.4L, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        State().Source() = picture;
        SetAspect(c.Aspect);
        State().CropShift() = c.CropShift;
        TSlider* bars[] = {Slider("TrackBar_Length"), Slider("TrackBar_Density"), Slider("TrackBar_SpotRadius"),
                           Slider("TrackBar_Chromatic"), Slider("TrackBar_Twist")};
        const int normal[5][2] = {{0, 2}, {0, 2}, {0, 2}, {0, 2}, {-2, 2}};
        const int extended[5][2] = {{0, 10}, {0, 10}, {0, 10}, {-5, 5}, {-7, 7}};
        for (int i = 0; i < 5; ++i) {
            bars[i]->SetMin(c.Extended ? extended[i][0] : normal[i][0]);
            bars[i]->SetMax(c.Extended ? extended[i][1] : normal[i][1]);
            bars[i]->SetPosition(c.Positions[i]);
        }
        State().CentreSpotMarker();
        Marker()->move(Marker()->pos() + c.MarkerOffset);

        (Action(c.Command))->trigger();
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();

        const TRect crop = GetCropRect(picture.Width(), picture.Height(), c.Aspect, c.CropShift);
        const TPoint output = c.MakeSize > 0
                                  ? OutputSizeForMake(picture.Width(), picture.Height(), c.MakeSize, c.Aspect)
                                  : TPoint{crop.Width(), crop.Height()};
        const TPoint spot = ExpectedSpot(output);
        const TBitmap expected = CoreMake(picture, output, c.Aspect, c.CropShift, spot, c.Values);
        EXPECT_TRUE(Form->ResultBitmap() == expected);
        // The comparison is sharp enough to see the spot one pixel off.
        EXPECT_FALSE(Form->ResultBitmap() ==
                     CoreMake(picture, output, c.Aspect, c.CropShift, TPoint{spot.X + 1, spot.Y}, c.Values));
        EXPECT_EQ(Form->SourceBitmap(), picture) << "the source is never changed";
    }
}

TEST_F(MakeTest, CancelStopsAtARowAndShowsThePartialResult)
{
    const TBitmap picture = NoisePicture(2400, 1800, 3);
    const std::function<void()> cancels[] = {
        [this] { Cancel->CancelButton->click(); },
        [this] { QTest::keyClick(Cancel, Qt::Key_Escape); },
    };
    for (const auto& cancel : cancels) {
        State().Source() = picture;
        State().Result().Clear();
        Slider("TrackBar_Length")->SetPosition(0);  // the longest smear: the slowest make
        Sink->Clear();
        bool dialogUp = false;
        Probe->AtFirstProgress = [&] {
            dialogUp = Cancel->isVisible();
            Action("ActionBoke800xN")->trigger();  // refused while this make runs
            cancel();
            EXPECT_TRUE(Cancel->isVisible()) << "the dialog waits for the make to stop";
        };
        Action("ActionBokeExecute")->trigger();
        WaitForWork();
        EXPECT_TRUE(dialogUp);
        EXPECT_EQ(Sink->Messages, (QStringList{"already running?", "Canceled"}));
        EXPECT_FALSE(Cancel->isVisible());
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Velmora"));
        EXPECT_EQ(Pages()->currentIndex(), 1);
        ExpectTimingText({2400, 1800});

        // Rows from the first one equal to the source down are untouched; every
        // row above it is the engine's row for this spot and these values.
        const TBitmap& result = Form->ResultBitmap();
        ASSERT_EQ(result.Height(), 1800);
        int32_t done = result.Height();
        while (done > 0 && RowsEqual(result, picture, done - 1)) --done;
        EXPECT_GT(done, 0) << "rows claimed before the cancel are finished";
        EXPECT_LT(done, result.Height()) << "the make stopped early";

        TBitmap working = picture, rows = picture;
        TMakeZooming engine(
            rows, working, ExpectedSpot({2400, 1800}),
            TZoomSettings{.Length = 0.7L, .Density = 0.8L, .SpotRadius = 0.065L, .Chromatic = 0, .Twist = 0});
        engine.SetSpotRadiusPixels(RoundHalfEven(0.065L * 2400));  // what a run sets: Round(radius x longer side)
        for (int32_t y = 0; y < done; ++y) {
            engine.ZoomRow(y);
            ASSERT_TRUE(RowsEqual(result, rows, y)) << "row " << y << " is not the engine's row";
        }
    }
}

// The command returns at once: the make runs while the window's own loop
// goes on (timers, paints), behind the cancel box.
TEST_F(MakeTest, TheWindowsLoopRunsWhileAMakeWorks)
{
    State().Source() = NoisePicture(2400, 1800, 6);
    Slider("TrackBar_Length")
        ->SetPosition(Slider("TrackBar_Length")->Max());  // the shortest smear: still many timer ticks
    int ticks = 0;
    bool endedBeforeATick = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (ticks == 0) endedBeforeATick = !Form->MakeUnderWay();
        ++ticks;
    });
    timer.start(5);
    Action("ActionBokeExecute")->trigger();
    EXPECT_TRUE(Form->MakeUnderWay());
    EXPECT_TRUE(Cancel->isVisible());
    EXPECT_TRUE(Cancel->isModal());
    WaitForWork();
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(endedBeforeATick);
    EXPECT_EQ(Form->ResultBitmap().Width(), 2400);
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
}

TEST_F(MakeTest, AHundredMakesCancelledAndMadeAgainLeaveTheWindowSound)
{
    const TBitmap picture = NoisePicture(480, 360, 5);
    State().Source() = picture;
    Slider("TrackBar_Length")->SetPosition(0);
    const TBitmap whole = CoreMake(picture, {600, 450}, {0, 0}, 0, ExpectedSpot({600, 450}),
                                   {0.7L, 0.8L, 0.065L, 0, 0});
    for (int round = 0; round < 100; ++round) {
        Sink->Clear();
        Probe->ProgressCalls = 0;
        Probe->AtFirstProgress = [this] { Cancel->CancelButton->click(); };
        Action("ActionBoke600xN")->trigger();
        WaitForWork();
        ASSERT_FALSE(Cancel->isVisible()) << round;
        ASSERT_FALSE(Form->MakeUnderWay()) << round;
        // The cancel is pressed at the first progress report; a make whose
        // workers had finished by then is whole and was not cancelled.
        if (Sink->Messages.isEmpty()) {
            ASSERT_TRUE(Form->ResultBitmap() == whole) << round;
        } else {
            ASSERT_EQ(Sink->Messages, QStringList{"Canceled"}) << round;
            ASSERT_GT(Probe->ProgressCalls, 0) << round;
        }
        ASSERT_EQ(Form->ResultBitmap().Width(), 600) << round;

        Probe->AtFirstProgress = nullptr;
        Sink->Clear();
        Action("ActionBoke600xN")->trigger();
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << round << ": " << Sink->Last().toStdString();
        ASSERT_EQ(Form->ResultBitmap().Width(), 600);
        ASSERT_EQ(Form->ResultBitmap().Height(), 450);
        ASSERT_EQ(Form->windowTitle(), QStringLiteral("Velmora"));
    }
    EXPECT_EQ(Form->SourceBitmap(), picture);
}

TEST_F(MakeTest, ClosingTheWindowDuringAMakeStopsItAndClosesAfterwards)
{
    State().Source() = NoisePicture(2400, 1800, 4);
    Slider("TrackBar_Length")->SetPosition(0);
    // The test program has no event loop to leave when the window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    bool closedAtOnce = true;
    Probe->AtFirstProgress = [&] { closedAtOnce = Form->close(); };
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    EXPECT_FALSE(closedAtOnce) << "the close waits for the workers";
    EXPECT_FALSE(Form->isVisible()) << "and happens once the make has unwound";
    EXPECT_FALSE(Cancel->isVisible());
    EXPECT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    EXPECT_EQ(Form->ResultBitmap().Height(), 1800);
}

TEST_F(MakeTest, RotationAndAspectCommandsWaitOutAMake)
{
    // Shortcuts reach the window past the modal dialog only by accident, but
    // a turn during a make would free the bitmap the workers read.
    const TBitmap picture = NoisePicture(2400, 1800, 9);
    State().Source() = picture;
    Slider("TrackBar_Length")->SetPosition(0);
    Probe->AtFirstProgress = [this] {
        Action("ActionRotateR")->trigger();
        Action("ActionRotateL")->trigger();
        Action("ActionAspect16_9")->trigger();
        Cancel->CancelButton->click();
    };
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    EXPECT_EQ(Form->SourceBitmap(), picture);
    EXPECT_EQ((TPoint{Form->ResultBitmap().Width(), Form->ResultBitmap().Height()}), (TPoint{2400, 1800}));
    EXPECT_EQ(State().Aspect(), (TPoint{0, 0}));
    EXPECT_TRUE(Action("ActionAspectOriginal")->isChecked()) << "the tick stays on the aspect in force";
    EXPECT_FALSE(Action("ActionAspect16_9")->isChecked());
}

TEST_F(MakeTest, NoPictureOrNoPanelMakesNothing)
{
    const QString status = QStringLiteral("status before");
    StatusBar()->SetText(status);
    // Only the preview refuses before queueing; the others close the dialog by themselves.
    for (TAction* command : {Action("ActionBokePreview"), Action("ActionBoke800xN"), Action("ActionBokeExecute")}) {
        Sink->Clear();
        command->trigger();
        WaitForWork();
        EXPECT_EQ(Sink->Messages, QStringList{"no input bitmap"}) << command->objectName().toStdString();
        EXPECT_FALSE(Cancel->isVisible());
        EXPECT_TRUE(Form->ResultBitmap().Empty());
        EXPECT_EQ(StatusBar()->Text(), status);
    }
    EXPECT_EQ(Probe->ProgressCalls, 0);

    // A Src panel without client area has no place for the spot.
    State().Source() = GradientPicture(300, 200);
    SrcPanel()->setFixedSize(0, 0);
    QApplication::processEvents();
    for (TAction* command : {Action("ActionBokePreview"), Action("ActionBoke800xN")}) {
        Sink->Clear();
        command->trigger();
        WaitForWork();
        EXPECT_EQ(Sink->Messages, QStringList{"no input bitmap"}) << command->objectName().toStdString();
        EXPECT_TRUE(Form->ResultBitmap().Empty());
    }
}

TEST_F(MakeTest, AspectCommandsSetTheCropOnlyWhenItChanges)
{
    State().Source() = GradientPicture(400, 300);
    const QPoint centred = Marker()->pos();
    const struct {
        const char* Action;  // the action's object name
        TPoint Aspect;
    } cases[] = {{"ActionAspectSquare", {1, 1}}, {"ActionAspect4_3", {4, 3}},     {"ActionAspect3_4", {3, 4}},
                 {"ActionAspect3_2", {3, 2}},    {"ActionAspect2_3", {2, 3}},     {"ActionAspect16_9", {16, 9}},
                 {"ActionAspect9_16", {9, 16}},  {"ActionAspectOriginal", {0, 0}}};
    for (const auto& c : cases) {
        TAction* action = Action(c.Action);
        for (bool again : {false, true}) {
            State().CropShift() = 11;
            Marker()->move(5, 6);
            Pages()->setCurrentIndex(2);
            action->trigger();
            EXPECT_EQ(State().Aspect(), c.Aspect) << action->objectName().toStdString();
            if (again) {  // the aspect already set: nothing changes
                EXPECT_EQ(State().CropShift(), 11);
                EXPECT_EQ(Marker()->pos(), QPoint(5, 6));
                EXPECT_EQ(Pages()->currentIndex(), 2);
            } else {
                EXPECT_EQ(State().CropShift(), 0);
                EXPECT_EQ(Marker()->pos(), centred);
                EXPECT_EQ(Pages()->currentIndex(), 0);
            }
        }
    }
}

TEST_F(MakeTest, DstViewKeepsTheLastResultWhileTheWorkersRun)
{
    const TBitmap picture = NoisePicture(2400, 1800, 8);
    const TBitmap lastResult = GradientPicture(50, 50);
    State().Source() = picture;
    State().Result() = lastResult;  // a result already shown: the make runs on the Dst page
    Pages()->setCurrentIndex(2);
    Slider("TrackBar_Length")->SetPosition(0);
    TBitmap painted, expectedFrame;
    Probe->AtFirstProgress = [&] {
        EXPECT_EQ(Pages()->currentIndex(), 1);
        const TRect client = DstPanel()->ClientRect();
        painted = DstPanel()->PaintArea(client);
        TBitmap frame(client.Width(), client.Height());
        frame.Fill(DstPanel()->Color());
        PaintWholeView(frame, client, client, lastResult, 0, 0);
        expectedFrame = std::move(frame);
        Cancel->CancelButton->click();
    };
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    ASSERT_FALSE(painted.Empty());
    EXPECT_TRUE(painted == expectedFrame) << "the Dst view shows the last result, not rows being written";
    EXPECT_EQ(Form->ResultBitmap().Width(), 2400) << "the partial result replaces it at the end";
}

}  // namespace

namespace velmora {
namespace {

// The Params page's Linear light box: off at start, and when ticked the make
// sums the light as the core's linear-light make does.
TEST_F(MakeTest, LinearLightBoxMakesInLinearLight)
{
    auto* box = Form->findChild<QCheckBox*>(QStringLiteral("CheckBox_LinearLight"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text(), QStringLiteral("Linear light"));
    SetSrcPanelSize(420, 330);
    const TBitmap picture = NoisePicture(120, 80, 4);
    State().Source() = picture;
    box->setChecked(true);
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    TZoomSettings light = kMiddleValues;
    light.LinearLight = true;
    const TPoint spot = ExpectedSpot({120, 80});
    EXPECT_EQ(Form->ResultBitmap(), CoreMake(picture, {120, 80}, {0, 0}, 0, spot, light));
    EXPECT_NE(Form->ResultBitmap(), CoreMake(picture, {120, 80}, {0, 0}, 0, spot, kMiddleValues));
    box->setChecked(false);
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    EXPECT_EQ(Form->ResultBitmap(), CoreMake(picture, {120, 80}, {0, 0}, 0, spot, kMiddleValues));
}

}  // namespace
}  // namespace velmora
