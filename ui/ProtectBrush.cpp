/*
 * Lets the user paint a protect mask over the source picture shown on a panel, and draws that mask
 * and the brush outline back onto the panel. Mouse events caught by the event filter become panel
 * points, which are mapped through the picture's current place into mask pixels and filled as
 * capsules, one per stretch of the drag. While a stroke runs, only the working mask changes. When
 * it ends, the mask is copied into an immutable shared snapshot and a live preview is requested.
 * The panel's painting passes through PaintOver, which relies on the mask having exactly the
 * source's size.
 */
#include "ProtectBrush.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "MainWindow.h"
#include "PaintPanel.h"
#include "geometry/FitGeometry.h"
#include "zoom/MakePlan.h"

namespace velmora {

namespace {

constexpr int kMinBrush = 2;
constexpr int kMaxBrush = 400;
constexpr int kDefaultBrush = 40;
constexpr uint32_t kTint = 0xFF2090;  // the overlay's colour, 0x00RRGGBB
// The overlay's strength at a fully protected pixel, in 256ths.
constexpr int kTintShare = 115;

// [lo, hi] widened to hold [a, b]; an empty one (lo > hi) becomes [a, b].
void Widen(double& lo, double& hi, double a, double b)
{
    // Clip reports "no x fits" as from > to, so an empty stretch must leave the hull untouched.
    if (a > b) return;
    lo = std::min(lo, a);
    hi = std::max(hi, b);
}

// The x with lo <= c0 + c1 x <= hi, intersected into [from, to].
void Clip(double& from, double& to, double c0, double c1, double lo, double hi)
{
    // The expression does not depend on x here, so the limits hold either everywhere or nowhere.
    // The pair 1, 0 marks the empty result, and it stays empty through later calls because from
    // can only grow and to can only shrink.
    if (c1 == 0) {
        if (c0 < lo || c0 > hi) from = 1, to = 0;
        return;
    }
    // A negative c1 reverses the inequality, which makes a the larger bound; the swap restores the
    // order.
    double a = (lo - c0) / c1, b = (hi - c0) / c1;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

}  // namespace

TRect SourcePlaceOnPanel(const TBitmap& source, const TRect& client, TPoint aspect, int32_t cropShift)
{
    if (AspectInForce(aspect)) return CropFitRect(client, &source, aspect, cropShift);
    return FitBitmapRect(client, source);
}

void PaintMaskCapsule(TProtectMask& mask, double ax, double ay, double bx, double by, double r, uint8_t value)
{
    // Written as !(r > 0) so that a NaN radius is turned away along with zero and negative ones.
    if (mask.Empty() || !(r > 0)) return;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double length = std::sqrt(length2);
    const int32_t y0 = std::max<int32_t>(0, int32_t(std::floor(std::min(ay, by) - r)));
    const int32_t y1 = std::min<int32_t>(mask.Height() - 1, int32_t(std::ceil(std::max(ay, by) + r)));
    for (int32_t y = y0; y <= y1; ++y) {
        // Pixels are judged by their centres, which lie half a pixel in from their top-left
        // corners.
        const double yc = y + 0.5;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            // Half the disc's chord on this row, squared; a negative value means the row passes
            // the disc by.
            const double h2 = r * r - (yc - cy) * (yc - cy);
            if (h2 >= 0) Widen(lo, hi, cx - std::sqrt(h2), cx + std::sqrt(h2));
        }
        if (length2 > 0) {
            // Along the segment 0..length2, across it within r length.
            double from = -std::numeric_limits<double>::infinity(), to = -from;
            // The dot product of (x - ax, yc - ay) with the segment's direction, written as c0 +
            // c1 x. Keeping it within 0..length2 keeps the point between the two ends.
            Clip(from, to, (yc - ay) * dy - ax * dx, dx, 0, length2);
            // The cross product with the same direction is the distance from the line times
            // length, so the limit is r * length and no division by length is needed.
            Clip(from, to, -ax * dy - (yc - ay) * dx, dy, -r * length, r * length);
            // A capsule is convex, so a row meets it in one unbroken stretch. The hull of the two
            // discs' chords and the band between them is therefore exact and fills no gap by
            // mistake.
            Widen(lo, hi, from, to);
        }
        if (lo > hi) continue;
        // Rounds inwards to the pixels whose centres lie in [lo, hi]. For a dot at (5, 5) with r =
        // 2, row 4 has its centre at 4.5 and h2 = 3.75, giving about 3.06..6.94, so pixels 3 to 6
        // are written.
        const int32_t x0 = std::max<int32_t>(0, int32_t(std::ceil(lo - 0.5)));
        const int32_t x1 = std::min<int32_t>(mask.Width() - 1, int32_t(std::floor(hi - 0.5)));
        if (x0 <= x1) std::memset(mask.Row(y) + x0, value, std::size_t(x1 - x0 + 1));
    }
}

void PaintMaskOverlay(TBitmap& canvas, const TRect& update, const TRect& place, const TRect& clip,
                      const TProtectMask& mask)
{
    // An empty place would also make the divisions by pw and ph below divide by zero.
    if (mask.Empty() || place.IsEmpty()) return;
    const TRect visible = IntersectRect(IntersectRect(place, update), clip);
    if (visible.IsEmpty()) return;
    const int64_t pw = place.Width(), ph = place.Height();
    for (int32_t py = visible.Top; py < visible.Bottom; ++py) {
        // Takes the nearest mask row by rounding down. As py lies inside place, the offset is at
        // most ph - 1 and the result stays below the mask's height: offset 199 of 200 on a mask
        // 1000 high gives row 995. The 64-bit product leaves room for large pictures.
        const int32_t my = int32_t((int64_t(py) - place.Top) * mask.Height() / ph);
        const uint8_t* row = mask.Row(my);
        // Shifted back by update.Left so that out can be indexed by panel x, like the mask lookup.
        uint32_t* out = canvas.ScanLine(py - update.Top) - update.Left;
        for (int32_t px = visible.Left; px < visible.Right; ++px) {
            const int m = row[(int64_t(px) - place.Left) * mask.Width() / pw];
            if (m == 0) continue;
            // A mask value of 255 gives 115, 128 gives 57, and 1 rounds down to 0.
            const int share = m * kTintShare / 255;
            const uint32_t p = out[px];
            // The weights add up to 256 and the 128 rounds to nearest, so a channel cannot leave
            // 0..255: 0 mixed towards 255 at share 115 gives 115, and 255 with 255 stays 255.
            const auto mix = [share](int a, int b) { return (a * (256 - share) + b * share + 128) >> 8; };
            out[px] = (p & 0xFF000000u) | RgbWord(mix(RedOf(p), RedOf(kTint)), mix(GreenOf(p), GreenOf(kTint)),
                                                  mix(BlueOf(p), BlueOf(kTint)));
        }
    }
}

TProtectBrush::TProtectBrush(TMainWindow& window) : QObject(&window), FWindow(window)
{
    TPaintPanel* panel = FWindow.FSrcPanel;
    // The filter stays installed for good; eventFilter looks at FActive and lets events through
    // while the tool is off.
    panel->installEventFilter(this);

    // The bar sits over the panel's top-left corner while the tool is on, so
    // the panel (and the picture's place on it) keeps its size.
    FBar = new QWidget(panel);
    FBar->setObjectName(QStringLiteral("ProtectBrushBar"));
    FBar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(FBar);
    layout->setContentsMargins(6, 3, 6, 3);
    auto* caption = new QLabel(tr("ブラシの大きさ"), FBar);
    FSize = new QSlider(Qt::Horizontal, FBar);
    FSize->setObjectName(QStringLiteral("ProtectBrushSize"));
    FSize->setAccessibleName(tr("ブラシの大きさ"));
    FSize->setRange(kMinBrush, kMaxBrush);
    FSize->setValue(kDefaultBrush);
    FSize->setFixedWidth(140);
    FSizeLabel = new QLabel(FBar);
    FSizeLabel->setObjectName(QStringLiteral("ProtectBrushSizeLabel"));
    // Reserves three digits, enough for kMaxBrush, so the label's minimum width does not depend on
    // the number shown.
    FSizeLabel->setMinimumWidth(QFontMetrics(FSizeLabel->font()).horizontalAdvance(QStringLiteral("000 px")));
    layout->addWidget(caption);
    layout->addWidget(FSize);
    layout->addWidget(FSizeLabel);
    const auto showSize = [this] { FSizeLabel->setText(tr("%1 px").arg(FSize->value())); };
    // The slider got its value before the signal was connected, so the first text has to be set by
    // hand.
    showSize();
    connect(FSize, &QSlider::valueChanged, this, [this, showSize] {
        showSize();
        UpdateCursor(FCursor);
    });
    FBar->adjustSize();
    FBar->move(4, 4);
    FBar->hide();
}

TProtectBrush::~TProtectBrush() = default;

void TProtectBrush::SetActive(bool active)
{
    FActive = active;
    FStrokeAt.reset();
    FBar->setVisible(active);
    if (active) FBar->raise();
    FWindow.FSrcPanel->setCursor(active ? Qt::CrossCursor : Qt::ArrowCursor);
    if (!active) UpdateCursor(std::nullopt);
    FWindow.FSrcPanel->update();
}

void TProtectBrush::SetOverlayShown(bool shown)
{
    FOverlayShown = shown;
    FWindow.FSrcPanel->update();
}

// The slider is the one store of the brush size, so the wheel, this setter and the bar cannot
// disagree.
void TProtectBrush::SetBrushSize(int pixels) { FSize->setValue(std::clamp(pixels, kMinBrush, kMaxBrush)); }

int TProtectBrush::BrushSize() const { return FSize->value(); }

void TProtectBrush::Clear()
{
    FMask = TProtectMask();
    FStrokeAt.reset();
    MaskChanged();
}

// Unlike Clear, this drops the snapshot directly and asks for neither a repaint nor a preview.
void TProtectBrush::PictureReplaced()
{
    FMask = TProtectMask();
    FSnapshot.reset();
    FStrokeAt.reset();
}

void TProtectBrush::PictureTurned(bool clockwise)
{
    if (FMask.Empty()) return;
    RotateMask(FMask, clockwise);
    // The stored point is a panel position over the unturned picture, so no stroke may continue
    // from it.
    FStrokeAt.reset();
    FSnapshot = FMask.AllZero() ? nullptr : std::make_shared<const TProtectMask>(FMask);
}

TRect TProtectBrush::Place() const
{
    // Worked out afresh on each call, so a changed panel size, aspect or crop shift takes effect
    // at once.
    return SourcePlaceOnPanel(FWindow.SourceBitmap(), FWindow.FSrcPanel->ClientRect(), FWindow.FAspect,
                              FWindow.FCropShift);
}

bool TProtectBrush::ToMask(QPoint p, double& x, double& y) const
{
    const TBitmap& source = FWindow.SourceBitmap();
    const TRect place = Place();
    if (source.Empty() || place.IsEmpty()) return false;
    // Maps the centre of the panel pixel. With a source 1000 wide on a place 200 wide, the
    // leftmost pixel gives 0.5 * 5 = 2.5. A point off the picture gives a coordinate outside the
    // mask, which PaintMaskCapsule clips.
    x = (p.x() + 0.5 - place.Left) * source.Width() / place.Width();
    y = (p.y() + 0.5 - place.Top) * source.Height() / place.Height();
    return true;
}

// Joins the last point to p with one capsule, so a fast drag leaves no gaps between mouse events.
void TProtectBrush::StrokeTo(QPoint p)
{
    const TBitmap& source = FWindow.SourceBitmap();
    double ax, ay, bx, by;
    if (!FStrokeAt || !ToMask(*FStrokeAt, ax, ay) || !ToMask(p, bx, by)) return;
    // The mask is created by the first stroke, or replaced when its size no longer matches the
    // source.
    if (FMask.Size() != TPoint{source.Width(), source.Height()}) FMask = TProtectMask(source.Width(), source.Height());
    // Brush size is a diameter in panel pixels, so the radius is scaled into mask pixels: 40 on a
    // place 200 wide showing 1000 source pixels gives 100. ToMask has already ruled out an empty
    // place.
    const double radius = BrushSize() / 2.0 * source.Width() / Place().Width();
    PaintMaskCapsule(FMask, ax, ay, bx, by, radius, FStrokeValue);
    // Only the stroke's own stretch of the panel is painted again.
    const int reach = BrushSize() / 2 + 2;
    FWindow.FSrcPanel->update(QRect(*FStrokeAt, p).normalized().adjusted(-reach, -reach, reach, reach));
    // Must come after the update above, which still needs the previous point.
    FStrokeAt = p;
}

void TProtectBrush::EndStroke()
{
    // Plain hovering also ends up here on each move; without this return every move would copy the
    // mask and request a preview.
    if (!FStrokeAt) return;
    FStrokeAt.reset();
    MaskChanged();
}

// The makes and the preview read a snapshot, never the mask being painted.
void TProtectBrush::MaskChanged()
{
    // A new copy is made each time, so whoever holds an earlier snapshot keeps it unchanged. An
    // entirely erased mask counts as no protection and gives nullptr.
    FSnapshot = FMask.Empty() || FMask.AllZero() ? nullptr : std::make_shared<const TProtectMask>(FMask);
    FWindow.FSrcPanel->update();
    FWindow.RequestLivePreview();
}

void TProtectBrush::UpdateCursor(std::optional<QPoint> p)
{
    const int reach = BrushSize() / 2 + 2;
    // Covers both the old and the new position, so that a moving pointer leaves no outline behind.
    for (const std::optional<QPoint>& at : {FCursor, p})
        if (at) FWindow.FSrcPanel->update(QRect(*at, *at).adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1));
    FCursor = p;
}

void TProtectBrush::PaintOver(TPaintPanel& panel)
{
    TBitmap* canvas = panel.Bitmap();
    if (!canvas) return;
    const TRect update = panel.GetUpdateRect();
    const TBitmap& source = FWindow.SourceBitmap();
    if (FOverlayShown && FMask.Size() == TPoint{source.Width(), source.Height()} && !FMask.Empty()) {
        // With a crop only the crop window's place shows the picture.
        const TRect place = Place();
        const TRect shown = AspectInForce(FWindow.FAspect) ? FitAspectRect(panel.ClientRect(), FWindow.FAspect) : place;
        PaintMaskOverlay(*canvas, update, place, IntersectRect(shown, update), FMask);
    }
    if (FActive && FCursor) {
        const int d = BrushSize();
        // Adding d to the left edge, rather than d / 2 to the centre, keeps odd sizes exact: d = 5
        // at x = 100 spans 98 to 103.
        const TRect bounds{FCursor->x() - d / 2, FCursor->y() - d / 2, FCursor->x() - d / 2 + d,
                           FCursor->y() - d / 2 + d};
        // The canvas starts at the update rectangle's corner, so panel coordinates are shifted by
        // it.
        DrawXorEllipse(*canvas, OffsetRect(bounds, -update.Left, -update.Top), 1, false, 0xFFFFFF);
    }
}

bool TProtectBrush::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true further down keeps an event from the panel, which is how painting takes over
    // its drags.
    if (!FActive || watched != FWindow.FSrcPanel) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return true;
        const bool erase = mouse->button() == Qt::RightButton || (mouse->modifiers() & Qt::ShiftModifier);
        // Fixed at the press, so letting go of Shift in mid-drag does not switch between erasing
        // and protecting.
        FStrokeValue = erase ? 0 : 255;
        FStrokeAt = mouse->position().toPoint();
        // Both ends are the same point, so the capsule shrinks to a single disc.
        StrokeTo(mouse->position().toPoint());  // a click paints a dot
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        UpdateCursor(mouse->position().toPoint());
        if (FStrokeAt && (mouse->buttons() & (Qt::LeftButton | Qt::RightButton)))
            StrokeTo(mouse->position().toPoint());
        else
            EndStroke();  // the button went up where the panel did not see it
        return true;
    }
    case QEvent::MouseButtonRelease: EndStroke(); return true;
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int notches = wheel->angleDelta().y() / 120;
        if (notches != 0) {
            // A tenth larger or smaller per notch, at least a pixel.
            int size = BrushSize();
            // Compounds notch by notch: 40 grows to 44 and 44 shrinks back to 40. At 5 the integer
            // tenth is lost (55 / 10 = 5), so size + 1 gives 6. Going below the minimum is caught
            // by SetBrushSize.
            for (int i = 0; i < std::abs(notches); ++i)
                size = notches > 0 ? std::max(size + 1, size * 11 / 10) : std::min(size - 1, size * 10 / 11);
            SetBrushSize(size);
        }
        return true;
    }
    // Returns false so that the panel still receives its own Leave event.
    case QEvent::Leave: UpdateCursor(std::nullopt); return false;
    default: return QObject::eventFilter(watched, event);
    }
}

}  // namespace velmora
