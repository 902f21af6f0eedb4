// The Protect brush on the Src page: painting and erasing the mask with
// drags, the brush size from the wheel and the slider, the tinted overlay
// and its hiding, clearing, turning with the picture and going with it, and
// the makes and the live preview that take the mask.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "ProtectBrush.h"
#include "codec/Bmp.h"
#include "geometry/FitGeometry.h"
#include "zoom/MakePlan.h"
#include "zoom/ProtectMask.h"
#include "zoom/ZoomMake.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// ---- the capsule and the overlay, worked by hand ------------------------------

TEST(ProtectCapsule, PaintsThePixelsWhoseCentresLieWithinTheRadius)
{
    // A dot of radius 1.5 at (5, 5): centres (x + 0.5, y + 0.5) within 1.5.
    TProtectMask mask(10, 10);
    PaintMaskCapsule(mask, 5, 5, 5, 5, 1.5, 255);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const double dx = x + 0.5 - 5, dy = y + 0.5 - 5;
            EXPECT_EQ(mask.At(x, y), dx * dx + dy * dy <= 2.25 ? 255 : 0) << x << "," << y;
        }
    // A horizontal stroke from (2, 5) to (8, 5), radius 1: rows 4 and 5
    // (centres 4.5 and 5.5) from column 1 to 8; row 3 and 6 (1.5 away) stay.
    TProtectMask line(10, 10);
    PaintMaskCapsule(line, 2, 5, 8, 5, 1, 255);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool in = (y == 4 || y == 5) && x >= 1 && x <= 8;
            EXPECT_EQ(line.At(x, y), in ? 255 : 0) << x << "," << y;
        }
    // A diagonal stroke reaches every centre within r of the segment, and an
    // erase takes exactly those back.
    TProtectMask diagonal(40, 40);
    PaintMaskCapsule(diagonal, 5, 5, 30, 20, 3, 255);
    int32_t painted = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const double px = x + 0.5, py = y + 0.5, dx = 25, dy = 15;
            const double t = std::clamp(((px - 5) * dx + (py - 5) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = px - 5 - t * dx, ey = py - 5 - t * dy;
            const double d2 = ex * ex + ey * ey;
            if (std::fabs(d2 - 9) < 1e-9) continue;  // on the edge either way
            EXPECT_EQ(diagonal.At(x, y), d2 < 9 ? 255 : 0) << x << "," << y;
            painted += diagonal.At(x, y) != 0;
        }
    EXPECT_GT(painted, 150);
    PaintMaskCapsule(diagonal, 5, 5, 30, 20, 3, 0);
    EXPECT_TRUE(diagonal.AllZero());
}

TEST(ProtectOverlay, TintsByTheMaskValueOnlyWhereProtected)
{
    TProtectMask mask(4, 1);
    mask.Row(0)[1] = 255;
    mask.Row(0)[2] = 128;
    TBitmap canvas(8, 1);
    canvas.Fill(RgbWord(0, 100, 200));
    // The mask twice as large on the panel (place 0..8), the canvas at x 0.
    PaintMaskOverlay(canvas, TRect{0, 0, 8, 1}, TRect{0, 0, 8, 1}, TRect{0, 0, 8, 1}, mask);
    // 255 gives a share of 115/256: red (0 x 141 + 255 x 115 + 128) >> 8 = 115,
    // green (100 x 141 + 32 x 115 + 128) >> 8 = 69, blue (200 x 141 + 144 x 115 + 128) >> 8 = 175.
    EXPECT_EQ(canvas.Pixel(2, 0), RgbWord(115, 69, 175));
    EXPECT_EQ(canvas.Pixel(3, 0), RgbWord(115, 69, 175));
    // 128 gives 57/256: (0 x 199 + 255 x 57 + 128) >> 8 = 57, (100 x 199 + 32 x 57 + 128) >> 8 = 85,
    // (200 x 199 + 144 x 57 + 128) >> 8 = 188.
    EXPECT_EQ(canvas.Pixel(4, 0), RgbWord(57, 85, 188));
    for (int32_t x : {0, 1, 6, 7}) EXPECT_EQ(canvas.Pixel(x, 0), RgbWord(0, 100, 200)) << x;
}

// ---- in the window --------------------------------------------------------------

class ProtectBrushTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        ShowForm();
        const QSize panel = Panel()->size();
        Form->resize(Form->size() + QSize(400, 300) - panel);
        QApplication::processEvents();
        // 800 x 600 shows at half size filling the 400 x 300 panel.
        State().Source() = GradientPicture(800, 600);
        State().ProtectPictureReplaced();
        State().LivePreviewSourceChanged();
        Pages()->setCurrentIndex(TMainWindow::kSrcPage);
        Action("ActionProtectBrush")->trigger();
        QApplication::processEvents();
    }
    TPaintPanel* Panel() { return SrcPanel(); }
    const TProtectMask& Mask() { return State().ProtectBrush()->Mask(); }

    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, QPointF(at), Panel()->mapToGlobal(QPointF(at)), button, buttons, modifiers);
        QApplication::sendEvent(Panel(), &event);
    }
    void Drag(std::vector<QPoint> path, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        Send(QEvent::MouseButtonPress, path.front(), button, button, modifiers);
        for (const QPoint& p : path) Send(QEvent::MouseMove, p, Qt::NoButton, button, modifiers);
        Send(QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton, modifiers);
        QApplication::processEvents();
    }
};

TEST_F(ProtectBrushTest, DragsPaintAndEraseTheMaskInSourcePixels)
{
    State().ProtectBrush()->SetBrushSize(20);  // 10 panel pixels across = 20 source pixels
    Drag({{100, 150}, {200, 150}});
    ASSERT_EQ(Mask().Size(), (TPoint{800, 600}));
    // Panel (100..200, 150) is source (201..401, 301) with a radius of 20.
    EXPECT_EQ(Mask().At(300, 300), 255);
    EXPECT_EQ(Mask().At(201, 318), 255);
    EXPECT_EQ(Mask().At(300, 330), 0);
    EXPECT_EQ(Mask().At(500, 300), 0);
    ASSERT_TRUE(State().ProtectMaskForMake());
    // A right drag erases; so does a left drag with Shift.
    Drag({{140, 150}, {160, 150}}, Qt::RightButton);
    EXPECT_EQ(Mask().At(300, 300), 0);
    EXPECT_EQ(Mask().At(220, 300), 255);
    Drag({{100, 150}, {130, 150}}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Mask().At(220, 300), 0);
    EXPECT_EQ(Mask().At(380, 300), 255);
    // While the brush is on, a drag never moves a crop.
    EXPECT_EQ(State().CropShift(), 0);

    // The tool off: the drags are the panel's again and paint nothing.
    Action("ActionProtectBrush")->trigger();
    Drag({{300, 50}, {350, 60}});
    EXPECT_EQ(Mask().At(650, 110), 0);
}

TEST_F(ProtectBrushTest, TheWheelAndTheSliderSizeTheBrush)
{
    auto* slider = Form->findChild<QSlider*>(QStringLiteral("ProtectBrushSize"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(Form->findChild<QWidget*>(QStringLiteral("ProtectBrushBar"))->isVisible());
    slider->setValue(50);
    EXPECT_EQ(State().ProtectBrush()->BrushSize(), 50);
    QWheelEvent up(QPointF(100, 100), Panel()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 240), Qt::NoButton,
                   {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Panel(), &up);
    EXPECT_EQ(slider->value(), 60);  // 50 -> 55 -> 60, a tenth per notch
    QWheelEvent down(QPointF(100, 100), Panel()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Panel(), &down);
    EXPECT_EQ(slider->value(), 54);  // 60 x 10 / 11
    Action("ActionProtectBrush")->trigger();
    EXPECT_FALSE(Form->findChild<QWidget*>(QStringLiteral("ProtectBrushBar"))->isVisible());
}

TEST_F(ProtectBrushTest, TheOverlayTintsTheMaskAndCanBeHidden)
{
    State().ProtectBrush()->SetBrushSize(40);
    Drag({{200, 150}, {200, 150}});
    Action("ActionProtectBrush")->trigger();  // no brush outline in the frames below
    Marker()->setVisible(false);
    const TBitmap shown = Panel()->PaintArea(Panel()->ClientRect());
    Action("ActionProtectShowMask")->trigger();
    EXPECT_FALSE(Action("ActionProtectShowMask")->isChecked());
    const TBitmap hidden = Panel()->PaintArea(Panel()->ClientRect());
    // Under the dot the view is tinted; far from it the two agree.
    EXPECT_NE(shown.Pixel(200, 150), hidden.Pixel(200, 150));
    EXPECT_GT(RedOf(shown.Pixel(200, 150)), RedOf(hidden.Pixel(200, 150)) - 1);
    EXPECT_EQ(shown.Pixel(20, 20), hidden.Pixel(20, 20));
    // Hidden, the view is the plain picture's.
    TBitmap plain(400, 300);
    PaintWholeView(plain, Panel()->ClientRect(), Panel()->ClientRect(), Form->SourceBitmap(), 0, 0);
    EXPECT_EQ(hidden.Pixel(200, 150), plain.Pixel(200, 150));
}

TEST_F(ProtectBrushTest, ClearTurnAndANewPictureTakeTheMaskAlong)
{
    State().ProtectBrush()->SetBrushSize(10);
    Drag({{10, 10}, {10, 10}});  // source (21, 21) and around
    ASSERT_EQ(Mask().At(21, 21), 255);
    // A clockwise turn takes source (x, y) of 800 x 600 to (599 - y, x).
    Action("ActionRotateR")->trigger();
    ASSERT_EQ(Mask().Size(), (TPoint{600, 800}));
    EXPECT_EQ(Mask().At(599 - 21, 21), 255);
    EXPECT_EQ(Mask().At(21, 21), 0);
    Action("ActionRotateL")->trigger();
    EXPECT_EQ(Mask().At(21, 21), 255);

    Action("ActionProtectClear")->trigger();
    EXPECT_EQ(State().ProtectMaskForMake(), nullptr);
    Drag({{10, 10}, {10, 10}});
    ASSERT_TRUE(State().ProtectMaskForMake());
    // Another picture: the mask goes.
    const std::string path = Dir.File("next.bmp");
    WriteBytes(path, WriteBmp(GradientPicture(300, 200)));
    Form->LoadPicture(QString::fromStdString(path));
    WaitForWork();
    ASSERT_EQ(Form->SourceBitmap().Width(), 300);
    EXPECT_EQ(State().ProtectMaskForMake(), nullptr);
    EXPECT_TRUE(Mask().Empty());
}

// With the 1:1 crop the 800 x 600 picture shows its columns 100..699 in the
// panel's middle 300 x 300 (left 50): the brush lands where the crop shows,
// and a full-size make of the crop keeps what it covers.
TEST_F(ProtectBrushTest, WithACropTheBrushAndTheMakeFollowTheCropWindow)
{
    Action("ActionAspectSquare")->trigger();
    ASSERT_EQ(State().Aspect(), (TPoint{1, 1}));
    ASSERT_TRUE(State().ProtectBrush()->Active());  // the aspect command leaves the tool on
    State().ProtectBrush()->SetBrushSize(20);
    Drag({{60, 150}, {60, 150}});  // panel (60.5, 150.5): crop (21, 301), source (121, 301)
    ASSERT_EQ(Mask().Size(), (TPoint{800, 600}));
    EXPECT_EQ(Mask().At(121, 301), 255);
    EXPECT_EQ(Mask().At(21, 301), 0);
    Action("ActionBokeExecute")->trigger();  // the crop at its own size, 600 x 600
    WaitForWork();
    const TBitmap& result = Form->ResultBitmap();
    ASSERT_EQ(result.Width(), 600);
    ASSERT_EQ(result.Height(), 600);
    for (int32_t y = 290; y < 312; ++y)
        for (int32_t x = 10; x < 32; ++x)
            if (Mask().At(x + 100, y) == 255) {
                ASSERT_EQ(result.Pixel(x, y), Form->SourceBitmap().Pixel(x + 100, y)) << x << "," << y;
            }
    EXPECT_EQ(result.Pixel(21, 301), Form->SourceBitmap().Pixel(121, 301));
}

TEST_F(ProtectBrushTest, AMakeAndTheLivePreviewKeepThePaintedPart)
{
    State().ProtectBrush()->SetBrushSize(60);
    Drag({{120, 100}, {160, 100}});
    const std::shared_ptr<const TProtectMask> mask = State().ProtectMaskForMake();
    ASSERT_TRUE(mask);
    Action("ActionBokeExecute")->trigger();  // full size
    WaitForWork();
    const TBitmap& result = Form->ResultBitmap();
    ASSERT_EQ(result.Width(), 800);
    int32_t kept = 0;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            if (mask->At(x, y) == 255) {
                ++kept;
                ASSERT_EQ(result.Pixel(x, y), Form->SourceBitmap().Pixel(x, y)) << x << "," << y;
            }
    EXPECT_GT(kept, 5000);

    Action("ActionViewLivePreview")->trigger();
    TLivePreview& preview = *State().LivePreview();
    // The exact frame of the current state, asked for until it arrives.
    auto exactFrame = [&] {
        TPreviewFrame frame;
        for (int pass = 0; pass < 200; ++pass) {
            QApplication::processEvents();
            State().RequestLivePreview();
            preview.WaitIdle();
            frame = preview.Frame();
            if (frame.Bitmap && frame.Generation == preview.NewestGeneration() && frame.Exact) break;
        }
        return frame;
    };
    TPreviewFrame frame = exactFrame();
    ASSERT_TRUE(frame.Bitmap);
    EXPECT_EQ(frame.Request.Make.Protect, mask);
    // The frame is the masked preview make: the painted part stays as the working picture.
    const TBitmap expected = ZoomMake(Form->SourceBitmap(), frame.Request.Make, frame.Request.Settings);
    EXPECT_TRUE(*frame.Bitmap == expected);
    TMakeRequest maskless = frame.Request.Make;
    maskless.Protect.reset();
    EXPECT_FALSE(*frame.Bitmap == ZoomMake(Form->SourceBitmap(), maskless, frame.Request.Settings));

    // Linear light goes with the mask: the frame is the masked linear-light
    // make, whose painted part is the working picture's (the source scaled to
    // the frame), and the status bar stays quiet.
    const QString status = StatusBarOf(*Form)->Text();
    QCheckBox* linear = Child<QCheckBox>(Form, "CheckBox_LinearLight");
    linear->setChecked(true);
    frame = exactFrame();
    ASSERT_TRUE(frame.Bitmap);
    ASSERT_TRUE(frame.Request.Settings.LinearLight);
    EXPECT_EQ(frame.Request.Make.Protect, mask);
    EXPECT_EQ(StatusBarOf(*Form)->Text(), status);
    const TMakeRequest& make = frame.Request.Make;
    TBitmap working;
    MakeWorkingBitmap(working, Form->SourceBitmap(), make.OutputSize, make.Aspect, make.CropShift);
    const TProtectMask workingMask = MakeWorkingMask(*mask, make.OutputSize, make.Aspect, make.CropShift);
    ASSERT_EQ(frame.Bitmap->Width(), working.Width());
    int32_t keptInFrame = 0, changed = 0;
    for (int32_t y = 0; y < working.Height(); ++y)
        for (int32_t x = 0; x < working.Width(); ++x) {
            if (workingMask.At(x, y) == 255) {
                ++keptInFrame;
                ASSERT_EQ(frame.Bitmap->Pixel(x, y) & 0xFFFFFF, working.Pixel(x, y) & 0xFFFFFF) << x << "," << y;
            } else {
                changed += frame.Bitmap->Pixel(x, y) != working.Pixel(x, y);
            }
        }
    EXPECT_GT(keptInFrame, 500);
    EXPECT_GT(changed, working.Width() * working.Height() / 4);
    EXPECT_FALSE(*frame.Bitmap == ZoomMake(Form->SourceBitmap(), maskless, frame.Request.Settings));

    // And a full-size make with both keeps the painted part as the source.
    const TBitmap plainResult = result;
    Action("ActionBokeExecute")->trigger();
    WaitForWork();
    const TBitmap& lightResult = Form->ResultBitmap();
    ASSERT_EQ(lightResult.Width(), 800);
    EXPECT_FALSE(lightResult == plainResult);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            if (mask->At(x, y) == 255) {
                ASSERT_EQ(lightResult.Pixel(x, y), Form->SourceBitmap().Pixel(x, y)) << x << "," << y;
            }
}

}  // namespace
