/*
 * Adapts Qt widgets to callback-style events and a few plain properties. Mouse and key overrides
 * accept the event and then call a std::function member if one is set, so a handler can be left
 * empty. The slider also installs an accessibility factory that gives screen readers its value as
 * text. The colour dialog keeps its colour as a packed integer and converts it with the two
 * functions beside it.
 */
#include "Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace velmora {

TAction::TAction(const QString& name, const QString& caption, QObject* parent) : QAction(caption, parent)
{
    setObjectName(name);
    // Stores real int properties from the start, so a lookup by name finds a valid 0.
    SetTag(0);
    SetGroupIndex(0);
}

TClickLabel::TClickLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
}

// Accepting the press makes this label receive the matching release; an ignored press would go on
// to the parent.
void TClickLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The mouse stays grabbed while the button is down, so a release can land outside the label;
    // that one is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

// Qt sends this in place of the second press, and a release follows it: a full double-click runs
// OnClick, OnDblClick, then OnClick again.
void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

TClickGroupBox::TClickGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect TClickGroupBox::InsideRect() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    const QRect title = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    constexpr int kLine = 2;  // a frame line with its shadow
    // The top inset is the larger of the line width and the title's reach into the frame.
    // QRect::bottom() is the last row inside, hence the + 1: a frame top of 8 and a title bottom
    // of 15 give 15 + 1 - 8 = 8.
    return frame.adjusted(kLine, std::max(kLine, title.bottom() + 1 - frame.top()), -kLine, -kLine);
}

void TClickGroupBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

namespace {

// A slider as screen readers see it: one whose value text is its
// meaning ("Long", "0.60") rather than its position.
class TSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TSliderAccessible(TSlider* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must name the interface: it is the second base, so its address differs from
        // this, and the void* result loses the type.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) return Bar()->AccessibleValueText();
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return Bar()->value(); }
    void setCurrentValue(const QVariant& value) override { Bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return Bar()->singleStep(); }

private:
    TSlider* Bar() const { return static_cast<TSlider*>(widget()); }
};

// TSlider has no meta-object of its own, so Qt asks for a "QSlider".
QAccessibleInterface* SliderAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QSlider")) return nullptr;
    // Plain QSlider objects pass the name test too; the cast sorts them out, and nullptr leaves
    // them to Qt's own handling.
    if (auto* bar = dynamic_cast<TSlider*>(object)) return new TSliderAccessible(bar);
    return nullptr;
}

}  // namespace

TSlider::TSlider(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    // A function-local static is initialised once, so the factory is installed with the first
    // slider and not again for later ones.
    static const bool factoryInstalled = (QAccessible::installFactory(SliderAccessibleFactory), true);
    (void)factoryInstalled;
    // Qt puts a vertical slider's minimum at the bottom; ours is at the top,
    // and the keys and the wheel follow what the user sees.
    setInvertedAppearance(true);
    setInvertedControls(true);
    setTickPosition(QSlider::TicksBothSides);
    setSingleStep(1);
    setPageStep(1);
    setTickInterval(1);
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), FText(new QLabel(this))
{
    FText->setTextFormat(Qt::PlainText);
    // The stretch of 1 lets the label take the free width of the bar.
    addWidget(FText, 1);
}

QString TStatusBar::Text() const { return FText->text(); }

void TStatusBar::SetText(const QString& text) { FText->setText(text); }

TSpotMarker::TSpotMarker(QWidget* parent) : QWidget(parent)
{
    // Reachable with Tab and a click, so the keyboard can move it too.
    setFocusPolicy(Qt::StrongFocus);
}

void TSpotMarker::keyPressEvent(QKeyEvent* event)
{
    // The & binds tighter than ?:, so Shift+Left gives dx = -10 and dy = 0.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    // Other keys go to the base class, which ignores them so that the parent can handle them.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    if (OnKeyMove) OnKeyMove(dx, dy);
}

void TSpotMarker::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Coordinates are relative to the marker's own corner, not to its parent, so they shift when
    // the marker itself is moved.
    const QPoint p = event->position().toPoint();
    if (OnMouseDown) OnMouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TSpotMarker::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(event->modifiers(), p.x(), p.y());
}

void TSpotMarker::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

uint32_t ColorFromQColor(const QColor& colour)
{
    // Red goes in the low byte: (255, 128, 0) becomes 0x000080FF. Alpha is dropped.
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

QColor QColorFromColor(uint32_t colour)
{
    // The top byte is masked away and the result is opaque.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

bool TLookColourDialog::Ask(QWidget* owner)
{
    QColorDialog dialog(QColorFromColor(Colour), owner);
    dialog.setObjectName(QStringLiteral("ColorDialogForView"));
    dialog.setWindowTitle(QCoreApplication::translate("velmora::TColorDialog", "Select Color"));
    // A cancelled dialog returns before the assignment, so Colour keeps its earlier value and is
    // the starting colour next time.
    if (dialog.exec() != QDialog::Accepted) return false;
    Colour = ColorFromQColor(dialog.selectedColor());
    return true;
}

}  // namespace velmora
