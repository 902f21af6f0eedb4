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
    // During a drag a quick smaller frame at most every 100 ms, and only when
    // the exact one takes longer than a screen refresh or two: the exact frame
    // of where the drag stops is then seldom put off by one.
    FLivePreview->SetCoarsePolicy(25, 100);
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
    // While a picture opens, the one held is not what the Src view shows.
    if (!LivePreviewOn() || !FLivePreview || MakeUnderWay() || FSourceBitmap.Empty() || !FFirstView.Empty()) return;
    FitHiddenSrcPanel();
    TPreviewRequest request;
    if (!PlanPreviewMake(FSourceBitmap.Width(), FSourceBitmap.Height(), FSrcPanel->ClientRect(), FAspect, FCropShift,
                         SpotMarkerCentre(), request.Make))
        return;
    // The renderer reads its own copy of the picture, taken once per picture.
    if (!FPreviewSource || FPreviewSourceBits != FSourceBitmap.Bits() ||
        FPreviewSource->Width() != FSourceBitmap.Width() || FPreviewSource->Height() != FSourceBitmap.Height()) {
        // An open made it with the decode; otherwise here.
        const bool opened = FOpenedPreviewSource && FOpenedPreviewBits == FSourceBitmap.Bits() &&
                            FOpenedPreviewSource->Width() == FSourceBitmap.Width() &&
                            FOpenedPreviewSource->Height() == FSourceBitmap.Height();
        FPreviewSource = opened ? std::move(FOpenedPreviewSource) : std::make_shared<const TBitmap>(FSourceBitmap);
        FPreviewSourceBits = FSourceBitmap.Bits();
        FOpenedPreviewSource.reset();
    }
    request.Source = FPreviewSource;
    request.Settings = SlidersZoomSettings();
    request.Make.Profile = FSegmentStore.IccProfile();
    request.Make.Protect = ProtectMaskForMake();
    // The renderer makes the frame as the Src view shows it, look and colours
    // included, so that a new frame costs this thread only a copy.
    ViewTransform();  // brings the picture's profile up to date
    request.View.Code = ActionViewAffectSrc->isChecked() ? CurrentViewMode() : 0;
    request.View.Colour = FLookColour.Colour;
    request.View.SourceProfile = FViewSourceProfile;
    request.View.DisplayProfile = FDisplayProfile;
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
    const TColourTransform& transform = ViewTransform();
    const TPreviewView& made = frame.Request.View;
    if (made.Code == code && made.Colour == FLookColour.Colour && made.SourceProfile == FViewSourceProfile &&
        made.DisplayProfile == FDisplayProfile) {
        // The frame as shown was made with it: only a copy here.
        PaintFrameView(*canvas, sender->GetUpdateRect(), display, frame.Shown ? *frame.Shown : *frame.Bitmap, 0, 0);
        return true;
    }
    PaintFrameView(*canvas, sender->GetUpdateRect(), display, *frame.Bitmap, code, FLookColour.Colour, transform);
    return true;
}

}  // namespace velmora
