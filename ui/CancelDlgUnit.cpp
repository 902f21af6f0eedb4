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
    CancelBtn->setAutoDefault(false);
    CancelBtn->setFocus();
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // Space is the main window's Src/Dst key: pressed during a make it must not
    // press the focused cancel button. Esc, a click and the close box cancel.
    CancelBtn->installEventFilter(this);
}

TCancelDlg::~TCancelDlg() = default;

int TCancelDlg::ShowModal()
{
    FModalResult = mrNone;
    FClosing = false;
    exec();
    return FModalResult;
}

void TCancelDlg::SetModalResult(int result)
{
    FModalResult = result;
    CloseIfResult();
}

void TCancelDlg::CloseIfResult()
{
    if (FModalResult == mrNone || FBusyDepth > 0 || !isVisible()) return;
    FClosing = true;
    QDialog::done(FModalResult);
}

void TCancelDlg::done(int result) { SetModalResult(result); }

// Esc presses the cancel button.
void TCancelDlg::reject() { SetModalResult(mrCancel); }

void TCancelDlg::closeEvent(QCloseEvent* event)
{
    // The window's close box counts as the cancel button; while a make runs the
    // dialog stays until the make handler has returned.
    if (FClosing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    SetModalResult(mrCancel);
}

bool TCancelDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CancelBtn && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return true;
    return QDialog::eventFilter(watched, event);
}

TCancelDlg::TBusy::TBusy(TCancelDlg& dialog) : FDialog(dialog) { ++FDialog.FBusyDepth; }

TCancelDlg::TBusy::~TBusy()
{
    if (--FDialog.FBusyDepth == 0) FDialog.CloseIfResult();
}

}  // namespace velmora
