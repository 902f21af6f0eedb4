/*
 * Runs a fixed-size progress box that can ask for a stop but stays up until it is told to close.
 * Open resets the state and shows the box; the button, Esc and the close box all arrive in
 * RequestCancel, which records kCancelled and emits the signal. Finish then closes the box with
 * the recorded outcome. Because Open resets FOutcome and FClosing, one object can serve job after
 * job.
 */
#include "CancelDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "AppWindows.h"

namespace velmora {

TCancelDialog::TCancelDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CancelDlg"));
    setWindowTitle(tr("処理中です"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWindowFont(this, 11);
    setFixedSize(238, 87);

    Comment = new QLabel(QStringLiteral("Comment"), this);
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setAccessibleName(tr("進行状況"));
    Comment->setGeometry(0, 0, 238, 41);
    Comment->setAlignment(Qt::AlignCenter);
    Comment->setWordWrap(true);
    Comment->setTextFormat(Qt::PlainText);

    CancelButton = new QPushButton(tr("キャンセル(&C)"), this);
    CancelButton->setObjectName(QStringLiteral("CancelBtn"));
    CancelButton->setAccessibleName(tr("キャンセル"));
    CancelButton->setGeometry(77, 53, 81, 27);
    CancelButton->setAutoDefault(false);
    CancelButton->setFocus();
    connect(CancelButton, &QPushButton::clicked, this, &TCancelDialog::RequestCancel);
    // Space is the main window's Src/Dst key: pressed during a make it must not
    // press the focused cancel button. Esc, a click and the close box cancel.
    CancelButton->installEventFilter(this);
}

TCancelDialog::~TCancelDialog() = default;

void TCancelDialog::Open(const QString& comment)
{
    FOutcome = kNoOutcome;
    FClosing = false;
    Comment->setText(comment);
    // A modality change takes effect on a hidden window, so this comes before show().
    setWindowModality(Qt::ApplicationModal);
    show();
    CancelButton->setFocus();
}

void TCancelDialog::Finish()
{
    if (!isVisible()) return;
    FClosing = true;
    // A cancel already recorded is kept: an FOutcome of 2 closes with 2, while an untouched 0
    // becomes 1.
    if (FOutcome == kNoOutcome) FOutcome = kFinished;
    QDialog::done(FOutcome);
}

void TCancelDialog::RequestCancel()
{
    if (!isVisible() || FOutcome == kCancelled) return;
    // Set before the signal, so a slot that calls Finish straight away closes the box with
    // kCancelled.
    FOutcome = kCancelled;
    emit cancelRequested();
}

// Only Finish closes the box; anything else that would close it asks to cancel.
void TCancelDialog::done(int result)
{
    if (result == kCancelled || result == QDialog::Rejected) RequestCancel();
}

void TCancelDialog::reject() { RequestCancel(); }

void TCancelDialog::closeEvent(QCloseEvent* event)
{
    if (FClosing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    RequestCancel();
}

bool TCancelDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A push button goes down on the key press and clicks on the release, so both are swallowed.
    if (watched == CancelButton && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmora
