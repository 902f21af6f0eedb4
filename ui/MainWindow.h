// The main window: it owns every picture, carries every command as an action,
// and hosts the three pages (Src, Dst, Params).
//
// Settings file: <executable path with its extension replaced by ".ini">,
// read-only, section "AboutBox", keys "Version" and "Mailto". Tests point the
// window at another file with SetSettingsFileName.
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

#include "Controls.h"
#include "Guards.h"
#include "base/Bitmap.h"
#include "base/Streams.h"
#include "codec/PictureLoader.h"
#include "look/ColourTransform.h"
#include "metadata/SegmentStore.h"
#include "zoom/LivePreview.h"
#include "zoom/MakeZooming.h"

class QMenu;
class QScrollArea;
class QTabWidget;

namespace velmora {

class TPaintPanel;

class TBackgroundWork;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The pages of PageControl1, and the side of the spot marker (also the base
    // of its drag Tag).
    static constexpr int kSrcPage = 0;
    static constexpr int kDstPage = 1;
    static constexpr int kMarkerSize = 49;

    // ---- components, named as in the form description ----------------------
    TStatusBar* StatusBar1;
    QTabWidget* PageControl1;
    QWidget* TabSheetSrc;
    QWidget* TabSheetDst;
    QWidget* TabSheetParams;
    TShape* Shape_SpotMarker;
    QScrollArea* ScrollBox1;
    TGroupBox* GroupBox_ZoomingOption;
    TGroupBox* GroupBox_SaveOption;

    TTrackBar* TrackBar_Length;
    TTrackBar* TrackBar_Density;
    TTrackBar* TrackBar_SpotRadius;
    TTrackBar* TrackBar_Chromatic;
    TTrackBar* TrackBar_Twist;
    TTrackBar* TrackBar_JpegQuality;

    TLabel* Label_Length;
    TLabel* Label_Length1;
    TLabel* Label_Length2;
    TLabel* Label_Length3;
    TLabel* Label_Density;
    TLabel* Label_Density1;
    TLabel* Label_Density2;
    TLabel* Label_Density3;
    TLabel* Label_Spot;
    TLabel* Label_Spot1;
    TLabel* Label_Spot2;
    TLabel* Label_Spot3;
    TLabel* Label_Chromatic;
    TLabel* Label_Chromatic1;
    TLabel* Label_Chromatic2;
    TLabel* Label_Chromatic3;
    TLabel* Label_Twist;
    TLabel* Label_Twist1;
    TLabel* Label_Twist2;
    TLabel* Label_Twist3;
    TLabel* Label_JpegQuality;
    TLabel* Label_JpegQuality1;
    TLabel* Label_JpegQuality2;
    TLabel* Label_JpegQuality3;

    // ActionList1, in list order.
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
    QList<TAction*> ActionList1;  // every action above, in list order

    // MainMenu1.
    QMenu* File1;
    QMenu* Edit1;
    QMenu* Make1;
    QMenu* AspectRatio1;
    QMenu* View;
    QMenu* Help1;
    QAction* EditSeparator;

    TColorDialog ColorDialogForView;

    // ---- start-up, settings, keys and resizing (MainWindow.cpp) ----------------
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // The Src panel's size changes from old to new: the marker keeps its place
    // on the picture (or stays centred without one).
    void FormCanResize(int oldWidth, int oldHeight, int newWidth, int newHeight);
    void FormResize();
    void CentreSpotMarker();
    void FitHiddenSrcPanel();
    QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const;
    bool IsExtendedMode() const;
    static bool IsJapaneseUI();
    void ActionFileExitExecute();
    void ActionHelpAboutExecute();

    void SetSettingsFileName(const QString& fileName) { FSettingsFileName = fileName; }
    QString SettingsFileName() const { return FSettingsFileName; }

    // ---- views (MainWindow.cpp) ---------------------------------------------------
    void SrcPanelPaint(TPaintPanel* sender);
    void DstPanelPaint(TPaintPanel* sender);
    void SrcPanelDblClick(TPaintPanel* sender);
    void DstPanelDblClick(TPaintPanel* sender);

    // ---- View menu (MainWindowView.cpp) ---------------------------------------
    int32_t CurrentViewMode() const;
    void CheckViewMode(int32_t code);
    QString ViewDialogTitle() const;
    void ActionViewExecute();
    void ActionViewBWExecute();
    void ActionViewVividExecute();
    void ActionViewMattariExecute();
    void ActionViewMiyabiExecute();
    void ActionViewSepiaExecute();
    void ActionViewUguisuExecute();
    void ActionViewColorishExecute();
    void ActionViewDeepRedExecute();
    void ActionViewDeepGreenExecute();
    void ActionViewDeepBlueExecute();
    void ActionViewDeepYellowExecute();
    void ActionViewDeep3ColorsExecute();
    void ActionViewAffectSrcExecute();
    void ActionViewSpotMarkerExecute();

    // ---- live preview (MainWindowPreview.cpp) -------------------------------------
    // The Src view shows the burst of a preview make for the current state,
    // rendered in the background; ActionViewLivePreview turns it on.
    TAction* ActionViewLivePreview = nullptr;
    void ActionViewLivePreviewExecute();
    bool LivePreviewOn() const;
    // Asks for the frame of the current picture, marker, sliders and crop
    // (nothing while off or during a make); an unchanged state asks nothing.
    void RequestLivePreview();
    // Stops the render in flight before a make, an open or a close.
    void StopLivePreview(bool keepFrame = true);
    // The picture was replaced or turned: its frames are gone.
    void LivePreviewSourceChanged();
    TLivePreview* LivePreview() const { return FLivePreview.get(); }

    // ---- colour-managed view (MainWindowColour.cpp) -------------------------------
    // The views show the picture converted from its ICC profile (sRGB without
    // one) to the display's; makes, saves and copies keep the picture's numbers.
    TAction* ActionViewColourManaged = nullptr;
    void ActionViewColourManagedExecute();
    bool ColourManagedViewOn() const;
    // The transform the views paint through for the picture held now.
    const TColourTransform& ViewTransform();
    // The display's profile (empty: sRGB), read from the X screen at start;
    // tests set another.
    const std::string& DisplayProfile() const { return FDisplayProfile; }
    void SetDisplayProfile(std::string profile);

    // ---- parameter labels, spot marker and crop drag (MainWindowView.cpp) ------
    void Label_LengthDblClick();
    void Label_Length1Click();
    void Label_Length2Click();
    void Label_Length3Click();
    void Label_DensityDblClick();
    void Label_Density1Click();
    void Label_Density2Click();
    void Label_Density3Click();
    void Label_SpotDblClick();
    void Label_Spot1Click();
    void Label_Spot2Click();
    void Label_Spot3Click();
    void Label_ChromaticDblClick();
    void Label_Chromatic1Click();
    void Label_Chromatic2Click();
    void Label_Chromatic3Click();
    void Label_Twist1Click();
    void Label_Twist2Click();
    void Label_Twist3Click();
    void Label_JpegQualityDblClick();
    void Label_JpegQuality1Click();
    void Label_JpegQuality2Click();
    void Label_JpegQuality3Click();
    void GroupBox_ZoomingOptionDblClick();

    void Shape_SpotMarkerMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Shape_SpotMarkerMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void Shape_SpotMarkerMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void SrcPanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void SrcPanelMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void SrcPanelMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    static bool IsLeftButtonDown();

    // ---- rotation (MainWindowView.cpp) ------------------------------------------
    void ActionRotateRExecute();
    void ActionRotateLExecute();

    // ---- state, for the other units of the window and for tests -----------
    TPaintPanel* SrcPanel() const { return FSrcPanel; }
    TPaintPanel* DstPanel() const { return FDstPanel; }
    TBitmap& SourceBitmap() { return FSourceBitmap; }
    TBitmap& ResultBitmap() { return FResultBitmap; }
    TSegmentStore& SegmentStream() { return FSegmentStream; }
    int32_t ViewMode() const { return FViewMode; }
    TPoint& Aspect() { return FAspect; }
    int32_t& CropShift() { return FCropShift; }
    int32_t CropShiftAtDragStart() const { return FCropShiftAtDragStart; }
    // The name of the handler the last action ran (checked by the wiring test).
    QString LastHandler() const { return FLastHandler; }

    // ---- intake, make, save and copy (MainWindowMake.cpp) -----------------------
    // Each runs in the background (TBackgroundWork) and shows its outcome when
    // it is over; one at a time, an open superseding an open.
    void ActionFileOpenExecute();
    // The files dropped on the window (local paths, in drop order).
    void OnDropFiles(const QStringList& fileNames);
    void ActionEditPasteExecute();
    void LoadPicture(const QString& path);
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
    TPoint SpotMarkerCentre() const;
    // The status bar's text for the result held: the last make's time and the
    // result's size as it is now (turned or not); empty without a result.
    void ShowMakeTiming();
    void ActionAspectOriginalExecute();
    void ActionFileSaveExecute();
    void ActionEditCopyExecute();

    // A make's progress, on the window's thread: status bar, box and caption.
    virtual void ShowProgress(int32_t rows, int32_t total);
    // The make is over: the caption is the program's name again.
    void RunEnded();

    // Save without the dialog: what Save does once the file name is chosen.
    void SaveResultTo(const QString& fileName);
    // The file names the open and save dialogs propose next.
    QString OpenFileName() const { return FOpenFileName; }
    QString SaveFileName() const { return FSaveFileName; }
    // A make runs; any background work runs.
    bool MakeUnderWay() const;
    bool WorkUnderWay() const;
    // ---- end of intake, make, save and copy ---------------------------------

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateComponents();
    void CreateParamsPage();
    void CreateActions();
    void CreateMenus();
    void ApplyExtendedMode();
    // The twist slider with its labels (extended mode only).
    void EnableTwist(bool enabled);
    void CreateLivePreview();
    void CreateColourManagedView();
    // Paints the newest frame for the Src view; false when the plain picture is to be painted.
    bool PaintLivePreview(TPaintPanel* sender, int32_t code);

    // Fields in the order of the design.
    TPaintPanel* FSrcPanel = nullptr;
    TPaintPanel* FDstPanel = nullptr;
    int32_t FCropShiftAtDragStart = 0;
    TBitmap FSourceBitmap;
    TBitmap FResultBitmap;
    // The result before the last one: the next make of the same size writes
    // into its memory instead of touching fresh pages. Freed with the result.
    TBitmap FSpareResult;
    TSegmentStore FSegmentStream;
    int32_t FViewMode = 0;
    TPoint FAspect;
    int32_t FCropShift = 0;

    QString FSettingsFileName;
    QString FLastHandler;
    bool FPlaced = false;

    // ---- intake, make, save and copy (MainWindowMake.cpp): private fields -------
    enum class TWorkKind { None, Open, Make, Save, Copy };
    void BeginWork(TWorkKind kind, const QString& comment = QString());
    void EndWork();
    void CancelWork();
    void AbandonOpen();
    void WorkFailed(std::exception_ptr error);
    void StartMake(int32_t size);
    void ShowMadeResult(TBitmap made, double seconds, bool cancelled);
    void ShowOpenedPicture(const QString& path, TLoadedPicture loaded);
    void ShowPastedPicture(TBitmap picture, bool keepStore);
    // A close during work stops it and waits for it to end.
    void closeEvent(QCloseEvent* event) override;
    bool CloseIfRequested();
    QString FOpenFileName;
    QString FSaveFileName;
    TWorkKind FWorkKind = TWorkKind::None;
    QString FWorkComment;                   // the box's text for the work under way
    std::optional<THourglass> FWaitCursor;  // while work runs
    bool FCloseRequested = false;
    double FMakeSeconds = 0;  // how long the last make took
    // During a make: the time of its first report, then of each caption
    // change; empty before the first report and after the run.
    std::optional<std::chrono::steady_clock::time_point> FLastCaption;
    // ---- end of intake, make, save and copy: private fields -----------------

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
    // Last: goes first, waiting for the job that reads the fields above.
    std::unique_ptr<TBackgroundWork> FWorker;
};

}  // namespace velmora
