/*
 * Composes each panel repaint off screen and draws the source, result and preview views into it. A
 * paint event picks a bitmap, fills it with the background, lets the owner's OnPaint handler draw
 * through Bitmap() and GetUpdateRect(), XORs the marker outlines on top and copies the result to
 * the screen. The view functions at the end are what such a handler calls. They take client
 * coordinates, subtract the update rectangle's corner to reach canvas pixels, then scale the
 * picture, apply the look and convert to display colours, in that order. Mouse and size events are
 * passed on to the owner's handlers.
 */
#include "PaintPanel.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Controls.h"
#include "base/ScopeExit.h"
#include "geometry/FitGeometry.h"
#include "geometry/Resample.h"
#include "look/ViewFilter.h"
#include "zoom/MakePlan.h"

namespace velmora {

TPaintPanel::TPaintPanel(QWidget* parent) : QWidget(parent)
{
    // Tells Qt not to erase the panel first, so each paint has to cover its whole update rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

// QRgb carries alpha in its top byte; the mask drops it, so 0xFFF0F0F0 becomes 0x00F0F0F0.
uint32_t TPaintPanel::Color() const { return palette().color(QPalette::Window).rgb() & 0x00FFFFFFu; }

TBitmap TPaintPanel::PaintArea(const TRect& update)
{
    TBitmap bitmap;
    PaintAreaInto(bitmap, update);
    return bitmap;
}

void TPaintPanel::PaintAreaInto(TBitmap& bitmap, const TRect& update)
{
    // An empty update leaves an empty bitmap and never reaches OnPaint; paintEvent then has
    // nothing to blit.
    if (update.IsEmpty()) {
        bitmap.Clear();
        return;
    }
    // The pixels are undefined after this, so the fill has to come before OnPaint, which may draw
    // only part of the area or nothing.
    bitmap.SetSizeUninitialized(update.Width(), update.Height());
    bitmap.Fill(Color());

    FBitmap = &bitmap;
    // Runs on every way out, also when OnPaint throws, so Bitmap() never keeps pointing at a
    // bitmap that is gone.
    const TScopeExit scope([this] { FBitmap = nullptr; });
    FUpdateRect = update;
    if (OnPaint) OnPaint(this);

    for (QObject* child : children()) {
        auto* shape = dynamic_cast<TSpotMarker*>(child);
        // isHidden() is true only for a marker that was itself hidden, so one on a panel not
        // currently on screen is still drawn.
        if (!shape || shape->isHidden()) continue;
        const QRect g = shape->geometry();
        const TRect bounds = OffsetRect(TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()},
                                        -update.Left, -update.Top);
        DrawXorEllipse(bitmap, bounds, shape->PenWidth, shape->PenDotted, shape->PenXor);
    }
}

void TPaintPanel::paintEvent(QPaintEvent* event)
{
    const QRect r = event->rect();
    // Right and bottom are exclusive here, whereas QRect::right() is left + width - 1; hence the
    // sums.
    const TRect update{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    TBitmap partial;
    // Partial repaints get a bitmap of their own, so a small one doesn't resize the memory kept
    // for whole-panel frames.
    TBitmap& bitmap = update == ClientRect() ? FWholePanel : partial;
    try {
        PaintAreaInto(bitmap, update);
    } catch (...) {
        // The frame is lost: the screen keeps what it showed. A message box from
        // inside a paint would only provoke the next paint.
        return;
    }
    if (bitmap.Empty()) return;
    // The image wraps the bitmap's memory without copying it, so the bitmap has to outlive it.
    // Rows are taken as top-down with no padding, 4 bytes a pixel.
    const QImage image(reinterpret_cast<const uchar*>(bitmap.ScanLine(0)), bitmap.Width(), bitmap.Height(),
                       qsizetype(bitmap.Width()) * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(r.topLeft(), image);
}

void TPaintPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event->modifiers(), p.x(), p.y());
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // As on the desktop this design comes from: the double-click event, then
    // the press that came with it.
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
    mousePressEvent(event);
}

void TPaintPanel::ResizeNow(QSize size)
{
    if (this->size() == size) return;
    const QSize before = this->size();
    resize(size);  // a visible panel reports it from resizeEvent
    if (isVisible()) return;
    // The deferred event that comes when the panel shows then finds nothing new.
    const QSize oldSize = FReportedSize.isValid() ? FReportedSize : before;
    // Recorded before the report, so the later deferred event passes this size as both old and
    // new: after a hidden change from 300x200 to 400x300 it reports 400x300 twice.
    FReportedSize = size;
    if (OnResize) OnResize(oldSize, size);
}

void TPaintPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A panel resized while hidden gets one deferred event without its old
    // size; the size of the last event stands in for it.
    const QSize oldSize = FReportedSize.isValid() ? FReportedSize : event->oldSize();
    FReportedSize = event->size();
    if (OnResize) OnResize(oldSize, event->size());
}

void DrawXorEllipse(TBitmap& bitmap, const TRect& bounds, int penWidth, bool dotted, uint32_t xorWord)
{
    if (bounds.IsEmpty() || penWidth <= 0) return;
    // Clipping limits only the pixels visited; the ellipse itself is still computed from the full
    // bounds.
    const TRect area = IntersectRect(bounds, TRect{0, 0, bitmap.Width(), bitmap.Height()});
    if (area.IsEmpty()) return;

    // Pixel centres are tested against the ellipse in coordinates scaled to a
    // unit circle; the band is penWidth pixels of the smaller radius wide.
    const double a = bounds.Width() / 2.0;
    const double b = bounds.Height() / 2.0;
    const double cx = bounds.Left + a;
    const double cy = bounds.Top + b;
    // For bounds of 40x20 and a pen of 2, a = 20 and b = 10, so inner = 1 - 2/10 = 0.8. The band
    // is then 2 pixels thick at top and bottom but 4 at the sides. A pen as wide as the smaller
    // radius gives 0 and fills the ellipse.
    const double inner = std::max(0.0, 1.0 - double(penWidth) / std::min(a, b));
    // Dots of about three pixels along the middle of the band, a whole number
    // of dot pairs round the ellipse so no two dots run together.
    const double middleRadius = std::min(a, b) - penWidth / 2.0;
    // With the same 40x20 bounds the middle radius is 9, and 2 * pi * 9 / 6 = 9.4 rounds to 9
    // pairs, that is 18 segments.
    const int pairs = std::max(1, int(std::lround(2 * std::numbers::pi * std::max(1.0, middleRadius) / 6.0)));

    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint32_t* row = bitmap.ScanLine(y);
        const double dy = (y + 0.5 - cy) / b;
        for (int32_t x = area.Left; x < area.Right; ++x) {
            const double dx = (x + 0.5 - cx) / a;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= 1.0 || d2 < inner * inner) continue;
            if (dotted) {
                const double turn = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);  // 0..1
                // atan2 can return exactly pi, which makes turn 1.0 and the index 2 * pairs; the
                // min folds it into the last segment. Even segments are drawn and odd ones
                // skipped, so the last is a gap before segment 0.
                const int segment = std::min(2 * pairs - 1, int(turn * 2 * pairs));
                if (segment % 2) continue;
            }
            row[x] ^= xorWord;
        }
    }
}

void PaintWholeView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& picture, int32_t code,
                    uint32_t colour, const TColourTransform& view)
{
    const TRect fitted = FitBitmapRect(client, picture);
    const TRect visible = IntersectRect(fitted, update);
    if (picture.Empty() || fitted.IsEmpty()) return;
    const TRect shown = OffsetRect(visible, -update.Left, -update.Top);
    // The whole fitted rectangle is passed, not just its visible part, so a partial repaint scales
    // the picture exactly as a full one does.
    StretchDraw(canvas, OffsetRect(fitted, -update.Left, -update.Top), picture);
    MakeViewBitmapRect(&canvas, shown, code, colour);
    view.ApplyRect(canvas, shown);
}

void PaintCropView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& picture, TPoint aspect,
                   int32_t cropShift, int32_t code, uint32_t colour, const TColourTransform& view)
{
    const TRect fitted = FitRect(client, aspect.X, aspect.Y);
    const TRect visible = IntersectRect(fitted, update);
    // The place of the whole picture at the crop's scale, which can reach beyond the crop window;
    // the draw below is clipped to fitted.
    const TRect dest = CropFitRect(client, &picture, aspect, cropShift);
    const TRect shown = OffsetRect(visible, -update.Left, -update.Top);
    const bool drawn = !picture.Empty() && !dest.IsEmpty() && !visible.IsEmpty();
    if (drawn)
        StretchDraw(canvas, OffsetRect(dest, -update.Left, -update.Top), picture,
                    OffsetRect(fitted, -update.Left, -update.Top));
    if (code != 0) MakeViewBitmapRect(&canvas, shown, code, colour);
    // The look also tints an empty crop window; the display's colours are for the picture.
    if (drawn) view.ApplyRect(canvas, shown);
}

// PaintLivePreview passes code 0 and the default view for a frame already made with the current
// look and profiles, as applying them here again would change the colours twice.
void PaintFrameView(TBitmap& canvas, const TRect& update, const TRect& display, const TBitmap& frame, int32_t code,
                    uint32_t colour, const TColourTransform& view)
{
    const TRect visible = IntersectRect(display, update);
    if (frame.Empty() || visible.IsEmpty()) return;
    const TRect place = OffsetRect(display, -update.Left, -update.Top);
    StretchDraw(canvas, place, frame, place);
    const TRect shown = OffsetRect(visible, -update.Left, -update.Top);
    if (code != 0) MakeViewBitmapRect(&canvas, shown, code, colour);
    view.ApplyRect(canvas, shown);
}

void PaintFirstView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& reduced, TPoint fullSize,
                    TPoint aspect, int32_t cropShift, int32_t code, uint32_t colour, const TColourTransform& view)
{
    if (reduced.Empty() || fullSize.X <= 0 || fullSize.Y <= 0) return;
    // Placed by the full size, not the reduced one, whose rounded proportions could shift the
    // edges by a pixel.
    const TRect display = DisplayRectForMake(fullSize.X, fullSize.Y, client, aspect);
    const TRect visible = IntersectRect(display, update);
    if (visible.IsEmpty()) return;
    // The crop window of the whole picture, in the reduced one's pixels.
    TRect window{0, 0, reduced.Width(), reduced.Height()};
    if (AspectInForce(aspect)) {
        const TRect crop = GetCropRect(fullSize.X, fullSize.Y, aspect, cropShift);
        if (crop.IsEmpty()) return;
        // Scales full-size coordinates down, with a 64-bit product against overflow: at 6000
        // pixels reduced to 1500, a crop from 1000 to 5000 becomes 250 to 1250. A crop from 1001
        // to 1003 would give 250 to 250, so the window below is kept at least one pixel wide and
        // high.
        const auto across = [&](int32_t x) { return int32_t(int64_t(x) * reduced.Width() / fullSize.X); };
        const auto down = [&](int32_t y) { return int32_t(int64_t(y) * reduced.Height() / fullSize.Y); };
        window = TRect{across(crop.Left), down(crop.Top), std::max(across(crop.Right), across(crop.Left) + 1),
                       std::max(down(crop.Bottom), down(crop.Top) + 1)};
        window = IntersectRect(window, TRect{0, 0, reduced.Width(), reduced.Height()});
    }
    const TRect shown = OffsetRect(visible, -update.Left, -update.Top);
    StretchDrawWindow(canvas, OffsetRect(display, -update.Left, -update.Top), reduced, window, shown);
    if (code != 0) MakeViewBitmapRect(&canvas, shown, code, colour);
    view.ApplyRect(canvas, shown);
}

QString SizeMessage(const TBitmap& picture)
{
    // A free function has no tr(), so the translation context is named explicitly; changing it or
    // the text loses the existing translations.
    return QCoreApplication::translate("velmora::TPaintPanel", "Width = %1\r\nHeight = %2")
        .arg(picture.Width())
        .arg(picture.Height());
}

}  // namespace velmora
