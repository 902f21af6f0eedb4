// The main window's View menu, the zooming-option box, the spot marker and crop
// drags, and the quarter turns.
#include <QApplication>
#include <QMenu>
#include <QTabWidget>

#include <algorithm>
#include <limits>

#include "Guards.h"
#include "LevelDialog.h"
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
    for (QAction* item : FViewMenu->actions()) {
        auto* action = dynamic_cast<TAction*>(item);
        if (action && action->GroupIndex() == 1 && action->isChecked()) return action->Tag();
    }
    return 0;
}

void TMainWindow::CheckViewMode(int32_t code)
{
    for (QAction* item : FViewMenu->actions()) {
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

void TMainWindow::ApplyLook()
{
    FViewMode = CurrentViewMode();
    if (FPages->currentIndex() == kSrcPage) FSrcPanel->update();
    if (FPages->currentIndex() == kDstPage) FDstPanel->update();
}

namespace {

// A tag is a look's base plus its level: 20537 splits into base 20000 and level 537.
int32_t BaseOf(int32_t tag) { return tag / 10000 * 10000; }
int32_t LevelOf(int32_t tag) { return tag % 10000; }

// How a look's stored level reads on the slider: as it is, or against it (9
// minus the level).
constexpr bool kAlong = false;
constexpr bool kAgainst = true;

}  // namespace

// Ten steps (0..9) for the extended looks and in extended mode; otherwise
// five, which land on the odd levels. A cancel puts the tick back on the look
// in force.
void TMainWindow::AskLookLevel(TAction* action, bool against, bool tenSteps)
{
    const auto toSlider = [against](int32_t level) { return against ? 9 - level : level; };
    const int32_t base = BaseOf(action->Tag());
    const int32_t shown = toSlider(LevelOf(action->Tag()));
    const QString title = ViewDialogTitle();
    const int answer = tenSteps ? ShowLevelDialog(title, action->text(), 9, shown)
                                : 2 * ShowLevelDialog(title, action->text(), 4, shown / 2) + 1;
    if (answer < 0) {
        CheckViewMode(FViewMode);
        return;
    }
    action->SetTag(base + toSlider(answer));
    ApplyLook();
}

void TMainWindow::OnViewBW() { AskLookLevel(ActionViewBW, kAgainst, IsExtendedMode()); }
void TMainWindow::OnViewSepia() { AskLookLevel(ActionViewSepia, kAgainst, IsExtendedMode()); }
void TMainWindow::OnViewUguisu() { AskLookLevel(ActionViewUguisu, kAgainst, IsExtendedMode()); }
void TMainWindow::OnViewVivid() { AskLookLevel(ActionViewVivid, kAlong, IsExtendedMode()); }
void TMainWindow::OnViewMattari() { AskLookLevel(ActionViewMattari, kAlong, true); }
void TMainWindow::OnViewMiyabi() { AskLookLevel(ActionViewMiyabi, kAlong, true); }
void TMainWindow::OnViewDeepRed() { AskLookLevel(ActionViewDeepRed, kAgainst, true); }
void TMainWindow::OnViewDeepGreen() { AskLookLevel(ActionViewDeepGreen, kAgainst, true); }
void TMainWindow::OnViewDeepBlue() { AskLookLevel(ActionViewDeepBlue, kAgainst, true); }
void TMainWindow::OnViewDeepYellow() { AskLookLevel(ActionViewDeepYellow, kAgainst, true); }

void TMainWindow::OnViewDeep3Colors()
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
    ApplyLook();
}

void TMainWindow::OnViewColorish()
{
    if (FLookColour.Ask(this))
        ApplyLook();
    else
        CheckViewMode(FViewMode);
}

void TMainWindow::OnViewAffectSrc()
{
    if (FPages->currentIndex() == kSrcPage) FSrcPanel->update();
}

void TMainWindow::OnViewSpotMarker() { FSpotMarker->setVisible(ActionViewSpotMarker->isChecked()); }

// ---- the zooming-option box ---------------------------------------------------

void TMainWindow::CentreZoomSliders()
{
    for (TSlider* bar : {FChromaticSlider, FDensitySlider, FLengthSlider, FSpotRadiusSlider})
        bar->SetPosition(bar->Middle());
}

// ---- spot marker drag ---------------------------------------------------------

void TMainWindow::OnMarkerPress(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    FSpotMarker->Tag = x + y * kMarkerSize;
}

void TMainWindow::OnMarkerDrag(Qt::KeyboardModifiers, int x, int y)
{
    const int tag = FSpotMarker->Tag;
    if (tag < 0) return;
    FSpotMarker->move(FSpotMarker->x() + x - tag % kMarkerSize, FSpotMarker->y() + y - tag / kMarkerSize);
    RequestLivePreview();  // at once, not when the marker's old place repaints
}

void TMainWindow::OnMarkerRelease(Qt::MouseButton, Qt::KeyboardModifiers, int, int) { FSpotMarker->Tag = -1; }

// ---- crop drag ----------------------------------------------------------------

bool TMainWindow::IsLeftButtonDown() { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

namespace {

// The crop window moves horizontally when the source is relatively wider
// than the aspect, vertically otherwise.
bool CropMovesHorizontally(const TBitmap& source, TPoint aspect)
{
    // Compares width / height with aspect X / Y by cross-multiplying, in 64 bits so the products
    // cannot overflow and no fraction is lost. A 1600 x 1000 source moves horizontally for 1:1
    // (1600 > 1000) but vertically for 16:9 (14400 < 16000).
    return int64_t(source.Width()) * aspect.Y > int64_t(source.Height()) * aspect.X;
}

}  // namespace

void TMainWindow::OnSrcPanelPress(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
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
        // On this axis the crop window spans the full source height, so source height over shown
        // height is the scale. With a 1000 pixel high source shown 500 high, 50 panel pixels of
        // travel add 100 to the shift. Multiplying before dividing keeps the precision, and 64
        // bits with saturation keep a far pointer from wrapping round.
        shift = SaturateToInt32((int64_t(x) - origin.X) * source.Height() / shown.Height() + startShift);
    } else {
        if (shown.Width() <= 0) return false;
        shift = SaturateToInt32((int64_t(y) - origin.Y) * source.Width() / shown.Width() + startShift);
    }
    return true;
}

void TMainWindow::OnSrcPanelMove(Qt::KeyboardModifiers, int x, int y)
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

void TMainWindow::OnSrcPanelRelease(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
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

void TMainWindow::RotatePictures(bool clockwise)
{
    {
        TWaitCursor hourglass;
        RotateBitmap(FSourceBitmap, clockwise);
        // The 16-bit picture turns in a 16-bit save's job, off this thread.
        if (FDeepSource) FDeepSourceTurns = (FDeepSourceTurns + (clockwise ? 1 : 3)) % 4;
        ProtectPictureTurned(clockwise);
        LivePreviewSourceChanged();
        FSrcPanel->repaint();
        RotateBitmap(FResultBitmap, clockwise);
        FDstPanel->repaint();
    }
    ShowMakeTiming();
    CentreSpotMarker();
    FPages->setCurrentIndex(kSrcPage);
    FSrcPanel->update();
}

// While a make runs, its workers read the result bitmap: turning it then would
// free memory under them.
void TMainWindow::OnRotateR()
{
    if (!WorkUnderWay()) RotatePictures(true);
}

void TMainWindow::OnRotateL()
{
    if (!WorkUnderWay()) RotatePictures(false);
}

}  // namespace velmora
