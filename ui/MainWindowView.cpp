// The main window's View menu, the parameter labels, the spot marker and crop
// drags, and the quarter turns.
#include <QApplication>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <limits>

#include "Guards.h"
#include "InputLevelUnit.h"
#include "MainWindow.h"
#include "PaintPanel.h"
#include "base/Saturate.h"
#include "geometry/FitGeometry.h"
#include "geometry/RotateBitmap.h"
#include "zoom/MakePlan.h"

namespace velmora {

// ---- View menu ------------------------------------------------------------

int32_t TMainWindow::CurrentViewMode() const
{
    for (QAction* item : View->actions()) {
        auto* action = dynamic_cast<TAction*>(item);
        if (action && action->GroupIndex() == 1 && action->isChecked()) return action->Tag();
    }
    return 0;
}

void TMainWindow::CheckViewMode(int32_t code)
{
    for (QAction* item : View->actions()) {
        auto* action = dynamic_cast<TAction*>(item);
        if (!action || action->GroupIndex() != 1) continue;
        if (code < 1000) {
            if (action->Tag() == code) {
                action->setChecked(true);
                return;
            }
        } else if (action->Tag() / 1000 == code / 1000) {
            action->setChecked(true);
            action->SetTag(code);
            return;
        }
    }
}

// "表示" for the window's own texts, "View" in English.
QString TMainWindow::ViewDialogTitle() const { return tr("表示"); }

void TMainWindow::ActionViewExecute()
{
    FViewMode = CurrentViewMode();
    if (PageControl1->currentIndex() == kSrcPage) FSrcPanel->update();
    if (PageControl1->currentIndex() == kDstPage) FDstPanel->update();
}

namespace {

int32_t BaseOf(int32_t tag) { return tag / 10000 * 10000; }
int32_t LevelOf(int32_t tag) { return tag % 10000; }

// How a look's stored level reads on the slider: as it is, or against it (9
// minus the level).
enum class TLevelSense { Along, Against };

// The level question of a one-level look. Ten steps (0..9) for the extended
// looks and in extended mode; otherwise five, which land on the odd levels.
// A cancel puts the tick back on the look in force.
void AskLookLevel(TMainWindow& form, TAction* action, TLevelSense sense, bool tenSteps)
{
    const auto toSlider = [sense](int32_t level) { return sense == TLevelSense::Against ? 9 - level : level; };
    const int32_t base = BaseOf(action->Tag());
    const int32_t shown = toSlider(LevelOf(action->Tag()));
    const QString title = form.ViewDialogTitle();
    const int answer = tenSteps ? ShowLevelDialog(title, action->text(), 9, shown)
                                : 2 * ShowLevelDialog(title, action->text(), 4, shown / 2) + 1;
    if (answer < 0) {
        form.CheckViewMode(form.ViewMode());
        return;
    }
    action->SetTag(base + toSlider(answer));
    form.ActionViewExecute();
}

}  // namespace

void TMainWindow::ActionViewBWExecute() { AskLookLevel(*this, ActionViewBW, TLevelSense::Against, IsExtendedMode()); }
void TMainWindow::ActionViewSepiaExecute()
{
    AskLookLevel(*this, ActionViewSepia, TLevelSense::Against, IsExtendedMode());
}
void TMainWindow::ActionViewUguisuExecute()
{
    AskLookLevel(*this, ActionViewUguisu, TLevelSense::Against, IsExtendedMode());
}
void TMainWindow::ActionViewVividExecute()
{
    AskLookLevel(*this, ActionViewVivid, TLevelSense::Along, IsExtendedMode());
}
void TMainWindow::ActionViewMattariExecute() { AskLookLevel(*this, ActionViewMattari, TLevelSense::Along, true); }
void TMainWindow::ActionViewMiyabiExecute() { AskLookLevel(*this, ActionViewMiyabi, TLevelSense::Along, true); }
void TMainWindow::ActionViewDeepRedExecute() { AskLookLevel(*this, ActionViewDeepRed, TLevelSense::Against, true); }
void TMainWindow::ActionViewDeepGreenExecute() { AskLookLevel(*this, ActionViewDeepGreen, TLevelSense::Against, true); }
void TMainWindow::ActionViewDeepBlueExecute() { AskLookLevel(*this, ActionViewDeepBlue, TLevelSense::Against, true); }
void TMainWindow::ActionViewDeepYellowExecute()
{
    AskLookLevel(*this, ActionViewDeepYellow, TLevelSense::Against, true);
}

void TMainWindow::ActionViewDeep3ColorsExecute()
{
    const int32_t base = BaseOf(ActionViewDeep3Colors->Tag());
    const int32_t level = LevelOf(ActionViewDeep3Colors->Tag());
    const QString title = ViewDialogTitle();
    const int r = ShowLevelDialog(title, tr("Depth of Red"), 9, level % 10);
    if (r < 0) return CheckViewMode(FViewMode);
    const int g = ShowLevelDialog(title, tr("Depth of Green"), 9, level / 10 % 10);
    if (g < 0) return CheckViewMode(FViewMode);
    const int b = ShowLevelDialog(title, tr("Depth of Blue"), 9, level / 100 % 10);
    if (b < 0) return CheckViewMode(FViewMode);
    ActionViewDeep3Colors->SetTag(base + 100 * b + 10 * g + r);
    ActionViewExecute();
}

void TMainWindow::ActionViewColorishExecute()
{
    if (ColorDialogForView.Execute(this))
        ActionViewExecute();
    else
        CheckViewMode(FViewMode);
}

void TMainWindow::ActionViewAffectSrcExecute()
{
    if (PageControl1->currentIndex() == kSrcPage) FSrcPanel->update();
}

void TMainWindow::ActionViewSpotMarkerExecute() { Shape_SpotMarker->setVisible(ActionViewSpotMarker->isChecked()); }

// ---- parameter labels -------------------------------------------------------

void TMainWindow::Label_LengthDblClick() { TrackBar_Length->SetPosition(TrackBar_Length->Middle()); }
void TMainWindow::Label_Length1Click() { TrackBar_Length->SetPosition(TrackBar_Length->Min()); }
void TMainWindow::Label_Length2Click() { TrackBar_Length->SetPosition(TrackBar_Length->Middle()); }
void TMainWindow::Label_Length3Click() { TrackBar_Length->SetPosition(TrackBar_Length->Max()); }
void TMainWindow::Label_DensityDblClick() { TrackBar_Density->SetPosition(TrackBar_Density->Middle()); }
void TMainWindow::Label_Density1Click() { TrackBar_Density->SetPosition(TrackBar_Density->Min()); }
void TMainWindow::Label_Density2Click() { TrackBar_Density->SetPosition(TrackBar_Density->Middle()); }
void TMainWindow::Label_Density3Click() { TrackBar_Density->SetPosition(TrackBar_Density->Max()); }
void TMainWindow::Label_SpotDblClick() { TrackBar_SpotRadius->SetPosition(TrackBar_SpotRadius->Middle()); }
void TMainWindow::Label_Spot1Click() { TrackBar_SpotRadius->SetPosition(TrackBar_SpotRadius->Min()); }
void TMainWindow::Label_Spot2Click() { TrackBar_SpotRadius->SetPosition(TrackBar_SpotRadius->Middle()); }
void TMainWindow::Label_Spot3Click() { TrackBar_SpotRadius->SetPosition(TrackBar_SpotRadius->Max()); }
void TMainWindow::Label_ChromaticDblClick() { TrackBar_Chromatic->SetPosition(TrackBar_Chromatic->Middle()); }
void TMainWindow::Label_Chromatic1Click() { TrackBar_Chromatic->SetPosition(TrackBar_Chromatic->Min()); }
void TMainWindow::Label_Chromatic2Click() { TrackBar_Chromatic->SetPosition(TrackBar_Chromatic->Middle()); }
void TMainWindow::Label_Chromatic3Click() { TrackBar_Chromatic->SetPosition(TrackBar_Chromatic->Max()); }
void TMainWindow::Label_Twist1Click() { TrackBar_Twist->SetPosition(TrackBar_Twist->Min()); }
void TMainWindow::Label_Twist2Click() { TrackBar_Twist->SetPosition(TrackBar_Twist->Middle()); }
void TMainWindow::Label_Twist3Click() { TrackBar_Twist->SetPosition(TrackBar_Twist->Max()); }
void TMainWindow::Label_JpegQualityDblClick() { TrackBar_JpegQuality->SetPosition(TrackBar_JpegQuality->Middle()); }
void TMainWindow::Label_JpegQuality1Click() { TrackBar_JpegQuality->SetPosition(TrackBar_JpegQuality->Min()); }
void TMainWindow::Label_JpegQuality2Click() { TrackBar_JpegQuality->SetPosition(TrackBar_JpegQuality->Middle()); }
void TMainWindow::Label_JpegQuality3Click() { TrackBar_JpegQuality->SetPosition(TrackBar_JpegQuality->Max()); }

void TMainWindow::GroupBox_ZoomingOptionDblClick()
{
    for (TTrackBar* bar : {TrackBar_Chromatic, TrackBar_Density, TrackBar_Length, TrackBar_SpotRadius})
        bar->SetPosition(bar->Middle());
}

// ---- spot marker drag ---------------------------------------------------------

void TMainWindow::Shape_SpotMarkerMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    Shape_SpotMarker->Tag = x + y * kMarkerSize;
}

void TMainWindow::Shape_SpotMarkerMouseMove(Qt::KeyboardModifiers, int x, int y)
{
    const int tag = Shape_SpotMarker->Tag;
    if (tag < 0) return;
    Shape_SpotMarker->move(Shape_SpotMarker->x() + x - tag % kMarkerSize,
                           Shape_SpotMarker->y() + y - tag / kMarkerSize);
    RequestLivePreview();  // at once, not when the marker's old place repaints
}

void TMainWindow::Shape_SpotMarkerMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    Shape_SpotMarker->Tag = -1;
}

// ---- crop drag ----------------------------------------------------------------

bool TMainWindow::IsLeftButtonDown() { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

namespace {

// The crop window moves horizontally when the source is relatively wider
// than the aspect, vertically otherwise.
bool CropMovesHorizontally(const TBitmap& source, TPoint aspect)
{
    return int64_t(source.Width()) * aspect.Y > int64_t(source.Height()) * aspect.X;
}

}  // namespace

void TMainWindow::SrcPanelMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    if (AspectInForce(FAspect)) {
        FSrcPanel->DragOrigin = TPoint{x, y};
        FSrcPanel->Dragging = true;
        FCropShiftAtDragStart = FCropShift;
    }
    if (!IsLeftButtonDown()) {
        FSrcPanel->Dragging = false;
        FCropShift = FCropShiftAtDragStart;
    }
}

// The shift for the pointer at (x, y): its travel from the press point scaled
// from panel pixels to source pixels, added to the shift at the drag's start.
// False when the crop window has no place on the panel.
static bool DraggedCropShift(const TBitmap& source, TPoint aspect, const TRect& client, TPoint origin, int x, int y,
                             int32_t startShift, int32_t& shift)
{
    const TRect shown = FitAspectRect(client, aspect);
    if (CropMovesHorizontally(source, aspect)) {
        if (shown.Height() <= 0) return false;
        shift = SaturateToInt32((int64_t(x) - origin.X) * source.Height() / shown.Height() + startShift);
    } else {
        if (shown.Width() <= 0) return false;
        shift = SaturateToInt32((int64_t(y) - origin.Y) * source.Width() / shown.Width() + startShift);
    }
    return true;
}

void TMainWindow::SrcPanelMouseMove(Qt::KeyboardModifiers, int x, int y)
{
    if (!FSrcPanel->Dragging) return;
    if (!IsLeftButtonDown()) {
        // The button went up where the panel did not see it.
        FSrcPanel->Dragging = false;
        FSrcPanel->update();
        return;
    }
    DraggedCropShift(FSourceBitmap, FAspect, FSrcPanel->ClientRect(), FSrcPanel->DragOrigin, x, y,
                     FCropShiftAtDragStart, FCropShift);
    FSrcPanel->update();
}

void TMainWindow::SrcPanelMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    if (!FSrcPanel->Dragging) return;
    FSrcPanel->Dragging = false;
    if (AspectInForce(FAspect) && DraggedCropShift(FSourceBitmap, FAspect, FSrcPanel->ClientRect(),
                                                   FSrcPanel->DragOrigin, x, y, FCropShiftAtDragStart, FCropShift)) {
        // Half the free margin on the moving axis, rounded up.
        const int64_t w = FSourceBitmap.Width();
        const int64_t h = FSourceBitmap.Height();
        const int64_t limit = CropMovesHorizontally(FSourceBitmap, FAspect) ? (w - h * FAspect.X / FAspect.Y + 1) / 2
                                                                            : (h - w * FAspect.Y / FAspect.X + 1) / 2;
        if (FCropShift < -limit) FCropShift = SaturateToInt32(-limit);
        if (FCropShift > limit) FCropShift = SaturateToInt32(limit);
    }
    FSrcPanel->update();
}

// ---- quarter turns ------------------------------------------------------------

static void RotatePictures(TMainWindow& form, bool clockwise)
{
    {
        THourglass hourglass;
        RotateBitmap(form.SourceBitmap(), clockwise);
        form.LivePreviewSourceChanged();
        form.SrcPanel()->repaint();
        RotateBitmap(form.ResultBitmap(), clockwise);
        form.DstPanel()->repaint();
    }
    form.ShowMakeTiming();
    form.CentreSpotMarker();
    form.PageControl1->setCurrentIndex(TMainWindow::kSrcPage);
    form.SrcPanel()->update();
}

// While a make runs, its workers read the result bitmap: turning it then would
// free memory under them.
void TMainWindow::ActionRotateRExecute()
{
    if (!WorkUnderWay()) RotatePictures(*this, true);
}

void TMainWindow::ActionRotateLExecute()
{
    if (!WorkUnderWay()) RotatePictures(*this, false);
}

}  // namespace velmora
