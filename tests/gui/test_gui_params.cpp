// The parameter labels, the spot marker and crop drags, and the quarter turns.
#define QTEST_QPA_MOUSE_HANDLING
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Drives the main form with mouse events and direct handler calls, then reads back slider
// positions, the marker's place, the crop shift and the turned bitmaps. The base fixture shows the
// form, with a hook that lets a derived fixture write settings first. Simulated clicks go to the
// top-level window in its own coordinates and Qt picks the child that receives them, so the
// child's page must be current and laid out. The crop and turn tests set picture, aspect and shift
// straight through State() before they drag on the panel or trigger an action.
class ParamsTest : public WindowsFixture {
protected:
    // The hook has to run before ShowForm(), because the form settles its slider ranges and
    // visible commands when it is shown. Settings written later would leave the normal ranges in
    // place.
    void SetUp() override
    {
        WindowsFixture::SetUp();
        BeforeShow();
        ShowForm();
        QApplication::setActiveWindow(Form);
    }
    virtual void BeforeShow() {}
    QWindow* Window() { return Form->windowHandle(); }
    // A point of a child widget in window coordinates.
    QPoint At(QWidget* widget, QPoint p) { return widget->mapTo(Form, p); }
};

// The slider captions and the end labels stand inside their group box's frame,
// below its title: none sits on a frame line.
TEST_F(ParamsTest, LabelsStayClearOfTheGroupBoxFrames)
{
    Pages()->setCurrentWidget(Child<QWidget>(Form, "TabSheetParams"));
    QApplication::processEvents();
    for (TClickGroupBox* box :
         {Child<TClickGroupBox>(Form, "GroupBox_ZoomingOption"), Child<TClickGroupBox>(Form, "GroupBox_SaveOption")}) {
        // QGroupBox keeps initStyleOption() protected, so the option is filled by hand. The title
        // has to be in it, since a style may lower the frame to make room for the text.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // Both rectangles are in the box's coordinates. Example: a frame top of 8 and a title
        // bottom of 15 give a top inset of max(2, 15 + 1 - 8) = 8, so the allowed area starts at y
        // = 16, just under the title.
        const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // Inside the frame's lines (a line is a pixel or two wide) and under the title.
        const QRect inside = frame.adjusted(2, std::max(2, title.bottom() + 1 - frame.top()), -2, -2);
        for (TClickLabel* label : box->findChildren<TClickLabel*>()) {
            SCOPED_TRACE(label->objectName().toStdString());
            // geometry() is relative to the label's parent, so the comparison holds for labels
            // placed directly in the box.
            const QRect g = label->geometry();
            EXPECT_TRUE(inside.contains(g))
                << "label " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " inside "
                << inside.x() << "," << inside.y() << " " << inside.width() << "x" << inside.height();
        }
    }
}

// OnClick() is called directly, so neither the current page nor a disabled label matters. The
// middle is (Min + Max) / 2 in C++ division: -3..0 gives -3 / 2 = -1, where rounding down would
// give -2.
TEST_F(ParamsTest, MiddleIsHalfTheRangeTruncatedTowardZero)
{
    struct Range {
        int Min, Max, Middle;
    };
    for (const Range r :
         {Range{0, 2, 1}, Range{-2, 2, 0}, Range{-7, 7, 0}, Range{0, 10, 5}, Range{-5, 5, 0}, Range{-3, 0, -1}}) {
        Slider("TrackBar_Twist")->SetMin(r.Min);
        Slider("TrackBar_Twist")->SetMax(r.Max);
        // The low end differs from the middle in all six rows, so a click without effect would be
        // noticed.
        Slider("TrackBar_Twist")->SetPosition(r.Min);
        Label("Label_Twist2")->OnClick();
        EXPECT_EQ(Slider("TrackBar_Twist")->Position(), r.Middle) << r.Min << ".." << r.Max;
    }
}

TEST_F(ParamsTest, LabelsMoveTheirSliders)
{
    Pages()->setCurrentIndex(2);
    QApplication::processEvents();
    struct Click {
        TClickLabel* Label;
        TSlider* Bar;
        int Expected;
        bool Double;
    };
    // Normal ranges are 0..2: the end labels give 0 and 2, and a double-click on the caption gives
    // the middle, 1. Rows run in order and share sliders, so the length goes 1, 0, 2, 1 and each
    // of its clicks has to change something. The twist runs -2..2 and stands at 0; a click that
    // got through to an end label would show as -2 or 2.
    const Click clicks[] = {
        {Label("Label_Length1"), Slider("TrackBar_Length"), 0, false},
        {Label("Label_Length3"), Slider("TrackBar_Length"), 2, false},
        {Label("Label_Length"), Slider("TrackBar_Length"), 1, true},
        {Label("Label_Density3"), Slider("TrackBar_Density"), 2, false},
        {Label("Label_Density2"), Slider("TrackBar_Density"), 1, false},
        {Label("Label_Spot1"), Slider("TrackBar_SpotRadius"), 0, false},
        {Label("Label_Spot"), Slider("TrackBar_SpotRadius"), 1, true},
        // Outside extended mode the twist is greyed out, labels and all: a
        // click leaves it straight.
        {Label("Label_Twist1"), Slider("TrackBar_Twist"), 0, false},
        {Label("Label_Twist"), Slider("TrackBar_Twist"), 0, true},
        {Label("Label_Twist3"), Slider("TrackBar_Twist"), 0, false},
        {Label("Label_JpegQuality3"), Slider("TrackBar_JpegQuality"), 2, false},
        {Label("Label_JpegQuality1"), Slider("TrackBar_JpegQuality"), 0, false},
        {Label("Label_JpegQuality"), Slider("TrackBar_JpegQuality"), 1, true},
    };
    for (const Click& c : clicks) {
        const QPoint p = At(c.Label, c.Label->rect().center());
        if (c.Double)
            QTest::mouseDClick(Window(), Qt::LeftButton, {}, p);
        else
            QTest::mouseClick(Window(), Qt::LeftButton, {}, p);
        EXPECT_EQ(c.Bar->Position(), c.Expected) << c.Label->objectName().toStdString();
    }
}

// The colour split's slider and labels show only in extended mode.
class ExtendedParamsTest : public ParamsTest {
protected:
    void BeforeShow() override { WriteSettings(ExtendedSettings()); }
};

TEST_F(ExtendedParamsTest, ChromaticLabelsMoveTheirSlider)
{
    Pages()->setCurrentIndex(2);
    QApplication::processEvents();
    // The slider starts at 0, so the middle label is not tried first. The last row returns it to 5
    // to give the double-click on the caption a distance to cover.
    const std::pair<TClickLabel*, int> clicks[] = {{Label("Label_Chromatic3"), 5},
                                                   {Label("Label_Chromatic1"), -5},
                                                   {Label("Label_Chromatic2"), 0},
                                                   {Label("Label_Chromatic3"), 5}};
    for (const auto& [label, expected] : clicks) {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, At(label, label->rect().center()));
        EXPECT_EQ(Slider("TrackBar_Chromatic")->Position(), expected) << label->objectName().toStdString();
    }
    QTest::mouseDClick(Window(), Qt::LeftButton, {},
                       At(Label("Label_Chromatic"), Label("Label_Chromatic")->rect().center()));
    EXPECT_EQ(Slider("TrackBar_Chromatic")->Position(), 0);
}

// In extended mode the twist and its labels are live: -7, 0 and 7.
TEST_F(ExtendedParamsTest, TwistLabelsMoveTheirSlider)
{
    Pages()->setCurrentIndex(2);
    QApplication::processEvents();
    // The positions are set directly, not by page steps: from -7 the slider's page step of 2 would
    // pass -1 and 1 and miss 0.
    const std::pair<TClickLabel*, int> clicks[] = {{Label("Label_Twist1"), -7},
                                                   {Label("Label_Twist2"), 0},
                                                   {Label("Label_Twist3"), 7},
                                                   {Label("Label_Twist1"), -7}};
    for (const auto& [label, expected] : clicks) {
        EXPECT_TRUE(label->isEnabled());
        QTest::mouseClick(Window(), Qt::LeftButton, {}, At(label, label->rect().center()));
        EXPECT_EQ(Slider("TrackBar_Twist")->Position(), expected) << label->objectName().toStdString();
    }
}

TEST_F(ParamsTest, ZoomingOptionDoubleClickResetsFourSliders)
{
    Pages()->setCurrentIndex(2);
    QApplication::processEvents();
    // Everything goes to 2 in normal mode, the twist's upper end included. A slider reset to its
    // middle, 1, can then be told from one left alone.
    for (TSlider* bar : {Slider("TrackBar_Length"), Slider("TrackBar_Density"), Slider("TrackBar_SpotRadius"),
                         Slider("TrackBar_Chromatic"), Slider("TrackBar_Twist"), Slider("TrackBar_JpegQuality")})
        bar->SetPosition(bar->Max());
    // A double-click on a value label is the label's, not the group box's.
    QTest::mouseDClick(Window(), Qt::LeftButton, {},
                       At(Label("Label_Length1"), Label("Label_Length1")->rect().center()));
    // Density is the witness here, because the length slider may be moved by its own label.
    EXPECT_EQ(Slider("TrackBar_Density")->Position(), 2);
    // An empty spot of the group box, right of the twist labels.
    QTest::mouseDClick(Window(), Qt::LeftButton, {},
                       At(Child<TClickGroupBox>(Form, "GroupBox_ZoomingOption"), QPoint(390, 130)));
    EXPECT_EQ(Slider("TrackBar_Length")->Position(), 1);
    EXPECT_EQ(Slider("TrackBar_Density")->Position(), 1);
    EXPECT_EQ(Slider("TrackBar_SpotRadius")->Position(), 1);
    // The split is reset although its slider is hidden in normal mode; the twist and the JPEG
    // quality below keep their 2.
    EXPECT_EQ(Slider("TrackBar_Chromatic")->Position(), 1);
    EXPECT_EQ(Slider("TrackBar_Twist")->Position(), 2);
    EXPECT_EQ(Slider("TrackBar_JpegQuality")->Position(), 2);
}

TEST_F(ParamsTest, MarkerFollowsThePointerWithAnyButton)
{
    TSpotMarker* marker = Marker();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        const QPoint start = marker->pos();
        // Fixed in window coordinates before the marker moves. The later points are offsets from
        // it, not from the moving marker.
        const QPoint press = At(marker, QPoint(10, 20));
        QTest::mousePress(Window(), button, {}, press);
        // Tag holds the grabbed point as x + y * 49, the marker being 49 pixels wide: 10 + 20 * 49
        // = 990, and 990 % 49 = 10 and 990 / 49 = 20 give it back. Release sets -1, which no
        // grabbed point produces.
        EXPECT_EQ(marker->Tag, 10 + 20 * 49);
        QTest::mouseMove(Window(), press + QPoint(30, 15));
        QTest::mouseMove(Window(), press + QPoint(-400, -300));  // well off the panel
        // The place is not limited to the panel during a drag, so coming back lands exactly on the
        // offset from the start.
        EXPECT_EQ(marker->pos(), start + QPoint(-400, -300));
        QTest::mouseMove(Window(), press + QPoint(30, 15));
        QTest::mouseRelease(Window(), button, {}, press + QPoint(30, 15));
        EXPECT_EQ(marker->Tag, -1);
        EXPECT_EQ(marker->pos(), start + QPoint(30, 15));
        // Moves without a press do nothing.
        Marker()->OnMouseMove({}, 40, 40);
        EXPECT_EQ(marker->pos(), start + QPoint(30, 15));
    }
}

// A 4000 x 3000 picture cropped to 16:9 keeps 4000 * 9 / 16 = 2250 rows. That leaves 750 free, so
// a finished drag may shift the crop from -375 to 375, and vertical travel is what counts.
class CropDragTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        State().Source() = TBitmap(4000, 3000);
        State().Aspect() = TPoint{16, 9};
    }
    // A drag on the panel from a point away from the marker.
    void Drag(QPoint travel)
    {
        const QPoint from = At(SrcPanel(), QPoint(40, 40));
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Window(), from + travel / 2);
        QTest::mouseMove(Window(), from + travel);
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + travel);
    }
};

TEST_F(CropDragTest, ReleaseLimitsTheShiftToHalfTheMargin)
{
    Drag(QPoint(0, 2000));
    EXPECT_EQ(State().CropShift(), 375);
    EXPECT_FALSE(SrcPanel()->Dragging);
    // This drag starts from 375, so it has to cross 750 source pixels before the lower limit stops
    // it.
    Drag(QPoint(0, -4000));
    EXPECT_EQ(State().CropShift(), -375);
}

TEST_F(CropDragTest, ShiftFollowsThePointerScaledToSourcePixels)
{
    // The crop's rectangle as fitted into the panel; its width stands for the 4000 source pixels,
    // which gives the scale for the travel.
    const TRect shown = FitAspectRect(SrcPanel()->ClientRect(), TPoint{16, 9});
    const QPoint from = At(SrcPanel(), QPoint(40, 40));
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Window(), from + QPoint(17, 10));
    // Vertical case: travel 10 x 4000 div the shown width; the horizontal travel does nothing.
    EXPECT_EQ(State().CropShift(), 10 * 4000 / shown.Width());
    // Travel is counted from the press point, not from the previous move, so these 900 pixels
    // leave no trace once the pointer is released at 20.
    QTest::mouseMove(Window(), from + QPoint(0, 900));
    EXPECT_EQ(State().CropShift(), 900 * 4000 / shown.Width()) << "not limited during the drag";
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + QPoint(0, 20));
    EXPECT_EQ(State().CropShift(), 20 * 4000 / shown.Width());
    // The next drag adds to the shift it starts from.
    Drag(QPoint(0, -5));
    // Each drag truncates its own quotient, so the two terms cannot be joined. With a shown width
    // of 320 they give 250 - 62 = 188, while 15 * 4000 / 320 is 187.
    EXPECT_EQ(State().CropShift(), 20 * 4000 / shown.Width() - 5 * 4000 / shown.Width());
}

TEST_F(CropDragTest, HorizontalCaseUsesTheHeight)
{
    State().Source() = TBitmap(4000, 1000);  // wider than 16:9
    const TRect shown = FitAspectRect(SrcPanel()->ClientRect(), TPoint{16, 9});
    // Here the width has the free margin, so horizontal travel counts, scaled by the source height
    // over the shown height; the vertical 5 is ignored.
    Drag(QPoint(-30, 5));
    EXPECT_EQ(State().CropShift(), -30 * 1000 / shown.Height());
    Drag(QPoint(5000, 0));
    // Half of the free margin 4000 - 1000 x 16 div 9 = 2223, rounded up.
    EXPECT_EQ(State().CropShift(), (4000 - 1000 * 16 / 9 + 1) / 2);
}

TEST_F(CropDragTest, OtherButtonsAndNoAspectStartNoDrag)
{
    State().CropShift() = 100;
    const QPoint from = At(SrcPanel(), QPoint(40, 40));
    QTest::mousePress(Window(), Qt::RightButton, {}, from);
    EXPECT_FALSE(SrcPanel()->Dragging);
    QTest::mouseMove(Window(), from + QPoint(0, 50));
    QTest::mouseRelease(Window(), Qt::RightButton, {}, from + QPoint(0, 50));
    EXPECT_EQ(State().CropShift(), 100);

    State().Aspect() = TPoint{0, 0};
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    EXPECT_FALSE(SrcPanel()->Dragging);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + QPoint(0, 50));
    EXPECT_EQ(State().CropShift(), 100);
}

TEST_F(CropDragTest, AReleaseThePanelDidNotSeeEndsTheDragUnlimited)
{
    const QPoint from = At(SrcPanel(), QPoint(40, 40));
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Window(), from + QPoint(0, 2000));
    const int32_t shift = State().CropShift();
    // The shift must be past the limit here, or the last check could not tell an unlimited end
    // from a limited one.
    EXPECT_GT(shift, 375);
    // The button goes up where the panel does not see it; it sees only the next move.
    struct EatRelease : QObject {
        // Returning true keeps the release from the panel; other events pass through.
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::MouseButtonRelease; }
    } eater;
    SrcPanel()->installEventFilter(&eater);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + QPoint(0, 2000));
    SrcPanel()->removeEventFilter(&eater);
    // Qt has noted the release although the panel has not. With the button still down, the move
    // below would carry the drag on.
    ASSERT_FALSE(TMainWindowTestAccess::IsLeftButtonDown());
    EXPECT_TRUE(SrcPanel()->Dragging);
    // The point lies 50 below the press, but the drag ends before it is used, so the shift stays
    // as the last real move left it.
    SrcPanel()->OnMouseMove({}, 40, 90);
    EXPECT_FALSE(SrcPanel()->Dragging);
    EXPECT_EQ(State().CropShift(), shift);
}

TEST_F(CropDragTest, PanelWithoutAreaDividesByNothing)
{
    Pages()->setCurrentIndex(1);
    SrcPanel()->resize(0, 0);
    State().CropShift() = 7;
    // The drag state is set by hand, since a panel without area cannot be pressed.
    SrcPanel()->Dragging = true;
    SrcPanel()->DragOrigin = TPoint{0, 0};
    SrcPanel()->OnMouseUp(Qt::LeftButton, {}, 10, 10);
    // 7 lies within the limit of 375, so the release has no reason to change it once the travel
    // cannot be scaled.
    EXPECT_EQ(State().CropShift(), 7);
    EXPECT_FALSE(SrcPanel()->Dragging);
}

class RotationTest : public ParamsTest {
protected:
    // The rotate commands are hidden in normal mode.
    void BeforeShow() override { WriteSettings(ExtendedSettings()); }
};

TEST_F(RotationTest, QuarterTurnsMoveTheCorners)
{
    // 3 x 2: a b c / d e f
    TBitmap picture(3, 2);
    // a and f also have bits in the top byte, so a turn that moved just the three lower bytes
    // would fail.
    const uint32_t a = 0xAA000001, b = 2, c = 3, d = 4, e = 5, f = 0x11000006;
    uint32_t* top = picture.ScanLine(0);
    uint32_t* bottom = picture.ScanLine(1);
    top[0] = a, top[1] = b, top[2] = c, bottom[0] = d, bottom[1] = e, bottom[2] = f;

    State().Source() = picture;
    Action("ActionRotateR")->trigger();
    // A right turn gives d a / e b / f c.
    const TBitmap& turned = Form->SourceBitmap();
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    EXPECT_EQ(turned.Pixel(1, 0), a) << "top-left ends at the top-right";
    EXPECT_EQ(turned.Pixel(0, 0), d) << "bottom-left ends at the top-left";
    EXPECT_EQ(turned.Pixel(0, 2), f);

    // The first turn replaced the source, so it is set afresh. A left turn gives c f / b e / a d.
    State().Source() = picture;
    Action("ActionRotateL")->trigger();
    EXPECT_EQ(Form->SourceBitmap().Pixel(0, 2), a) << "top-left ends at the bottom-left";
    EXPECT_EQ(Form->SourceBitmap().Pixel(0, 0), c) << "top-right ends at the top-left";
}

TEST_F(RotationTest, RoundTripsGiveThePictureBack)
{
    // Unequal sides expose a mix-up of width and height, and the two pictures differ in size so
    // that neither can pass for the other.
    const TBitmap picture = NoisePicture(37, 23, 5);
    const TBitmap result = NoisePicture(20, 11, 6);
    State().Source() = picture;
    State().Result() = result;
    for (int i = 0; i < 4; ++i) Action("ActionRotateR")->trigger();
    EXPECT_TRUE(Form->SourceBitmap() == picture);
    EXPECT_TRUE(Form->ResultBitmap() == result);
    Action("ActionRotateR")->trigger();
    EXPECT_EQ(Form->ResultBitmap().Width(), 11) << "the result turns with the source";
    Action("ActionRotateL")->trigger();
    EXPECT_TRUE(Form->SourceBitmap() == picture);
    EXPECT_TRUE(Form->ResultBitmap() == result);
    // A null cursor means that whatever override cursor the turns pushed has been popped again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RotationTest, TurnCentresTheMarkerAndShowsSrc)
{
    State().Aspect() = TPoint{16, 9};
    State().CropShift() = 50;
    Marker()->move(3, 4);
    Pages()->setCurrentIndex(2);
    Action("ActionRotateL")->trigger();  // no picture at all
    EXPECT_TRUE(Form->SourceBitmap().Empty());
    EXPECT_EQ(Pages()->currentIndex(), 0);
    // Read after the turn has made the panel's page current. A 400 x 300 panel would put the 49
    // pixel marker at (351 / 2, 251 / 2) = (175, 125).
    const QSize panel = SrcPanel()->size();
    EXPECT_EQ(Marker()->pos(), QPoint((panel.width() - 49) / 2, (panel.height() - 49) / 2));
    EXPECT_EQ(State().Aspect(), (TPoint{16, 9}));
    EXPECT_EQ(State().CropShift(), 50);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
