// Small widget classes that give Qt widgets the events and properties the
// window's code is written against: labels and group boxes that report clicks,
// vertical sliders with the minimum at the top, actions with a Tag, the status
// bar's one text, the spot marker and the colour dialog's colour.
#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmora {

// A command of the action list: the Tag, the category and the radio group are
// kept as properties of the same names.
class TAction : public QAction {
public:
    TAction(const QString& name, const QString& caption, QObject* parent);

    int Tag() const { return property("Tag").toInt(); }
    void SetTag(int tag) { setProperty("Tag", tag); }
    QString Category() const { return property("Category").toString(); }
    void SetCategory(const QString& category) { setProperty("Category", category); }
    int GroupIndex() const { return property("GroupIndex").toInt(); }
    void SetGroupIndex(int group) { setProperty("GroupIndex", group); }
};

// A label whose click (press and release of the left button over it) and
// double-click are events. It takes every mouse event itself, so a click on a
// label never reaches the group box under it.
class TClickLabel : public QLabel {
public:
    explicit TClickLabel(const QString& caption, QWidget* parent = nullptr);
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A group box whose double-click (outside its child controls) is an event.
class TClickGroupBox : public QGroupBox {
public:
    explicit TClickGroupBox(const QString& caption, QWidget* parent = nullptr);
    std::function<void()> OnDblClick;
    // The area inside the frame's lines and below the title, by the style's
    // measure for the current font: where child controls may stand.
    QRect InsideRect() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A vertical slider with its minimum at the top; the arrow keys, page keys and
// the wheel move the thumb the way it looks. Ticks on both sides.
class TSlider : public QSlider {
public:
    explicit TSlider(QWidget* parent = nullptr);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void SetMin(int value) { setMinimum(value); }
    void SetMax(int value) { setMaximum(value); }
    void SetPosition(int position) { setValue(position); }
    void SetPageSize(int size) { setPageStep(size); }
    void SetFrequency(int frequency) { setTickInterval(frequency); }
    // (minimum + maximum) div 2, truncating toward zero.
    int Middle() const { return (minimum() + maximum()) / 2; }

    // What a position means, in words, for screen readers (the slider's
    // accessible value text); unset, they hear the number.
    std::function<QString(int position)> ValueText;
    QString AccessibleValueText() const { return ValueText ? ValueText(value()) : QString::number(value()); }
};

// The status bar with one simple text panel.
class TStatusBar : public QStatusBar {
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QString Text() const;
    void SetText(const QString& text);

private:
    QLabel* FText;
};

// The spot marker: a child control that takes the mouse and paints nothing.
// The paint panel it sits on draws its outline (an XOR-drawn dotted circle)
// into its off-screen bitmap, so the circle stays visible on any picture.
class TSpotMarker : public QWidget {
public:
    explicit TSpotMarker(QWidget* parent = nullptr);

    int Tag = -1;
    int PenWidth = 2;
    bool PenDotted = true;
    uint32_t PenXor = 0x00FFFFFF;  // white pen in XOR mode inverts red, green and blue

    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseUp;
    // An arrow key while it has the focus: a step of 1 pixel, 10 with Shift.
    std::function<void(int dx, int dy)> OnKeyMove;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The colour dialog of the tint look. Colour is 0x00BBGGRR (red in the low
// byte) and holds the last colour the user confirmed; black at first.
class TLookColourDialog {
public:
    uint32_t Colour = 0;
    // Shows the dialog modally over owner; true when the user confirmed.
    bool Ask(QWidget* owner);
};

uint32_t ColorFromQColor(const QColor& colour);  // 0x00BBGGRR
QColor QColorFromColor(uint32_t colour);

}  // namespace velmora
