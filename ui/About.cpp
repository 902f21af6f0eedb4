/*
 * Lays out a fixed-size dialog at pixel positions and makes its contact line act as a link. The
 * constructor builds the widgets and ends with OnCreated, which draws the icon; the name is filled
 * in by OnShown, reached through showEvent. TLinkLabel turns mouse events into callbacks, which
 * the constructor ties to the Mailto handlers. OnCreated takes the icon from QApplication, so the
 * application's icon has to be set before the dialog is constructed.
 */
#include "About.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>

#include <functional>

#include "AppWindows.h"

// Resources of a static library are registered by hand.
static void InitVelmoraResources() { Q_INIT_RESOURCE(velmora); }

namespace velmora {

// Accepting the press keeps it from passing to the parent and brings the matching release to this
// label.
void TLinkLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Letting go outside the label cancels the click, as with a button. OnClick is tested because
    // calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (OnMouseEnter) OnMouseEnter();
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (OnMouseLeave) OnMouseLeave();
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Set before the labels exist: they inherit this font, and the size hints below are measured
    // with it.
    SetWindowFont(this, 12);
    setFixedSize(285, 172);

    Frame = new QFrame(this);
    Frame->setObjectName(QStringLiteral("Panel1"));
    Frame->setGeometry(8, 8, 269, 127);
    Frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Frame->setLineWidth(2);

    ProgramIcon = new QLabel(Frame);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAccessibleName(tr("プログラムのアイコン"));
    ProgramIcon->setGeometry(7, 7, 60, 60);
    ProgramIcon->setScaledContents(true);

    // The text is a placeholder until OnShown replaces it.
    ProductName = new QLabel(QStringLiteral("ProductName"), Frame);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->move(81, 15);
    ProductName->setTextFormat(Qt::PlainText);

    Version = new QLabel(QString::fromUtf8(kVersionCaption), Frame);
    Version->setObjectName(QStringLiteral("Version"));
    // The labels grow to their text (right-justified Version keeps its right edge).
    const int versionWidth = std::max(105, Version->sizeHint().width());
    // The right edge stays at 142 + 105 = 247: a hint of 120 gives left 127 and width 120, while a
    // hint below 105 keeps left at 142.
    Version->setGeometry(142 + 105 - versionWidth, 50, versionWidth, Version->sizeHint().height());
    Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Version->setTextFormat(Qt::PlainText);

    Mailto = new TLinkLabel(QString::fromUtf8(kMailtoCaption), Frame);
    Mailto->setObjectName(QStringLiteral("Mailto"));
    Mailto->setGeometry(15, 99, std::max(144, Mailto->sizeHint().width()), Mailto->sizeHint().height());
    Mailto->setCursor(Qt::PointingHandCursor);
    Mailto->setTextFormat(Qt::PlainText);
    Mailto->setAutoFillBackground(false);
    Mailto->OnClick = [this] { MailtoClick(); };
    Mailto->OnMouseEnter = [this] { MailtoMouseEnter(); };
    Mailto->OnMouseLeave = [this] { MailtoMouseLeave(); };
    // Saved once the label has its normal look; MailtoMouseLeave returns to exactly this state, so
    // later styling of Mailto would be lost there.
    FMailtoPalette = Mailto->palette();
    FMailtoFont = Mailto->font();

    OKButton = new QPushButton(tr("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(tr("OK"));
    OKButton->setGeometry(102, 141, 69, 23);
    OKButton->setDefault(true);
    // done hides the dialog without deleting it, so it can be shown again.
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });

    OnCreated();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::OnCreated()
{
    // The icon flattened onto the face colour, stretched to the image's size.
    const QIcon icon = QApplication::windowIcon();
    // An icon may offer less than the 256 asked for, and the pixmap takes the size it does offer.
    // Without an icon a plain 32 by 32 square is shown.
    const QSize size = icon.isNull() ? QSize(32, 32) : icon.actualSize(QSize(256, 256));
    QPixmap flat(size);
    // A new pixmap's content is undefined, and the icon's transparent parts let this colour
    // through.
    flat.fill(palette().color(QPalette::Window));
    if (!icon.isNull()) {
        QPainter painter(&flat);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    ProgramIcon->setPixmap(flat);
}

void TAboutBox::OnShown()
{
    // The name with the project's version, the one --version and the package show.
    ProductName->setText(QGuiApplication::applicationDisplayName() + QStringLiteral(" " VELMORA_VERSION));
    // No layout manages the label, so it would keep its old size and cut off a longer name.
    ProductName->adjustSize();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising, and need
    // no new text.
    if (!event->spontaneous()) OnShown();
}

// The caption doubles as the link's address, so editing the text changes where a click leads.
void TAboutBox::MailtoClick() { QDesktopServices::openUrl(QUrl(QString::fromUtf8(kMailtoCaption))); }

void TAboutBox::MailtoMouseEnter()
{
    // Starts from the saved palette, not the current one, so repeated enters do not build on each
    // other.
    QPalette hot = FMailtoPalette;
    hot.setColor(QPalette::WindowText, FMailtoPalette.color(QPalette::Link));
    hot.setColor(QPalette::Window, FMailtoPalette.color(QPalette::Base));
    Mailto->setPalette(hot);
    // Without this the label would not paint the Window colour set above.
    Mailto->setAutoFillBackground(true);
    QFont underlined = FMailtoFont;
    underlined.setUnderline(true);
    Mailto->setFont(underlined);
}

void TAboutBox::MailtoMouseLeave()
{
    Mailto->setPalette(FMailtoPalette);
    Mailto->setAutoFillBackground(false);
    Mailto->setFont(FMailtoFont);
}

QIcon MakeApplicationIcon()
{
    // Has to run before addFile, as the ":/icons" paths resolve only once the resources are
    // registered.
    InitVelmoraResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace velmora
