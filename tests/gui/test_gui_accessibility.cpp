// What a screen reader hears: every slider and the dialogs' controls by their
// own names (without their own name a slider is read by its group box's title).
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "PaintPanel.h"

using namespace velmora;
using namespace velmora::test;

namespace {

QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

using AccessibilityTest = WindowsFixture;

TEST_F(AccessibilityTest, EachSliderOfTheParamsPageHasItsOwnName)
{
    WriteSettings(ExtendedSettings());  // the colour split slider shows in extended mode
    ShowForm();
    const struct {
        TSlider* Bar;
        const char* Name;
    } sliders[] = {{Slider("TrackBar_Length"), "Length"},   {Slider("TrackBar_Density"), "Density"},
                   {Slider("TrackBar_SpotRadius"), "Spot"}, {Slider("TrackBar_Chromatic"), "Chromatic"},
                   {Slider("TrackBar_Twist"), "Twist"},     {Slider("TrackBar_JpegQuality"), "JPEG Quality"}};
    for (const auto& s : sliders) EXPECT_EQ(AccessibleName(s.Bar), s.Name);
}

// A slider's value is read as its meaning: the label at an end or the middle,
// and between them the thumb's share of the way from the bottom to the top.
TEST_F(AccessibilityTest, SlidersReadTheirMeaning)
{
    WriteSettings(ExtendedSettings());  // 0..10: positions between the labels
    ShowForm();
    struct Case {
        TSlider* Bar;
        int Position;
        const char* Heard;
    };
    const Case cases[] = {
        {Slider("TrackBar_Length"), 0, "Long"},       {Slider("TrackBar_Length"), 5, "Mid."},
        {Slider("TrackBar_Length"), 10, "Short"},     {Slider("TrackBar_Length"), 4, "0.60"},
        {Slider("TrackBar_Length"), 9, "0.10"},       {Slider("TrackBar_Density"), 0, "Dense"},
        {Slider("TrackBar_SpotRadius"), 10, "Small"}, {Slider("TrackBar_Twist"), -7, "Forward"},
        {Slider("TrackBar_Twist"), 0, "None"},        {Slider("TrackBar_Twist"), 7, "Reverse"},
        {Slider("TrackBar_Twist"), 1, "0.43"},        {Slider("TrackBar_JpegQuality"), 0, "High"},
        {Slider("TrackBar_Chromatic"), -4, "0.90"},
    };
    for (const Case& c : cases) {
        c.Bar->SetPosition(c.Position);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.Bar);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Slider);
        EXPECT_EQ(face->text(QAccessible::Value), c.Heard) << c.Bar->objectName().toStdString() << " " << c.Position;
        ASSERT_NE(face->valueInterface(), nullptr);
        EXPECT_EQ(face->valueInterface()->currentValue().toInt(), c.Position);
    }
}

// Without a mouse: Tab or a click gives the marker the focus, and the arrow
// keys move it a pixel at a time, ten with Shift.
TEST_F(AccessibilityTest, ArrowKeysMoveTheFocusedMarker)
{
    ShowForm();
    TSpotMarker* marker = Marker();
    EXPECT_EQ(marker->focusPolicy(), Qt::StrongFocus);
    marker->setFocus();
    const QPoint start = marker->pos();
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QPoint Moved;  // from the start, after this key and those before it
    } keys[] = {{Qt::Key_Right, {}, {1, 0}},
                {Qt::Key_Down, {}, {1, 1}},
                {Qt::Key_Left, Qt::ShiftModifier, {-9, 1}},
                {Qt::Key_Up, Qt::ShiftModifier, {-9, -9}},
                {Qt::Key_A, {}, {-9, -9}}};
    for (const auto& k : keys) {
        QTest::keyClick(marker, k.Key, k.Modifiers);
        EXPECT_EQ(marker->pos() - start, k.Moved) << k.Key;
    }
}

TEST_F(AccessibilityTest, PicturesAndMarkerAreNamed)
{
    EXPECT_EQ(AccessibleName(SrcPanel()), "処理前の画像");
    EXPECT_EQ(AccessibleName(DstPanel()), "処理後の画像");
    EXPECT_EQ(AccessibleName(Marker()), "スポットマーカー");
}

TEST_F(AccessibilityTest, DialogControlsAreNamed)
{
    EXPECT_EQ(AccessibleName(Cancel->Comment), "進行状況");
    EXPECT_EQ(AccessibleName(Cancel->CancelButton), "キャンセル");
    EXPECT_EQ(AccessibleName(Level->OkButton), "OK");
    EXPECT_EQ(AccessibleName(Level->CancelButton), "キャンセル");
    EXPECT_EQ(AccessibleName(About->ProgramIcon), "プログラムのアイコン");
    EXPECT_EQ(AccessibleName(About->OKButton), "OK");
}

// The level slider is named after the question, without the access key in
// either of its forms.
TEST_F(AccessibilityTest, LevelSliderIsNamedAfterTheQuestion)
{
    const struct {
        const char* Prompt;
        const char* Name;
    } cases[] = {{"白黒(&K)", "白黒"}, {"&Sepia", "Sepia"}, {"Deep &Red", "Deep Red"}, {"Depth of Red", "Depth of Red"}};
    for (const auto& c : cases) {
        QString heard;
        {
            ModalAnswers answers({[&](QWidget* modal) {
                auto* form = qobject_cast<TLevelDialog*>(modal);
                ASSERT_NE(form, nullptr);
                heard = AccessibleName(form->LevelSlider);
                form->CancelButton->click();
            }});
            ShowLevelDialog("表示", QString::fromUtf8(c.Prompt), 9, 0);
        }
        EXPECT_EQ(heard, QString::fromUtf8(c.Name)) << c.Prompt;
    }
}

}  // namespace
