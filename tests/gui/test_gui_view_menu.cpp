// The View menu: looks, their level questions in both modes, cancels, the
// tint colour, the Src option and the marker.
#include <QColorDialog>

#include "GuiTestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Triggers the View menu's looks, answers the modal questions they raise and checks the resulting
// view mode code, the checked action and its stored tag. A code joins a look, counted in
// thousands, with its level in the low digits; each look keeps its last code in its tag, from
// which the next question starts. Answers have to be queued before the trigger, because it does
// not return until its dialogs are closed. Looks share one group, so a cancel must also put the
// check mark back.
class ViewMenuTest : public WindowsFixture {
protected:
    // An empty file means normal mode. Rewriting it in mid-test works because the menu asks for
    // the mode again at each question.
    void SetExtended(bool on) { WriteSettings(on ? ExtendedSettings() : std::string()); }

    // Chooses a look from the menu and answers its questions.
    std::vector<LevelQuestion> Choose(TAction* look, std::vector<int> answers)
    {
        std::vector<LevelQuestion> asked;
        std::vector<ModalAnswers::Handler> handlers;
        // An answer of -1 cancels. No question follows a cancel, so -1 has to be the last entry or
        // the count below will not fit.
        for (int answer : answers) handlers.push_back(LevelAnswer(answer, &asked));
        ModalAnswers modal(std::move(handlers));
        look->trigger();
        EXPECT_EQ(modal.Answered(), int(answers.size())) << look->objectName().toStdString();
        return asked;
    }

    TAction* Checked() const
    {
        // Group 1 holds the looks. Other checkable commands, such as the Src option, must not be
        // taken for one.
        for (TAction* action : ActionList(*Form))
            if (action->GroupIndex() == 1 && action->isChecked()) return action;
        return nullptr;
    }
};

TEST_F(ViewMenuTest, StartsWithThePlainView)
{
    EXPECT_EQ(Form->CurrentViewMode(), 0);
    EXPECT_EQ(State().ViewMode(), 0);
    EXPECT_EQ(Checked(), Action("ActionViewDefault"));
    EXPECT_EQ(State().ViewDialogTitle(), TMainWindowTestAccess::IsJapaneseUI() ? QString("表示") : QString("View"));
}

struct LevelCase {
    const char* Look;
    bool Extended;
    int Answer;
    int ExpectedMaximum;
    int ExpectedInitial;
    int ExpectedCode;
};

TEST_F(ViewMenuTest, AnswersBecomeViewModeCodes)
{
    // Most looks store the level reversed. In extended mode the digit is 9 - answer: BW with 0
    // gives 10009. Normal mode has five answers and doubles the step, (4 - answer) * 2, so sepia
    // with 2 gives 50004. Vivid counts upwards, as 1 + 2 * answer in normal mode: 4 gives 20009.
    // Mattari and Miyabi store the answer itself, and like the deep colours ask for 0 to 9.
    const LevelCase cases[] = {
        {"ActionViewBW", false, 4, 4, 4, 10000},         {"ActionViewBW", false, 0, 4, 4, 10008},
        {"ActionViewBW", true, 0, 9, 9, 10009},          {"ActionViewSepia", false, 2, 4, 4, 50004},
        {"ActionViewUguisu", true, 9, 9, 9, 60000},      {"ActionViewVivid", false, 0, 4, 0, 20001},
        {"ActionViewVivid", false, 4, 4, 0, 20009},      {"ActionViewVivid", true, 0, 9, 0, 20000},
        {"ActionViewMattari", false, 6, 9, 0, 30006},    {"ActionViewMiyabi", true, 9, 9, 0, 40009},
        {"ActionViewDeepRed", false, 9, 9, 9, 70000},    {"ActionViewDeepRed", true, 0, 9, 9, 70009},
        {"ActionViewDeepGreen", true, 3, 9, 9, 80006},   {"ActionViewDeepBlue", true, 9, 9, 9, 90000},
        {"ActionViewDeepYellow", true, 9, 9, 9, 110000}, {"ActionViewDeepYellow", false, 0, 9, 9, 110009},
    };
    for (const LevelCase& c : cases) {
        // A new form for each row, because a level kept from an earlier row would change the
        // Initial value asked next. Tearing down first keeps the pair in step with the calls the
        // test framework makes around the test.
        TearDown();
        SetUp();
        SetExtended(c.Extended);
        // Looked up after SetUp(), since the previous form's actions are gone.
        TAction* look = Form->findChild<TAction*>(c.Look);
        const auto asked = Choose(look, {c.Answer});
        SCOPED_TRACE(std::string(c.Look) + (c.Extended ? " extended" : " normal") + " answer " +
                     std::to_string(c.Answer));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Maximum, c.ExpectedMaximum);
        EXPECT_EQ(asked[0].Initial, c.ExpectedInitial);
        EXPECT_EQ(asked[0].Prompt, look->text());
        EXPECT_EQ(asked[0].Title, State().ViewDialogTitle());
        EXPECT_EQ(Form->CurrentViewMode(), c.ExpectedCode);
        EXPECT_EQ(State().ViewMode(), c.ExpectedCode);
        EXPECT_EQ(Checked(), look);
    }
}

TEST_F(ViewMenuTest, CancelRechecksThePreviousLookAndKeepsEveryTag)
{
    for (bool extended : {false, true}) {
        TearDown();
        SetUp();
        SetExtended(extended);
        // Both answers lead to 50004: 9 - 5 = 4 in extended mode and (4 - 2) * 2 = 4 in normal
        // mode.
        Choose(Action("ActionViewSepia"), {extended ? 5 : 2});
        const int sepia = Form->CurrentViewMode();
        for (TAction* look :
             {Action("ActionViewBW"), Action("ActionViewVivid"), Action("ActionViewMattari"),
              Action("ActionViewDeepRed"), Action("ActionViewDeepYellow"), Action("ActionViewUguisu")}) {
            // Triggering a look checks it before its question is answered, so a cancel has to undo
            // that and leave the stored code alone.
            const int tag = look->Tag();
            Choose(look, {-1});
            EXPECT_EQ(Checked(), Action("ActionViewSepia")) << look->objectName().toStdString();
            EXPECT_EQ(look->Tag(), tag) << look->objectName().toStdString();
            EXPECT_EQ(State().ViewMode(), sepia);
        }
    }
}

TEST_F(ViewMenuTest, DeepThreeColoursAsksEachChannel)
{
    SetExtended(true);
    const auto asked = Choose(Action("ActionViewDeep3Colors"), {9, 0, 5});
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Prompt, "Depth of Red");
    EXPECT_EQ(asked[1].Prompt, "Depth of Green");
    EXPECT_EQ(asked[2].Prompt, "Depth of Blue");
    for (const LevelQuestion& q : asked) {
        EXPECT_EQ(q.Maximum, 9);
        EXPECT_EQ(q.Initial, 9);
    }
    // Here the digits are the answers themselves, red in the ones, green in the tens and blue in
    // the hundreds: 100000 + 5 * 100 + 0 * 10 + 9.
    EXPECT_EQ(Form->CurrentViewMode(), 100509);

    // The next questions start at the stored digits.
    const auto again = Choose(Action("ActionViewDeep3Colors"), {1, 2, 3});
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].Initial, 9);
    EXPECT_EQ(again[1].Initial, 0);
    EXPECT_EQ(again[2].Initial, 5);
    EXPECT_EQ(Form->CurrentViewMode(), 100321);
}

TEST_F(ViewMenuTest, DeepThreeColoursCancelAtTheSecondQuestionChangesNothing)
{
    SetExtended(true);
    Choose(Action("ActionViewBW"), {5});
    // Red is answered and green cancelled. The look keeps its starting code with all three digits
    // at 9, and black and white stays in force.
    const auto asked = Choose(Action("ActionViewDeep3Colors"), {9, -1});
    EXPECT_EQ(asked.size(), 2u) << "no third question after a cancel";
    EXPECT_EQ(Checked(), Action("ActionViewBW"));
    EXPECT_EQ(Action("ActionViewDeep3Colors")->Tag(), 100999);
    EXPECT_EQ(Form->CurrentViewMode(), 10004);
}

TEST_F(ViewMenuTest, ChoosingTheCheckedLookAgainAsksFromItsLevel)
{
    SetExtended(true);
    Choose(Action("ActionViewBW"), {5});  // code 10004
    EXPECT_EQ(Form->CurrentViewMode(), 10004);
    auto asked = Choose(Action("ActionViewBW"), {-1});
    ASSERT_EQ(asked.size(), 1u);
    // The level is read back from the code: 9 - 4 = 5.
    EXPECT_EQ(asked[0].Initial, 5);
    EXPECT_EQ(Checked(), Action("ActionViewBW")) << "cancelling keeps it checked";
    EXPECT_EQ(Form->CurrentViewMode(), 10004);

    // Another look in between keeps black and white's level, in either form of the question.
    Choose(Action("ActionViewSepia"), {3});
    asked = Choose(Action("ActionViewBW"), {-1});
    EXPECT_EQ(asked[0].Initial, 5);
    EXPECT_EQ(Checked(), Action("ActionViewSepia"));
    SetExtended(false);
    asked = Choose(Action("ActionViewBW"), {-1});
    EXPECT_EQ(asked[0].Maximum, 4);
    // Answering with this 2 would store (4 - 2) * 2 = 4, the same digit again.
    EXPECT_EQ(asked[0].Initial, 2) << "(9 - 4) div 2";
}

TEST_F(ViewMenuTest, ColorishTakesTheConfirmedColour)
{
    Choose(Action("ActionViewVivid"), {2});
    {
        ModalAnswers modal({[](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setCurrentColor(QColor(10, 20, 30));
            dialog->accept();
        }});
        Action("ActionViewColorish")->trigger();
    }
    EXPECT_EQ(Form->CurrentViewMode(), 1);
    EXPECT_EQ(State().ViewMode(), 1);
    // Red takes the low byte: 10 is 0A, 20 is 14 and 30 is 1E.
    EXPECT_EQ(State().LookColour(), 0x001E140Au) << "0x00BBGGRR";

    // Another look has to be checked first, so that the cancel below has something different to go
    // back to.
    Action("ActionViewDefault")->trigger();
    {
        ModalAnswers modal({[](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30)) << "starts at the kept colour";
            dialog->setCurrentColor(QColor(200, 0, 0));
            // The dialog's colour has already been changed here; rejecting it must still leave the
            // kept colour as it was.
            dialog->reject();
        }});
        Action("ActionViewColorish")->trigger();
    }
    EXPECT_EQ(Checked(), Action("ActionViewDefault"));
    EXPECT_EQ(State().LookColour(), 0x001E140Au);
    EXPECT_EQ(Action("ActionViewColorish")->Tag(), 1);
}

TEST_F(ViewMenuTest, CheckViewModeFindsLooksByTheirThousands)
{
    // 10004 / 1000 is 10, as for the look's starting code 10000. The look found is checked and
    // takes over the whole code as its tag.
    State().CheckViewMode(10004);
    EXPECT_EQ(Checked(), Action("ActionViewBW"));
    EXPECT_EQ(Action("ActionViewBW")->Tag(), 10004);
    State().CheckViewMode(1);
    EXPECT_EQ(Checked(), Action("ActionViewColorish"));
    State().CheckViewMode(100321);
    EXPECT_EQ(Checked(), Action("ActionViewDeep3Colors"));
    EXPECT_EQ(Action("ActionViewDeep3Colors")->Tag(), 100321);
    // 7 / 1000 is 0, just as for code 1, yet nothing matches: below a thousand the whole code has
    // to fit. A code that is not found leaves the checked look as it is.
    State().CheckViewMode(7);  // no such look
    EXPECT_EQ(Checked(), Action("ActionViewDeep3Colors"));
}

TEST_F(ViewMenuTest, SpotMarkerAndSrcOptionToggle)
{
    ShowForm();
    Action("ActionViewSpotMarker")->trigger();
    EXPECT_TRUE(Marker()->isHidden());
    Action("ActionViewSpotMarker")->trigger();
    EXPECT_FALSE(Marker()->isHidden());
    // This option has its own check mark outside the looks' group, so setting it leaves the view
    // mode code alone.
    Action("ActionViewAffectSrc")->trigger();
    EXPECT_TRUE(Action("ActionViewAffectSrc")->isChecked());
    EXPECT_EQ(Form->CurrentViewMode(), 0) << "the option is no look";
}

}  // namespace
