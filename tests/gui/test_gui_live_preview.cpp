// The live preview through the window: the command, the frame the Src page
// shows (a preview make's pixels), the changes that ask for a new frame, and
// makes, new pictures and closing while a frame renders.
#include <QMenu>
#include <QTabWidget>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"
#include "look/ViewFilter.h"
#include "zoom/LivePreview.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomMake.h"
#include "zoom/ZoomParameters.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The tests share one method: Settle waits for the finished frame, then PaintedSrc, cropped to
// SrcDisplay, is compared with it pixel by pixel. The window has to be shown for this, as painting
// is what asks for frames and the panel's size decides how large they are.
class LivePreviewTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        ShowForm();
    }

    void SetSrcPanelSize(int width, int height)
    {
        const QSize panel = SrcPanel()->size();
        // The window grows by what the panel lacks: a panel 400 wide that should be 420 adds 20 to
        // the form. This relies on the panel taking up the whole difference, which the assertion
        // below checks once the layout has run.
        Form->resize(Form->size() + QSize(width, height) - panel);
        QApplication::processEvents();
        ASSERT_EQ(SrcPanel()->size(), QSize(width, height));
    }

    // Lets the window paint (which asks for the frame of the current state)
    // until the renderer has published the frame of its newest request.
    TPreviewFrame Settle()
    {
        TLivePreview& preview = *State().LivePreview();
        // The passes are limited so that a preview which keeps asking for new frames ends in a
        // failure instead of an endless loop.
        for (int pass = 0; pass < 200; ++pass) {
            QApplication::processEvents();
            // Asked for explicitly as well, in case no paint was due. With an unchanged state this
            // starts nothing new.
            State().RequestLivePreview();
            preview.WaitIdle();
            // Events are processed again after the renderer is idle, so that what it queued for
            // the window arrives. That may lead to a newer request, which the generation check
            // below then catches.
            QApplication::processEvents();
            const TPreviewFrame frame = preview.Frame();
            // All three conditions are needed: there may be no frame yet, it may answer an older
            // request, or it may not be Exact, and callers compare exact pixels.
            if (frame.Bitmap && frame.Generation == preview.NewestGeneration() && frame.Exact) return frame;
        }
        ADD_FAILURE() << "no frame for the newest request";
        // ADD_FAILURE does not stop the test, so this frame may be without a bitmap. Callers check
        // Bitmap before they use it.
        return preview.Frame();
    }

    // The Src panel as it paints now, without the marker.
    TBitmap PaintedSrc()
    {
        // The marker lies over the picture and is not part of the frame, so it would spoil a pixel
        // comparison. Its former visibility is restored, whichever it was.
        const bool marker = Marker()->isVisible();
        Marker()->setVisible(false);
        TBitmap painted = SrcPanel()->PaintArea(SrcPanel()->ClientRect());
        Marker()->setVisible(marker);
        return painted;
    }

    // Right and Bottom are exclusive: Left 10 and Right 13 copy columns 10, 11 and 12. The
    // rectangle has to lie inside the bitmap, as nothing is clipped here.
    static TBitmap Crop(const TBitmap& from, const TRect& r)
    {
        TBitmap part(r.Width(), r.Height());
        for (int32_t y = 0; y < r.Height(); ++y)
            std::copy(from.ScanLine(r.Top + y) + r.Left, from.ScanLine(r.Top + y) + r.Right, part.ScanLine(y));
        return part;
    }

    // Where the Src page shows the picture, computed afresh from source, panel and aspect, so it
    // has to be called again after one of them changes. The crop shift does not enter: it moves
    // the picture within the rectangle, not the rectangle.
    TRect SrcDisplay() const
    {
        const TBitmap& source = Form->SourceBitmap();
        return DisplayRectForMake(source.Width(), source.Height(), SrcPanel()->ClientRect(), State().Aspect());
    }
};

TEST_F(LivePreviewTest, TheCommandComesLastInTheViewMenuOffWithAShortcutOfItsOwn)
{
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended mode" : "normal mode");
        if (extended) {
            // The window is rebuilt for the second pass. The base SetUp is called instead of this
            // class's own, which would show the form before the extended settings are written.
            TearDown();
            WindowsFixture::SetUp();
            WriteSettings(ExtendedSettings());
            ShowForm();
        }
        TAction* action = Action("ActionViewLivePreview");
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), QStringLiteral("ライブプレビュー"));
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->isChecked());
        EXPECT_TRUE(action->isVisible());
        // Counted from the end, the menu holds the command, a separator and the spot marker
        // command, which is why at least three entries are required first.
        const QList<QAction*> items = Menu("View")->actions();
        ASSERT_GE(items.size(), 3);
        EXPECT_EQ(items.last(), action);
        EXPECT_TRUE(items[items.size() - 2]->isSeparator());
        EXPECT_EQ(items[items.size() - 3], Action("ActionViewSpotMarker"));
        EXPECT_TRUE(ActionList(*Form).contains(action));

        const QKeySequence key = action->shortcut();
        EXPECT_FALSE(key.isEmpty());
        // Each of another action's shortcuts is compared, not just its first, since a clash with a
        // secondary one would make the key ambiguous too.
        for (TAction* other : ActionList(*Form)) {
            if (other == action) continue;
            for (const QKeySequence& otherKey : other->shortcuts())
                EXPECT_NE(otherKey, key) << other->objectName().toStdString();
        }
        // The window's own keys are Space with or without modifiers.
        EXPECT_NE(key[0].key(), Qt::Key_Space);
        // Off at start: the Src page paints the plain picture, nothing renders.
        EXPECT_EQ(State().LivePreview()->NewestGeneration(), 0u);
    }
}

TEST_F(LivePreviewTest, TheIdleFrameIsThePreviewMakeAndTheSrcPageShowsIt)
{
    SetSrcPanelSize(420, 330);
    struct Case {
        const char* What;
        TPoint Aspect;
        int32_t CropShift;
        int LengthPosition, TwistPosition;
        QPoint Marker;
    };
    const Case cases[] = {
        {"whole picture, defaults", {0, 0}, 0, 1, 0, {150, 120}},
        {"whole picture, long smear and twist", {0, 0}, 0, 0, -2, {40, 200}},
        {"16:9 crop moved down", {16, 9}, -60, 1, 2, {300, 100}},
    };
    State().Source() = GradientPicture(900, 600);
    Action("ActionViewLivePreview")->trigger();
    ASSERT_TRUE(State().LivePreviewOn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Only the last case sets an aspect, and nothing sets it back, so a case for the whole
        // picture has to come before it.
        if (c.Aspect == TPoint{16, 9}) Action("ActionAspect16_9")->trigger();
        State().CropShift() = c.CropShift;
        Slider("TrackBar_Length")->SetPosition(c.LengthPosition);
        Slider("TrackBar_Twist")->SetPosition(c.TwistPosition);
        Marker()->move(c.Marker);
        // A finished make switches to the result page, so each pass has to return to the Src page
        // before a frame is awaited.
        Pages()->setCurrentIndex(0);
        const TPreviewFrame frame = Settle();
        ASSERT_TRUE(frame.Bitmap);

        // The Src page shows the frame 1:1 where it shows the picture.
        const TRect display = SrcDisplay();
        // Equal sizes mean that the frame is shown unscaled. Without that, the pixel comparison
        // below would say nothing about the frame itself.
        ASSERT_EQ((TPoint{frame.Bitmap->Width(), frame.Bitmap->Height()}), (TPoint{display.Width(), display.Height()}));
        EXPECT_TRUE(Crop(PaintedSrc(), display) == *frame.Bitmap);
        // The result is untouched by the preview.
        EXPECT_TRUE(Form->ResultBitmap().Empty());

        // A preview make with the same settings gives the same pixels.
        Action("ActionBokePreview")->trigger();
        WaitForWork();
        ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
        EXPECT_TRUE(Form->ResultBitmap() == *frame.Bitmap);
        // Emptied again so that the next pass can check that the preview alone leaves the result
        // empty.
        State().Result().Clear();
    }
}

TEST_F(LivePreviewTest, TheSrcLookAppliesToTheFrameAsToThePicture)
{
    SetSrcPanelSize(400, 300);
    State().Source() = GradientPicture(800, 600);
    Action("ActionViewLivePreview")->trigger();
    const TPreviewFrame frame = Settle();
    ASSERT_TRUE(frame.Bitmap);
    const TRect display = SrcDisplay();
    ASSERT_EQ(display.Width(), frame.Bitmap->Width());

    Action("ActionViewBW")->setChecked(true);  // code 10000: full grey
    // No new frame is awaited after either switch. The look is applied when the page is painted,
    // so the same frame serves for both comparisons.
    EXPECT_TRUE(Crop(PaintedSrc(), display) == *frame.Bitmap) << "a look leaves the Src page alone by default";
    Action("ActionViewAffectSrc")->setChecked(true);
    // Works on a copy, because the frame's own pixels are still needed unchanged. The expected
    // picture comes from the view filter run over the whole frame.
    TBitmap grey = *frame.Bitmap;
    MakeViewBitmapRect(&grey, TRect{0, 0, grey.Width(), grey.Height()}, 10000, 0);
    EXPECT_TRUE(Crop(PaintedSrc(), display) == grey);
}

TEST_F(LivePreviewTest, EveryChangeAsksForTheNextFrame)
{
    SetSrcPanelSize(420, 330);
    State().Source() = GradientPicture(600, 400);
    Action("ActionViewLivePreview")->trigger();
    TPreviewFrame last = Settle();
    ASSERT_TRUE(last.Bitmap);

    // The changes build on each other: each starts from the state the previous one left and is
    // compared with the frame before it.
    const struct {
        const char* What;
        std::function<void()> Change;
    } changes[] = {
        {"marker dragged", [&] { Marker()->move(Marker()->pos() + QPoint(30, -20)); }},
        {"slider moved", [&] { Slider("TrackBar_Density")->SetPosition(0); }},
        {"label clicked", [&] { Label("Label_Chromatic3")->OnClick(); }},
        {"aspect chosen", [&] { Action("ActionAspect3_2")->trigger(); }},
        {"crop dragged",
         [&] {
             // Setting the shift alone repaints nothing. The update schedules the paint from which
             // the next request comes.
             State().CropShift() += 25;
             SrcPanel()->update();
         }},
        {"window resized", [&] { Form->resize(Form->size() + QSize(60, 40)); }},
        {"picture turned", [&] { Action("ActionRotateR")->trigger(); }},
        {"new picture",
         [&] {
             Form->LoadPicture(QString::fromStdString(PhotoPath("Kodak_DC240.jpg")));
             WaitForWork();
         }},
    };
    // Turning the picture is an extended-mode command; it runs all the same.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.What);
        change.Change();
        const TPreviewFrame next = Settle();
        ASSERT_TRUE(next.Bitmap);
        EXPECT_GT(next.Generation, last.Generation);
        // A higher generation alone could come from rendering the same request again, so at least
        // one of these inputs has to differ. Dragging the marker, for example, leaves source,
        // aspect and settings alone and shows in Spot.
        EXPECT_FALSE(next.Request.Source == last.Request.Source &&
                     next.Request.Make.OutputSize == last.Request.Make.OutputSize &&
                     next.Request.Make.Spot == last.Request.Make.Spot &&
                     next.Request.Make.Aspect == last.Request.Make.Aspect &&
                     next.Request.Make.CropShift == last.Request.Make.CropShift &&
                     next.Request.Settings.Density == last.Request.Settings.Density &&
                     next.Request.Settings.Chromatic == last.Request.Settings.Chromatic);
        // The frame must come from the picture the form holds now; one still made from the picture
        // before a load would carry the old size.
        EXPECT_EQ(next.Request.Source->Width(), Form->SourceBitmap().Width());
        EXPECT_EQ(next.Request.Source->Height(), Form->SourceBitmap().Height());
        last = next;
    }
    // Nothing changed: nothing more renders.
    const uint64_t newest = State().LivePreview()->NewestGeneration();
    // repaint paints at once, without waiting for the event loop, and the request is then repeated
    // directly. Neither may raise the generation while the state is the same.
    SrcPanel()->repaint();
    State().RequestLivePreview();
    EXPECT_EQ(State().LivePreview()->NewestGeneration(), newest);
}

TEST_F(LivePreviewTest, TurningItOffShowsThePlainPictureAgain)
{
    SetSrcPanelSize(400, 300);
    State().Source() = GradientPicture(800, 600);
    // Painted before the preview is switched on, as the reference for the last check.
    const TBitmap plain = PaintedSrc();
    Action("ActionViewLivePreview")->trigger();
    ASSERT_TRUE(Settle().Bitmap);
    // Shows that the preview really changed the page; otherwise finding the plain picture again at
    // the end would prove nothing.
    EXPECT_FALSE(PaintedSrc() == plain);
    Action("ActionViewLivePreview")->trigger();
    // Checked without processing events: switching off drops the frame at once, so the very next
    // paint cannot show it.
    EXPECT_FALSE(State().LivePreview()->Frame().Bitmap);
    EXPECT_TRUE(PaintedSrc() == plain);
}

TEST_F(LivePreviewTest, AMakeDuringARenderStopsItAndMakesWhatItMakesWithout)
{
    // A large panel and a large picture make the render long, so that it is likely to be still
    // under way when the make starts.
    SetSrcPanelSize(800, 600);
    const TBitmap picture = GradientPicture(2400, 1800);
    State().Source() = picture;
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Max());
    Action("ActionViewLivePreview")->trigger();
    QApplication::processEvents();                                             // the paint asks for a large frame
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Min());  // and a slower one
    // Makes sure a frame was asked for at all. Without a request there would be nothing for the
    // make to interrupt.
    ASSERT_GT(State().LivePreview()->NewestGeneration(), 0u);

    Action("ActionBoke600xN")->trigger();
    WaitForWork();
    ASSERT_TRUE(Sink->Messages.isEmpty()) << Sink->Last().toStdString();
    // The make's own result, whatever the preview was doing.
    TMakeRequest request;
    // The make is 600 wide, and 2400 by 1800 scales to 600 * 1800 / 2400 = 450 high.
    request.OutputSize = {600, 450};
    const TRect display = FitBitmapRect(SrcPanel()->ClientRect(), picture);
    // A widget's position is its top left corner; the spot lies 25 pixels further in each
    // direction. It is then mapped from the displayed rectangle to the output's 600 by 450.
    request.Spot = MapSpotToOutput({Marker()->x() + 25, Marker()->y() + 25}, display, request.OutputSize);
    // The triples are position, lowest and highest value. The first is the Length slider, moved to
    // its minimum 0 above; the others stand where the window started them, 1 of 0..2 and, for the
    // last, 0 of -2..2.
    const TBitmap expected = ZoomMake(picture, request,
                                      SettingsFromSliders({{0, 0, 2}, {1, 0, 2}, {1, 0, 2}, {1, 0, 2}, {0, -2, 2}}));
    EXPECT_TRUE(Form->ResultBitmap() == expected);
    EXPECT_EQ(Pages()->currentIndex(), 1);

    // Back on the Src page the preview picks up again.
    Pages()->setCurrentIndex(0);
    EXPECT_TRUE(Settle().Bitmap);
}

TEST_F(LivePreviewTest, ANewPictureDuringARenderDropsTheOldPicturesFrames)
{
    SetSrcPanelSize(800, 600);
    State().Source() = GradientPicture(2400, 1800);
    Action("ActionViewLivePreview")->trigger();
    // One round of events lets the window paint, which asks for a frame of the old picture. The
    // load then comes in without waiting for that frame.
    QApplication::processEvents();
    Form->LoadPicture(QString::fromStdString(PhotoPath("Sony_D700.jpg")));
    WaitForWork();
    // No frame of the old picture is left to show, and the new one comes.
    const TPreviewFrame right = State().LivePreview()->Frame();
    // Two outcomes are allowed, depending on how far the renderer has got: no frame at all, or one
    // already made from the new picture.
    EXPECT_TRUE(!right.Bitmap || right.Request.Source->Width() == Form->SourceBitmap().Width());
    const TPreviewFrame frame = Settle();
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_EQ(frame.Request.Source->Width(), Form->SourceBitmap().Width());
    EXPECT_EQ(frame.Request.Source->Height(), Form->SourceBitmap().Height());
}

TEST_F(LivePreviewTest, ClosingTheWindowDuringARenderIsSafe)
{
    SetSrcPanelSize(800, 600);
    State().Source() = GradientPicture(2400, 1800);
    Slider("TrackBar_Length")->SetPosition(Slider("TrackBar_Length")->Min());
    Action("ActionViewLivePreview")->trigger();
    QApplication::processEvents();
    ASSERT_GT(State().LivePreview()->NewestGeneration(), 0u);
    // A running render must not keep the window open; close returns false when the close event is
    // refused.
    EXPECT_TRUE(Form->close());
    // A frame report still queued for the window goes with it.
    TearDown();
    // Delivers what is still queued now that the window is gone; an event that still reached it
    // would show up here. GoogleTest calls TearDown once more after the body, so it has to bear a
    // second call.
    QApplication::processEvents();
}

}  // namespace
