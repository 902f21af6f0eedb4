/*
 * Builds the application's main window from two tables, one of commands and one of sliders, and
 * runs its keys, resizing, drops and painting. The constructor creates the controls, then the
 * actions, then the menus that hold them, and puts sliders and menus in normal mode; the first
 * show decides whether extended mode replaces it. Commands and mouse callbacks reach their
 * handlers through RunGuarded, while painting draws straight from the window's bitmaps. The marker
 * stands for a point of the source picture, so a change of the Src panel's size moves it through
 * the panel's resize callback.
 */
#include "MainWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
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

#include <algorithm>
#include <string_view>

#include "About.h"
#include "AppWindows.h"
#include "BackgroundWork.h"
#include "Guards.h"
#include "IniFile.h"
#include "PaintPanel.h"
#include "ProtectBrush.h"
#include "geometry/FitGeometry.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomParameters.h"

namespace velmora {

namespace {

// The window opens with 428 by 400 pixels below its menu bar, whose height the constructor adds.
// The status bar's 19 rows come out of the 400, not on top of them.
constexpr int kClientWidth = 428;
constexpr int kClientHeight = 400;
constexpr int kStatusBarHeight = 19;

// kExtendedOnly: hidden until extended mode shows it.
enum TActionFlag : unsigned { kAutoCheck = 1, kChecked = 2, kExtendedOnly = 4 };

}  // namespace

// One command: its action and the action's object name (the field's name,
// but for the make commands, whose object names are older than their
// fields' and are kept for what finds them by name), caption,
// shortcuts ("; " between them, the first is the main one), Tag, flags, radio
// group and the handler its trigger runs.
struct TMainWindow::TActionRow {
    // Where CreateActions stores the new action. The menus and ApplyMode reach the action through
    // this field, so a command without a row here would leave its field unset.
    TAction* TMainWindow::*Field;
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* ShortCuts;
    // Handed to the action unchanged. Outside radio group 1 the rows have 0; within the group the
    // numbers differ from row to row, so a new row there needs one of its own.
    int Tag;
    // TActionFlag bits joined with |, or 0 for a plain command.
    unsigned Flags;
    // 0 means no radio group. Rows with the same other number exclude one another: 1 for the
    // looks, 2 for the aspect ratios.
    int Group;
    // It takes no argument. The aspect rows share OnAspect, so nothing passed in tells the handler
    // which of them was chosen.
    void (TMainWindow::*Handler)();
    // Written to FLastHandler just before the handler runs, so it names the last command even if
    // that command fails.
    const char* HandlerName;
};

// Each macro fills two neighbouring columns from one identifier, the member pointer and its
// spelling as text, so the two cannot drift apart. The make commands write both out by hand
// because their object names differ from their fields.
#define VELMORA_ROW(field) &TMainWindow::field, #field
#define VELMORA_HANDLER(handler) &TMainWindow::handler, #handler

// The action list, in list order: the one place each command is described.
const TMainWindow::TActionRow TMainWindow::kActions[] = {
    {VELMORA_ROW(ActionFileOpen), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Open"), "Ctrl+O", 0, 0, 0,
     VELMORA_HANDLER(OnFileOpen)},
    {VELMORA_ROW(ActionFileSave), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Save"), "Ctrl+S", 0, 0, 0,
     VELMORA_HANDLER(OnFileSave)},
    {&TMainWindow::ActionMakeFullSize, "ActionBokeExecute", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Fullsize"), "Ctrl+E; Ctrl+F", 0, 0, 0,
     VELMORA_HANDLER(OnMakeFullSize)},
    {&TMainWindow::ActionMakePreview, "ActionBokePreview", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Preview"), "Ctrl+P", 0, 0, 0, VELMORA_HANDLER(OnMakePreview)},
    {VELMORA_ROW(ActionViewSpotMarker), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Spot&Marker"), "", 0,
     kAutoCheck | kChecked, 0, VELMORA_HANDLER(OnViewSpotMarker)},
    {VELMORA_ROW(ActionViewAffectSrc), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "[処理前] の表示も変える(&A)"),
     "", 0, kAutoCheck, 0, VELMORA_HANDLER(OnViewAffectSrc)},
    {VELMORA_ROW(ActionViewDefault), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "標準(&D)"), "", 0,
     kAutoCheck | kChecked, 1, VELMORA_HANDLER(ApplyLook)},
    {VELMORA_ROW(ActionViewBW), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "白黒(&K)"), "", 10000, kAutoCheck, 1,
     VELMORA_HANDLER(OnViewBW)},
    {&TMainWindow::ActionMake600, "ActionBoke600xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 600xN"), "", 0, 0, 0, VELMORA_HANDLER(OnMake600)},
    {&TMainWindow::ActionMake800, "ActionBoke800xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 800xN"), "", 0, 0, 0, VELMORA_HANDLER(OnMake800)},
    {&TMainWindow::ActionMake1200, "ActionBoke1200xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 1200xN"), "", 0, 0, 0, VELMORA_HANDLER(OnMake1200)},
    {&TMainWindow::ActionMake1600, "ActionBoke1600xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 1600xN"), "", 0, 0, 0, VELMORA_HANDLER(OnMake1600)},
    {&TMainWindow::ActionMake1800, "ActionBoke1800xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 1800xN"), "", 0, kExtendedOnly, 0, VELMORA_HANDLER(OnMake1800)},
    {VELMORA_ROW(ActionEditCopy), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Copy"), "Ctrl+C", 0, 0, 0,
     VELMORA_HANDLER(OnEditCopy)},
    {VELMORA_ROW(ActionEditPaste), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Paste"), "Ctrl+V", 0, 0, 0,
     VELMORA_HANDLER(OnEditPaste)},
    {VELMORA_ROW(ActionViewVivid), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "鮮やか(&V)"), "", 20000,
     kAutoCheck, 1, VELMORA_HANDLER(OnViewVivid)},
    {VELMORA_ROW(ActionViewMattari), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "まったり(&M)"), "", 30000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewMattari)},
    {VELMORA_ROW(ActionViewMiyabi), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "みやび(&J)"), "", 40000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewMiyabi)},
    {VELMORA_ROW(ActionViewSepia), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "セピア(&S)"), "", 50000,
     kAutoCheck, 1, VELMORA_HANDLER(OnViewSepia)},
    {VELMORA_ROW(ActionViewUguisu), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "鶯(&U)"), "", 60000, kAutoCheck,
     1, VELMORA_HANDLER(OnViewUguisu)},
    {VELMORA_ROW(ActionViewColorish), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "「○色」っぽい(&C)"), "", 1,
     kAutoCheck, 1, VELMORA_HANDLER(OnViewColorish)},
    {&TMainWindow::ActionMake2000, "ActionBoke2000xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 2000xN"), "", 0, kExtendedOnly, 0, VELMORA_HANDLER(OnMake2000)},
    {&TMainWindow::ActionMake2400, "ActionBoke2400xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 2400xN"), "", 0, kExtendedOnly, 0, VELMORA_HANDLER(OnMake2400)},
    {VELMORA_ROW(ActionRotateL), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "左回りに回転(&L)"), "Ctrl+L", 0,
     kExtendedOnly, 0, VELMORA_HANDLER(OnRotateL)},
    {VELMORA_ROW(ActionRotateR), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "右回りに回転(&R)"), "Ctrl+K", 0,
     kExtendedOnly, 0, VELMORA_HANDLER(OnRotateR)},
    {VELMORA_ROW(ActionHelpAbout), "Help", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&About"), "", 0, 0, 0,
     VELMORA_HANDLER(OnHelpAbout)},
    {VELMORA_ROW(ActionViewDeepRed), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Red"), "", 70000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewDeepRed)},
    {VELMORA_ROW(ActionViewDeepGreen), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Green"), "", 80000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewDeepGreen)},
    {VELMORA_ROW(ActionViewDeepBlue), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Blue"), "", 90000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewDeepBlue)},
    {VELMORA_ROW(ActionViewDeep3Colors), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &3Colors"), "", 100999,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewDeep3Colors)},
    {VELMORA_ROW(ActionViewDeepYellow), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Yellow"), "", 110000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(OnViewDeepYellow)},
    {VELMORA_ROW(ActionFileExit), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "e&Xit"), "Alt+F4", 0, 0, 0,
     VELMORA_HANDLER(OnFileExit)},
    {VELMORA_ROW(ActionAspectOriginal), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Original"), "", 0,
     kAutoCheck | kChecked, 2, VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspectSquare), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Square"), "", 0, kAutoCheck,
     2, VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect4_3), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "4:3"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect3_4), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "3:4"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect3_2), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "3:2"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect2_3), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "2:3"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect16_9), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "16:9"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionAspect9_16), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "9:16"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(OnAspect)},
    {VELMORA_ROW(ActionViewLivePreview), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "ライブプレビュー"),
     "Ctrl+Shift+P", 0, kAutoCheck, 0, VELMORA_HANDLER(OnViewLivePreview)},
    {VELMORA_ROW(ActionViewColourManaged), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "カラーマネジメント(&G)"),
     "", 0, kAutoCheck | kChecked, 0, VELMORA_HANDLER(OnViewColourManaged)},
    {VELMORA_ROW(ActionProtectBrush), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "保護ブラシ(&B)"), "Ctrl+B", 0,
     kAutoCheck, 0, VELMORA_HANDLER(OnProtectBrush)},
    {VELMORA_ROW(ActionProtectShowMask), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "保護マスクを表示(&W)"), "",
     0, kAutoCheck | kChecked, 0, VELMORA_HANDLER(OnProtectShowMask)},
    {VELMORA_ROW(ActionProtectClear), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "保護マスクを消去(&E)"), "", 0,
     0, 0, VELMORA_HANDLER(OnProtectClear)},
};

#undef VELMORA_HANDLER
#undef VELMORA_ROW

// One slider with its four labels. CreateParamsPage builds the controls from it, ApplyMode sets
// range and visibility from it, and ZoomSliders uses it to match sliders to zoom parameters.
struct TMainWindow::TSliderRow {
    // The window's field for the slider. It also serves as the row's identity: the quality slider
    // is recognised by comparing this pointer.
    TSlider* TMainWindow::*Bar;
    const char* Name;
    // The slider's left edge inside its group box, not on the page, which is why the quality
    // slider can have 24 although its box stands elsewhere.
    int Left;
    const char* Parameter;  // its row of ZoomParameters() by name; null for the quality
    // An extended-only slider shows greyed in the normal mode, not hidden.
    bool GreyedInNormalMode;
    // Both arrays use this order, and so does FSliderLabels: index 0 is the caption above the
    // slider, 1 to 3 run down its side. The click wiring relies on it.
    const char* LabelNames[4];  // caption, top, middle, bottom
    const char* Captions[4];    // translated where they are shown
};

// The sliders of the Params page; the first five, the zoom parameters in the
// order of their table, sit in "Zooming Option", the last in "Save Option".
// Their ranges and starting positions in each mode come from that table.
const TMainWindow::TSliderRow TMainWindow::kSliders[] = {
    {&TMainWindow::FLengthSlider,
     "TrackBar_Length",
     19,
     "length",
     false,
     {"Label_Length", "Label_Length1", "Label_Length2", "Label_Length3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Length"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Long"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Short")}},
    {&TMainWindow::FDensitySlider,
     "TrackBar_Density",
     87,
     "density",
     false,
     {"Label_Density", "Label_Density1", "Label_Density2", "Label_Density3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Density"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Dense"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Thin")}},
    {&TMainWindow::FSpotRadiusSlider,
     "TrackBar_SpotRadius",
     159,
     "radius",
     false,
     {"Label_Spot", "Label_Spot1", "Label_Spot2", "Label_Spot3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Spot"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Large"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Small")}},
    {&TMainWindow::FChromaticSlider,
     "TrackBar_Chromatic",
     237,
     "chromatic",
     false,
     {"Label_Chromatic", "Label_Chromatic1", "Label_Chromatic2", "Label_Chromatic3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Chromatic"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Forward"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "None"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Reverse")}},
    {&TMainWindow::FTwistSlider,
     "TrackBar_Twist",
     317,
     "twist",
     true,
     {"Label_Twist", "Label_Twist1", "Label_Twist2", "Label_Twist3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Twist"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Forward"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "None"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Reverse")}},
    {&TMainWindow::FJpegQualitySlider,
     "TrackBar_JpegQuality",
     24,
     nullptr,
     false,
     {"Label_JpegQuality", "Label_JpegQuality1", "Label_JpegQuality2", "Label_JpegQuality3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "JPEG Quality"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "High"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Low")}},
};

namespace {

// A slider's range and starting position in the normal or the extended mode
// (parameter: its row of the parameter table; null for the quality).
TSliderRange SliderRange(const char* parameter, bool extended)
{
    // The quality is no zoom parameter and has no row in that table, so its two ranges are
    // constants of their own. The null test has to come before the lookup by name.
    if (!parameter) return extended ? kQualitySliderExtended : kQualitySliderNormal;
    const TZoomParameter& row = ZoomParameterNamed(parameter);
    return extended ? row.Extended : row.Normal;
}

// The parameter sliders that only extended mode offers (hidden or greyed before).
bool ExtendedOnly(const char* parameter) { return parameter && !ZoomParameterNamed(parameter).ShownInNormalMode; }

// The wanted place and size of a slider in its box. The top is a lower limit and the height an
// upper one: CreateParamsPage moves the slider down and shortens it when the font makes the box
// title or the caption tall.
constexpr int kSliderTop = 35;
constexpr int kSliderWidth = 20;
constexpr int kSliderHeight = 94;

}  // namespace

std::vector<TSlider*> TMainWindow::ZoomSliders() const
{
    // The table's rows follow ZoomParameters()' order, so the positions line
    // up with the parameters; a parameter with no slider takes its default.
    std::vector<TSlider*> bars;
    // Walks the parameters, not the sliders, so the result has the parameters' order whatever the
    // order of kSliders.
    for (const TZoomParameter& parameter : ZoomParameters()) {
        const auto row = std::find_if(std::begin(kSliders), std::end(kSliders), [&](const TSliderRow& r) {
            // Compares the text, not the pointers. The null test guards the quality row, since a
            // string_view must not be made from a null pointer.
            return r.Parameter && std::string_view(r.Parameter) == parameter.Name;
        });
        // Stops instead of skipping. If the third of five parameters had no slider, going on would
        // put the fourth one's slider at index 2 and its value would be taken for the third;
        // stopping returns the first two, and the rest fall back to defaults.
        if (row == std::end(kSliders)) break;
        bars.push_back(this->*row->Bar);
    }
    return bars;
}

// The order of the calls matters. CreateMenus adds actions that CreateActions has made, and
// ApplyMode touches the sliders, the edit separator, the aspect menu and the actions, so it
// follows the three that create them.
TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    SetWindowFont(this, 11);
    // The settings file is chosen from the program's own path with the extension changed to .ini.
    // It has to be known before IsExtendedMode, which reads it on the first show.
    FSettingsFileName = ChooseSettingsFile(
        ReplaceFileExtension(QCoreApplication::applicationFilePath(), QStringLiteral(".ini")));

    FWorker = std::make_unique<TBackgroundWork>();
    CreateComponents();
    CreateActions();
    CreateMenus();
    // Normal mode gives the sliders their first ranges. Extended mode is not looked at here but in
    // OnShown, when the window first appears.
    ApplyMode(false);
    CreateLivePreview();
    CreateColourManagedView();
    CreateProtectBrush();
    // The menu bar's height depends on its entries and font, so it is asked for after the menus
    // exist.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    // Comes last because it switches the page and places the marker, for which the panel has to
    // have been created.
    OnCreated();
}

// Takes things down in dependency order: event sources first, then the threads, then the pictures.
// The child controls are still there throughout, as QObject's destructor deletes them after this
// body has run.
TMainWindow::~TMainWindow()
{
    // Goes first, so that no key press reaches OnKeyDown while the members it uses are being taken
    // apart.
    qApp->removeEventFilter(this);
    // The brush filters the Src panel's events and reads the window: it goes
    // before the window's own part does.
    delete FProtectBrush;
    // A null pointer is what PaintSrcPanel tests for, so a paint during the rest of the teardown
    // would leave out the brush.
    FProtectBrush = nullptr;
    // Both stop and join their threads before anything they read goes.
    FWorker.reset();
    FLivePreview.reset();
    OnDestroying();
    FSourceBitmap.Clear();
    ClearResults();
    FSegmentStore.Clear();
}

// Creates the status bar, the three pages and the marker, and connects the callbacks of the
// panels. Callbacks that run a command or mouse handler go through RunGuarded; the paint callbacks
// do not.
void TMainWindow::CreateComponents()
{
    FStatusBar = new TStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
    FStatusBar->setFixedHeight(kStatusBarHeight);
    setStatusBar(FStatusBar);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(FPages);
    FSrcTab = new QWidget;
    FSrcTab->setObjectName(QStringLiteral("TabSheetSrc"));
    FDstTab = new QWidget;
    FDstTab->setObjectName(QStringLiteral("TabSheetDst"));
    FParamsTab = new QWidget;
    FParamsTab->setObjectName(QStringLiteral("TabSheetParams"));
    FPages->addTab(FSrcTab, tr("Src"));
    FPages->addTab(FDstTab, tr("Dst"));
    FPages->addTab(FParamsTab, tr("Params"));
    // Index 2 is the Params page, the third one added. It is the current page only during
    // construction, since OnCreated goes over to the Src page.
    FPages->setCurrentIndex(2);

    // Makes the panel fill its page with no margin or gap. FitHiddenSrcPanel depends on this when
    // it gives the panel the whole size of a page.
    auto fill = [](QWidget* page, QWidget* child) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(child);
    };

    FSrcPanel = new TPaintPanel(FSrcTab);
    FSrcPanel->setObjectName(QStringLiteral("FSrcPanel"));
    FSrcPanel->setAccessibleName(tr("処理前の画像"));
    fill(FSrcTab, FSrcPanel);
    // Moves are wanted without a button too: a crop drag ends on a move after
    // a release the panel did not see.
    FSrcPanel->setMouseTracking(true);
    FSrcPanel->OnPaint = [this](TPaintPanel* sender) { PaintSrcPanel(sender); };
    FSrcPanel->OnDblClick = [this](TPaintPanel* sender) { RunGuarded([&] { OnSrcPanelDoubleClick(sender); }); };
    FSrcPanel->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnSrcPanelPress(b, s, x, y); });
    };
    FSrcPanel->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnSrcPanelMove(s, x, y); });
    };
    FSrcPanel->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnSrcPanelRelease(b, s, x, y); });
    };
    // The marker is moved first, while both sizes are at hand. OnSrcPanelResized then acts only
    // when there is no picture.
    FSrcPanel->OnResize = [this](QSize oldSize, QSize newSize) {
        RunGuarded([&] {
            // An old size that is not valid (QSize's default is -1 by -1) means there was no
            // earlier layout to carry the marker over from.
            if (oldSize.isValid())
                MoveMarkerForResize(oldSize.width(), oldSize.height(), newSize.width(), newSize.height());
            OnSrcPanelResized();
        });
    };

    FDstPanel = new TPaintPanel(FDstTab);
    FDstPanel->setObjectName(QStringLiteral("FDstPanel"));
    FDstPanel->setAccessibleName(tr("処理後の画像"));
    fill(FDstTab, FDstPanel);
    FDstPanel->OnPaint = [this](TPaintPanel* sender) { PaintDstPanel(sender); };
    FDstPanel->OnDblClick = [this](TPaintPanel* sender) { RunGuarded([&] { OnDstPanelDoubleClick(sender); }); };

    // Starts as a child of the page; OnCreated later makes it a child of the Src panel, so that
    // its coordinates become the panel's.
    FSpotMarker = new TSpotMarker(FSrcTab);
    FSpotMarker->setObjectName(QStringLiteral("Shape_SpotMarker"));
    FSpotMarker->setAccessibleName(tr("スポットマーカー"));
    FSpotMarker->resize(kMarkerSize, kMarkerSize);
    FSpotMarker->Tag = -1;
    FSpotMarker->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnMarkerPress(b, s, x, y); });
    };
    FSpotMarker->OnMouseMove = [this](Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnMarkerDrag(s, x, y); });
    };
    FSpotMarker->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        RunGuarded([&] { OnMarkerRelease(b, s, x, y); });
    };
    // The keyboard moves it as a drag does.
    FSpotMarker->OnKeyMove = [this](int dx, int dy) {
        FSpotMarker->move(FSpotMarker->x() + dx, FSpotMarker->y() + dy);
    };

    CreateParamsPage();
}

// Lays out the Params page by fixed coordinates inside a scroll area, taking sliders and labels
// from kSliders. Labels and sliders are placed in a first pass and wired to each other in a
// second.
void TMainWindow::CreateParamsPage()
{
    FParamsScroll = new QScrollArea(FParamsTab);
    FParamsScroll->setObjectName(QStringLiteral("ScrollBox1"));
    FParamsScroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(FParamsTab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FParamsScroll);

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("ScrollBox1Area"));
    // The boxes plus a margin of 5: 5 + 396 + 5 = 406 across and 151 + 138 + 5 = 294 down. The
    // size is fixed, so a smaller window scrolls the page instead of squeezing it; moving or
    // growing a box means changing these numbers too.
    area->setFixedSize(406, 294);
    FParamsScroll->setWidget(area);

    FZoomingBox = new TClickGroupBox(tr("Zooming Option"), area);
    FZoomingBox->setObjectName(QStringLiteral("GroupBox_ZoomingOption"));
    FZoomingBox->setGeometry(5, 5, 396, 140);
    FSaveBox = new TClickGroupBox(tr("Save Option"), area);
    FSaveBox->setObjectName(QStringLiteral("GroupBox_SaveOption"));
    FSaveBox->setGeometry(5, 151, 89, 138);

    // FSliderLabels is indexed by a row's position in the table, so a row added without raising
    // kSliderCount stops the build here.
    static_assert(std::size(kSliders) == kSliderCount);
    for (const TSliderRow& row : kSliders) {
        // The quality slider is told from the rest by its member pointer and goes in the save box.
        TClickGroupBox* box = row.Bar == &TMainWindow::FJpegQualitySlider ? FSaveBox : FZoomingBox;
        // The row's index is its distance from the start of the table. That works because the loop
        // variable is a reference; a copy would have an address outside the table.
        TClickLabel** labels = FSliderLabels[&row - kSliders];
        for (int i = 0; i < 4; ++i) {
            labels[i] = new TClickLabel(tr(row.Captions[i]), box);
            labels[i]->setObjectName(QString::fromLatin1(row.LabelNames[i]));
            // No layout manages these labels, so they must take their text's size here, before the
            // arithmetic below reads their width and height.
            labels[i]->adjustSize();
        }
        // The caption stands above its slider, centred on it, but never on the
        // box's frame or title (their size depends on the font): it and the
        // slider move down and the slider shortens if the title needs the room.
        const QRect inside = box->InsideRect();
        // Worked through for a caption 16 high in a box whose inside runs from 20 to 130: the
        // caption wants 35 - 16 - 3 = 16 but is held at 20, the slider starts at max(35, 20 + 16 +
        // 3) = 39, and its height is min(94, 131 - 39) = 92.
        TClickLabel* caption = labels[0];
        const int captionTop = std::max(kSliderTop - caption->height() - 3, inside.top());
        // Centred, then kept inside the frame on the left and on the right. For Left 19 and a
        // caption 40 wide that is 19 + 10 - 20 = 9. A caption wider than the box starts at the
        // left edge, because the right-hand limit is itself not allowed below it. The + 1 is there
        // because QRect::right() is the last column inside.
        const int captionLeft = std::min(std::max(row.Left + kSliderWidth / 2 - caption->width() / 2, inside.left()),
                                         std::max(inside.left(), inside.right() + 1 - caption->width()));
        caption->move(captionLeft, captionTop);
        const int top = std::max(kSliderTop, captionTop + caption->height() + 3);
        const int height = std::min(kSliderHeight, inside.bottom() + 1 - top);

        auto* bar = new TSlider(box);
        bar->setObjectName(QString::fromLatin1(row.Name));
        // Its own name: a screen reader would otherwise call it after its group box.
        bar->setAccessibleName(tr(row.Captions[0]));
        bar->setGeometry(row.Left, top, kSliderWidth, height);
        // Its range is the mode's (ApplyMode).
        this->*row.Bar = bar;
        // A screen reader hears the label at an end or the middle, and in
        // between how far the thumb is from the bottom toward the top, 0 to 1.
        bar->ValueText = [bar, top = labels[1], middle = labels[2], bottom = labels[3]](int position) {
            // Positions count downward: Min is the top end and Max the bottom. The label's text is
            // read at the moment of asking, so it follows a later change of caption.
            if (position == bar->Min()) return top->text();
            if (position == bar->Max()) return bottom->text();
            if (position == bar->Middle()) return middle->text();
            // The distance from the bottom as a share of the range: with 0 to 10 and the thumb at
            // 3, (10 - 3) / 10 is spoken as 0.70. When Min equals Max, the one position in range
            // has already returned at the first test, so there is no division by zero.
            return QString::number(double(bar->Max() - position) / double(bar->Max() - bar->Min()), 'f', 2);
        };

        // Beside the slider, at the height of its top end, its middle and its bottom end.
        for (int i = 1; i < 4; ++i) {
            const int h = labels[i]->height();
            // The top label hangs 2 pixels below the slider's top, the middle one is centred and
            // the bottom one ends 2 pixels above its end. For top 35, height 94 and labels 14
            // high, the tops are 37, 75 and 113.
            const int ys[] = {top + 2, top + height / 2 - h / 2, top + height - h - 2};
            labels[i]->move(row.Left + kSliderWidth + 2, ys[i - 1]);
        }
    }
    // A double click on the caption puts the thumb in the middle; a click on
    // a label beside it, at the end or the middle the label stands for.
    for (const TSliderRow& row : kSliders) {
        TSlider* bar = this->*row.Bar;
        // Makes a click handler from one of the slider's Min, Middle or Max functions. The
        // function is called at the click, not here: the ranges are not set until ApplyMode and
        // change with the mode, so a value taken now would be wrong later.
        const auto moveTo = [bar](int (TSlider::*where)() const) {
            return [bar, where] { RunGuarded([&] { bar->SetPosition((bar->*where)()); }); };
        };
        // The same row-to-index step as above, so these are the labels made for this slider.
        TClickLabel* const* labels = FSliderLabels[&row - kSliders];
        labels[0]->OnDblClick = moveTo(&TSlider::Middle);
        labels[1]->OnClick = moveTo(&TSlider::Min);
        labels[2]->OnClick = moveTo(&TSlider::Middle);
        labels[3]->OnClick = moveTo(&TSlider::Max);
    }
    FZoomingBox->OnDblClick = [this] { RunGuarded([&] { CentreZoomSliders(); }); };

    // Off at every start, as the command line's --linear-light.
    FLinearLightBox = new QCheckBox(tr("Linear light"), area);
    FLinearLightBox->setObjectName(QStringLiteral("CheckBox_LinearLight"));
    FLinearLightBox->setToolTip(tr("Sum the light, not the picture's numbers: highlights streak bright"));
    // To the right of the save box, lined up near its top: the box's last column is 5 + 89 - 1 =
    // 93, so the check box starts at 101, at height 155.
    FLinearLightBox->move(FSaveBox->geometry().right() + 8, FSaveBox->y() + 4);
    FLinearLightBox->adjustSize();
}

// Turns each row of kActions into an action owned by the window and connects its trigger. Nothing
// is put in a menu here, so the table's order does not affect the menus.
void TMainWindow::CreateActions()
{
    // Finds the radio group already made for a number. The groups belong to the window, so they
    // outlive this map.
    QHash<int, QActionGroup*> groups;
    for (const TActionRow& row : kActions) {
        auto* action = new TAction(QString::fromLatin1(row.Name), tr(row.Caption), this);
        action->SetCategory(QString::fromLatin1(row.Category));
        // Rows with an empty string get no shortcut. A string such as "Ctrl+E; Ctrl+F" becomes a
        // list of two, and either key triggers the action.
        if (*row.ShortCuts) action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(row.ShortCuts)));
        action->SetTag(row.Tag);
        action->SetGroupIndex(row.Group);
        action->setCheckable(row.Flags & kAutoCheck);
        // setChecked does not emit triggered, so setting the starting state runs no handler.
        action->setChecked(row.Flags & kChecked);
        if (row.Group != 0) {
            // A reference into the map: looking up a new number adds a null entry, and the
            // assignment below fills that same entry. Later rows with the number then find the
            // group.
            QActionGroup*& group = groups[row.Group];
            if (!group) {
                group = new QActionGroup(this);
                // One action of the group stays checked; clicking it again does not clear it. The
                // rows that start checked are the default look for group 1 and the original aspect
                // for group 2.
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(action);
        }
        addAction(action);  // shortcuts work whatever page or menu is showing
        this->*row.Field = action;
        // The lambda keeps a reference to the row, which is valid for as long as the action exists
        // because kActions is static.
        connect(action, &QAction::triggered, this, [this, &row] {
            FLastHandler = QString::fromLatin1(row.HandlerName);
            RunGuarded([&] { (this->*row.Handler)(); });
        });
    }
}

// The menus list their actions in an order of their own. A new command has to be added here as
// well as to kActions, or it can be reached by shortcut alone.
void TMainWindow::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Translates the caption here; QT_TR_NOOP at the calls merely marks the text for the
    // translation tools. The object name stays untranslated, so lookups by name work in every
    // language.
    auto menu = [this, bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(tr(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    FFileMenu = menu("File1", QT_TR_NOOP("&File"));
    FFileMenu->addAction(ActionFileOpen);
    FFileMenu->addAction(ActionFileSave);
    FFileMenu->addSeparator();
    FFileMenu->addAction(ActionFileExit);

    FEditMenu = menu("Edit1", QT_TR_NOOP("&Edit"));
    FEditMenu->addAction(ActionEditCopy);
    FEditMenu->addAction(ActionEditPaste);
    // Kept in a field so that ApplyMode can hide it together with the two rotate commands it sets
    // apart.
    FEditSeparator = FEditMenu->addSeparator();
    FEditSeparator->setObjectName(QStringLiteral("EditSeparator"));
    FEditMenu->addAction(ActionRotateR);
    FEditMenu->addAction(ActionRotateL);
    FEditMenu->addSeparator();
    for (TAction* action : {ActionProtectBrush, ActionProtectShowMask, ActionProtectClear})
        FEditMenu->addAction(action);

    FMakeMenu = menu("Make1", QT_TR_NOOP("&Make"));
    for (TAction* action : {ActionMakePreview, ActionMake600, ActionMake800, ActionMake1200, ActionMake1600,
                            ActionMake1800, ActionMake2000, ActionMake2400, ActionMakeFullSize})
        FMakeMenu->addAction(action);

    FAspectMenu = menu("AspectRatio1", QT_TR_NOOP("AspectRatio"));
    for (TAction* action : {ActionAspectOriginal, ActionAspect16_9, ActionAspect3_2, ActionAspect4_3,
                            ActionAspectSquare, ActionAspect3_4, ActionAspect2_3, ActionAspect9_16})
        FAspectMenu->addAction(action);

    FViewMenu = menu("View", QT_TR_NOOP("&View"));
    for (TAction* action : {ActionViewDefault, ActionViewBW, ActionViewVivid, ActionViewMattari, ActionViewMiyabi,
                            ActionViewSepia, ActionViewUguisu, ActionViewColorish, ActionViewDeepRed,
                            ActionViewDeepGreen, ActionViewDeepBlue, ActionViewDeepYellow, ActionViewDeep3Colors})
        FViewMenu->addAction(action);
    FViewMenu->addSeparator();
    FViewMenu->addAction(ActionViewAffectSrc);
    FViewMenu->addAction(ActionViewColourManaged);
    FViewMenu->addSeparator();
    FViewMenu->addAction(ActionViewSpotMarker);
    FViewMenu->addSeparator();
    FViewMenu->addAction(ActionViewLivePreview);

    FHelpMenu = menu("Help1", QT_TR_NOOP("&Help"));
    FHelpMenu->addAction(ActionHelpAbout);
}

// ---- start-up and settings ------------------------------------------------

void TMainWindow::OnCreated()
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // From here on the window has the Src page in front, not the Params page chosen while the
    // pages were built.
    FPages->setCurrentIndex(kSrcPage);
    // setParent hides a widget, so the show() after it is needed. The centring comes after both,
    // as its coordinates are those of the new parent.
    FSpotMarker->setParent(FSrcPanel);
    FSpotMarker->show();
    CentreSpotMarker();
    setAcceptDrops(true);
}

// Runs once, from the first showEvent. When extended mode applies, the sliders are given its
// ranges and starting positions in place of the normal ones.
void TMainWindow::OnShown()
{
    if (IsExtendedMode()) ApplyMode(true);
}

void TMainWindow::OnDestroying() { setAcceptDrops(false); }

// Can be called again to change mode, but it puts every slider back to the mode's starting
// position, so settings the user has made are lost.
void TMainWindow::ApplyMode(bool extended)
{
    for (const TSliderRow& row : kSliders) {
        TSlider* bar = this->*row.Bar;
        // Sliders offered in both modes skip this block and keep their state. For the others,
        // extended mode means shown and enabled; normal mode means hidden, or shown and disabled
        // when the row is marked as greyed.
        if (ExtendedOnly(row.Parameter)) {
            // Off, the colour split is hidden with its labels; the twist shows
            // greyed, and its labels go with it: greyed out, they must not move it.
            const bool shown = extended || row.GreyedInNormalMode;
            bar->setEnabled(extended);
            bar->setVisible(shown);
            for (TClickLabel* label : FSliderLabels[&row - kSliders]) {
                label->setVisible(shown);
                // A disabled label passes no click to the slider, which matters because the
                // labels' handlers set the position directly.
                if (shown) label->setEnabled(extended);
            }
        }
        const TSliderRange range = SliderRange(row.Parameter, extended);
        // The range goes in before the position, because the position belongs to the new range and
        // may lie outside the old one.
        bar->SetMin(range.Minimum);
        bar->SetMax(range.Maximum);
        bar->SetPosition(range.Position);
        // The page step and the tick spacing are the same number, so a page move covers one tick.
        bar->SetPageSize(range.Step);
        bar->SetFrequency(range.Step);
    }

    FEditSeparator->setVisible(extended);
    // Hides the whole menu through its action. The aspect commands have no kExtendedOnly flag and
    // no shortcuts, so hiding the menu is what puts them out of reach.
    FAspectMenu->menuAction()->setVisible(extended);

    // Qt also disables an action that is made invisible, so the shortcuts of the rotate commands,
    // Ctrl+L and Ctrl+K, do not work in normal mode.
    for (const TActionRow& row : kActions)
        if (row.Flags & kExtendedOnly) (this->*row.Field)->setVisible(extended);
}

// Makes a reader for each call, so the window itself holds no copy of the settings.
QString TMainWindow::ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const
{
    return TIniReader(FSettingsFileName).ReadString(section, key, defaultValue);
}

// Extended mode needs two matches: the texts after the colon in the version and mail captions must
// equal the Version and Mailto entries in the settings file's AboutBox section. The first mismatch
// ends the test.
bool TMainWindow::IsExtendedMode() const
{
    // The text after the first colon of a label's caption, trimmed.
    auto reference = [](const QString& caption) {
        // "Label: abc " gives "abc". Only the first colon counts, so "Label: a:b" gives "a:b", and
        // a caption without a colon is taken whole.
        const qsizetype colon = caption.indexOf(u':');
        return TrimBlanks(colon < 0 ? QStringView(caption) : QStringView(caption).mid(colon + 1));
    };
    // Uses the About box's label when the box exists and the built-in caption otherwise, so the
    // question can be asked before the box has been created.
    const QString version = AboutBox ? AboutBox->Version->text() : QString::fromUtf8(kVersionCaption);
    if (reference(version) != ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Version"), QString()))
        return false;
    const QString mailto = AboutBox ? AboutBox->Mailto->text() : QString::fromUtf8(kMailtoCaption);
    return reference(mailto) == ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Mailto"), QString());
}

// Goes by the language of the default locale, not by which translation is loaded.
bool TMainWindow::IsJapaneseUI() { return QLocale().language() == QLocale::Japanese; }

void TMainWindow::OnFileExit() { QCoreApplication::quit(); }

void TMainWindow::OnHelpAbout()
{
    if (AboutBox) AboutBox->exec();
}

// ---- keys and resizing ------------------------------------------------------

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees events for objects of many kinds. The widget
    // test makes the cast below valid and leaves out key events addressed to native window
    // objects.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event travels from the focused control up to the window; take
        // it once, where it starts, and only for this window.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // With a slider focused, the press is taken at the slider and ignored when it comes up
        // through the box and the page. With no focused control the window itself counts as the
        // start. Another window's keys fail the first test.
        if (widget->window() == this && widget == (focus ? focus : this)) {
            auto* key = static_cast<QKeyEvent*>(event);
            RunGuarded([&] { OnKeyDown(key->key(), key->modifiers()); });
        }
    }
    // The result does not depend on OnKeyDown, so the key still goes to its control.
    return QMainWindow::eventFilter(watched, event);
}

// Space alone switches between the two picture pages. Space with Shift, Ctrl or Alt, or with a
// mouse button held, shows or hides the spot marker.
void TMainWindow::OnKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key != Qt::Key_Space) return;
    const bool modified = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
                          QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!modified) {
        // From Dst to Src, and from either other page to Dst, so pressing it on Params brings up
        // the result.
        FPages->setCurrentIndex(FPages->currentIndex() == kDstPage ? kSrcPage : kDstPage);
        return;
    }
    // setChecked does not trigger the action, so the handler is called by hand to carry the change
    // out.
    ActionViewSpotMarker->setChecked(!ActionViewSpotMarker->isChecked());
    OnViewSpotMarker();
    // A marker just switched on is on the Src page, so that page is brought forward. Switching it
    // off leaves the page alone.
    if (ActionViewSpotMarker->isChecked()) FPages->setCurrentIndex(kSrcPage);
}

// Keeps the marker's centre on the same point of the picture when the panel changes size. The
// picture is fitted into the old and the new panel, and the centre's offset within the first is
// scaled to the second.
void TMainWindow::MoveMarkerForResize(int oldWidth, int oldHeight, int newWidth, int newHeight)
{
    if (oldWidth == newWidth && oldHeight == newHeight) return;
    const int mw = FSpotMarker->width();
    const int mh = FSpotMarker->height();
    // Without a picture there is no point to hold on to, so the marker goes to the middle of the
    // new size.
    if (FSourceBitmap.Empty()) {
        FSpotMarker->move((newWidth - mw) / 2, (newHeight - mh) / 2);
        return;
    }
    const TRect current = FitBitmapRect(TRect{0, 0, oldWidth, oldHeight}, FSourceBitmap);
    const TRect next = FitBitmapRect(TRect{0, 0, newWidth, newHeight}, FSourceBitmap);
    // With no picture area now there is no picture point to keep.
    if (current.Width() <= 0 || current.Height() <= 0) return;
    // For a marker 16 wide at x 100 and a picture going from left 10, width 200 to left 0, width
    // 400: the offset is 100 + 8 - 10 = 98, the new centre 98 * 400 / 200 + 0 = 196, and the
    // marker moves to 188. The 64-bit type keeps the product from overflowing, and multiplying
    // before dividing keeps the precision.
    const int64_t px = int64_t(FSpotMarker->x()) + mw / 2 - current.Left;
    const int64_t py = int64_t(FSpotMarker->y()) + mh / 2 - current.Top;
    const int64_t x = px * next.Width() / current.Width() + next.Left;
    const int64_t y = py * next.Height() / current.Height() + next.Top;
    // Takes off the same halved size that was added above, so an odd marker size gains no offset
    // from the halving.
    FSpotMarker->move(int(x - mw / 2), int(y - mh / 2));
}

// With no picture the marker stays in the middle. This also covers a first resize, for which there
// is no valid old size and MoveMarkerForResize is not called. With a picture loaded the marker is
// left where it is.
void TMainWindow::OnSrcPanelResized()
{
    if (FSourceBitmap.Empty()) CentreSpotMarker();
}

void TMainWindow::CentreSpotMarker()
{
    FSpotMarker->move((FSrcPanel->width() - FSpotMarker->width()) / 2,
                      (FSrcPanel->height() - FSpotMarker->height()) / 2);
}

// Qt lays out only the page on show, so after a resize the hidden Src page
// keeps its old size. A make started from another page takes the Src panel's
// client area and the marker; this brings both up to date first. The panel
// fills its page, and every page has the shown page's geometry.
void TMainWindow::FitHiddenSrcPanel()
{
    QWidget* shown = FPages->currentWidget();
    // When the Src page is the one on show, Qt has laid it out already.
    if (!shown || shown == FSrcTab) return;
    // The hidden page takes the shown page's geometry, and the panel is then given its size
    // directly, without waiting for a layout that does not run while the page is hidden.
    FSrcTab->setGeometry(shown->geometry());
    FSrcPanel->ResizeNow(shown->size());
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for instance when the window is restored
    // after being minimised, and is no reason to place it again.
    if (event->spontaneous()) return;
    // Hiding and showing the window again leaves its position and its sliders as the user had
    // them.
    if (!FPlaced) {
        FPlaced = true;
        if (QScreen* screen = this->screen()) {
            // The frame with title bar and borders is centred, not the client area, because move()
            // takes the frame's top left corner. The available geometry leaves out the taskbar and
            // the like.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        RunGuarded([&] { OnShown(); });
    }
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that carries no URLs is not accepted, so Qt sends no drop for it.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event)
{
    // A local file arrives as a plain path, other URLs as their full text. The handler gets the
    // whole list in the order of the drop.
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    RunGuarded([&] { OnDropFiles(names); });
}

// ---- views ------------------------------------------------------------------

void TMainWindow::PaintSrcPanel(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return;
    // Code 0 is passed unless the user has asked for the look to affect the source too.
    const int32_t code = ActionViewAffectSrc->isChecked() ? CurrentViewMode() : 0;
    // This branch returns before the live preview and the brush, so neither is drawn over the
    // first view.
    if (!FFirstView.Empty()) {
        PaintFirstView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FFirstView, FFirstViewSize, FAspect,
                       FCropShift, code, FLookColour.Colour, ViewTransform());
        return;
    }
    // A true result means the preview has filled the panel. On false the picture is painted here,
    // so the panel does not stay empty.
    if (!PaintLivePreview(sender, code)) {
        // With an aspect ratio in force the crop view is drawn, which needs the ratio and the
        // shift of the crop; otherwise the whole picture is.
        if (AspectInForce(FAspect))
            PaintCropView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, FAspect, FCropShift,
                          code, FLookColour.Colour, ViewTransform());
        else
            PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, code,
                           FLookColour.Colour, ViewTransform());
    }
    // Has to come last, or the picture would cover it. The pointer is null until
    // CreateProtectBrush has run and again during destruction.
    if (FProtectBrush) FProtectBrush->PaintOver(*sender);
}

// The result is drawn whole and with the current look, whatever ActionViewAffectSrc says; that
// switch concerns the source alone.
void TMainWindow::PaintDstPanel(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return;
    PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FResultBitmap, CurrentViewMode(),
                   FLookColour.Colour, ViewTransform());
}

void TMainWindow::OnSrcPanelDoubleClick(TPaintPanel*)
{
    // Without a picture the double click does nothing, as there is no size to report.
    if (!FSourceBitmap.Empty()) ShowMessage(SizeMessage(FSourceBitmap));
}

void TMainWindow::OnDstPanelDoubleClick(TPaintPanel*)
{
    if (!FResultBitmap.Empty()) ShowMessage(SizeMessage(FResultBitmap));
}

}  // namespace velmora
