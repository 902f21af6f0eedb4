/*
 * Builds the main window in code, from tables of actions and sliders, and handles its pages, keys,
 * resizing, drops and painting. The constructor makes widgets, then actions, then menus, then
 * connections, and each later step uses pointers that an earlier one stored in the form. User
 * input reaches the handlers through callbacks, Qt signals or event overrides, nearly always
 * wrapped in RunGuarded. Painting draws the source or result bitmap with the view mode chosen in
 * the menu. The first show centres the window and, if the settings match, widens the sliders and
 * reveals the hidden commands.
 */
#include "Unit1.h"

#include <QActionGroup>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "About.h"
#include "FitGeometry.h"
#include "Forms.h"
#include "IniFile.h"
#include "MakePlan.h"
#include "MakeViewBitmapUnit.h"
#include "ShowMessage.h"

namespace velmora {

namespace {

// The client height covers the pages and the status bar but not the menu bar, whose height the
// constructor adds when it sizes the window.
constexpr int kClientWidth = 428;
constexpr int kClientHeight = 400;
constexpr int kStatusBarHeight = 19;
// The size is odd, so integer halving gives 24 and the marker has a true centre pixel with 24
// pixels on either side.
constexpr int kMarkerSize = 49;

// These are bits to be combined with |, so kAutoCheck | kChecked is 3: checkable and checked at
// the start. A further flag needs the next free bit, 8.
enum TActionFlag : unsigned { kAutoCheck = 1, kChecked = 2, kHidden = 4 };

// One row describes one action. CreateActions walks the table once, so a new action needs a row
// here, a connection in ConnectHandlers and, to be seen in a menu, a place in CreateMenus.
struct TActionRow {
    // A pointer to a member of the form. It lets the loop store the new object in its own named
    // field, which the menus and handlers then use directly.
    TAction* TForm1::*Field;
    const char* Name;
    const char* Category;
    const char* Caption;
    // Use "" for no shortcut, never null: CreateActions reads the first character to decide
    // whether there is one.
    const char* ShortCut;
    int Tag;
    unsigned Flags;
    // 0 stands alone, 1 is the exclusive set of view modes and 2 the exclusive set of aspect
    // ratios. Any other number would reach SetGroupIndex but join no QActionGroup.
    int Group;
};

// The action list, in list order.
const TActionRow kActions[] = {
    {&TForm1::ActionFileOpen, "ActionFileOpen", "File", "&Open", "Ctrl+O", 0, 0, 0},
    {&TForm1::ActionFileSave, "ActionFileSave", "File", "&Save", "Ctrl+S", 0, 0, 0},
    {&TForm1::ActionBokeExecute, "ActionBokeExecute", "Zooming", "&Fullsize", "Ctrl+E", 0, 0, 0},
    {&TForm1::ActionBokePreview, "ActionBokePreview", "Zooming", "&Preview", "Ctrl+P", 0, 0, 0},
    {&TForm1::ActionViewSpotMarker, "ActionViewSpotMarker", "View", "Spot&Marker", "", 0, kAutoCheck | kChecked, 0},
    {&TForm1::ActionViewAffectSrc, "ActionViewAffectSrc", "View", "[処理前] の表示も変える(&A)", "", 0, kAutoCheck, 0},
    {&TForm1::ActionViewDefault, "ActionViewDefault", "View", "標準(&D)", "", 0, kAutoCheck | kChecked, 1},
    {&TForm1::ActionViewBW, "ActionViewBW", "View", "白黒(&K)", "", 10000, kAutoCheck, 1},
    {&TForm1::ActionBoke600xN, "ActionBoke600xN", "Zooming", "execute 600xN", "", 0, 0, 0},
    {&TForm1::ActionBoke800xN, "ActionBoke800xN", "Zooming", "execute 800xN", "", 0, 0, 0},
    {&TForm1::ActionBoke1200xN, "ActionBoke1200xN", "Zooming", "execute 1200xN", "", 0, 0, 0},
    {&TForm1::ActionBoke1600xN, "ActionBoke1600xN", "Zooming", "execute 1600xN", "", 0, 0, 0},
    {&TForm1::ActionBoke1800xN, "ActionBoke1800xN", "Zooming", "execute 1800xN", "", 0, kHidden, 0},
    {&TForm1::ActionEditCopy, "ActionEditCopy", "Edit", "&Copy", "Ctrl+C", 0, 0, 0},
    {&TForm1::ActionEditPaste, "ActionEditPaste", "Edit", "&Paste", "Ctrl+V", 0, 0, 0},
    {&TForm1::ActionViewVivid, "ActionViewVivid", "View", "鮮やか(&V)", "", 20000, kAutoCheck, 1},
    {&TForm1::ActionViewMattari, "ActionViewMattari", "View", "まったり(&M)", "", 30000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewMiyabi, "ActionViewMiyabi", "View", "みやび(&J)", "", 40000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewSepia, "ActionViewSepia", "View", "セピア(&S)", "", 50000, kAutoCheck, 1},
    {&TForm1::ActionViewUguisu, "ActionViewUguisu", "View", "鶯(&U)", "", 60000, kAutoCheck, 1},
    {&TForm1::ActionViewColorish, "ActionViewColorish", "View", "「○色」っぽい(&C)", "", 1, kAutoCheck, 1},
    {&TForm1::ActionBoke2000xN, "ActionBoke2000xN", "Zooming", "execute 2000xN", "", 0, kHidden, 0},
    {&TForm1::ActionBoke2400xN, "ActionBoke2400xN", "Zooming", "execute 2400xN", "", 0, kHidden, 0},
    {&TForm1::ActionRotateL, "ActionRotateL", "Edit", "左回りに回転(&L)", "Ctrl+L", 0, kHidden, 0},
    {&TForm1::ActionRotateR, "ActionRotateR", "Edit", "右回りに回転(&R)", "Ctrl+K", 0, kHidden, 0},
    {&TForm1::ActionHelpAbout, "ActionHelpAbout", "Help", "&About", "", 0, 0, 0},
    {&TForm1::ActionViewDeepRed, "ActionViewDeepRed", "View", "Deep &Red", "", 70000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewDeepGreen, "ActionViewDeepGreen", "View", "Deep &Green", "", 80000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewDeepBlue, "ActionViewDeepBlue", "View", "Deep &Blue", "", 90000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewDeep3Colors, "ActionViewDeep3Colors", "View", "Deep &3Colors", "", 100999, kAutoCheck | kHidden, 1},
    {&TForm1::ActionViewDeepYellow, "ActionViewDeepYellow", "View", "Deep &Yellow", "", 110000, kAutoCheck | kHidden, 1},
    {&TForm1::ActionFileExit, "ActionFileExit", "File", "e&Xit", "", 0, 0, 0},
    {&TForm1::ActionAspectOriginal, "ActionAspectOriginal", "Aspect", "Original", "", 0, kAutoCheck | kChecked, 2},
    {&TForm1::ActionAspectSquare, "ActionAspectSquare", "Aspect", "Square", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect4_3, "ActionAspect4_3", "Aspect", "4:3", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect3_4, "ActionAspect3_4", "Aspect", "3:4", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect3_2, "ActionAspect3_2", "Aspect", "3:2", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect2_3, "ActionAspect2_3", "Aspect", "2:3", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect16_9, "ActionAspect16_9", "Aspect", "16:9", "", 0, kAutoCheck, 2},
    {&TForm1::ActionAspect9_16, "ActionAspect9_16", "Aspect", "9:16", "", 0, kAutoCheck, 2},
    {&TForm1::ActionViewLivePreview, "ActionViewLivePreview", "View", "ライブプレビュー", "Ctrl+Shift+P", 0, kAutoCheck, 0},
};

// One row describes a slider with its four labels. The range and position are those of normal
// mode; ApplyExtendedMode replaces them, so a change here may need a matching change there.
struct TSliderRow {
    TTrackBar* TForm1::*Bar;
    const char* Name;
    // Measured from the left edge of the slider's group box, not of the page. That is why the JPEG
    // row can start again at 24.
    int Left;
    int Minimum;
    int Maximum;
    int Position;
    // Order matters: index 0 is placed above the slider and indexes 1 to 3 beside it from top to
    // bottom. LabelNames and Captions are read with the same index.
    TLabel* TForm1::*Labels[4];  // caption, top, middle, bottom
    const char* LabelNames[4];
    const char* Captions[4];
};

// The sliders of the Params page; the first five sit in "Zooming Option",
// the last in "Save Option".
const TSliderRow kSliders[] = {
    {&TForm1::TrackBar_Length, "TrackBar_Length", 19, 0, 2, 1,
     {&TForm1::Label_Length, &TForm1::Label_Length1, &TForm1::Label_Length2, &TForm1::Label_Length3},
     {"Label_Length", "Label_Length1", "Label_Length2", "Label_Length3"},
     {"Length", "Long", "Mid.", "Short"}},
    {&TForm1::TrackBar_Density, "TrackBar_Density", 87, 0, 2, 1,
     {&TForm1::Label_Density, &TForm1::Label_Density1, &TForm1::Label_Density2, &TForm1::Label_Density3},
     {"Label_Density", "Label_Density1", "Label_Density2", "Label_Density3"},
     {"Density", "Dense", "Mid.", "Thin"}},
    {&TForm1::TrackBar_SpotRadius, "TrackBar_SpotRadius", 159, 0, 2, 1,
     {&TForm1::Label_Spot, &TForm1::Label_Spot1, &TForm1::Label_Spot2, &TForm1::Label_Spot3},
     {"Label_Spot", "Label_Spot1", "Label_Spot2", "Label_Spot3"},
     {"Spot", "Large", "Mid.", "Small"}},
    {&TForm1::TrackBar_Chromatic, "TrackBar_Chromatic", 237, 0, 2, 1,
     {&TForm1::Label_Chromatic, &TForm1::Label_Chromatic1, &TForm1::Label_Chromatic2, &TForm1::Label_Chromatic3},
     {"Label_Chromatic", "Label_Chromatic1", "Label_Chromatic2", "Label_Chromatic3"},
     {"Chromatic", "Forward", "None", "Reverse"}},
    {&TForm1::TrackBar_Twist, "TrackBar_Twist", 317, -2, 2, 0,
     {&TForm1::Label_Twist, &TForm1::Label_Twist1, &TForm1::Label_Twist2, &TForm1::Label_Twist3},
     {"Label_Twist", "Label_Twist1", "Label_Twist2", "Label_Twist3"},
     {"Twist", "Forward", "None", "Reverse"}},
    {&TForm1::TrackBar_JpegQuality, "TrackBar_JpegQuality", 24, 0, 2, 1,
     {&TForm1::Label_JpegQuality, &TForm1::Label_JpegQuality1, &TForm1::Label_JpegQuality2,
      &TForm1::Label_JpegQuality3},
     {"Label_JpegQuality", "Label_JpegQuality1", "Label_JpegQuality2", "Label_JpegQuality3"},
     {"JPEG Quality", "High", "Mid.", "Low"}},
};

// Shared by both group boxes. The slider ends at 35 + 94 = 129, which fits inside the boxes'
// heights of 140 and 138.
constexpr int kSliderTop = 35;
constexpr int kSliderWidth = 20;
constexpr int kSliderHeight = 94;

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    SetFormFont(this, 11);
    // The settings file takes the program's own path with the extension changed to .ini, so
    // renaming the program also changes which file is read.
    FSettingsFileName = ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".ini"));

    CreateComponents();
    CreateActions();
    CreateMenus();
    ConnectHandlers();
    CreateLivePreview();
    // Done after CreateMenus, because the menu bar's size hint depends on the menus it holds.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    // Runs last, since it moves the marker into the Src panel and centres it there, which needs
    // the finished widgets.
    FormCreate();
}

TForm1::~TForm1()
{
    // Taken off first, so that no key press can reach the form's key handling while its parts are
    // being torn down.
    qApp->removeEventFilter(this);
    FLivePreview.reset();  // stops and joins its render before anything it reads goes
    FormDestroy();
    FSourceBitmap.Clear();
    FResultBitmap.Clear();
    FSegmentStream.Clear();
}

void TForm1::CreateComponents()
{
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    setStatusBar(StatusBar1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    TabSheetSrc = new QWidget;
    TabSheetSrc->setObjectName(QStringLiteral("TabSheetSrc"));
    TabSheetDst = new QWidget;
    TabSheetDst->setObjectName(QStringLiteral("TabSheetDst"));
    TabSheetParams = new QWidget;
    TabSheetParams->setObjectName(QStringLiteral("TabSheetParams"));
    // The order of these three calls fixes the page numbers 0, 1 and 2. FormCreate and FormKeyDown
    // use the numbers directly, so a page inserted before Dst would break the Space key.
    PageControl1->addTab(TabSheetSrc, QStringLiteral("Src"));
    PageControl1->addTab(TabSheetDst, QStringLiteral("Dst"));
    PageControl1->addTab(TabSheetParams, QStringLiteral("Params"));
    // Params is current only while the form is being built; FormCreate switches to Src before the
    // window is shown.
    PageControl1->setCurrentIndex(2);

    // With no margins or spacing the child covers its page exactly. FitHiddenSrcPanel depends on
    // this when it gives the panel the full size of a page.
    auto fill = [](QWidget* page, QWidget* child) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(child);
    };

    FSrcPanel = new TPaintPanel(TabSheetSrc);
    FSrcPanel->setObjectName(QStringLiteral("FSrcPanel"));
    fill(TabSheetSrc, FSrcPanel);
    // Moves are wanted without a button too: a crop drag ends on a move after
    // a release the panel did not see.
    FSrcPanel->setMouseTracking(true);
    // The paint callbacks call their handlers directly, while the mouse and resize callbacks go
    // through RunGuarded.
    FSrcPanel->OnPaint = [this](TPaintPanel* sender) { SrcPanelPaint(sender); };
    FSrcPanel->OnDblClick = [this](TPaintPanel* sender) { RunGuarded([&] { SrcPanelDblClick(sender); }); };
    FSrcPanel->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { SrcPanelMouseDown(b, s, x, y); });
    };
    FSrcPanel->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { SrcPanelMouseMove(s, x, y); });
    };
    FSrcPanel->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { SrcPanelMouseUp(b, s, x, y); });
    };
    // The marker is first moved in proportion, using the old size, and then FormResize centres it
    // if there is no picture. An invalid old size, as in a widget's first resize, offers nothing
    // to scale from, so only the second step runs.
    FSrcPanel->OnResize = [this](QSize oldSize, QSize newSize) {
        RunGuarded([&] {
            if (oldSize.isValid()) FormCanResize(oldSize.width(), oldSize.height(), newSize.width(), newSize.height());
            FormResize();
        });
    };

    FDstPanel = new TPaintPanel(TabSheetDst);
    FDstPanel->setObjectName(QStringLiteral("FDstPanel"));
    fill(TabSheetDst, FDstPanel);
    FDstPanel->OnPaint = [this](TPaintPanel* sender) { DstPanelPaint(sender); };
    FDstPanel->OnDblClick = [this](TPaintPanel* sender) { RunGuarded([&] { DstPanelDblClick(sender); }); };

    // Starts as a child of the page and is moved into FSrcPanel by FormCreate. From then on its
    // position is in panel coordinates, the same ones FormCanResize uses for the picture
    // rectangle.
    Shape_SpotMarker = new TShape(TabSheetSrc);
    Shape_SpotMarker->setObjectName(QStringLiteral("Shape_SpotMarker"));
    Shape_SpotMarker->resize(kMarkerSize, kMarkerSize);
    Shape_SpotMarker->Tag = -1;
    Shape_SpotMarker->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { Shape_SpotMarkerMouseDown(b, s, x, y); });
    };
    Shape_SpotMarker->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { Shape_SpotMarkerMouseMove(s, x, y); });
    };
    Shape_SpotMarker->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { Shape_SpotMarkerMouseUp(b, s, x, y); });
    };

    CreateParamsPage();
}

void TForm1::CreateParamsPage()
{
    ScrollBox1 = new QScrollArea(TabSheetParams);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(TabSheetParams);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("ScrollBox1Area"));
    // The area is just big enough for both boxes and a 5 pixel border: 5 + 396 + 5 = 406 wide and
    // 151 + 138 + 5 = 294 high. Being fixed, it makes the scroll box scroll when the page is
    // smaller. Enlarging a box means enlarging this too.
    area->setFixedSize(406, 294);
    ScrollBox1->setWidget(area);

    GroupBox_ZoomingOption = new TGroupBox(QStringLiteral("Zooming Option"), area);
    GroupBox_ZoomingOption->setObjectName(QStringLiteral("GroupBox_ZoomingOption"));
    GroupBox_ZoomingOption->setGeometry(5, 5, 396, 140);
    GroupBox_SaveOption = new TGroupBox(QStringLiteral("Save Option"), area);
    GroupBox_SaveOption->setObjectName(QStringLiteral("GroupBox_SaveOption"));
    GroupBox_SaveOption->setGeometry(5, 151, 89, 138);

    for (const TSliderRow& row : kSliders) {
        // The JPEG slider is picked out by comparing member pointers, and every other row goes to
        // the zooming box. A second save option would need its own test here.
        QWidget* box = row.Bar == &TForm1::TrackBar_JpegQuality ? static_cast<QWidget*>(GroupBox_SaveOption)
                                                                 : static_cast<QWidget*>(GroupBox_ZoomingOption);
        auto* bar = new TTrackBar(box);
        bar->setObjectName(QString::fromLatin1(row.Name));
        bar->setGeometry(row.Left, kSliderTop, kSliderWidth, kSliderHeight);
        // The limits go in before the position, so the starting value is set against this row's
        // own range.
        bar->SetMin(row.Minimum);
        bar->SetMax(row.Maximum);
        bar->SetPosition(row.Position);
        bar->SetPageSize(1);
        bar->SetFrequency(1);
        // Stores the slider in its form field. The lines after the loop, and later
        // ApplyExtendedMode, reach the sliders only through these fields.
        this->*row.Bar = bar;

        for (int i = 0; i < 4; ++i) {
            auto* label = new TLabel(QString::fromUtf8(row.Captions[i]), box);
            label->setObjectName(QString::fromLatin1(row.LabelNames[i]));
            // The label must take its natural size before its width and height are read, because
            // the placement below is worked out from them.
            label->adjustSize();
            const int h = label->height();
            if (i == 0) {
                // The caption stands above its slider, centred on it.
                label->move(row.Left + kSliderWidth / 2 - label->width() / 2, kSliderTop - h - 3);
            } else {
                // Beside the slider, at the height of the top end, the middle and the bottom end.
                const int ys[] = {kSliderTop + 2, kSliderTop + kSliderHeight / 2 - h / 2, kSliderTop + kSliderHeight - h - 2};
                // For a label 14 pixels high the tops are 35 + 2 = 37, 35 + 47 - 7 = 75 and 35 +
                // 94 - 14 - 2 = 113. Index 0 was the caption, hence i - 1.
                label->move(row.Left + kSliderWidth + 2, ys[i - 1]);
            }
            this->*row.Labels[i] = label;
        }
    }
    // The colour split and the twist belong to extended mode, which enables
    // them (and shows the split with its labels) when the window is first shown.
    TrackBar_Chromatic->setEnabled(false);
    TrackBar_Chromatic->setVisible(false);
    for (TLabel* label : {Label_Chromatic, Label_Chromatic1, Label_Chromatic2, Label_Chromatic3})
        label->setVisible(false);
    // Unlike the colour split, the twist slider stays visible and is merely disabled until
    // extended mode turns it on.
    TrackBar_Twist->setEnabled(false);

    // Ties one label to one handler, on double click for the captions and on single click for the
    // marks beside a slider. The handler is captured by value, since the callback outlives this
    // function.
    auto handle = [this](TLabel* label, void (TForm1::*handler)(), bool doubleClick) {
        auto run = [this, handler] { RunGuarded([&] { (this->*handler)(); }); };
        if (doubleClick)
            label->OnDblClick = run;
        else
            label->OnClick = run;
    };
    handle(Label_Length, &TForm1::Label_LengthDblClick, true);
    handle(Label_Length1, &TForm1::Label_Length1Click, false);
    handle(Label_Length2, &TForm1::Label_Length2Click, false);
    handle(Label_Length3, &TForm1::Label_Length3Click, false);
    handle(Label_Density, &TForm1::Label_DensityDblClick, true);
    handle(Label_Density1, &TForm1::Label_Density1Click, false);
    handle(Label_Density2, &TForm1::Label_Density2Click, false);
    handle(Label_Density3, &TForm1::Label_Density3Click, false);
    handle(Label_Spot, &TForm1::Label_SpotDblClick, true);
    handle(Label_Spot1, &TForm1::Label_Spot1Click, false);
    handle(Label_Spot2, &TForm1::Label_Spot2Click, false);
    handle(Label_Spot3, &TForm1::Label_Spot3Click, false);
    handle(Label_Chromatic, &TForm1::Label_ChromaticDblClick, true);
    handle(Label_Chromatic1, &TForm1::Label_Chromatic1Click, false);
    handle(Label_Chromatic2, &TForm1::Label_Chromatic2Click, false);
    handle(Label_Chromatic3, &TForm1::Label_Chromatic3Click, false);
    // The Twist caption has no handler of its own: double-clicking it does the same as clicking
    // the middle label.
    handle(Label_Twist, &TForm1::Label_Twist2Click, true);
    handle(Label_Twist1, &TForm1::Label_Twist1Click, false);
    handle(Label_Twist2, &TForm1::Label_Twist2Click, false);
    handle(Label_Twist3, &TForm1::Label_Twist3Click, false);
    handle(Label_JpegQuality, &TForm1::Label_JpegQualityDblClick, true);
    handle(Label_JpegQuality1, &TForm1::Label_JpegQuality1Click, false);
    handle(Label_JpegQuality2, &TForm1::Label_JpegQuality2Click, false);
    handle(Label_JpegQuality3, &TForm1::Label_JpegQuality3Click, false);
    GroupBox_ZoomingOption->OnDblClick = [this] { RunGuarded([&] { GroupBox_ZoomingOptionDblClick(); }); };
}

void TForm1::CreateActions()
{
    // Each group keeps at most one of its actions checked, so choosing one view mode or aspect
    // ratio clears the previous one without code in the handlers.
    auto* group1 = new QActionGroup(this);
    group1->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto* group2 = new QActionGroup(this);
    group2->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    for (const TActionRow& row : kActions) {
        auto* action = new TAction(QString::fromLatin1(row.Name), QString::fromUtf8(row.Caption), this);
        action->SetCategory(QString::fromLatin1(row.Category));
        if (*row.ShortCut) action->setShortcut(QKeySequence(QString::fromLatin1(row.ShortCut)));
        action->SetTag(row.Tag);
        action->SetGroupIndex(row.Group);
        // Checkable is set before checked, as the check mark only has meaning on a checkable
        // action. Each group has exactly one row that starts checked: ActionViewDefault in group 1
        // and ActionAspectOriginal in group 2.
        action->setCheckable(row.Flags & kAutoCheck);
        action->setChecked(row.Flags & kChecked);
        if (row.Group == 1) group1->addAction(action);
        if (row.Group == 2) group2->addAction(action);
        // ApplyExtendedMode has its own list of the actions to reveal, and it matches the rows
        // flagged kHidden. A newly hidden row must be added there too, or it stays hidden in both
        // modes.
        action->setVisible(!(row.Flags & kHidden));
        addAction(action);  // shortcuts work whatever page or menu is showing
        // Until this line has run for a row, its field holds no action. CreateMenus and
        // ConnectHandlers must therefore come after this loop.
        this->*row.Field = action;
        ActionList1.append(action);
    }
}

void TForm1::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Makes a menu on the bar and returns it. Menus appear in the order of these calls, and the
    // items inside follow the order written here, not that of the action table.
    auto menu = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    File1 = menu("File1", "&File");
    File1->addAction(ActionFileOpen);
    File1->addAction(ActionFileSave);
    File1->addSeparator();
    File1->addAction(ActionFileExit);
    // The menu item's own shortcut: Qt's menu item is the action itself.
    ActionFileExit->setShortcuts({QKeySequence(QStringLiteral("Alt+F4"))});

    Edit1 = menu("Edit1", "&Edit");
    Edit1->addAction(ActionEditCopy);
    Edit1->addAction(ActionEditPaste);
    EditSeparator = Edit1->addSeparator();
    EditSeparator->setObjectName(QStringLiteral("EditSeparator"));
    // Stays hidden together with the two rotate actions below it, so the Edit menu does not end in
    // a stray line. Extended mode shows all three.
    EditSeparator->setVisible(false);
    Edit1->addAction(ActionRotateR);
    Edit1->addAction(ActionRotateL);

    Make1 = menu("Make1", "&Make");
    // Listed by rising width between the preview and the full-size make. The hidden widths are
    // added now, so revealing them later puts them in the right place.
    for (TAction* action : {ActionBokePreview, ActionBoke600xN, ActionBoke800xN, ActionBoke1200xN, ActionBoke1600xN,
                            ActionBoke1800xN, ActionBoke2000xN, ActionBoke2400xN, ActionBokeExecute})
        Make1->addAction(action);
    // Both Ctrl+E (the action's) and Ctrl+F (the menu item's) run the full-size make.
    ActionBokeExecute->setShortcuts({QKeySequence(QStringLiteral("Ctrl+E")), QKeySequence(QStringLiteral("Ctrl+F"))});

    AspectRatio1 = menu("AspectRatio1", "AspectRatio");
    for (TAction* action : {ActionAspectOriginal, ActionAspect16_9, ActionAspect3_2, ActionAspect4_3, ActionAspectSquare,
                            ActionAspect3_4, ActionAspect2_3, ActionAspect9_16})
        AspectRatio1->addAction(action);
    // A menu's entry on the bar belongs to its menuAction, so that is what has to be hidden;
    // hiding the QMenu itself would only affect the popup.
    AspectRatio1->menuAction()->setVisible(false);

    View = menu("View", "&View");
    for (TAction* action : {ActionViewDefault, ActionViewBW, ActionViewVivid, ActionViewMattari, ActionViewMiyabi,
                            ActionViewSepia, ActionViewUguisu, ActionViewColorish, ActionViewDeepRed,
                            ActionViewDeepGreen, ActionViewDeepBlue, ActionViewDeepYellow, ActionViewDeep3Colors})
        View->addAction(action);
    View->addSeparator();
    View->addAction(ActionViewAffectSrc);
    View->addSeparator();
    View->addAction(ActionViewSpotMarker);
    View->addSeparator();
    View->addAction(ActionViewLivePreview);

    Help1 = menu("Help1", "&Help");
    Help1->addAction(ActionHelpAbout);
}

// The # operator turns the handler's name into a string, so the name recorded in FLastHandler
// cannot drift from the method that is called.
#define VELMORA_CONNECT(action, handler) ConnectAction(action, &TForm1::handler, #handler)

void TForm1::ConnectHandlers()
{
    VELMORA_CONNECT(ActionFileOpen, ActionFileOpenExecute);
    VELMORA_CONNECT(ActionFileSave, ActionFileSaveExecute);
    VELMORA_CONNECT(ActionBokeExecute, ActionBokeExecuteExecute);
    VELMORA_CONNECT(ActionBokePreview, ActionBokePreviewExecute);
    VELMORA_CONNECT(ActionViewSpotMarker, ActionViewSpotMarkerExecute);
    VELMORA_CONNECT(ActionViewLivePreview, ActionViewLivePreviewExecute);
    VELMORA_CONNECT(ActionViewAffectSrc, ActionViewAffectSrcExecute);
    VELMORA_CONNECT(ActionViewDefault, ActionViewExecute);
    VELMORA_CONNECT(ActionViewBW, ActionViewBWExecute);
    VELMORA_CONNECT(ActionBoke600xN, ActionBoke600xNExecute);
    VELMORA_CONNECT(ActionBoke800xN, ActionBoke800xNExecute);
    VELMORA_CONNECT(ActionBoke1200xN, ActionBoke1200xNExecute);
    VELMORA_CONNECT(ActionBoke1600xN, ActionBoke1600xNExecute);
    VELMORA_CONNECT(ActionBoke1800xN, ActionBoke1800xNExecute);
    VELMORA_CONNECT(ActionEditCopy, ActionEditCopyExecute);
    VELMORA_CONNECT(ActionEditPaste, ActionEditPasteExecute);
    VELMORA_CONNECT(ActionViewVivid, ActionViewVividExecute);
    VELMORA_CONNECT(ActionViewMattari, ActionViewMattariExecute);
    VELMORA_CONNECT(ActionViewMiyabi, ActionViewMiyabiExecute);
    VELMORA_CONNECT(ActionViewSepia, ActionViewSepiaExecute);
    VELMORA_CONNECT(ActionViewUguisu, ActionViewUguisuExecute);
    VELMORA_CONNECT(ActionViewColorish, ActionViewColorishExecute);
    VELMORA_CONNECT(ActionBoke2000xN, ActionBoke2000xNExecute);
    VELMORA_CONNECT(ActionBoke2400xN, ActionBoke2400xNExecute);
    VELMORA_CONNECT(ActionRotateL, ActionRotateLExecute);
    VELMORA_CONNECT(ActionRotateR, ActionRotateRExecute);
    VELMORA_CONNECT(ActionHelpAbout, ActionHelpAboutExecute);
    VELMORA_CONNECT(ActionViewDeepRed, ActionViewDeepRedExecute);
    VELMORA_CONNECT(ActionViewDeepGreen, ActionViewDeepGreenExecute);
    VELMORA_CONNECT(ActionViewDeepBlue, ActionViewDeepBlueExecute);
    VELMORA_CONNECT(ActionViewDeep3Colors, ActionViewDeep3ColorsExecute);
    VELMORA_CONNECT(ActionViewDeepYellow, ActionViewDeepYellowExecute);
    VELMORA_CONNECT(ActionFileExit, ActionFileExitExecute);
    // The eight aspect actions share one handler, so FLastHandler holds the same name whichever of
    // them was chosen.
    for (TAction* aspect : {ActionAspectOriginal, ActionAspectSquare, ActionAspect4_3, ActionAspect3_4, ActionAspect3_2,
                            ActionAspect2_3, ActionAspect16_9, ActionAspect9_16})
        VELMORA_CONNECT(aspect, ActionAspectOriginalExecute);
}

#undef VELMORA_CONNECT

// Only the pointer to handlerName is kept, for as long as the connection lives, so it must be a
// string that is never freed. The macro passes a literal, which meets this.
void TForm1::ConnectAction(TAction* action, void (TForm1::*handler)(), const char* handlerName)
{
    // Uses triggered, not toggled: it fires when the user activates the action but not when code
    // calls setChecked. Code that changes a check mark has to call the handler itself, as
    // FormKeyDown does.
    connect(action, &QAction::triggered, this, [this, handler, handlerName] {
        // Recorded before the handler runs, so the name is already right during the call and after
        // a failure.
        FLastHandler = QString::fromLatin1(handlerName);
        RunGuarded([&] { (this->*handler)(); });
    });
}

// ---- start-up and settings ------------------------------------------------

void TForm1::FormCreate()
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    PageControl1->setCurrentIndex(0);
    // Changing a widget's parent hides it in Qt, hence the show call that follows.
    Shape_SpotMarker->setParent(FSrcPanel);
    Shape_SpotMarker->show();
    CentreSpotMarker();
    setAcceptDrops(true);
}

// Called once, from the first showEvent, so the choice of mode is made once for each window.
// Editing the settings file while the window is open changes nothing here.
void TForm1::FormShow()
{
    if (IsExtendedMode()) ApplyExtendedMode();
}

void TForm1::FormDestroy() { setAcceptDrops(false); }

void TForm1::ApplyExtendedMode()
{
    for (TTrackBar* bar : {TrackBar_Length, TrackBar_Density, TrackBar_SpotRadius}) {
        // The maximum is raised first, so that the range already reaches 10 when the position is
        // set to 5.
        bar->SetMax(10);
        bar->SetMin(0);
        bar->SetPosition(5);
    }
    TrackBar_Twist->setEnabled(true);
    TrackBar_Twist->SetMax(7);
    TrackBar_Twist->SetMin(-7);
    TrackBar_Twist->SetFrequency(2);
    TrackBar_Twist->SetPageSize(2);
    TrackBar_Twist->SetPosition(0);

    TrackBar_Chromatic->setEnabled(true);
    TrackBar_Chromatic->setVisible(true);
    // The neutral value moves from 1 in 0..2 to 0 in -5..5, so the same number means a different
    // split in the two modes.
    TrackBar_Chromatic->SetMax(5);
    TrackBar_Chromatic->SetMin(-5);
    TrackBar_Chromatic->SetPosition(0);
    for (TLabel* label : {Label_Chromatic, Label_Chromatic1, Label_Chromatic2, Label_Chromatic3})
        label->setVisible(true);

    TrackBar_JpegQuality->SetMax(10);
    TrackBar_JpegQuality->SetMin(0);
    TrackBar_JpegQuality->SetPosition(5);

    EditSeparator->setVisible(true);
    AspectRatio1->menuAction()->setVisible(true);

    for (TAction* action : {ActionRotateR, ActionRotateL, ActionBoke1800xN, ActionBoke2000xN, ActionBoke2400xN,
                            ActionViewMattari, ActionViewMiyabi, ActionViewDeepRed, ActionViewDeepGreen,
                            ActionViewDeepBlue, ActionViewDeepYellow, ActionViewDeep3Colors})
        action->setVisible(true);
}

// Makes a new TIniFile for each read and keeps none between calls. The default is handed on to
// ReadString.
QString TForm1::ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const
{
    return TIniFile(FSettingsFileName).ReadString(section, key, defaultValue);
}

// True only if both the Version and the Mailto entry of the settings file's AboutBox section equal
// the text shown in the About box captions. A mismatch in the first returns at once, without
// reading the second.
bool TForm1::IsExtendedMode() const
{
    // The text after the first colon of a label's caption, trimmed.
    auto reference = [](const QString& caption) {
        // Only the first colon counts: "Name: a:b" gives "a:b", and a caption with no colon is
        // used whole.
        const qsizetype colon = caption.indexOf(u':');
        return TrimBlanks(colon < 0 ? QStringView(caption) : QStringView(caption).mid(colon + 1));
    };
    // The About box may not exist yet, in which case the constant caption stands in for its label.
    const QString version = AboutBox ? AboutBox->Version->text() : QString::fromUtf8(kVersionCaption);
    if (reference(version) != ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Version"), QString()))
        return false;
    const QString mailto = AboutBox ? AboutBox->Mailto->text() : QString::fromUtf8(kMailtoCaption);
    return reference(mailto) == ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Mailto"), QString());
}

// Asks for the system's locale, not the application's default one, so a call to
// QLocale::setDefault would not change the answer.
bool TForm1::IsJapaneseUI() { return QLocale::system().language() == QLocale::Japanese; }

void TForm1::ActionFileExitExecute() { QCoreApplication::quit(); }

void TForm1::ActionHelpAboutExecute()
{
    // Without an About box the command does nothing.
    if (AboutBox) AboutBox->ShowModal();
}

// ---- keys and resizing ------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event travels from the focused control up to the window; take
        // it once, where it starts, and only for this window.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // The window test leaves out keys typed in dialogs. The second test drops the repeats seen
        // as an unhandled key climbs through the parents; with no focused control, the window
        // itself counts as the start.
        if (widget->window() == this && widget == (focus ? focus : this)) {
            auto* key = static_cast<QKeyEvent*>(event);
            RunGuarded([&] { FormKeyDown(key->key(), key->modifiers()); });
        }
    }
    // The key is not swallowed: the focused control still gets it after FormKeyDown has acted, so
    // Space also has its usual effect there.
    return QMainWindow::eventFilter(watched, event);
}

// Handles Space alone. Plain Space swaps Src and Dst, and from Params it goes to Dst. With Shift,
// Ctrl, Alt or a mouse button held, it switches the spot marker on or off instead.
void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key != Qt::Key_Space) return;
    const bool modified = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
                          QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!modified) {
        PageControl1->setCurrentIndex(PageControl1->currentIndex() == 1 ? 0 : 1);
        return;
    }
    // setChecked does not emit triggered, so the action's handler is called by hand on the next
    // line.
    ActionViewSpotMarker->setChecked(!ActionViewSpotMarker->isChecked());
    ActionViewSpotMarkerExecute();
    // The marker lives on the Src page, so turning it on also brings that page forward. Turning it
    // off leaves the page alone.
    if (ActionViewSpotMarker->isChecked()) PageControl1->setCurrentIndex(0);
}

// Keeps the marker's centre over the same point of the picture when the panel changes size, by
// scaling its offset from the old fitted rectangle to the new one. Without a picture it simply
// centres the marker.
void TForm1::FormCanResize(int oldWidth, int oldHeight, int newWidth, int newHeight)
{
    if (oldWidth == newWidth && oldHeight == newHeight) return;
    const int mw = Shape_SpotMarker->width();
    const int mh = Shape_SpotMarker->height();
    if (FSourceBitmap.Empty()) {
        Shape_SpotMarker->move((newWidth - mw) / 2, (newHeight - mh) / 2);
        return;
    }
    // Both rectangles come from the same fitting function, so they differ only because of the
    // panel size.
    const TRect current = FitBitmapRect(TRect{0, 0, oldWidth, oldHeight}, FSourceBitmap);
    const TRect next = FitBitmapRect(TRect{0, 0, newWidth, newHeight}, FSourceBitmap);
    // With no picture area now there is no picture point to keep.
    if (current.Width() <= 0 || current.Height() <= 0) return;
    // Worked from the marker's centre, not its corner, and in 64 bits so that the products below
    // cannot overflow. The offset may be negative if the centre lies outside the picture.
    const int64_t px = int64_t(Shape_SpotMarker->x()) + mw / 2 - current.Left;
    const int64_t py = int64_t(Shape_SpotMarker->y()) + mh / 2 - current.Top;
    // With an offset of 50 in a picture 200 wide that becomes 400 wide at Left 10, the centre
    // moves to 50 * 400 / 200 + 10 = 110, and the marker's left edge to 110 - 24 = 86.
    const int64_t x = px * next.Width() / current.Width() + next.Left;
    const int64_t y = py * next.Height() / current.Height() + next.Top;
    Shape_SpotMarker->move(int(x - mw / 2), int(y - mh / 2));
}

// Also covers the panel's first resize, for which FormCanResize is skipped. With a picture loaded
// the marker keeps the place it has.
void TForm1::FormResize()
{
    if (FSourceBitmap.Empty()) CentreSpotMarker();
}

void TForm1::CentreSpotMarker()
{
    // In a panel of 400 by 330 the 49 pixel marker lands at (351 / 2, 281 / 2), that is 175, 140.
    Shape_SpotMarker->move((FSrcPanel->width() - Shape_SpotMarker->width()) / 2,
                           (FSrcPanel->height() - Shape_SpotMarker->height()) / 2);
}

// Qt lays out only the page on show, so after a resize the hidden Src page
// keeps its old size. A make started from another page takes the Src panel's
// client area and the marker; this brings both up to date first. The panel
// fills its page, and every page has the shown page's geometry.
void TForm1::FitHiddenSrcPanel()
{
    QWidget* shown = PageControl1->currentWidget();
    // If Src is the page on show, Qt has already laid it out, and with no current page there is no
    // geometry to copy.
    if (!shown || shown == TabSheetSrc) return;
    TabSheetSrc->setGeometry(shown->geometry());
    // The panel gets its size directly, as the hidden page's layout will not pass it on.
    FSrcPanel->ResizeNow(shown->size());
}

bool TForm1::event(QEvent* event)
{
    // The type check is what makes the cast below valid. Returning true ends the handling here;
    // every other event goes on to QMainWindow.
    if (event->type() == TMakeEvent::kType) {
        const int32_t size = static_cast<TMakeEvent*>(event)->Size;
        RunGuarded([&] { WMMake(size); });
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and must not move the window again.
    if (event->spontaneous()) return;
    if (!FPlaced) {
        // Set before the work is done, so a further show event arriving meanwhile cannot repeat
        // it.
        FPlaced = true;
        if (QScreen* screen = this->screen()) {
            // The frame includes the title bar and borders. Centring it and moving to its top left
            // corner suits move, which places a window by its frame. The available area leaves out
            // space reserved for things like a taskbar.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        RunGuarded([&] { FormShow(); });
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without URLs is left unaccepted, so Qt does not deliver its drop to this window.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList names;
    // Local files become plain paths and anything else keeps its full URL text, so the receiver
    // has to expect both forms.
    for (const QUrl& url : event->mimeData()->urls())
        names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    // The drop is accepted whatever WMDropFiles then makes of the names.
    event->acceptProposedAction();
    RunGuarded([&] { WMDropFiles(names); });
}

// ---- views ------------------------------------------------------------------

void TForm1::SrcPanelPaint(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    // With no bitmap to draw on, the paint is skipped.
    if (!canvas) return;
    // The source keeps its own colours, code 0, unless the user has asked for view modes to affect
    // it as well.
    const int32_t code = ActionViewAffectSrc->isChecked() ? CurrentViewMode() : 0;
    // The live preview has first claim on the panel. If it reports that it has painted, drawing
    // the source as well would cover its picture.
    if (PaintLivePreview(sender, code)) return;
    // With an aspect ratio in force the view also depends on FCropShift; otherwise the whole
    // source is drawn.
    if (AspectInForce(FAspect))
        PaintCropView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, FAspect, FCropShift, code,
                      ColorDialogForView.Color);
    else
        PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, code,
                       ColorDialogForView.Color);
}

void TForm1::DstPanelPaint(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return;
    // The result follows the chosen view mode in all cases and is drawn whole, with neither a crop
    // nor the live preview.
    PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FResultBitmap, CurrentViewMode(),
                   ColorDialogForView.Color);
}

void TForm1::SrcPanelDblClick(TPaintPanel*)
{
    // An empty bitmap has no size to report, so the double click is ignored. The Dst panel does
    // the same for the result.
    if (!FSourceBitmap.Empty()) ShowMessage(SizeMessage(FSourceBitmap));
}

void TForm1::DstPanelDblClick(TPaintPanel*)
{
    if (!FResultBitmap.Empty()) ShowMessage(SizeMessage(FResultBitmap));
}

}  // namespace velmora
