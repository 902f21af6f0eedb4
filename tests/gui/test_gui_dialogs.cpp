// The level dialog, the cancel dialog's modal-result protocol and the About box.
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QUrl>

#include "GuiTestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using LevelDialogTest = WindowsFixture;

// ShowLevelDialog returns only once the dialog is closed, so the answer handed to ModalAnswers
// runs while the form is up. It copies what the form shows into asked and then clicks OK; the
// checks compare those copies after the call has returned.
TEST_F(LevelDialogTest, ShowsTheLevelWithTheTopAsHighest)
{
    std::vector<LevelQuestion> asked;
    int result;
    {
        // A failed ASSERT inside a lambda leaves the lambda, not the test. The size check after
        // the block is therefore needed before asked[0] is read.
        ModalAnswers answers({[&](QWidget* modal) {
            auto* form = qobject_cast<TLevelDialog*>(modal);
            ASSERT_NE(form, nullptr);
            asked.push_back({form->windowTitle(), form->PromptLabel->text(), form->LevelSlider->Max(),
                             form->LevelSlider->Position(), form->LevelSlider->tickInterval()});
            form->OkButton->click();
        }});
        result = ShowLevelDialog("View", "白黒(&K)", 9, 7);
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "View");
    EXPECT_EQ(asked[0].Prompt, "白黒(&K)");
    EXPECT_EQ(asked[0].Maximum, 9);
    EXPECT_EQ(asked[0].Initial, 7) << "the slider's value is the level";
    EXPECT_EQ(asked[0].TickInterval, 2);
    EXPECT_EQ(result, 7);
}

// The dialog shows what it asks: a title bar with room for the title, the two
// ends in words (strong at the top), and a fill from the bottom that grows
// with the level: at level 0 the thumb sits at the bottom, at the top level
// at the top.
TEST_F(LevelDialogTest, TitleEndsAndFillFollowTheLevel)
{
    struct Seen {
        int Width;
        QString Strong, Weak;
        QPoint Thumb;
    };
    std::vector<Seen> seen;
    auto look = [&](QWidget* modal) {
        auto* form = qobject_cast<TLevelDialog*>(modal);
        ASSERT_NE(form, nullptr);
        // QSlider's own initStyleOption is protected, so the option is filled by hand. It has to
        // match what the slider would fill in, or the style would compute the thumb for a
        // different slider.
        QStyleOptionSlider option;
        option.initFrom(form->LevelSlider);
        option.orientation = Qt::Vertical;
        option.minimum = form->LevelSlider->minimum();
        option.maximum = form->LevelSlider->maximum();
        option.sliderPosition = option.sliderValue = form->LevelSlider->value();
        // Qt fills this in the same way for a vertical slider: without inverted appearance it is
        // upside down, which puts the minimum at the bottom. Leaving it false would mirror the
        // computed thumb and turn the last check of the test around.
        option.upsideDown = !form->LevelSlider->invertedAppearance();
        const QRect thumb = form->LevelSlider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                       QStyle::SC_SliderHandle, form->LevelSlider);
        seen.push_back({form->width(), form->StrongLabel->text(), form->WeakLabel->text(), thumb.center()});
        form->OkButton->click();
    };
    {
        // The same callback serves both dialogs. Its entries come in call order, so seen[0]
        // belongs to level 0 and seen[1] to level 9.
        ModalAnswers answers({look, look});
        EXPECT_EQ(ShowLevelDialog("表示", "まったり(&M)", 9, 0), 0);
        EXPECT_EQ(ShowLevelDialog("表示", "まったり(&M)", 9, 9), 9);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[0].Width, 150) << "room for the title beside the window manager's buttons";
    EXPECT_EQ(seen[0].Strong, "強");
    EXPECT_EQ(seen[0].Weak, "弱");
    // Widget coordinates grow downwards, so the lower thumb has the larger y.
    EXPECT_GT(seen[0].Thumb.y(), seen[1].Thumb.y()) << "level 0 at the bottom, level 9 at the top";
}

// The level is pulled to the nearer end of 0..Maximum before it is shown, so a plain OK confirms
// the clamped value: 12 of 9 gives 9, and -3 gives 0. Levels at either end or in between come back
// unchanged.
TEST_F(LevelDialogTest, InitialLevelsOutsideTheRangeAreClamped)
{
    struct Case {
        int Maximum, Level, Confirmed, Ticks;
    };
    for (const Case c : {Case{9, 12, 9, 2}, Case{9, -3, 0, 2}, Case{4, 4, 4, 1}, Case{4, 0, 0, 1}, Case{5, 3, 3, 1}}) {
        std::vector<LevelQuestion> asked;
        int result;
        {
            ModalAnswers answers({[&](QWidget* modal) {
                auto* form = qobject_cast<TLevelDialog*>(modal);
                ASSERT_NE(form, nullptr);
                // Only the tick interval matters here; the other fields are left blank. The cases
                // expect a tick for each level at maxima 4 and 5, and one for every second level
                // at 9.
                asked.push_back({"", "", 0, 0, form->LevelSlider->tickInterval()});
                form->OkButton->click();
            }});
            result = ShowLevelDialog("t", "p", c.Maximum, c.Level);
        }
        EXPECT_EQ(result, c.Confirmed) << c.Maximum << "/" << c.Level;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].TickInterval, c.Ticks);
    }
}

// Each case starts at level 6 of 0..9. Confirming returns the slider's level and cancelling
// returns -1, which cannot be mistaken for an answer because 0 is itself a valid level.
TEST_F(LevelDialogTest, KeysAndButtonsConfirmOrCancel)
{
    struct Case {
        const char* What;
        std::function<void(TLevelDialog*)> Act;
        int Expected;
    };
    const Case cases[] = {
        {"Enter", [](TLevelDialog* f) { QTest::keyClick(f->LevelSlider, Qt::Key_Return); }, 6},
        {"keypad Enter", [](TLevelDialog* f) { QTest::keyClick(f->LevelSlider, Qt::Key_Enter); }, 6},
        {"Esc", [](TLevelDialog* f) { QTest::keyClick(f->LevelSlider, Qt::Key_Escape); }, -1},
        {"Ctrl+Break",
         [](TLevelDialog* f) {
             // Only a key press is delivered, with no release, so the dialog has to cancel on the
             // press alone. sendEvent works synchronously and does not take ownership, which is
             // why the event can live on the stack.
             QKeyEvent cancel(QEvent::KeyPress, Qt::Key_Cancel, Qt::ControlModifier);
             QApplication::sendEvent(f->LevelSlider, &cancel);
         },
         -1},
        {"cancel button", [](TLevelDialog* f) { f->CancelButton->click(); }, -1},
        {"close box", [](TLevelDialog* f) { f->close(); }, -1},
        // The arrow keys move the thumb the way it looks: Up is a higher level.
        {"Up then Enter",
         [](TLevelDialog* f) {
             // One step up from 6 makes 7, and Return then confirms the moved level rather than
             // the initial one.
             QTest::keyClick(f->LevelSlider, Qt::Key_Up);
             QTest::keyClick(f->LevelSlider, Qt::Key_Return);
         },
         7},
    };
    for (const Case& c : cases) {
        int result;
        {
            ModalAnswers answers({[&](QWidget* modal) {
                auto* form = qobject_cast<TLevelDialog*>(modal);
                ASSERT_NE(form, nullptr);
                // Each action has to end the dialog, since ShowLevelDialog returns only after
                // that.
                c.Act(form);
            }});
            result = ShowLevelDialog("t", "p", 9, 6);
        }
        EXPECT_EQ(result, c.Expected) << c.What;
    }
}

// Both questions use the same form. The second has a different title, range and level, so anything
// left from the first would show: the maximum has to go from 4 to 9, and the second result is -1
// although the first was 1.
TEST_F(LevelDialogTest, NoQuestionCarriesOverToTheNext)
{
    int first, second;
    {
        ModalAnswers answers({LevelAnswer(1), LevelAnswer(-1)});
        first = ShowLevelDialog("a", "first", 4, 3);
        second = ShowLevelDialog("b", "second", 9, 9);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(Level->windowTitle(), "b");
    EXPECT_EQ(Level->LevelSlider->Max(), 9);
}

using CancelDialogTest = WindowsFixture;

TEST_F(CancelDialogTest, OpensWithoutBlockingAndClosesWithOkWhenTheWorkEnds)
{
    Cancel->Open(QStringLiteral("working"));
    // Open returned at once: the caller's loop goes on while the box is up.
    EXPECT_TRUE(Cancel->isVisible());
    // Modal here means that input to the other windows is blocked. The calling code keeps running
    // and has to call Finish itself.
    EXPECT_TRUE(Cancel->isModal());
    EXPECT_EQ(Cancel->Comment->text(), "working");
    EXPECT_EQ(Cancel->Outcome(), TCancelDialog::kNoOutcome);
    Cancel->Finish();
    EXPECT_FALSE(Cancel->isVisible());
    EXPECT_EQ(Cancel->Outcome(), TCancelDialog::kFinished);
}

// A press records kCancelled and emits cancelRequested, but leaves the box up. Finish hides it and
// keeps kCancelled instead of replacing it with kFinished, so the caller can still tell afterwards
// how the work ended.
TEST_F(CancelDialogTest, CancelAsksOnceAndTheBoxWaitsForTheWorkToStop)
{
    struct Case {
        const char* What;
        std::function<void()> Press;
    };
    const Case cases[] = {
        {"button", [this] { Cancel->CancelButton->click(); }},
        {"Esc", [this] { QTest::keyClick(Cancel->CancelButton, Qt::Key_Escape); }},
        {"close box", [this] { Cancel->close(); }},
    };
    // The same box is opened three times. Open has to clear the previous outcome and permit a new
    // request, otherwise the second pass would count 0 instead of 1.
    for (const Case& c : cases) {
        int asked = 0;
        const QMetaObject::Connection counting = QObject::connect(Cancel, &TCancelDialog::cancelRequested,
                                                                  [&asked] { ++asked; });
        Cancel->Open();
        c.Press();
        c.Press();  // a second press while the work stops asks nothing more
        // Events still queued are delivered before counting, so a late second request would be
        // noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, 1) << c.What;
        EXPECT_TRUE(Cancel->isVisible()) << c.What;
        EXPECT_EQ(Cancel->Outcome(), TCancelDialog::kCancelled) << c.What;
        Cancel->Finish();
        EXPECT_FALSE(Cancel->isVisible()) << c.What;
        EXPECT_EQ(Cancel->Outcome(), TCancelDialog::kCancelled) << c.What;
        // The lambda holds a reference to this pass's asked. Left connected, it would run again in
        // the next pass and write to a variable that no longer exists.
        QObject::disconnect(counting);
    }
}

// Space is the main window's Src/Dst key; during a make the focused cancel
// button must not take it as a press.
TEST_F(CancelDialogTest, SpaceDuringTheMakeDoesNotCancel)
{
    int asked = 0;
    QObject::connect(Cancel, &TCancelDialog::cancelRequested, [&asked] { ++asked; });
    Cancel->Open();
    // The button has the focus in the box, so a key goes to it.
    QTest::keyClick(Cancel->CancelButton, Qt::Key_Space);
    // A QPushButton normally takes Space as a click, and keyClick sends both press and release, so
    // the box has to stop this itself, with Shift as well as without.
    QTest::keyClick(Cancel->CancelButton, Qt::Key_Space, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Cancel->Outcome(), TCancelDialog::kNoOutcome);
    Cancel->Finish();
}

// Sizes are in pixels and fixed. The comment takes the full width of 238 and ends at y 41, above
// the button, which spans y 53 to 80 of the form's 87.
TEST_F(CancelDialogTest, FormLooksAsDesigned)
{
    EXPECT_EQ(Cancel->windowTitle(), "処理中です");
    EXPECT_EQ(Cancel->size(), QSize(238, 87));
    EXPECT_EQ(Cancel->CancelButton->text(), "キャンセル(&C)");
    EXPECT_EQ(Cancel->CancelButton->geometry(), QRect(77, 53, 81, 27));
    EXPECT_EQ(Cancel->Comment->geometry(), QRect(0, 0, 238, 41));
    EXPECT_TRUE(Cancel->Comment->wordWrap());
}

using AboutBoxTest = WindowsFixture;

TEST_F(AboutBoxTest, ShowsTitleDateAndAddress)
{
    QCoreApplication::setApplicationName("Velmora");
    // The box is shown twice on the same object, so a product name that grew with each showing
    // would fail in the second pass.
    for (int i = 0; i < 2; ++i) {
        ModalAnswers answers({[](QWidget* modal) { qobject_cast<TAboutBox*>(modal)->OKButton->click(); }});
        EXPECT_EQ(About->exec(), 1);
        EXPECT_EQ(About->ProductName->text(), QString("Velmora ") + VELMORA_VERSION);
    }
    EXPECT_EQ(About->windowTitle(), "バージョン情報");
    EXPECT_EQ(About->Version->text(), QString("Version: ") + kReleaseDate);
    EXPECT_EQ(About->Mailto->text(), QString("mailto:") + kContactAddress);
    EXPECT_EQ(About->size(), QSize(285, 172));
    EXPECT_FALSE(About->ProgramIcon->pixmap().isNull());
}

TEST_F(AboutBoxTest, HoverLooksLikeALinkAndLeavingRestoresExactly)
{
    // Copies taken before the hover; leaving has to bring back exactly these. The expected hover
    // colours are also read from this palette, so the test does not depend on the desktop's theme.
    const QPalette palette = About->Mailto->palette();
    const QFont font = About->Mailto->font();
    About->MailtoMouseEnter();
    EXPECT_TRUE(About->Mailto->font().underline());
    EXPECT_TRUE(About->Mailto->autoFillBackground());
    EXPECT_EQ(About->Mailto->palette().color(QPalette::WindowText), palette.color(QPalette::Link));
    EXPECT_EQ(About->Mailto->palette().color(QPalette::Window), palette.color(QPalette::Base));
    About->MailtoMouseLeave();
    EXPECT_EQ(About->Mailto->palette(), palette);
    EXPECT_EQ(About->Mailto->font(), font);
    EXPECT_FALSE(About->Mailto->autoFillBackground());
}

// Receives the URLs the About box asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // QDesktopServices finds this by its name as a string, so it has to stay a slot called Open
    // that takes a QUrl.
    void Open(const QUrl& url) { Urls.append(url); }
};

TEST_F(AboutBoxTest, MailtoOpensTheShownAddress)
{
    UrlCatcher catcher;
    // The handler applies to the whole process and replaces the desktop's own, so no mail program
    // starts. It is unset before the checks because catcher ends with this test.
    QDesktopServices::setUrlHandler("mailto", &catcher, "Open");
    About->MailtoClick();
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(catcher.Urls[0].toString(), About->Mailto->text());
}

}  // namespace

#include "test_gui_dialogs.moc"
