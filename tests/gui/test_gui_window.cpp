// The main window: its actions and menus, the Space key, resizing with the
// spot marker, and the wiring of every action to its handler.
#define QTEST_QPA_MOUSE_HANDLING
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"

using namespace velmora;
using namespace velmora::test;

namespace {

using WindowTest = WindowsFixture;

// The table is compared with the action list position by position, so a new, removed or moved
// action needs the same change at the same index here. The checked states are those of a freshly
// built window.
TEST_F(WindowTest, ActionsFollowTheActionList)
{
    // One expected action. Group 0 means the action belongs to no action group, and a group number
    // other than 0 goes with a real QActionGroup.
    struct Row {
        const char* Name;
        const char* Category;
        const char* Caption;
        const char* ShortCut;
        int Tag;
        bool Checkable, Checked;
        int Group;
    };
    // The order is that of the action list, not of the menus. Groups 1 and 2 each start with a
    // single checked member, the default look and the original aspect, while the checkable actions
    // of group 0 switch on and off independently.
    const Row rows[] = {
        {"ActionFileOpen", "File", "&Open", "Ctrl+O", 0, false, false, 0},
        {"ActionFileSave", "File", "&Save", "Ctrl+S", 0, false, false, 0},
        {"ActionBokeExecute", "Zooming", "&Fullsize", "Ctrl+E", 0, false, false, 0},
        {"ActionBokePreview", "Zooming", "&Preview", "Ctrl+P", 0, false, false, 0},
        {"ActionViewSpotMarker", "View", "Spot&Marker", "", 0, true, true, 0},
        {"ActionViewAffectSrc", "View", "[処理前] の表示も変える(&A)", "", 0, true, false, 0},
        {"ActionViewDefault", "View", "標準(&D)", "", 0, true, true, 1},
        {"ActionViewBW", "View", "白黒(&K)", "", 10000, true, false, 1},
        {"ActionBoke600xN", "Zooming", "execute 600xN", "", 0, false, false, 0},
        {"ActionBoke800xN", "Zooming", "execute 800xN", "", 0, false, false, 0},
        {"ActionBoke1200xN", "Zooming", "execute 1200xN", "", 0, false, false, 0},
        {"ActionBoke1600xN", "Zooming", "execute 1600xN", "", 0, false, false, 0},
        {"ActionBoke1800xN", "Zooming", "execute 1800xN", "", 0, false, false, 0},
        {"ActionEditCopy", "Edit", "&Copy", "Ctrl+C", 0, false, false, 0},
        {"ActionEditPaste", "Edit", "&Paste", "Ctrl+V", 0, false, false, 0},
        {"ActionViewVivid", "View", "鮮やか(&V)", "", 20000, true, false, 1},
        {"ActionViewMattari", "View", "まったり(&M)", "", 30000, true, false, 1},
        {"ActionViewMiyabi", "View", "みやび(&J)", "", 40000, true, false, 1},
        {"ActionViewSepia", "View", "セピア(&S)", "", 50000, true, false, 1},
        {"ActionViewUguisu", "View", "鶯(&U)", "", 60000, true, false, 1},
        {"ActionViewColorish", "View", "「○色」っぽい(&C)", "", 1, true, false, 1},
        {"ActionBoke2000xN", "Zooming", "execute 2000xN", "", 0, false, false, 0},
        {"ActionBoke2400xN", "Zooming", "execute 2400xN", "", 0, false, false, 0},
        {"ActionRotateL", "Edit", "左回りに回転(&L)", "Ctrl+L", 0, false, false, 0},
        {"ActionRotateR", "Edit", "右回りに回転(&R)", "Ctrl+K", 0, false, false, 0},
        {"ActionHelpAbout", "Help", "&About", "", 0, false, false, 0},
        {"ActionViewDeepRed", "View", "Deep &Red", "", 70000, true, false, 1},
        {"ActionViewDeepGreen", "View", "Deep &Green", "", 80000, true, false, 1},
        {"ActionViewDeepBlue", "View", "Deep &Blue", "", 90000, true, false, 1},
        {"ActionViewDeep3Colors", "View", "Deep &3Colors", "", 100999, true, false, 1},
        {"ActionViewDeepYellow", "View", "Deep &Yellow", "", 110000, true, false, 1},
        {"ActionFileExit", "File", "e&Xit", "Alt+F4", 0, false, false, 0},
        {"ActionAspectOriginal", "Aspect", "Original", "", 0, true, true, 2},
        {"ActionAspectSquare", "Aspect", "Square", "", 0, true, false, 2},
        {"ActionAspect4_3", "Aspect", "4:3", "", 0, true, false, 2},
        {"ActionAspect3_4", "Aspect", "3:4", "", 0, true, false, 2},
        {"ActionAspect3_2", "Aspect", "3:2", "", 0, true, false, 2},
        {"ActionAspect2_3", "Aspect", "2:3", "", 0, true, false, 2},
        {"ActionAspect16_9", "Aspect", "16:9", "", 0, true, false, 2},
        {"ActionAspect9_16", "Aspect", "9:16", "", 0, true, false, 2},
        {"ActionViewLivePreview", "View", "ライブプレビュー", "Ctrl+Shift+P", 0, true, false, 0},
        {"ActionViewColourManaged", "View", "カラーマネジメント(&G)", "", 0, true, true, 0},
        {"ActionProtectBrush", "Edit", "保護ブラシ(&B)", "Ctrl+B", 0, true, false, 0},
        {"ActionProtectShowMask", "Edit", "保護マスクを表示(&W)", "", 0, true, true, 0},
        {"ActionProtectClear", "Edit", "保護マスクを消去(&E)", "", 0, false, false, 0},
    };
    // A fatal check, because the loop below indexes both lists with the same number and would run
    // past the end of a shorter action list. It also catches an action added without a row.
    ASSERT_EQ(ActionList(*Form).size(), qsizetype(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const TAction* action = ActionList(*Form)[qsizetype(i)];
        // The checks in this loop do not name the action themselves, so the trace puts its name in
        // the failure output.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(action->objectName(), row.Name);
        EXPECT_EQ(action->Category(), row.Category);
        // Some captions are Japanese, so the bytes are decoded as UTF-8. The & of the mnemonic is
        // part of the compared text.
        EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption));
        // shortcut() gives just the primary key. An additional key such as Ctrl+F on the full-size
        // make is invisible here and is looked up through shortcuts() after the loop.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.ShortCut)));
        EXPECT_EQ(action->Tag(), row.Tag);
        EXPECT_EQ(action->isCheckable(), row.Checkable);
        EXPECT_EQ(action->isChecked(), row.Checked);
        EXPECT_EQ(action->GroupIndex(), row.Group);
        // Checks both directions: a grouped action must have a QActionGroup, and an ungrouped one
        // must have none.
        EXPECT_EQ(action->actionGroup() != nullptr, row.Group != 0);
    }
    // The full-size make also answers the menu item's own Ctrl+F.
    EXPECT_TRUE(Action("ActionBokeExecute")->shortcuts().contains(QKeySequence("Ctrl+F")));
}

// Flattens a menu into object names with "-" for a separator, so one list comparison checks
// content, order and grouping at once. Names are used rather than captions, so rewording a caption
// does not break the menu test.
QStringList MenuItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return items;
}

// The menus are put together in an order of their own, so they are checked apart from the action
// list. Moving an action in one does not move it in the other.
TEST_F(WindowTest, MenusListTheirCommandsInOrder)
{
    QStringList titles;
    // Titles are read from the menu bar itself, which fixes their order from left to right as well
    // as their wording.
    for (const QAction* action : Form->menuBar()->actions()) titles.append(action->text());
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Make", "AspectRatio", "&View", "&Help"}));
    EXPECT_EQ(MenuItems(Menu("File1")), QStringList({"ActionFileOpen", "ActionFileSave", "-", "ActionFileExit"}));
    EXPECT_EQ(MenuItems(Menu("Edit1")),
              QStringList({"ActionEditCopy", "ActionEditPaste", "-", "ActionRotateR", "ActionRotateL", "-",
                           "ActionProtectBrush", "ActionProtectShowMask", "ActionProtectClear"}));
    EXPECT_EQ(MenuItems(Menu("Make1")), QStringList({"ActionBokePreview", "ActionBoke600xN", "ActionBoke800xN",
                                                     "ActionBoke1200xN", "ActionBoke1600xN", "ActionBoke1800xN",
                                                     "ActionBoke2000xN", "ActionBoke2400xN", "ActionBokeExecute"}));
    // After Original the entries run from the widest shape to the tallest, 16:9 down to 9:16,
    // unlike the action list, where Square comes second.
    EXPECT_EQ(MenuItems(Menu("AspectRatio1")),
              QStringList({"ActionAspectOriginal", "ActionAspect16_9", "ActionAspect3_2", "ActionAspect4_3",
                           "ActionAspectSquare", "ActionAspect3_4", "ActionAspect2_3", "ActionAspect9_16"}));
    // Deep Yellow stands before Deep 3Colors here, although the action list holds them the other
    // way round. The looks form the first block, and the separators set the other switches apart.
    EXPECT_EQ(MenuItems(Menu("View")), QStringList({"ActionViewDefault",
                                                    "ActionViewBW",
                                                    "ActionViewVivid",
                                                    "ActionViewMattari",
                                                    "ActionViewMiyabi",
                                                    "ActionViewSepia",
                                                    "ActionViewUguisu",
                                                    "ActionViewColorish",
                                                    "ActionViewDeepRed",
                                                    "ActionViewDeepGreen",
                                                    "ActionViewDeepBlue",
                                                    "ActionViewDeepYellow",
                                                    "ActionViewDeep3Colors",
                                                    "-",
                                                    "ActionViewAffectSrc",
                                                    "ActionViewColourManaged",
                                                    "-",
                                                    "ActionViewSpotMarker",
                                                    "-",
                                                    "ActionViewLivePreview"}));
    EXPECT_EQ(MenuItems(Menu("Help1")), QStringList({"ActionHelpAbout"}));
    // MenuItems shows a separator only as "-", so this compares the pointer to prove that the one
    // after Copy and Paste, at index 2, is the named EditSeparator. An entry inserted above it
    // shifts that index.
    EXPECT_EQ(Menu("Edit1")->actions()[2], Child<QAction>(Form, "EditSeparator"));
}

TEST_F(WindowTest, StartsOnTheSrcPageWithTheMarkerCentred)
{
    // Shown first, because the sizes and positions checked below are settled only once the layout
    // has run.
    ShowForm();
    EXPECT_EQ(Form->windowTitle(), "Velmora");
    EXPECT_EQ(Pages()->currentIndex(), 0);
    EXPECT_EQ(Pages()->count(), 3);
    EXPECT_EQ(Pages()->tabText(0), "Src");
    EXPECT_EQ(Pages()->tabText(1), "Dst");
    EXPECT_EQ(Pages()->tabText(2), "Params");
    // The 400 pixels cover the central widget and the status bar together. The menu bar's height
    // is not counted, so a style with a taller menu does not change the sum.
    EXPECT_EQ(Form->centralWidget()->height() + Form->statusBar()->height(), 400);
    EXPECT_EQ(Form->width(), 428);
    // The marker is a child of the Src panel, so its position is measured in panel coordinates,
    // which the checks on pos() rely on.
    EXPECT_EQ(Marker()->parentWidget(), SrcPanel());
    EXPECT_EQ(Marker()->size(), QSize(49, 49));
    EXPECT_EQ(Marker()->Tag, -1);
    const QSize panel = SrcPanel()->size();
    // Integer halves: with an odd remainder the spare pixel goes to the right or bottom. A panel
    // 420 wide gives (420 - 49) / 2 = 185, leaving 186 on the other side.
    EXPECT_EQ(Marker()->pos(), QPoint((panel.width() - 49) / 2, (panel.height() - 49) / 2));
    EXPECT_TRUE(Form->acceptDrops());
}

// Sends Space to where a key goes: the focused control, or the window.
void PressSpace(TMainWindow& form, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus widget can be null or belong to another window, such as a dialog. In both cases
    // the key goes to the form itself.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Space, modifiers);
}

TEST_F(WindowTest, SpaceSwitchesBetweenSrcAndDst)
{
    ShowForm();
    // QApplication::focusWidget() reports a widget only while one of the application's windows is
    // active, so without this PressSpace could send the key to the form alone.
    QApplication::setActiveWindow(Form);
    struct Step {
        int From, To;
    };
    // Src and Dst swap, and Params leads to Dst. Each step sets its own starting page, so the
    // steps do not depend on one another.
    for (const Step step : {Step{0, 1}, Step{1, 0}, Step{2, 1}}) {
        Pages()->setCurrentIndex(step.From);
        PressSpace(*Form);
        EXPECT_EQ(Pages()->currentIndex(), step.To) << "from page " << step.From;
    }
    // A focused slider gets the key too, and the window still switches pages once.
    Pages()->setCurrentIndex(2);
    // The Params page is brought up first, since a widget on a hidden page cannot take the focus
    // at once.
    Slider("TrackBar_Length")->setFocus();
    QTest::keyClick(Slider("TrackBar_Length"), Qt::Key_Space);
    // Page 1 proves a single switch: handling the key twice, in the slider and again in the
    // window, would go from 2 to 1 and on to 0.
    EXPECT_EQ(Pages()->currentIndex(), 1);
}

// Shift and Ctrl with Space both toggle the marker, and one is used for each direction. The test
// starts on Dst so that the jump to Src on showing can be seen.
TEST_F(WindowTest, ShiftSpaceTogglesTheMarker)
{
    ShowForm();
    QApplication::setActiveWindow(Form);
    Pages()->setCurrentIndex(1);
    PressSpace(*Form, Qt::ShiftModifier);
    EXPECT_FALSE(Action("ActionViewSpotMarker")->isChecked());
    // isHidden() tells whether the marker itself was hidden. isVisible() would be no use on the
    // Dst page, where the marker is invisible anyway because its parent page is not shown.
    EXPECT_TRUE(Marker()->isHidden());
    EXPECT_EQ(Pages()->currentIndex(), 1) << "hiding the marker leaves the page";
    PressSpace(*Form, Qt::ControlModifier);
    EXPECT_TRUE(Action("ActionViewSpotMarker")->isChecked());
    EXPECT_FALSE(Marker()->isHidden());
    EXPECT_EQ(Pages()->currentIndex(), 0) << "showing the marker brings the Src page";
    // Other keys do nothing here.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == Form ? focus : Form, Qt::Key_A);
    EXPECT_EQ(Pages()->currentIndex(), 0);
}

// With no picture there is no point to hold on to, so the marker returns to the middle at each
// size. The last size has odd numbers, which brings in the rounding of the halves.
TEST_F(WindowTest, ResizingWithoutPictureKeepsTheMarkerCentred)
{
    ShowForm();
    for (const QSize size : {QSize(700, 500), QSize(300, 260), QSize(429, 401)}) {
        Form->resize(size);
        // The panel gets its new size when the layout handles the resize, so the events must run
        // before its size is read.
        QApplication::processEvents();
        const QSize panel = SrcPanel()->size();
        EXPECT_EQ(Marker()->pos(), QPoint((panel.width() - 49) / 2, (panel.height() - 49) / 2));
    }
}

// The picture point under the marker's centre, in source pixels.
QPointF PicturePointUnderMarker(TMainWindow& form)
{
    // The caller must have set a source picture and given the panel an area, because the fitted
    // width and height are divisors below.
    const TRect fitted = FitBitmapRect(SrcPanelOf(form)->ClientRect(), form.SourceBitmap());
    // 24 is the middle pixel of the 49-pixel marker, counted from 0.
    const QPoint centre = MarkerOf(form)->geometry().topLeft() + QPoint(24, 24);
    // Removes the letterbox offset, then scales to source pixels. With a 3000-pixel-wide picture
    // shown 300 wide from x = 50, a centre at 200 gives (200 - 50) * 3000 / 300 = 1500. The
    // conversion to double comes first, so no fraction is lost.
    return {double(centre.x() - fitted.Left) * form.SourceBitmap().Width() / fitted.Width(),
            double(centre.y() - fitted.Top) * form.SourceBitmap().Height() / fitted.Height()};
}

TEST_F(WindowTest, ResizingKeepsTheMarkerOverTheSamePicturePoint)
{
    ShowForm();
    State().Source() = GradientPicture(3000, 2000);
    Marker()->move(60, 40);
    QPointF before = PicturePointUnderMarker(*Form);
    for (const QSize size : {QSize(900, 700), QSize(300, 500), QSize(1000, 300), QSize(428, 418)}) {
        Form->resize(size);
        QApplication::processEvents();
        const QPointF now = PicturePointUnderMarker(*Form);
        // Each resize may lose up to one panel pixel to truncation, at the new scale.
        const double pixel = double(Form->SourceBitmap().Width()) /
                             FitBitmapRect(SrcPanel()->ClientRect(), Form->SourceBitmap()).Width();
        // The tolerance is measured in source pixels. A 3000-pixel-wide picture shown 400 wide has
        // 7.5 of them to a panel pixel, so the point may drift by 11.25.
        EXPECT_NEAR(now.x(), before.x(), 1.5 * pixel) << size.width() << "x" << size.height();
        EXPECT_NEAR(now.y(), before.y(), 1.5 * pixel) << size.width() << "x" << size.height();
        // Each resize is compared with the one before it, not with the start, as the truncation of
        // several steps can add up to more than one step's tolerance.
        before = now;
    }
}

// A page in the background is laid out again only when it is shown, so the panel goes from its old
// size to the new one on return, and the marker must follow then.
TEST_F(WindowTest, ResizingWhileAnotherPageIsShownAppliesWhenSrcComesBack)
{
    ShowForm();
    State().Source() = GradientPicture(3000, 2000);
    Marker()->move(300, 60);
    const QPointF before = PicturePointUnderMarker(*Form);
    Pages()->setCurrentIndex(1);
    Form->resize(900, 700);
    QApplication::processEvents();
    Pages()->setCurrentIndex(0);
    QApplication::processEvents();
    // Computed after Src is back, when the panel has its new size. An earlier value would give the
    // tolerance for the old scale.
    const double pixel = 3000.0 / FitBitmapRect(SrcPanel()->ClientRect(), Form->SourceBitmap()).Width();
    EXPECT_NEAR(PicturePointUnderMarker(*Form).x(), before.x(), 1.5 * pixel);
    EXPECT_NEAR(PicturePointUnderMarker(*Form).y(), before.y(), 1.5 * pixel);
}

// Calls the resize handler directly with made-up old and new sizes, so the result does not depend
// on how the window is laid out.
TEST_F(WindowTest, ResizeRuleFollowsTheWorkedArithmetic)
{
    State().Source() = GradientPicture(300, 200);
    // Panel 300 x 200 shows the picture at (0, 0, 300, 200); the marker's centre
    // (24 + 100, 24 + 50) maps onto the 600 x 300 panel's (75, 0, 525, 300).
    Marker()->move(100, 50);
    SrcPanel()->OnResize(QSize(300, 200), QSize(600, 300));
    // Works out to x = 186 + 75 - 24 = 237 and y = 111 - 24 = 87. The 75 is the side margin: at
    // height 300 the picture is 450 wide, and (600 - 450) / 2 remains on each side.
    EXPECT_EQ(Marker()->pos(), QPoint(124 * 450 / 300 + 75 - 24, 74 * 300 / 200 - 24));
    // The same size changes nothing; a panel without area leaves the marker.
    const QPoint kept = Marker()->pos();
    SrcPanel()->OnResize(QSize(600, 300), QSize(600, 300));
    EXPECT_EQ(Marker()->pos(), kept);
    // The rule divides by the old fitted size, which is zero for such a panel, so there is no
    // scale to move the marker by.
    SrcPanel()->OnResize(QSize(0, 0), QSize(600, 300));
    EXPECT_EQ(Marker()->pos(), kept);
}

// Every action runs the handler it is meant to run.
TEST_F(WindowTest, EveryActionIsWiredToItsHandler)
{
    WriteSettings(ExtendedSettings());
    ShowForm();
    // Pairs each action with the handler name the window records last. The default look goes
    // straight to ApplyLook, and the eight aspect actions share OnAspect, so for those this test
    // does not tell which aspect was chosen.
    const std::pair<const char*, const char*> wiring[] = {
        {"ActionFileOpen", "OnFileOpen"},
        {"ActionFileSave", "OnFileSave"},
        {"ActionBokeExecute", "OnMakeFullSize"},
        {"ActionBokePreview", "OnMakePreview"},
        {"ActionViewSpotMarker", "OnViewSpotMarker"},
        {"ActionViewAffectSrc", "OnViewAffectSrc"},
        {"ActionViewDefault", "ApplyLook"},
        {"ActionViewBW", "OnViewBW"},
        {"ActionBoke600xN", "OnMake600"},
        {"ActionBoke800xN", "OnMake800"},
        {"ActionBoke1200xN", "OnMake1200"},
        {"ActionBoke1600xN", "OnMake1600"},
        {"ActionBoke1800xN", "OnMake1800"},
        {"ActionEditCopy", "OnEditCopy"},
        {"ActionEditPaste", "OnEditPaste"},
        {"ActionViewVivid", "OnViewVivid"},
        {"ActionViewMattari", "OnViewMattari"},
        {"ActionViewMiyabi", "OnViewMiyabi"},
        {"ActionViewSepia", "OnViewSepia"},
        {"ActionViewUguisu", "OnViewUguisu"},
        {"ActionViewColorish", "OnViewColorish"},
        {"ActionBoke2000xN", "OnMake2000"},
        {"ActionBoke2400xN", "OnMake2400"},
        {"ActionRotateL", "OnRotateL"},
        {"ActionRotateR", "OnRotateR"},
        {"ActionHelpAbout", "OnHelpAbout"},
        {"ActionViewDeepRed", "OnViewDeepRed"},
        {"ActionViewDeepGreen", "OnViewDeepGreen"},
        {"ActionViewDeepBlue", "OnViewDeepBlue"},
        {"ActionViewDeep3Colors", "OnViewDeep3Colors"},
        {"ActionViewDeepYellow", "OnViewDeepYellow"},
        {"ActionFileExit", "OnFileExit"},
        {"ActionAspectOriginal", "OnAspect"},
        {"ActionAspectSquare", "OnAspect"},
        {"ActionAspect4_3", "OnAspect"},
        {"ActionAspect3_4", "OnAspect"},
        {"ActionAspect3_2", "OnAspect"},
        {"ActionAspect2_3", "OnAspect"},
        {"ActionAspect16_9", "OnAspect"},
        {"ActionAspect9_16", "OnAspect"},
        {"ActionViewLivePreview", "OnViewLivePreview"},
        {"ActionViewColourManaged", "OnViewColourManaged"},
        {"ActionProtectBrush", "OnProtectBrush"},
        {"ActionProtectShowMask", "OnProtectShowMask"},
        {"ActionProtectClear", "OnProtectClear"},
    };
    // Equal sizes make an action without an entry fail here, so a new action has to be added to
    // this table as well.
    ASSERT_EQ(qsizetype(std::size(wiring)), ActionList(*Form).size());
    for (const auto& [name, handler] : wiring) {
        TAction* action = Form->findChild<TAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // Made before the trigger, because a modal dialog keeps trigger() from returning until it
        // is closed. A fresh one serves each action.
        ModalAnswers closer;  // dialogs the commands open are dismissed
        // The actions run in one window, one after another, so later ones meet the state left by
        // earlier ones. File Exit sits mid-list, so the form must still answer the actions that
        // follow it.
        action->trigger();
        // Lets work begun by this command finish before the handler name is read and the next
        // action is triggered.
        WaitForWork();
        EXPECT_EQ(State().LastHandler(), QString::fromLatin1(handler)) << name;
    }
}

TEST_F(WindowTest, SizeMessageTellsThePictureSize)
{
    // Both pictures are still empty here, and a double click on either panel must then stay
    // silent.
    SrcPanel()->OnDblClick(SrcPanel());
    DstPanel()->OnDblClick(DstPanel());
    EXPECT_TRUE(Sink->Messages.isEmpty()) << "no picture, no message";
    State().Source() = TBitmap(1600, 1067);
    SrcPanel()->OnDblClick(SrcPanel());
    EXPECT_EQ(Sink->Last(), "Width = 1600\r\nHeight = 1067");
    // The result differs in size from the source, so a Dst panel that reported the wrong picture
    // would be noticed.
    State().Result() = TBitmap(800, 533);
    DstPanel()->OnDblClick(DstPanel());
    EXPECT_EQ(Sink->Last(), "Width = 800\r\nHeight = 533");
}

TEST_F(WindowTest, AnErrorInACommandBecomesAMessageWithTheCursorRestored)
{
    // Null when no override cursor is set, so the pointer comparison at the end also covers the
    // plain case.
    const QCursor* before = QApplication::overrideCursor();
    // The exception is thrown while the wait cursor is alive. Unwinding destroys it before
    // RunGuarded returns false, so the cursor is put back without the command doing anything for
    // it.
    const bool completed = RunGuarded([] {
        TWaitCursor hourglass;
        throw std::runtime_error("disk full");
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(Sink->Last(), "disk full");
    EXPECT_EQ(QApplication::overrideCursor(), before);
}

}  // namespace
