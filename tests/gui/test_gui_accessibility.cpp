// What a screen reader hears: every slider and the dialogs' controls by their
// own names (without their own name a slider is read by its group box's title).
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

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

using AccessibilityTest = FormsFixture;

TEST_F(AccessibilityTest, EachSliderOfTheParamsPageHasItsOwnName)
{
    WriteSettings(ExtendedSettings());  // the colour split slider shows in extended mode
    ShowForm();
    const struct {
        TTrackBar* Bar;
        const char* Name;
    } sliders[] = {{Form->TrackBar_Length, "Length"},   {Form->TrackBar_Density, "Density"},
                   {Form->TrackBar_SpotRadius, "Spot"}, {Form->TrackBar_Chromatic, "Chromatic"},
                   {Form->TrackBar_Twist, "Twist"},     {Form->TrackBar_JpegQuality, "JPEG Quality"}};
    for (const auto& s : sliders) EXPECT_EQ(AccessibleName(s.Bar), s.Name);
}

TEST_F(AccessibilityTest, PicturesAndMarkerAreNamed)
{
    EXPECT_EQ(AccessibleName(Form->SrcPanel()), "処理前の画像");
    EXPECT_EQ(AccessibleName(Form->DstPanel()), "処理後の画像");
    EXPECT_EQ(AccessibleName(Form->Shape_SpotMarker), "スポットマーカー");
}

TEST_F(AccessibilityTest, DialogControlsAreNamed)
{
    EXPECT_EQ(AccessibleName(Cancel->Comment), "進行状況");
    EXPECT_EQ(AccessibleName(Cancel->CancelBtn), "キャンセル");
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
                auto* form = qobject_cast<TInputLevelForm*>(modal);
                ASSERT_NE(form, nullptr);
                heard = AccessibleName(form->LevelTrackBar);
                form->CancelButton->click();
            }});
            ShowLevelDialog("表示", QString::fromUtf8(c.Prompt), 9, 0);
        }
        EXPECT_EQ(heard, QString::fromUtf8(c.Name)) << c.Prompt;
    }
}

}  // namespace
