// The Protect brush of the Src page: the user paints the protect mask over
// the picture (left drag protects, Shift or right drag erases), sizes the
// brush with the wheel or the bar's slider, and sees the mask as a tinted
// overlay. The mask has the source's size and is kept with the picture until
// another is opened; the makes and the live preview take a snapshot of it.
#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Bitmap.h"
#include "zoom/ProtectMask.h"

class QLabel;
class QSlider;
class QWidget;

namespace velmora {

class TMainWindow;
class TPaintPanel;

// The place of the whole source on a Src panel of this client rectangle:
// fitted, or stretched so that its crop window fills the fitted crop.
TRect SourcePlaceOnPanel(const TBitmap& source, const TRect& client, TPoint aspect, int32_t cropShift);

// Paints (value 255) or erases (value 0) the capsule of radius r around the
// segment a-b, in mask pixels: every pixel whose centre lies within r of the
// segment. Row by row, each row's stretch is found from the segment, so the
// cost is the capsule's area in bytes written, not a stamp per step.
void PaintMaskCapsule(TProtectMask& mask, double ax, double ay, double bx, double by, double r, uint8_t value);

// Tints the canvas pixels over protected mask pixels: the tint laid over the
// picture by 0.45 of the mask value. The canvas's pixel (0, 0) is client point
// (update.Left, update.Top); place is where the whole mask lies on the panel,
// and only pixels inside clip (panel coordinates) change.
void PaintMaskOverlay(TBitmap& canvas, const TRect& update, const TRect& place, const TRect& clip,
                      const TProtectMask& mask);

class TProtectBrush : public QObject {
    Q_OBJECT
public:
    explicit TProtectBrush(TMainWindow& window);
    ~TProtectBrush() override;

    // The brush tool is on: the Src panel's drags paint instead of moving the crop.
    void SetActive(bool active);
    bool Active() const { return FActive; }
    void SetOverlayShown(bool shown);
    bool OverlayShown() const { return FOverlayShown; }
    // Brush diameter in panel pixels.
    void SetBrushSize(int pixels);
    int BrushSize() const;

    void Clear();
    // A new picture: the mask is gone.
    void PictureReplaced();
    // The picture turned a quarter: so does the mask.
    void PictureTurned(bool clockwise);

    // The mask as the makes and the preview read it: nullptr when nothing is protected.
    std::shared_ptr<const TProtectMask> Snapshot() const { return FSnapshot; }
    const TProtectMask& Mask() const { return FMask; }

    // Over a Src view just painted: the overlay, and the brush's outline.
    void PaintOver(TPaintPanel& panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TRect Place() const;
    // A panel point in mask pixels (fractional), false without a picture.
    bool ToMask(QPoint p, double& x, double& y) const;
    void StrokeTo(QPoint p);
    void EndStroke();
    void MaskChanged();
    void UpdateCursor(std::optional<QPoint> p);

    TMainWindow& FWindow;
    TProtectMask FMask;
    std::shared_ptr<const TProtectMask> FSnapshot;
    bool FActive = false;
    bool FOverlayShown = true;
    std::optional<QPoint> FStrokeAt;  // the last point of the stroke under way
    uint8_t FStrokeValue = 255;
    std::optional<QPoint> FCursor;  // the pointer over the panel while the tool is on
    QWidget* FBar = nullptr;
    QSlider* FSize = nullptr;
    QLabel* FSizeLabel = nullptr;
};

}  // namespace velmora
