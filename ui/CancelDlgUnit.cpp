/*
 * Shows a modal progress box whose close requests turn into a cancel signal instead of closing it.
 * Open clears FModalResult and FClosing and returns at once; RequestCancel, reached from the
 * button, reject, done and closeEvent, moves the result to mrCancel; Finish ends the display. The
 * owner must call Finish after a cancel too, or the box stays on screen.
 */
#include "CancelDlgUnit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "Forms.h"

namespace velmora {

TCancelDlg::TCancelDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CancelDlg"));
    setWindowTitle(tr("処理中です"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetFormFont(this, 11);
    setFixedSize(238, 87);

    Comment = new QLabel(QStringLiteral("Comment"), this);
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setAccessibleName(tr("進行状況"));
    Comment->setGeometry(0, 0, 238, 41);
    Comment->setAlignment(Qt::AlignCenter);
    Comment->setWordWrap(true);
    Comment->setTextFormat(Qt::PlainText);

    CancelBtn = new QPushButton(tr("キャンセル(&C)"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAccessibleName(tr("キャンセル"));
    CancelBtn->setGeometry(77, 53, 81, 27);
    // Without auto-default, QDialog does not pick this as the button that Return presses.
    CancelBtn->setAutoDefault(false);
    CancelBtn->setFocus();
    connect(CancelBtn, &QPushButton::clicked, this, &TCancelDlg::RequestCancel);
    // Space is the main window's Src/Dst key: pressed during a make it must not
    // press the focused cancel button. Esc, a click and the close box cancel.
    CancelBtn->installEventFilter(this);
}

TCancelDlg::~TCancelDlg() = default;

void TCancelDlg::Open(const QString& comment)
{
    FModalResult = mrNone;
    FClosing = false;
    Comment->setText(comment);
    setWindowModality(Qt::ApplicationModal);
    show();
    CancelBtn->setFocus();
}

void TCancelDlg::Finish()
{
    if (!isVisible()) return;
    FClosing = true;
    if (FModalResult == mrNone) FModalResult = mrOk;
    // The qualified call goes past the override of done below, which would leave the box open.
    QDialog::done(FModalResult);
}

void TCancelDlg::RequestCancel()
{
    // The second test makes repeated clicks or Esc presses emit one signal for each Open.
    if (!isVisible() || FModalResult == mrCancel) return;
    FModalResult = mrCancel;
    emit cancelRequested();
}

// Only Finish closes the box; anything else that would close it asks to cancel.
void TCancelDlg::done(int result)
{
    // Both 2 (mrCancel) and 0 (QDialog::Rejected) count as a cancel; done(1) has no effect, so the
    // box stays up.
    if (result == mrCancel || result == QDialog::Rejected) RequestCancel();
}

void TCancelDlg::reject() { RequestCancel(); }

void TCancelDlg::closeEvent(QCloseEvent* event)
{
    if (FClosing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    // An ignored close event keeps the window visible while the work winds down.
    event->ignore();
    RequestCancel();
}

bool TCancelDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CancelBtn && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmora
