#include "MainWindow.h"

#include <QActionGroup>
#include <QApplication>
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

#include "About.h"
#include "BackgroundWork.h"
#include "Forms.h"
#include "Guards.h"
#include "IniFile.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"
#include "zoom/MakePlan.h"
#include "zoom/ZoomParameters.h"

namespace velmora {

namespace {

constexpr int kClientWidth = 428;
constexpr int kClientHeight = 400;
constexpr int kStatusBarHeight = 19;

// kExtendedOnly: hidden until extended mode shows it.
enum TActionFlag : unsigned { kAutoCheck = 1, kChecked = 2, kExtendedOnly = 4 };

// One command: its action and the action's object name (the field's name,
// but for the make commands, whose object names are older than their
// fields' and are kept for what finds them by name), caption,
// shortcuts ("; " between them, the first is the main one), Tag, flags, radio
// group and the handler its trigger runs.
struct TActionRow {
    TAction* TMainWindow::*Field;
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* ShortCuts;
    int Tag;
    unsigned Flags;
    int Group;
    void (TMainWindow::*Handler)();
    const char* HandlerName;
};

#define VELMORA_ROW(field) &TMainWindow::field, #field
#define VELMORA_HANDLER(handler) &TMainWindow::handler, #handler

// The action list, in list order: the one place each command is described.
const TActionRow kActions[] = {
    {VELMORA_ROW(ActionFileOpen), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Open"), "Ctrl+O", 0, 0, 0,
     VELMORA_HANDLER(ActionFileOpenExecute)},
    {VELMORA_ROW(ActionFileSave), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Save"), "Ctrl+S", 0, 0, 0,
     VELMORA_HANDLER(ActionFileSaveExecute)},
    {&TMainWindow::ActionMakeFullSize, "ActionBokeExecute", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Fullsize"), "Ctrl+E; Ctrl+F", 0, 0, 0,
     VELMORA_HANDLER(OnMakeFullSize)},
    {&TMainWindow::ActionMakePreview, "ActionBokePreview", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Preview"), "Ctrl+P", 0, 0, 0, VELMORA_HANDLER(OnMakePreview)},
    {VELMORA_ROW(ActionViewSpotMarker), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Spot&Marker"), "", 0,
     kAutoCheck | kChecked, 0, VELMORA_HANDLER(ActionViewSpotMarkerExecute)},
    {VELMORA_ROW(ActionViewAffectSrc), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "[処理前] の表示も変える(&A)"),
     "", 0, kAutoCheck, 0, VELMORA_HANDLER(ActionViewAffectSrcExecute)},
    {VELMORA_ROW(ActionViewDefault), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "標準(&D)"), "", 0,
     kAutoCheck | kChecked, 1, VELMORA_HANDLER(ActionViewExecute)},
    {VELMORA_ROW(ActionViewBW), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "白黒(&K)"), "", 10000, kAutoCheck, 1,
     VELMORA_HANDLER(ActionViewBWExecute)},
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
     VELMORA_HANDLER(ActionEditCopyExecute)},
    {VELMORA_ROW(ActionEditPaste), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&Paste"), "Ctrl+V", 0, 0, 0,
     VELMORA_HANDLER(ActionEditPasteExecute)},
    {VELMORA_ROW(ActionViewVivid), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "鮮やか(&V)"), "", 20000,
     kAutoCheck, 1, VELMORA_HANDLER(ActionViewVividExecute)},
    {VELMORA_ROW(ActionViewMattari), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "まったり(&M)"), "", 30000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewMattariExecute)},
    {VELMORA_ROW(ActionViewMiyabi), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "みやび(&J)"), "", 40000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewMiyabiExecute)},
    {VELMORA_ROW(ActionViewSepia), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "セピア(&S)"), "", 50000,
     kAutoCheck, 1, VELMORA_HANDLER(ActionViewSepiaExecute)},
    {VELMORA_ROW(ActionViewUguisu), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "鶯(&U)"), "", 60000, kAutoCheck,
     1, VELMORA_HANDLER(ActionViewUguisuExecute)},
    {VELMORA_ROW(ActionViewColorish), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "「○色」っぽい(&C)"), "", 1,
     kAutoCheck, 1, VELMORA_HANDLER(ActionViewColorishExecute)},
    {&TMainWindow::ActionMake2000, "ActionBoke2000xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 2000xN"), "", 0, kExtendedOnly, 0, VELMORA_HANDLER(OnMake2000)},
    {&TMainWindow::ActionMake2400, "ActionBoke2400xN", "Zooming",
     QT_TRANSLATE_NOOP("velmora::TMainWindow", "execute 2400xN"), "", 0, kExtendedOnly, 0, VELMORA_HANDLER(OnMake2400)},
    {VELMORA_ROW(ActionRotateL), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "左回りに回転(&L)"), "Ctrl+L", 0,
     kExtendedOnly, 0, VELMORA_HANDLER(ActionRotateLExecute)},
    {VELMORA_ROW(ActionRotateR), "Edit", QT_TRANSLATE_NOOP("velmora::TMainWindow", "右回りに回転(&R)"), "Ctrl+K", 0,
     kExtendedOnly, 0, VELMORA_HANDLER(ActionRotateRExecute)},
    {VELMORA_ROW(ActionHelpAbout), "Help", QT_TRANSLATE_NOOP("velmora::TMainWindow", "&About"), "", 0, 0, 0,
     VELMORA_HANDLER(ActionHelpAboutExecute)},
    {VELMORA_ROW(ActionViewDeepRed), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Red"), "", 70000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewDeepRedExecute)},
    {VELMORA_ROW(ActionViewDeepGreen), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Green"), "", 80000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewDeepGreenExecute)},
    {VELMORA_ROW(ActionViewDeepBlue), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Blue"), "", 90000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewDeepBlueExecute)},
    {VELMORA_ROW(ActionViewDeep3Colors), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &3Colors"), "", 100999,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewDeep3ColorsExecute)},
    {VELMORA_ROW(ActionViewDeepYellow), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Deep &Yellow"), "", 110000,
     kAutoCheck | kExtendedOnly, 1, VELMORA_HANDLER(ActionViewDeepYellowExecute)},
    {VELMORA_ROW(ActionFileExit), "File", QT_TRANSLATE_NOOP("velmora::TMainWindow", "e&Xit"), "Alt+F4", 0, 0, 0,
     VELMORA_HANDLER(ActionFileExitExecute)},
    {VELMORA_ROW(ActionAspectOriginal), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Original"), "", 0,
     kAutoCheck | kChecked, 2, VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspectSquare), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "Square"), "", 0, kAutoCheck,
     2, VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect4_3), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "4:3"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect3_4), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "3:4"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect3_2), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "3:2"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect2_3), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "2:3"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect16_9), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "16:9"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionAspect9_16), "Aspect", QT_TRANSLATE_NOOP("velmora::TMainWindow", "9:16"), "", 0, kAutoCheck, 2,
     VELMORA_HANDLER(ActionAspectOriginalExecute)},
    {VELMORA_ROW(ActionViewLivePreview), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "ライブプレビュー"),
     "Ctrl+Shift+P", 0, kAutoCheck, 0, VELMORA_HANDLER(ActionViewLivePreviewExecute)},
    {VELMORA_ROW(ActionViewColourManaged), "View", QT_TRANSLATE_NOOP("velmora::TMainWindow", "カラーマネジメント(&G)"),
     "", 0, kAutoCheck | kChecked, 0, VELMORA_HANDLER(ActionViewColourManagedExecute)},
};

#undef VELMORA_HANDLER
#undef VELMORA_ROW

struct TSliderRow {
    TTrackBar* TMainWindow::*Bar;
    const char* Name;
    int Left;
    const char* Parameter;            // its row of ZoomParameters() by name; null for the quality
    TLabel* TMainWindow::*Labels[4];  // caption, top, middle, bottom
    const char* LabelNames[4];
    const char* Captions[4];  // translated where they are shown
};

// The sliders of the Params page; the first five, the zoom parameters in the
// order of their table, sit in "Zooming Option", the last in "Save Option".
// Their ranges and starting positions in each mode come from that table.
const TSliderRow kSliders[] = {
    {&TMainWindow::TrackBar_Length,
     "TrackBar_Length",
     19,
     "length",
     {&TMainWindow::Label_Length, &TMainWindow::Label_Length1, &TMainWindow::Label_Length2,
      &TMainWindow::Label_Length3},
     {"Label_Length", "Label_Length1", "Label_Length2", "Label_Length3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Length"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Long"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Short")}},
    {&TMainWindow::TrackBar_Density,
     "TrackBar_Density",
     87,
     "density",
     {&TMainWindow::Label_Density, &TMainWindow::Label_Density1, &TMainWindow::Label_Density2,
      &TMainWindow::Label_Density3},
     {"Label_Density", "Label_Density1", "Label_Density2", "Label_Density3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Density"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Dense"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Thin")}},
    {&TMainWindow::TrackBar_SpotRadius,
     "TrackBar_SpotRadius",
     159,
     "radius",
     {&TMainWindow::Label_Spot, &TMainWindow::Label_Spot1, &TMainWindow::Label_Spot2, &TMainWindow::Label_Spot3},
     {"Label_Spot", "Label_Spot1", "Label_Spot2", "Label_Spot3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Spot"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Large"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Small")}},
    {&TMainWindow::TrackBar_Chromatic,
     "TrackBar_Chromatic",
     237,
     "chromatic",
     {&TMainWindow::Label_Chromatic, &TMainWindow::Label_Chromatic1, &TMainWindow::Label_Chromatic2,
      &TMainWindow::Label_Chromatic3},
     {"Label_Chromatic", "Label_Chromatic1", "Label_Chromatic2", "Label_Chromatic3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Chromatic"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Forward"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "None"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Reverse")}},
    {&TMainWindow::TrackBar_Twist,
     "TrackBar_Twist",
     317,
     "twist",
     {&TMainWindow::Label_Twist, &TMainWindow::Label_Twist1, &TMainWindow::Label_Twist2, &TMainWindow::Label_Twist3},
     {"Label_Twist", "Label_Twist1", "Label_Twist2", "Label_Twist3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "Twist"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Forward"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "None"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Reverse")}},
    {&TMainWindow::TrackBar_JpegQuality,
     "TrackBar_JpegQuality",
     24,
     nullptr,
     {&TMainWindow::Label_JpegQuality, &TMainWindow::Label_JpegQuality1, &TMainWindow::Label_JpegQuality2,
      &TMainWindow::Label_JpegQuality3},
     {"Label_JpegQuality", "Label_JpegQuality1", "Label_JpegQuality2", "Label_JpegQuality3"},
     {QT_TRANSLATE_NOOP("velmora::TMainWindow", "JPEG Quality"), QT_TRANSLATE_NOOP("velmora::TMainWindow", "High"),
      QT_TRANSLATE_NOOP("velmora::TMainWindow", "Mid."), QT_TRANSLATE_NOOP("velmora::TMainWindow", "Low")}},
};

// A slider's range and starting position in the normal or the extended mode.
TSliderRange SliderRange(const TSliderRow& row, bool extended)
{
    if (!row.Parameter) return extended ? kQualitySliderExtended : kQualitySliderNormal;
    const TZoomParameter& parameter = ZoomParameterNamed(row.Parameter);
    return extended ? parameter.Extended : parameter.Normal;
}

// The parameter sliders that only extended mode offers (hidden or greyed before).
bool ExtendedOnly(const TSliderRow& row)
{
    return row.Parameter && !ZoomParameterNamed(row.Parameter).ShownInNormalMode;
}

constexpr int kSliderTop = 35;
constexpr int kSliderWidth = 20;
constexpr int kSliderHeight = 94;

}  // namespace

TMainWindow::TMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    SetFormFont(this, 11);
    FSettingsFileName = ChooseSettingsFile(
        ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".ini")));

    FWorker = std::make_unique<TBackgroundWork>();
    CreateComponents();
    CreateActions();
    CreateMenus();
    CreateLivePreview();
    CreateColourManagedView();
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());

    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    FormCreate();
}

TMainWindow::~TMainWindow()
{
    qApp->removeEventFilter(this);
    // Both stop and join their threads before anything they read goes.
    FWorker.reset();
    FLivePreview.reset();
    FormDestroy();
    FSourceBitmap.Clear();
    ClearResults();
    FSegmentStream.Clear();
}

void TMainWindow::CreateComponents()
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
    PageControl1->addTab(TabSheetSrc, tr("Src"));
    PageControl1->addTab(TabSheetDst, tr("Dst"));
    PageControl1->addTab(TabSheetParams, tr("Params"));
    PageControl1->setCurrentIndex(2);

    auto fill = [](QWidget* page, QWidget* child) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(child);
    };

    FSrcPanel = new TPaintPanel(TabSheetSrc);
    FSrcPanel->setObjectName(QStringLiteral("FSrcPanel"));
    FSrcPanel->setAccessibleName(tr("処理前の画像"));
    fill(TabSheetSrc, FSrcPanel);
    // Moves are wanted without a button too: a crop drag ends on a move after
    // a release the panel did not see.
    FSrcPanel->setMouseTracking(true);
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
    FSrcPanel->OnResize = [this](QSize oldSize, QSize newSize) {
        RunGuarded([&] {
            if (oldSize.isValid()) FormCanResize(oldSize.width(), oldSize.height(), newSize.width(), newSize.height());
            FormResize();
        });
    };

    FDstPanel = new TPaintPanel(TabSheetDst);
    FDstPanel->setObjectName(QStringLiteral("FDstPanel"));
    FDstPanel->setAccessibleName(tr("処理後の画像"));
    fill(TabSheetDst, FDstPanel);
    FDstPanel->OnPaint = [this](TPaintPanel* sender) { DstPanelPaint(sender); };
    FDstPanel->OnDblClick = [this](TPaintPanel* sender) { RunGuarded([&] { DstPanelDblClick(sender); }); };

    Shape_SpotMarker = new TShape(TabSheetSrc);
    Shape_SpotMarker->setObjectName(QStringLiteral("Shape_SpotMarker"));
    Shape_SpotMarker->setAccessibleName(tr("スポットマーカー"));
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
    // The keyboard moves it as a drag does.
    Shape_SpotMarker->OnKeyMove = [this](int dx, int dy) {
        Shape_SpotMarker->move(Shape_SpotMarker->x() + dx, Shape_SpotMarker->y() + dy);
    };

    CreateParamsPage();
}

void TMainWindow::CreateParamsPage()
{
    ScrollBox1 = new QScrollArea(TabSheetParams);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(TabSheetParams);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("ScrollBox1Area"));
    area->setFixedSize(406, 294);
    ScrollBox1->setWidget(area);

    GroupBox_ZoomingOption = new TGroupBox(tr("Zooming Option"), area);
    GroupBox_ZoomingOption->setObjectName(QStringLiteral("GroupBox_ZoomingOption"));
    GroupBox_ZoomingOption->setGeometry(5, 5, 396, 140);
    GroupBox_SaveOption = new TGroupBox(tr("Save Option"), area);
    GroupBox_SaveOption->setObjectName(QStringLiteral("GroupBox_SaveOption"));
    GroupBox_SaveOption->setGeometry(5, 151, 89, 138);

    for (const TSliderRow& row : kSliders) {
        TGroupBox* box = row.Bar == &TMainWindow::TrackBar_JpegQuality ? GroupBox_SaveOption : GroupBox_ZoomingOption;
        TLabel* labels[4];
        for (int i = 0; i < 4; ++i) {
            labels[i] = new TLabel(tr(row.Captions[i]), box);
            labels[i]->setObjectName(QString::fromLatin1(row.LabelNames[i]));
            labels[i]->adjustSize();
            this->*row.Labels[i] = labels[i];
        }
        // The caption stands above its slider, centred on it, but never on the
        // box's frame or title (their size depends on the font): it and the
        // slider move down and the slider shortens if the title needs the room.
        const QRect inside = box->InsideRect();
        TLabel* caption = labels[0];
        const int captionTop = std::max(kSliderTop - caption->height() - 3, inside.top());
        const int captionLeft = std::min(std::max(row.Left + kSliderWidth / 2 - caption->width() / 2, inside.left()),
                                         std::max(inside.left(), inside.right() + 1 - caption->width()));
        caption->move(captionLeft, captionTop);
        const int top = std::max(kSliderTop, captionTop + caption->height() + 3);
        const int height = std::min(kSliderHeight, inside.bottom() + 1 - top);

        auto* bar = new TTrackBar(box);
        bar->setObjectName(QString::fromLatin1(row.Name));
        // Its own name: a screen reader would otherwise call it after its group box.
        bar->setAccessibleName(tr(row.Captions[0]));
        bar->setGeometry(row.Left, top, kSliderWidth, height);
        const TSliderRange range = SliderRange(row, false);
        bar->SetMin(range.Minimum);
        bar->SetMax(range.Maximum);
        bar->SetPosition(range.Position);
        bar->SetPageSize(range.Step);
        bar->SetFrequency(range.Step);
        this->*row.Bar = bar;
        // A screen reader hears the label at an end or the middle, and in
        // between how far the thumb is from the bottom toward the top, 0 to 1.
        bar->ValueText = [bar, top = labels[1], middle = labels[2], bottom = labels[3]](int position) {
            if (position == bar->Min()) return top->text();
            if (position == bar->Max()) return bottom->text();
            if (position == bar->Middle()) return middle->text();
            return QString::number(double(bar->Max() - position) / double(bar->Max() - bar->Min()), 'f', 2);
        };

        // Beside the slider, at the height of its top end, its middle and its bottom end.
        for (int i = 1; i < 4; ++i) {
            const int h = labels[i]->height();
            const int ys[] = {top + 2, top + height / 2 - h / 2, top + height - h - 2};
            labels[i]->move(row.Left + kSliderWidth + 2, ys[i - 1]);
        }
    }
    // The colour split and the twist belong to extended mode, which enables
    // them (and shows the split with its labels) when the window is first shown.
    TrackBar_Chromatic->setEnabled(false);
    TrackBar_Chromatic->setVisible(false);
    for (TLabel* label : {Label_Chromatic, Label_Chromatic1, Label_Chromatic2, Label_Chromatic3})
        label->setVisible(false);
    // The twist's labels go with its slider: greyed out, they must not move it.
    EnableTwist(false);

    // A double click on the caption puts the thumb in the middle; a click on
    // a label beside it, at the end or the middle the label stands for.
    for (const TSliderRow& row : kSliders) {
        TTrackBar* bar = this->*row.Bar;
        const auto moveTo = [bar](int (TTrackBar::*where)() const) {
            return [bar, where] { RunGuarded([&] { bar->SetPosition((bar->*where)()); }); };
        };
        (this->*row.Labels[0])->OnDblClick = moveTo(&TTrackBar::Middle);
        (this->*row.Labels[1])->OnClick = moveTo(&TTrackBar::Min);
        (this->*row.Labels[2])->OnClick = moveTo(&TTrackBar::Middle);
        (this->*row.Labels[3])->OnClick = moveTo(&TTrackBar::Max);
    }
    GroupBox_ZoomingOption->OnDblClick = [this] { RunGuarded([&] { GroupBox_ZoomingOptionDblClick(); }); };
}

void TMainWindow::CreateActions()
{
    QHash<int, QActionGroup*> groups;
    for (const TActionRow& row : kActions) {
        auto* action = new TAction(QString::fromLatin1(row.Name), tr(row.Caption), this);
        action->SetCategory(QString::fromLatin1(row.Category));
        if (*row.ShortCuts) action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(row.ShortCuts)));
        action->SetTag(row.Tag);
        action->SetGroupIndex(row.Group);
        action->setCheckable(row.Flags & kAutoCheck);
        action->setChecked(row.Flags & kChecked);
        if (row.Group != 0) {
            QActionGroup*& group = groups[row.Group];
            if (!group) {
                group = new QActionGroup(this);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(action);
        }
        action->setVisible(!(row.Flags & kExtendedOnly));
        addAction(action);  // shortcuts work whatever page or menu is showing
        this->*row.Field = action;
        ActionList1.append(action);
        connect(action, &QAction::triggered, this, [this, &row] {
            FLastHandler = QString::fromLatin1(row.HandlerName);
            RunGuarded([&] { (this->*row.Handler)(); });
        });
    }
}

void TMainWindow::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [this, bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(tr(caption));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    File1 = menu("File1", QT_TR_NOOP("&File"));
    File1->addAction(ActionFileOpen);
    File1->addAction(ActionFileSave);
    File1->addSeparator();
    File1->addAction(ActionFileExit);

    Edit1 = menu("Edit1", QT_TR_NOOP("&Edit"));
    Edit1->addAction(ActionEditCopy);
    Edit1->addAction(ActionEditPaste);
    EditSeparator = Edit1->addSeparator();
    EditSeparator->setObjectName(QStringLiteral("EditSeparator"));
    EditSeparator->setVisible(false);
    Edit1->addAction(ActionRotateR);
    Edit1->addAction(ActionRotateL);

    Make1 = menu("Make1", QT_TR_NOOP("&Make"));
    for (TAction* action : {ActionMakePreview, ActionMake600, ActionMake800, ActionMake1200, ActionMake1600,
                            ActionMake1800, ActionMake2000, ActionMake2400, ActionMakeFullSize})
        Make1->addAction(action);

    AspectRatio1 = menu("AspectRatio1", QT_TR_NOOP("AspectRatio"));
    for (TAction* action : {ActionAspectOriginal, ActionAspect16_9, ActionAspect3_2, ActionAspect4_3,
                            ActionAspectSquare, ActionAspect3_4, ActionAspect2_3, ActionAspect9_16})
        AspectRatio1->addAction(action);
    AspectRatio1->menuAction()->setVisible(false);

    View = menu("View", QT_TR_NOOP("&View"));
    for (TAction* action : {ActionViewDefault, ActionViewBW, ActionViewVivid, ActionViewMattari, ActionViewMiyabi,
                            ActionViewSepia, ActionViewUguisu, ActionViewColorish, ActionViewDeepRed,
                            ActionViewDeepGreen, ActionViewDeepBlue, ActionViewDeepYellow, ActionViewDeep3Colors})
        View->addAction(action);
    View->addSeparator();
    View->addAction(ActionViewAffectSrc);
    View->addAction(ActionViewColourManaged);
    View->addSeparator();
    View->addAction(ActionViewSpotMarker);
    View->addSeparator();
    View->addAction(ActionViewLivePreview);

    Help1 = menu("Help1", QT_TR_NOOP("&Help"));
    Help1->addAction(ActionHelpAbout);
}

// ---- start-up and settings ------------------------------------------------

void TMainWindow::FormCreate()
{
    setWindowTitle(QGuiApplication::applicationDisplayName());
    PageControl1->setCurrentIndex(kSrcPage);
    Shape_SpotMarker->setParent(FSrcPanel);
    Shape_SpotMarker->show();
    CentreSpotMarker();
    setAcceptDrops(true);
}

void TMainWindow::FormShow()
{
    if (IsExtendedMode()) ApplyExtendedMode();
}

void TMainWindow::FormDestroy() { setAcceptDrops(false); }

void TMainWindow::EnableTwist(bool enabled)
{
    TrackBar_Twist->setEnabled(enabled);
    for (TLabel* label : {Label_Twist, Label_Twist1, Label_Twist2, Label_Twist3}) label->setEnabled(enabled);
}

void TMainWindow::ApplyExtendedMode()
{
    for (const TSliderRow& row : kSliders) {
        TTrackBar* bar = this->*row.Bar;
        if (ExtendedOnly(row)) {
            bar->setEnabled(true);
            bar->setVisible(true);
            for (TLabel* TMainWindow::*label : row.Labels) {
                (this->*label)->setEnabled(true);
                (this->*label)->setVisible(true);
            }
        }
        const TSliderRange range = SliderRange(row, true);
        bar->SetMax(range.Maximum);
        bar->SetMin(range.Minimum);
        bar->SetFrequency(range.Step);
        bar->SetPageSize(range.Step);
        bar->SetPosition(range.Position);
    }

    EditSeparator->setVisible(true);
    AspectRatio1->menuAction()->setVisible(true);

    for (const TActionRow& row : kActions)
        if (row.Flags & kExtendedOnly) (this->*row.Field)->setVisible(true);
}

QString TMainWindow::ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const
{
    return TIniFile(FSettingsFileName).ReadString(section, key, defaultValue);
}

bool TMainWindow::IsExtendedMode() const
{
    // The text after the first colon of a label's caption, trimmed.
    auto reference = [](const QString& caption) {
        const qsizetype colon = caption.indexOf(u':');
        return TrimBlanks(colon < 0 ? QStringView(caption) : QStringView(caption).mid(colon + 1));
    };
    const QString version = AboutBox ? AboutBox->Version->text() : QString::fromUtf8(kVersionCaption);
    if (reference(version) != ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Version"), QString()))
        return false;
    const QString mailto = AboutBox ? AboutBox->Mailto->text() : QString::fromUtf8(kMailtoCaption);
    return reference(mailto) == ReadSetting(QStringLiteral("AboutBox"), QStringLiteral("Mailto"), QString());
}

bool TMainWindow::IsJapaneseUI() { return QLocale().language() == QLocale::Japanese; }

void TMainWindow::ActionFileExitExecute() { QCoreApplication::quit(); }

void TMainWindow::ActionHelpAboutExecute()
{
    if (AboutBox) AboutBox->ShowModal();
}

// ---- keys and resizing ------------------------------------------------------

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        // A key event travels from the focused control up to the window; take
        // it once, where it starts, and only for this window.
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (widget->window() == this && widget == (focus ? focus : this)) {
            auto* key = static_cast<QKeyEvent*>(event);
            RunGuarded([&] { FormKeyDown(key->key(), key->modifiers()); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key != Qt::Key_Space) return;
    const bool modified = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
                          QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!modified) {
        PageControl1->setCurrentIndex(PageControl1->currentIndex() == kDstPage ? kSrcPage : kDstPage);
        return;
    }
    ActionViewSpotMarker->setChecked(!ActionViewSpotMarker->isChecked());
    ActionViewSpotMarkerExecute();
    if (ActionViewSpotMarker->isChecked()) PageControl1->setCurrentIndex(kSrcPage);
}

void TMainWindow::FormCanResize(int oldWidth, int oldHeight, int newWidth, int newHeight)
{
    if (oldWidth == newWidth && oldHeight == newHeight) return;
    const int mw = Shape_SpotMarker->width();
    const int mh = Shape_SpotMarker->height();
    if (FSourceBitmap.Empty()) {
        Shape_SpotMarker->move((newWidth - mw) / 2, (newHeight - mh) / 2);
        return;
    }
    const TRect current = FitBitmapRect(TRect{0, 0, oldWidth, oldHeight}, FSourceBitmap);
    const TRect next = FitBitmapRect(TRect{0, 0, newWidth, newHeight}, FSourceBitmap);
    // With no picture area now there is no picture point to keep.
    if (current.Width() <= 0 || current.Height() <= 0) return;
    const int64_t px = int64_t(Shape_SpotMarker->x()) + mw / 2 - current.Left;
    const int64_t py = int64_t(Shape_SpotMarker->y()) + mh / 2 - current.Top;
    const int64_t x = px * next.Width() / current.Width() + next.Left;
    const int64_t y = py * next.Height() / current.Height() + next.Top;
    Shape_SpotMarker->move(int(x - mw / 2), int(y - mh / 2));
}

void TMainWindow::FormResize()
{
    if (FSourceBitmap.Empty()) CentreSpotMarker();
}

void TMainWindow::CentreSpotMarker()
{
    Shape_SpotMarker->move((FSrcPanel->width() - Shape_SpotMarker->width()) / 2,
                           (FSrcPanel->height() - Shape_SpotMarker->height()) / 2);
}

// Qt lays out only the page on show, so after a resize the hidden Src page
// keeps its old size. A make started from another page takes the Src panel's
// client area and the marker; this brings both up to date first. The panel
// fills its page, and every page has the shown page's geometry.
void TMainWindow::FitHiddenSrcPanel()
{
    QWidget* shown = PageControl1->currentWidget();
    if (!shown || shown == TabSheetSrc) return;
    TabSheetSrc->setGeometry(shown->geometry());
    FSrcPanel->ResizeNow(shown->size());
}

void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    if (!FPlaced) {
        FPlaced = true;
        if (QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        RunGuarded([&] { FormShow(); });
    }
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    RunGuarded([&] { OnDropFiles(names); });
}

// ---- views ------------------------------------------------------------------

void TMainWindow::SrcPanelPaint(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return;
    const int32_t code = ActionViewAffectSrc->isChecked() ? CurrentViewMode() : 0;
    if (!FFirstView.Empty()) {
        PaintFirstView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FFirstView, FFirstViewSize, FAspect,
                       FCropShift, code, ColorDialogForView.Color, ViewTransform());
        return;
    }
    if (PaintLivePreview(sender, code)) return;
    if (AspectInForce(FAspect))
        PaintCropView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, FAspect, FCropShift, code,
                      ColorDialogForView.Color, ViewTransform());
    else
        PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FSourceBitmap, code,
                       ColorDialogForView.Color, ViewTransform());
}

void TMainWindow::DstPanelPaint(TPaintPanel* sender)
{
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return;
    PaintWholeView(*canvas, sender->GetUpdateRect(), sender->ClientRect(), FResultBitmap, CurrentViewMode(),
                   ColorDialogForView.Color, ViewTransform());
}

void TMainWindow::SrcPanelDblClick(TPaintPanel*)
{
    if (!FSourceBitmap.Empty()) ShowMessage(SizeMessage(FSourceBitmap));
}

void TMainWindow::DstPanelDblClick(TPaintPanel*)
{
    if (!FResultBitmap.Empty()) ShowMessage(SizeMessage(FResultBitmap));
}

}  // namespace velmora
