// The main window: it owns every picture, carries every command as an action,
// and hosts the three pages (Src, Dst, Params).
//
// Settings file: <executable path with its extension replaced by ".ini">,
// read-only, section "AboutBox", keys "Version" and "Mailto". Tests point the
// window at another file with SetSettingsFileName.
//
// Its widgets, menus and actions are private; other code finds them by
// object name (findChild), the tests through tests/gui/GuiTestSupport.h.
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Guards.h"
#include "base/Bitmap.h"
#include "base/DeepBitmap.h"
#include "base/Streams.h"
#include "codec/PictureLoader.h"
#include "codec/ResultFileOptions.h"
#include "look/ColourTransform.h"
#include "metadata/SegmentStore.h"
#include "zoom/LivePreview.h"
#include "zoom/MakeRequest.h"
#include "zoom/MakeZooming.h"
#include "zoom/ZoomSettings.h"

class QCheckBox;
class QMenu;
class QScrollArea;
class QTabWidget;

namespace velmora {

class TPaintPanel;
class TProtectBrush;

class TBackgroundWork;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The tabs of the page control, and the side of the spot marker (also the
    // base of its drag Tag).
    static constexpr int kSrcPage = 0;
    static constexpr int kDstPage = 1;
    static constexpr int kMarkerSize = 49;

    // What a program asks of the window and what its user can see. Widgets,
    // menus and actions are reached by their object names (findChild), as a
    // user reaches them by their captions; these are the rest.

    // Opens the file as File > Open does once it is chosen (in the background).
    void LoadPicture(const QString& path);
    // Saves the result as File > Save does once the name is chosen.
    void SaveResultTo(const QString& fileName);
    // A make runs; any background work runs.
    bool MakeUnderWay() const;
    bool WorkUnderWay() const;
    // The picture held and the last make's result, before any look.
    const TBitmap& SourceBitmap() const { return FSourceBitmap; }
    const TBitmap& ResultBitmap() const { return FResultBitmap; }
    // The look the View menu has ticked (its Tag: the look and its level).
    int32_t CurrentViewMode() const;
    // The settings file names this program's date and address (read at the first show).
    bool IsExtendedMode() const;
    void SetSettingsFileName(const QString& fileName) { FSettingsFileName = fileName; }
    QString SettingsFileName() const { return FSettingsFileName; }
    // The display's profile (empty: sRGB), read from the X screen at start;
    // tests set another.
    void SetDisplayProfile(std::string profile);
    // The file names the open and save dialogs propose next.
    QString OpenFileName() const { return FOpenFileName; }
    QString SaveFileName() const { return FSaveFileName; }

protected:
    // A make's progress, on the window's thread: status bar, box and caption.
    // Virtual so that a test can act while a make runs.
    virtual void ShowProgress(int32_t rows, int32_t total);
    // The make is over: the caption is the program's name again.
    void RunEnded();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A close during work stops it and waits for it to end.
    void closeEvent(QCloseEvent* event) override;

private:
    // The tests' way to the state no widget shows (tests/gui/GuiTestSupport.h).
    friend class TMainWindowTestAccess;
    // The brush paints over the Src view and reads its geometry.
    friend class TProtectBrush;

    // The command and slider tables (MainWindow.cpp): the one place each
    // action and each slider with its labels is described.
    struct TActionRow;
    struct TSliderRow;
    static const TActionRow kActions[];
    static const TSliderRow kSliders[];
    static constexpr int kSliderCount = 6;

    // ---- widgets, actions and menus, created once (MainWindow.cpp) -----------
    TStatusBar* FStatusBar;
    QTabWidget* FPages;
    QWidget* FSrcTab;
    QWidget* FDstTab;
    QWidget* FParamsTab;
    TSpotMarker* FSpotMarker;
    QScrollArea* FParamsScroll;
    TClickGroupBox* FZoomingBox;
    TClickGroupBox* FSaveBox;
    QCheckBox* FLinearLightBox;  // the burst sums light (TZoomSettings::LinearLight)

    TSlider* FLengthSlider;
    TSlider* FDensitySlider;
    TSlider* FSpotRadiusSlider;
    TSlider* FChromaticSlider;
    TSlider* FTwistSlider;
    TSlider* FJpegQualitySlider;
    // Each slider's caption and its top, middle and bottom labels, in table order.
    TClickLabel* FSliderLabels[kSliderCount][4] = {};

    // The actions, in the order of the table; the field names are their object
    // names but for the make commands (ActionBoke...).
    TAction* ActionFileOpen;
    TAction* ActionFileSave;
    TAction* ActionMakeFullSize;
    TAction* ActionMakePreview;
    TAction* ActionViewSpotMarker;
    TAction* ActionViewAffectSrc;
    TAction* ActionViewDefault;
    TAction* ActionViewBW;
    TAction* ActionMake600;
    TAction* ActionMake800;
    TAction* ActionMake1200;
    TAction* ActionMake1600;
    TAction* ActionMake1800;
    TAction* ActionEditCopy;
    TAction* ActionEditPaste;
    TAction* ActionViewVivid;
    TAction* ActionViewMattari;
    TAction* ActionViewMiyabi;
    TAction* ActionViewSepia;
    TAction* ActionViewUguisu;
    TAction* ActionViewColorish;
    TAction* ActionMake2000;
    TAction* ActionMake2400;
    TAction* ActionRotateL;
    TAction* ActionRotateR;
    TAction* ActionHelpAbout;
    TAction* ActionViewDeepRed;
    TAction* ActionViewDeepGreen;
    TAction* ActionViewDeepBlue;
    TAction* ActionViewDeep3Colors;
    TAction* ActionViewDeepYellow;
    TAction* ActionFileExit;
    TAction* ActionAspectOriginal;
    TAction* ActionAspectSquare;
    TAction* ActionAspect4_3;
    TAction* ActionAspect3_4;
    TAction* ActionAspect3_2;
    TAction* ActionAspect2_3;
    TAction* ActionAspect16_9;
    TAction* ActionAspect9_16;
    TAction* ActionViewLivePreview = nullptr;
    TAction* ActionViewColourManaged = nullptr;

    QMenu* FFileMenu;
    QMenu* FEditMenu;
    QMenu* FMakeMenu;
    QMenu* FAspectMenu;
    QMenu* FViewMenu;
    QMenu* FHelpMenu;
    QAction* FEditSeparator;

    TLookColourDialog FLookColour;

    // ---- start-up, settings, keys and resizing (MainWindow.cpp) ----------------
    void CreateComponents();
    void CreateParamsPage();
    void CreateActions();
    void CreateMenus();
    // What the mode shows: the extended-only actions, menus and sliders
    // (hidden or greyed in the normal mode) and the sliders' ranges.
    void ApplyMode(bool extended);
    void OnCreated();
    void OnShown();
    void OnDestroying();
    void OnKeyDown(int key, Qt::KeyboardModifiers shift);
    // The Src panel's size changes from old to new: the marker keeps its place
    // on the picture (or stays centred without one).
    void MoveMarkerForResize(int oldWidth, int oldHeight, int newWidth, int newHeight);
    void OnSrcPanelResized();
    void CentreSpotMarker();
    void FitHiddenSrcPanel();
    QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const;
    static bool IsJapaneseUI();
    void OnFileExit();
    void OnHelpAbout();

    // ---- views (MainWindow.cpp) ---------------------------------------------------
    void PaintSrcPanel(TPaintPanel* sender);
    void PaintDstPanel(TPaintPanel* sender);
    void OnSrcPanelDoubleClick(TPaintPanel* sender);
    void OnDstPanelDoubleClick(TPaintPanel* sender);

    // ---- View menu (MainWindowView.cpp) ---------------------------------------
    void CheckViewMode(int32_t code);
    QString ViewDialogTitle() const;
    void ApplyLook();
    // The level question of a one-level look; against: the slider reads 9
    // minus the stored level.
    void AskLookLevel(TAction* action, bool against, bool tenSteps);
    void OnViewBW();
    void OnViewVivid();
    void OnViewMattari();
    void OnViewMiyabi();
    void OnViewSepia();
    void OnViewUguisu();
    void OnViewColorish();
    void OnViewDeepRed();
    void OnViewDeepGreen();
    void OnViewDeepBlue();
    void OnViewDeepYellow();
    void OnViewDeep3Colors();
    void OnViewAffectSrc();
    void OnViewSpotMarker();

    // ---- live preview (MainWindowPreview.cpp) -------------------------------------
    // The Src view shows the burst of a preview make for the current state,
    // rendered in the background; ActionViewLivePreview turns it on.
    void CreateLivePreview();
    void CreateProtectBrush();
    void OnViewLivePreview();
    bool LivePreviewOn() const;
    // Asks for the frame of the current picture, marker, sliders and crop
    // (nothing while off or during a make); an unchanged state asks nothing.
    void RequestLivePreview();
    // Stops the render in flight before a make, an open or a close.
    void StopLivePreview(bool keepFrame = true);
    // The picture was replaced or turned: its frames are gone.
    void LivePreviewSourceChanged();
    // Paints the newest frame for the Src view; false when the plain picture is to be painted.
    bool PaintLivePreview(TPaintPanel* sender, int32_t code);

    // ---- colour-managed view (MainWindowColour.cpp) -------------------------------
    // The views show the picture converted from its ICC profile (sRGB without
    // one) to the display's; makes, saves and copies keep the picture's numbers.
    void CreateColourManagedView();
    void OnViewColourManaged();
    bool ColourManagedViewOn() const;
    // The transform the views paint through for the picture held now.
    const TColourTransform& ViewTransform();

    // ---- protect mask (MainWindowProtect.cpp, ProtectBrush.h) ---------------------
    // The Protect brush paints a mask over the Src view; the makes and the
    // live preview keep what it covers out of the burst.
    TAction* ActionProtectBrush = nullptr;
    TAction* ActionProtectShowMask = nullptr;
    TAction* ActionProtectClear = nullptr;
    void OnProtectBrush();
    void OnProtectShowMask();
    void OnProtectClear();
    TProtectBrush* ProtectBrush() const { return FProtectBrush; }
    // The mask for a make or a preview frame of the picture held; nullptr when nothing is protected.
    std::shared_ptr<const TProtectMask> ProtectMaskForMake() const;
    // The picture was replaced (the mask goes) or turned (the mask turns with it).
    void ProtectPictureReplaced();
    void ProtectPictureTurned(bool clockwise);

    // ---- zooming-option box, spot marker and crop drag (MainWindowView.cpp) ------
    void CentreZoomSliders();
    void OnMarkerPress(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnMarkerDrag(Qt::KeyboardModifiers shift, int x, int y);
    void OnMarkerRelease(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnSrcPanelPress(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnSrcPanelMove(Qt::KeyboardModifiers shift, int x, int y);
    void OnSrcPanelRelease(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    static bool IsLeftButtonDown();

    // ---- rotation (MainWindowView.cpp) ------------------------------------------
    void OnRotateR();
    void OnRotateL();
    void RotatePictures(bool clockwise);

    // ---- intake, make, save and copy (MainWindowMake.cpp) -----------------------
    // Each runs in the background (TBackgroundWork) and shows its outcome when
    // it is over; one at a time, an open superseding an open.
    void OnFileOpen();
    // The files dropped on the window (local paths, in drop order).
    void OnDropFiles(const QStringList& fileNames);
    void OnEditPaste();
    static bool IsShiftDown();
    void ShowDebugMessage(const QString& text);

    void OnMakeFullSize();
    void OnMakePreview();
    void OnMake600();
    void OnMake800();
    void OnMake1200();
    void OnMake1600();
    void OnMake1800();
    void OnMake2000();
    void OnMake2400();
    // Starts a make of this size behind the cancel box, or says why not.
    void MakeAtSize(int32_t size);
    // Lets go of the result and of the spare kept for the next make's memory.
    void ClearResults();
    // The five settings as the sliders stand, and the spot marker's centre on the Src panel.
    struct TZoomSettings SlidersZoomSettings() const;
    // The sliders of the zoom parameters, in the order of their table.
    std::vector<TSlider*> ZoomSliders() const;
    TPoint SpotMarkerCentre() const;
    // The status bar's text for the result held: the last make's time and the
    // result's size as it is now (turned or not); empty without a result.
    void ShowMakeTiming();
    void OnAspect();
    void OnFileSave();
    void OnEditCopy();

    enum class TWorkKind { None, Open, Make, Save, Copy };
    void BeginWork(TWorkKind kind, const QString& comment = QString());
    void EndWork();
    void CancelWork();
    void AbandonOpen();
    void WorkFailed(std::exception_ptr error);
    void StartMake(int32_t size);
    void ShowOpenedPicture(const QString& path, TLoadedPicture loaded);
    void ShowPastedPicture(TBitmap picture, bool keepStore);
    bool CloseIfRequested();

    // ---- state ------------------------------------------------------------------
    TPaintPanel* FSrcPanel = nullptr;
    TPaintPanel* FDstPanel = nullptr;
    int32_t FCropShiftAtDragStart = 0;
    TBitmap FSourceBitmap;
    TBitmap FResultBitmap;
    // The result before the last one: the next make of the same size writes
    // into its memory instead of touching fresh pages. Freed with the result.
    TBitmap FSpareResult;
    TSegmentStore FSegmentStore;
    // A 16-bit PNG or TIFF opened is also held at 16 bits, as decoded (the
    // quarter turns the picture has taken since are counted, not made: they
    // are made in a 16-bit save's job, off this thread); null for any other
    // picture. Only a 16-bit save reads it.
    std::shared_ptr<const TDeepBitmap> FDeepSource;
    int32_t FDeepSourceTurns = 0;  // clockwise quarter turns since the decode, 0..3
    // The make of the result held, when the picture is held at 16 bits: what
    // a 16-bit save makes again from FDeepSource. Cleared with the result and
    // after a cancelled make (its result is part made).
    struct TDeepRemake {
        TMakeRequest Request;
        TZoomSettings Settings;
        TPoint SourceSize;        // the 8-bit picture's size at the make
        int32_t SourceTurns = 0;  // FDeepSourceTurns at the make
    };
    std::optional<TDeepRemake> FResultRemake;
    void ShowMadeResult(TBitmap made, double seconds, bool cancelled, std::optional<TDeepRemake> remake);
    // Whether a save with these options writes the result at 16 bits.
    bool SaveKeepsDepth(const TResultFileOptions& options) const;
    int32_t FViewMode = 0;  // the look last applied to the views
    TPoint FAspect;
    int32_t FCropShift = 0;

    QString FSettingsFileName;
    QString FLastHandler;  // the name of the handler the last action ran
    bool FPlaced = false;

    // ---- intake, make, save and copy (MainWindowMake.cpp) -------------------------
    QString FOpenFileName;
    QString FSaveFileName;
    TWorkKind FWorkKind = TWorkKind::None;
    QString FWorkComment;                    // the box's text for the work under way
    std::optional<TWaitCursor> FWaitCursor;  // while work runs
    bool FCloseRequested = false;
    double FMakeSeconds = 0;  // how long the last make took
    // During a make: the time of its first report, then of each caption
    // change; empty before the first report and after the run.
    std::optional<std::chrono::steady_clock::time_point> FLastCaption;

    // ---- first view of a picture being opened (MainWindowMake.cpp) -------------
    // A big JPEG shows decoded reduced while the whole picture decodes; the
    // view draws it where the whole picture will be (FFirstViewSize). Only
    // painted: makes, saves and the live preview wait for the whole picture.
    void ShowFirstView(TFirstView view);
    // A make asked for while a picture is being opened runs once it is held.
    bool DeferUntilOpened(std::function<void()> command);
    TBitmap FFirstView;
    TPoint FFirstViewSize;
    std::function<void()> FPendingMake;
    // The live preview's copy of a picture just opened, made in the background
    // with the decode, and the bits of the picture it copies.
    std::shared_ptr<const TBitmap> FOpenedPreviewSource;
    const uint32_t* FOpenedPreviewBits = nullptr;
    // ---- end of first view -------------------------------------------------------

    // The renderer's copy of the source and the bits it was taken from.
    std::shared_ptr<const TBitmap> FPreviewSource;
    const uint32_t* FPreviewSourceBits = nullptr;
    std::unique_ptr<TLivePreview> FLivePreview;

    // The view's transform and the source profile it was built for (the
    // display's own while the view is off, which makes it the identity).
    std::string FDisplayProfile;
    std::string FViewSourceProfile;
    bool FViewTransformBuilt = false;
    TColourTransform FViewTransform;
    TProtectBrush* FProtectBrush = nullptr;  // a child of the window
    // Last: goes first, waiting for the job that reads the fields above.
    std::unique_ptr<TBackgroundWork> FWorker;
};

}  // namespace velmora
