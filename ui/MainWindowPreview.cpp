// The live preview of the main window: the Src view shows the burst as a
// preview make would make it now, rendered in the background and redrawn as
// each newer frame arrives.
#include <QCheckBox>
#include <QMetaObject>
#include <QTabWidget>

#include "MainWindow.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"
#include "zoom/LivePreview.h"
#include "zoom/MakePlan.h"

namespace velmora {

void TMainWindow::CreateLivePreview()
{
    // The renderer's thread reports a frame; the repaint happens on ours. A
    // report still queued when the window goes is dropped with it.
    FLivePreview = std::make_unique<TLivePreview>([this](uint64_t) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (LivePreviewOn()) FSrcPanel->update();
            },
            Qt::QueuedConnection);
    });
    // A slider moved by hand, by a label or by a double-click: the next frame.
    for (TSlider* bar : ZoomSliders()) connect(bar, &QSlider::valueChanged, this, [this] { RequestLivePreview(); });
    connect(FLinearLightBox, &QCheckBox::toggled, this, [this] { RequestLivePreview(); });
}

bool TMainWindow::LivePreviewOn() const { return ActionViewLivePreview && ActionViewLivePreview->isChecked(); }

void TMainWindow::OnViewLivePreview()
{
    if (LivePreviewOn())
        RequestLivePreview();
    else
        StopLivePreview(false);
    FSrcPanel->update();
}

void TMainWindow::RequestLivePreview()
{
    // A make has the cores to itself; the Src view asks again when it next paints.
    if (!LivePreviewOn() || !FLivePreview || MakeUnderWay() || FSourceBitmap.Empty()) return;
    FitHiddenSrcPanel();
    TPreviewRequest request;
    if (!PlanPreviewMake(FSourceBitmap.Width(), FSourceBitmap.Height(), FSrcPanel->ClientRect(), FAspect, FCropShift,
                         SpotMarkerCentre(), request.Make))
        return;
    // The renderer reads its own copy of the picture, taken once per picture.
    if (!FPreviewSource || FPreviewSourceBits != FSourceBitmap.Bits() ||
        FPreviewSource->Width() != FSourceBitmap.Width() || FPreviewSource->Height() != FSourceBitmap.Height()) {
        FPreviewSource = std::make_shared<const TBitmap>(FSourceBitmap);
        FPreviewSourceBits = FSourceBitmap.Bits();
    }
    request.Source = FPreviewSource;
    request.Settings = SlidersZoomSettings();
    request.Make.Profile = FSegmentStore.IccProfile();
    request.Make.Protect = ProtectMaskForMake();
    FLivePreview->Request(std::move(request));
}

void TMainWindow::StopLivePreview(bool keepFrame)
{
    if (FLivePreview) FLivePreview->Stop(keepFrame);
}

void TMainWindow::LivePreviewSourceChanged()
{
    FPreviewSource.reset();
    FPreviewSourceBits = nullptr;
    StopLivePreview(false);
    RequestLivePreview();
}

bool TMainWindow::PaintLivePreview(TPaintPanel* sender, int32_t code)
{
    if (!LivePreviewOn() || !FLivePreview) return false;
    RequestLivePreview();
    const TPreviewFrame frame = FLivePreview->Frame();
    // Only a frame of this picture and this crop aspect; until one comes the
    // plain picture shows. A frame of another size or spot stands in for the
    // newest until that one arrives.
    if (!frame.Bitmap || !FPreviewSource || frame.Request.Source != FPreviewSource ||
        frame.Request.Make.Aspect != FAspect)
        return false;
    TBitmap* canvas = sender->Bitmap();
    if (!canvas) return true;
    const TRect display = DisplayRectForMake(FSourceBitmap.Width(), FSourceBitmap.Height(), sender->ClientRect(),
                                             FAspect);
    PaintFrameView(*canvas, sender->GetUpdateRect(), display, *frame.Bitmap, code, FLookColour.Colour, ViewTransform());
    return true;
}

}  // namespace velmora
