// The flicker-free paint panel and the source and result views drawn on it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "base/Bitmap.h"
#include "look/ColourTransform.h"

namespace velmora {

class TSpotMarker;

// A panel that paints through an off-screen bitmap the size of the update
// rectangle: fill with the background colour, let the owner draw (OnPaint),
// draw the spot marker shapes on it with XOR, then one blit to the screen.
// Background erasing is off, so the screen never shows an erased panel.
class TPaintPanel : public QWidget {
public:
    explicit TPaintPanel(QWidget* parent = nullptr);

    // Owner events.
    std::function<void(TPaintPanel*)> OnPaint;
    std::function<void(TPaintPanel*)> OnDblClick;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseUp;
    // The panel's size changed from oldSize (as last reported) to newSize.
    std::function<void(QSize oldSize, QSize newSize)> OnResize;

    // Kept here by the owner's crop drag; the panel does not use them.
    TPoint DragOrigin;
    bool Dragging = false;

    // The bitmap of the paint in progress, nullptr outside OnPaint. Its pixel
    // (0, 0) is client point (GetUpdateRect().Left, GetUpdateRect().Top).
    TBitmap* Bitmap() const { return FBitmap; }
    TRect GetUpdateRect() const { return FUpdateRect; }
    TRect ClientRect() const { return TRect{0, 0, width(), height()}; }
    // The background colour (the colour of the page the panel sits on), 0x00RRGGBB.
    uint32_t Color() const;

    // Resizes the panel and reports the change through OnResize at once, also
    // while the panel is hidden (Qt would defer that report until it shows).
    void ResizeNow(QSize size);

    // One frame of the update rectangle as paintEvent draws it, without the
    // screen: background, OnPaint, marker shapes.
    TBitmap PaintArea(const TRect& update);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintAreaInto(TBitmap& bitmap, const TRect& update);

    TBitmap* FBitmap = nullptr;
    TRect FUpdateRect;
    QSize FReportedSize;
    // The memory of the last whole-panel paint, used again by the next one:
    // a new live preview frame repaints the whole panel, and fresh memory of
    // that size costs more to touch than the frame costs to copy.
    TBitmap FWholePanel;
};

// XORs the outline of the ellipse inscribed in bounds (bitmap coordinates,
// which may reach beyond the bitmap) into bitmap: a band penWidth pixels wide
// inside the bounds, dotted or solid. Every pixel of the outline is XORed
// exactly once, so drawing twice restores the picture, and the pixels depend
// only on bounds, so a partial repaint draws the same outline.
void DrawXorEllipse(TBitmap& bitmap, const TRect& bounds, int penWidth, bool dotted, uint32_t xorWord);

// The views, drawn into a paint bitmap whose pixel (0, 0) is client point
// (update.Left, update.Top) of a panel with the client rectangle client.
// Whole view: the picture fitted and letterboxed, then the look over the
// visible part (nothing changes for code 0), then view's conversion to the
// display's colours over the same part (the letterbox keeps the panel's colour).
void PaintWholeView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& picture, int32_t code,
                    uint32_t colour, const TColourTransform& view = TColourTransform());
// Crop view: the crop window of aspect (shifted by cropShift) fitted and
// letterboxed, the rest of the picture cut off, then the look and view.
void PaintCropView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& picture, TPoint aspect,
                   int32_t cropShift, int32_t code, uint32_t colour, const TColourTransform& view = TColourTransform());
// Live preview frame: the frame stretched into display (the place of the
// picture or the crop window on the panel, where a same-size frame lands 1:1),
// nothing outside it, then the look and view.
void PaintFrameView(TBitmap& canvas, const TRect& update, const TRect& display, const TBitmap& frame, int32_t code,
                    uint32_t colour, const TColourTransform& view = TColourTransform());

// A stand-in for a picture of fullSize (a reduced decode of it) drawn where
// the whole or crop view would draw that picture, then the look and view.
void PaintFirstView(TBitmap& canvas, const TRect& update, const TRect& client, const TBitmap& reduced, TPoint fullSize,
                    TPoint aspect, int32_t cropShift, int32_t code, uint32_t colour,
                    const TColourTransform& view = TColourTransform());

// "Width = 1600\r\nHeight = 1067".
QString SizeMessage(const TBitmap& picture);

}  // namespace velmora
